// Thinkers: the list in creation order, the per-tic pass over it, the teardown of every
// thinker, and their memory in the zone.
#include "dthinker.h"

#include "stats.h"
#include "version.h"
#include "z_zone.h"

REGISTER_VERSION(dthinker_cpp);

IMPLEMENT_THINKER_CLASS(DThinker, DObject)

cvar_t sv_speedhackfix("sv_speedhackfix", "0", CVF_SERVERINFO);

DThinker* DThinker::FirstThinker = nullptr;
DThinker* DThinker::LastThinker = nullptr;

namespace
{
class Stat_ThinkCycles : public FStat
{
public:
    Stat_ThinkCycles() : FStat("ThinkCycles") {}
};

// Made on the first pass and never destroyed, like every statistic.
FStat& ThinkCycles()
{
    static auto* stat = new Stat_ThinkCycles;
    return *stat;
}

// A thinker destroyed earlier in the pass stays out; a living player's body is moved by its
// client's commands unless sv_speedhackfix moves it here.
bool SkipsThisPass(const DThinker& thinker)
{
    if (thinker.ObjectFlags & OF_Destroyed) return true;
    return sv_speedhackfix.value == 0 && thinker.IsLivePlayerBody();
}
} // namespace

DThinker::DThinker()
{
    Prev = LastThinker;
    if (LastThinker != nullptr)
        LastThinker->Next = this;
    else
        FirstThinker = this;
    LastThinker = this;
}

// Deleted without Destroy, or at once during shutdown: the list must not keep it.
DThinker::~DThinker()
{
    if (m_Linked) Unlink();
}

void DThinker::Destroy()
{
    if (ObjectFlags & OF_Destroyed) return;
    Unlink();
    DObject::Destroy();
}

// Prev and Next are left as they were, so a pass standing on this thinker can go on.
void DThinker::Unlink()
{
    if (Prev != nullptr)
        Prev->Next = Next;
    else
        FirstThinker = Next;
    if (Next != nullptr)
        Next->Prev = Prev;
    else
        LastThinker = Prev;
    m_Linked = false;
}

void* DThinker::operator new(size_t size)
{
    return Z_Malloc(size, PU_LEVSPEC, nullptr);
}

void DThinker::operator delete(void* memory)
{
    if (memory != nullptr) Z_Free(memory);
}

void DThinker::RunThinkers()
{
    FStat& stat = ThinkCycles();
    StatBegin(stat);
    for (DThinker* thinker = FirstThinker; thinker != nullptr;)
    {
        // Taken before the call: the thinker may destroy itself, and those it spawns follow.
        DThinker* next = thinker->Next;
        if (!SkipsThisPass(*thinker)) thinker->RunThink();
        thinker = next;
    }
    StatEnd(stat);
}

// Always the oldest that is left, so a Destroy that takes other thinkers along (or deletes
// them at once during shutdown) cannot leave the walk on a stale link.
void DThinker::DestroyAllThinkers()
{
    while (FirstThinker != nullptr)
        FirstThinker->Destroy();
    DeleteDestroyed();
}

void DThinker::ShutdownAll()
{
    StartShutdown();
    DestroyAllThinkers();
}
