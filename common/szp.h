// Self-clearing references: non-owning pointers to an object that all read null once the
// object is gone, because every copy shares one cell that the object clears when it goes.
#pragma once

[[noreturn]] void SZP_RaiseNull();
[[noreturn]] void SZP_RaiseNullOnUpdate();

// The copies of one reference form a ring through prev and next and share its cell; the last
// member to leave frees the cell. A reference without a cell is a ring of one.
template <class T> class szp
{
public:
    szp() noexcept : cell(nullptr), prev(this), next(this) {}
    explicit szp(T* object) : cell(new T*(object)), prev(this), next(this) {}
    szp(const szp& other) noexcept : szp() { Join(other); }
    szp& operator=(const szp& other) noexcept
    {
        if (other.cell != cell)
        {
            Leave();
            Join(other);
        }
        return *this;
    }
    ~szp() { Leave(); }

    void reset() noexcept { Leave(); }

    T* get() const noexcept { return cell != nullptr ? *cell : nullptr; }
    T& operator*() const { return *Checked(); }
    T* operator->() const { return Checked(); }

    // Every copy of this reference now yields object; the object's removal passes null.
    void update_all(T* object)
    {
        if (cell == nullptr) SZP_RaiseNullOnUpdate();
        *cell = object;
    }

private:
    T* Checked() const
    {
        T* object = get();
        if (object == nullptr) SZP_RaiseNull();
        return object;
    }

    void Join(const szp& other) noexcept
    {
        if (other.cell == nullptr) return;
        cell = other.cell;
        prev = const_cast<szp*>(&other);
        next = other.next;
        next->prev = this;
        prev->next = this;
    }

    void Leave() noexcept
    {
        if (cell == nullptr) return;
        if (next == this)
            delete cell;
        else
        {
            prev->next = next;
            next->prev = prev;
        }
        cell = nullptr;
        prev = next = this;
    }

    T** cell;
    szp* prev;
    szp* next;
};
