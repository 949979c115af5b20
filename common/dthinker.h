// Thinkers: the objects given one call per game tic, in a fixed order, kept in a list of their
// own and allocated in the zone, so level teardown can also reclaim them by tag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "c_cvars.h"
#include "dobject.h"

// With 0, the bodies of living players move as their client's commands arrive, not in the tic.
extern cvar_t sv_speedhackfix;

class DThinker : public DObject
{
    DECLARE_CLASS(DThinker, DObject)
public:
    DThinker();
    ~DThinker() override;

    // Leaves the thinker list at once; the object itself waits for the sweep.
    void Destroy() override;
    virtual void RunThink() {}
    // The body of a player that is not dead; only map objects can be one, and they say so.
    virtual bool IsLivePlayerBody() const { return false; }

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // One call of RunThink for every thinker, oldest first; those spawned meanwhile run too.
    static void RunThinkers();
    static void DestroyAllThinkers();
    // The exit handler: from here on Destroy deletes at once.
    static void ShutdownAll();

    DThinker* Prev = nullptr; // toward older thinkers
    DThinker* Next = nullptr; // toward newer thinkers

    static DThinker* FirstThinker; // oldest
    static DThinker* LastThinker;  // newest

private:
    void Unlink();

    bool m_Linked = true;
};

// Defines a thinker class's record and enters it in the class registry at start-up.
#define IMPLEMENT_THINKER_CLASS(cls, parent)                                                       \
    IMPLEMENT_CLASS(cls, parent)                                                                   \
    [[maybe_unused]] static const uint16_t cls##_registered =                                      \
        TypeInfo::RegisterType(&cls::StaticType);
