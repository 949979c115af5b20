// Actors: construction, network identifiers, the state machine, the per-tic think, removal
// and the thing-identifier hash.
#include "p_mobj.h"

#include <algorithm>
#include <cstdint>

#include "d_player.h"
#include "g_level.h"
#include "i_error.h"
#include "m_random.h"
#include "p_maputl.h"
#include "p_movement.h"
#include "p_spawn.h"
#include "sv_main.h"
#include "version.h"

REGISTER_VERSION(p_mobj_cpp);

IMPLEMENT_THINKER_CLASS(AActor, DThinker)

cvar_t weaponstay("weaponstay", "1", CVF_ARCHIVE | CVF_SERVERINFO | CVF_LATCH);

bool respawnmonsters = false;

actionf_t mobjactions[NUMACTIONS] = {};

namespace
{
// Nested P_SetMobjState calls: beyond this many an action chain is taken as runaway.
constexpr int MAX_STATE_DEPTH = 16;
// A player's body left by its player vanishes once dead this long.
constexpr uint16_t BODY_VANISH_TICS = 2800;
// Fade steps per tic toward opaque and toward invisible.
constexpr fixed_t FADE_IN_STEP = 3744;
constexpr fixed_t FADE_OUT_STEP = 2808;
// A monster stands still this long before a nightmare respawn is tried.
constexpr int32_t RESPAWN_WAIT = 419;

// Identifiers held by actors take the first netid_count positions; the free ones follow.
// Never destroyed: actors may be removed by exit handlers after static destructors ran.
std::vector<uint32_t>& NetIDPool()
{
    static auto* pool = new std::vector<uint32_t>;
    return *pool;
}
uint32_t NetIDCount = 0;

int StateDepth = 0;

AActor* TIDHash[TID_HASH_SIZE];

AActor*& TIDHead(int tid)
{
    return TIDHash[tid & (TID_HASH_SIZE - 1)];
}

void GrowNetIDPool()
{
    std::vector<uint32_t>& pool = NetIDPool();
    if (pool.size() > NETID_MAX - 1) I_RaiseRecoverable("Exceeded maximum number of netids");
    const size_t limit = std::min<size_t>(pool.size() + NETID_STEP, NETID_MAX);
    for (size_t position = pool.size(); position < limit; ++position)
        pool.push_back(static_cast<uint32_t>(position + 1));
}

void EnterState(AActor* mobj, state_t* st)
{
    mobj->state = st;
    mobj->tics = st->tics;
    mobj->sprite = st->sprite;
    mobj->frame = st->frame;
}

void RunStateAction(AActor* mobj, const state_t& st)
{
    const actionf_t action = mobjactions[st.action];
    if (action != nullptr) action(mobj);
}

// Checked before an identifier is taken or anything is placed; the thinker link made by the
// base is undone as the error unwinds, so a refused actor leaves nothing behind.
int32_t CheckedType(int32_t type)
{
    if (type < 0 || type >= NUMMOBJTYPES)
        I_RaiseRecoverable("Tried to spawn actor type %d\n", type);
    return type;
}

// Sums in 64 bits, so an actor far up cannot wrap round to below the surface.
uint8_t WaterLevelUnder(const AActor& actor, const sector_t& heightsec)
{
    const int64_t z = actor.z;
    const int64_t floor = heightsec.floorheight;
    if (z < floor)
    {
        if (z + actor.height <= floor) return 3;
        return z + actor.height / 2 < floor ? 2 : 1;
    }
    return z + actor.height > heightsec.ceilingheight ? 3 : 0;
}
} // namespace

uint32_t P_TakeNetID()
{
    if (NetIDCount >= NetIDPool().size()) GrowNetIDPool();
    return NetIDPool()[NetIDCount++];
}

void P_ReleaseNetID(uint32_t& netid)
{
    if (netid == 0 || NetIDCount == 0)
        I_RaiseRecoverable("Released a non-existant netid %d", static_cast<int>(netid));
    NetIDPool()[--NetIDCount] = netid;
    netid = 0;
}

uint32_t P_NetIDsInUse()
{
    return NetIDCount;
}

uint32_t P_NetIDPoolSize()
{
    return static_cast<uint32_t>(NetIDPool().size());
}

