// A set of player numbers kept as bits: who knows an actor, tested in one step for every
// client on every tic, and walked in number order.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

class PlayerNumberSet
{
public:
    PlayerNumberSet() = default;
    PlayerNumberSet(std::initializer_list<uint8_t> numbers)
    {
        for (const uint8_t number : numbers)
            insert(number);
    }

    void insert(uint8_t number) { m_Words[number / WORD_BITS] |= Bit(number); }
    void erase(uint8_t number) { m_Words[number / WORD_BITS] &= ~Bit(number); }
    bool contains(uint8_t number) const { return (m_Words[number / WORD_BITS] & Bit(number)) != 0; }
    bool empty() const { return *this == PlayerNumberSet(); }
    bool operator==(const PlayerNumberSet&) const = default;

    // The numbers in the set, lowest first.
    class iterator
    {
    public:
        uint8_t operator*() const { return static_cast<uint8_t>(m_Next); }
        iterator& operator++()
        {
            m_Next = m_Set->NextFrom(m_Next + 1);
            return *this;
        }
        bool operator==(const iterator&) const = default;

    private:
        friend class PlayerNumberSet;
        iterator(const PlayerNumberSet* set, size_t next) : m_Set(set), m_Next(next) {}
        const PlayerNumberSet* m_Set;
        size_t m_Next;
    };
    iterator begin() const { return iterator(this, NextFrom(0)); }
    iterator end() const { return iterator(this, CAPACITY); }

private:
    static constexpr size_t WORD_BITS = 64;
    static constexpr size_t CAPACITY = 256;

    static uint64_t Bit(uint8_t number) { return uint64_t{1} << (number % WORD_BITS); }

    // The lowest number from from on, or CAPACITY when there is none.
    size_t NextFrom(size_t from) const
    {
        for (size_t word = from / WORD_BITS; word < m_Words.size(); ++word)
        {
            uint64_t bits = m_Words[word];
            if (word == from / WORD_BITS) bits &= ~uint64_t{0} << (from % WORD_BITS);
            if (bits != 0) return word * WORD_BITS + static_cast<size_t>(std::countr_zero(bits));
        }
        return CAPACITY;
    }

    std::array<uint64_t, CAPACITY / WORD_BITS> m_Words{};
};