AActor::AActor(fixed_t ix, fixed_t iy, fixed_t iz, int32_t itype)
    : type(CheckedType(itype)), netid(P_TakeNetID())
{
    self = szp<AActor>(this);
    x = ix;
    y = iy;
    info = &mobjinfo[type];
    radius = info->radius;
    height = info->height;
    flags = info->flags;
    health = info->spawnhealth;
    translucency = info->translucency;
    rndindex = static_cast<uint8_t>(M_Random());
    if (skill.value != 5) reactiontime = info->reactiontime;
    lastlook = P_Random() % 255;
    EnterState(this, &states[info->spawnstate]);

    P_SetThingPosition(this);
    floorz = subsector->sector->floorheight;
    ceilingz = subsector->sector->ceilingheight;
    if (iz == ONFLOORZ)
        z = floorz;
    else if (iz == ONCEILINGZ)
        z = ceilingz - height;
    else
        z = iz;
}

// The copy stands for the original (a point to aim at) but is none of its links: it is in no
// chain or hash, has no network identifier and was announced to nobody.
AActor::AActor(const AActor& other)
    : DThinker(), x(other.x), y(other.y), z(other.z), angle(other.angle), sprite(other.sprite),
      frame(other.frame), pitch(other.pitch), roll(other.roll), effects(other.effects),
      subsector(other.subsector), floorz(other.floorz), ceilingz(other.ceilingz),
      radius(other.radius), height(other.height), momx(other.momx), momy(other.momy),
      momz(other.momz), validcount(other.validcount), type(other.type), info(other.info),
      tics(other.tics), state(other.state), flags(other.flags), health(other.health),
      movedir(other.movedir), movecount(other.movecount), visdir(other.visdir),
      reactiontime(other.reactiontime), threshold(other.threshold), player(other.player),
      lastlook(other.lastlook), spawnpoint(other.spawnpoint), translucency(other.translucency),
      waterlevel(other.waterlevel), deathtics(other.deathtics), rndindex(other.rndindex),
      tid(other.tid)
{
    self = szp<AActor>(this);
}

// Deleted without Destroy: nothing may go on pointing at it.
AActor::~AActor()
{
    if (self.get() == this) LeaveWorld();
}

void AActor::Destroy()
{
    if (Destroyed()) return;
    SendRemovals();
    if (netid != 0) P_ReleaseNetID(netid);
    QueueRespawn();
    LeaveWorld();
    DThinker::Destroy();
}

// Bullet puffs are never announced, so there is nothing to take back.
void AActor::SendRemovals() const
{
    if (netid == 0 || type == MT_PUFF) return;
    for (const uint8_t playernum : players_aware)
        SV_SendRemoveActor(playernum, netid);
}

// Picked-up items return later; dropped ones and the two rare spheres do not.
void AActor::QueueRespawn() const
{
    if (!(flags & MF_SPECIAL) || (flags & MF_DROPPED)) return;
    if (type == MT_INV || type == MT_INS) return;
    P_QueueItemRespawn(spawnpoint);
}

void AActor::LeaveWorld()
{
    RemoveFromHash();
    P_UnsetThingPosition(this);
    P_DelSecNodeList(this);
    self.update_all(nullptr);
}

bool AActor::IsLivePlayerBody() const
{
    return player != nullptr && player->health > 0;
}

void AActor::RunThink()
{
    CountDeadTime();
    if (Destroyed()) return;
    Fade();
    if (!ThinkMovement()) return;
    UpdateWaterLevel();
    if (tics != -1)
        AdvanceState();
    else
        CheckNightmareRespawn();
}

// A body stays dead on the map until its player leaves; then it is cleared away. The count
// stops at its top rather than wrap round to a fresh death.
void AActor::CountDeadTime()
{
    if (type != MT_PLAYER || health >= 1) return;
    if (deathtics < UINT16_MAX) ++deathtics;
    if (player == nullptr && deathtics >= BODY_VANISH_TICS) Destroy();
}

void AActor::Fade()
{
    if (visdir > 0)
    {
        translucency += FADE_IN_STEP;
        if (translucency <= FRACUNIT) return;
        translucency = FRACUNIT;
    }
    else if (visdir < 0)
    {
        translucency -= FADE_OUT_STEP;
        if (translucency >= 0) return;
        translucency = 0;
    }
    visdir = 0;
}

bool AActor::ThinkMovement()
{
    if (momx != 0 || momy != 0 || (flags & MF_SKULLFLY))
    {
        P_XYMovement(this);
        if (Destroyed()) return false;
    }
    if (z != floorz || momz != 0)
    {
        P_ZMovement(this);
        if (Destroyed()) return false;
    }
    return true;
}

void AActor::UpdateWaterLevel()
{
    const sector_t* sector = subsector->sector;
    if (sector->waterzone != 0)
        waterlevel = 3;
    else if (sector->heightsec != nullptr && sector->heightsec->waterzone != 0)
        waterlevel = WaterLevelUnder(*this, *sector->heightsec);
    else
        waterlevel = 0;
}

void AActor::AdvanceState()
{
    if (--tics == 0) P_SetMobjState(this, state->nextstate);
}

void AActor::CheckNightmareRespawn()
{
    if (!(flags & MF_COUNTKILL) || !respawnmonsters) return;
    ++movecount;
    if (movecount <= RESPAWN_WAIT || (LevelState.time & 31) != 0) return;
    if (P_Random(rndindex) > 4) return;
    P_NightmareRespawn(this);
}

// An actor already in the hash stays where it is, so no chain can loop back on itself.
void AActor::AddToHash()
{
    if (tid == 0) return;
    AActor*& head = TIDHead(tid);
    if (iprev != nullptr || head == this) return;
    inext = head;
    if (inext != nullptr) inext->iprev = this;
    iprev = nullptr;
    head = this;
}

void AActor::RemoveFromHash()
{
    if (tid == 0) return;
    AActor*& head = TIDHead(tid);
    if (iprev == nullptr && head != this) return;
    if (iprev != nullptr)
        iprev->inext = inext;
    else
        head = inext;
    if (inext != nullptr) inext->iprev = iprev;
    inext = nullptr;
    iprev = nullptr;
}

AActor* AActor::FindByTID(const AActor* after, int tid)
{
    if (tid == 0) return nullptr;
    AActor* actor = after != nullptr ? after->inext : TIDHead(tid);
    while (actor != nullptr && actor->tid != tid)
        actor = actor->inext;
    return actor;
}

AActor* AActor::FindByTIDAndType(const AActor* after, int tid, int32_t type)
{
    AActor* actor = FindByTID(after, tid);
    while (actor != nullptr && actor->type != type)
        actor = FindByTID(actor, tid);
    return actor;
}

// The links of every chained actor go too, so removing one of them later changes nothing.
void AActor::ClearTIDHash()
{
    for (AActor*& head : TIDHash)
    {
        for (AActor* actor = head; actor != nullptr;)
        {
            AActor* next = actor->inext;
            actor->inext = nullptr;
            actor->iprev = nullptr;
            actor = next;
        }
        head = nullptr;
    }
}

[[noreturn]] void StateChainGuard::Raise()
{
    StateDepth = 0;
    I_RaiseRecoverable("P_SetMobjState: callstack depth exceeded bounds");
}

StateChainGuard::StateChainGuard()
{
    if (StateDepth > MAX_STATE_DEPTH) Raise();
    ++StateDepth;
}

// An error unwinding through the calls undoes the count too.
StateChainGuard::~StateChainGuard()
{
    StateDepth = std::max(StateDepth - 1, 0);
}

void StateChainGuard::Enter()
{
    // A cycle of zero-tic states would never end: no chain can sensibly enter more states.
    if (++m_Entered > NUMSTATES) Raise();
}

bool P_SetMobjState(AActor* mobj, int32_t state)
{
    StateChainGuard chain;
    while (state != S_NULL)
    {
        chain.Enter();
        state_t* st = &states[state];
        EnterState(mobj, st);
        RunStateAction(mobj, *st);
        if (mobj->ObjectFlags & OF_Destroyed) return false;
        if (mobj->tics != 0) return true;
        state = st->nextstate;
    }
    mobj->state = nullptr;
    mobj->Destroy();
    return false;
}
