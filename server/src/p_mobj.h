// Actors: every object on the map, its network identifier, its state machine and per-tic think,
// its removal and the thing-identifier hash.
#pragma once

#include <cstdint>
#include <vector>

#include "c_cvars.h"
#include "dthinker.h"
#include "info.h"
#include "player_set.h"
#include "r_defs.h"
#include "szp.h"

struct player_t;

// z arguments of the constructor: stand on the floor, hang from the ceiling.
constexpr fixed_t ONFLOORZ = static_cast<fixed_t>(0x80000000u);
constexpr fixed_t ONCEILINGZ = 0x7FFFFFFF;

// Network identifiers run from 1 to NETID_MAX; the pool grows by NETID_STEP.
constexpr uint32_t NETID_MAX = 0xFFFE;
constexpr uint32_t NETID_STEP = 256;

// Chain heads of the thing-identifier hash.
constexpr int TID_HASH_SIZE = 128;

// The actor types that need special handling by number.
enum : int32_t
{
    MT_PLAYER = 0,
    MT_PUFF = 37,
    MT_BLOOD = 38,
    MT_TFOG = 39,
    MT_IFOG = 40,
    MT_TELEPORTMAN = 41,
    MT_INV = 56,
    MT_INS = 58,
    MT_UNKNOWNTHING = 145,
    MT_TELEPORTMAN2 = 150,
    // A team's flag standing at home, and dropped: blue, then red and gold.
    MT_BLUEFLAG = 161,
    MT_BLUEFLAGDROPPED = 164,
};

extern cvar_t weaponstay;

class AActor : public DThinker
{
    DECLARE_CLASS(AActor, DThinker)
public:
    // Raises "Tried to spawn actor type %d\n" or "Exceeded maximum number of netids" before
    // anything is linked, so a refused actor leaves no trace.
    AActor(fixed_t x, fixed_t y, fixed_t z, int32_t type);
    // Copies every value from x on; the copy has its own self, empty references, no network
    // identifier and none of the original's chain, hash or sector-node links.
    AActor(const AActor& other);
    // An actor deleted without Destroy still leaves every chain and clears its references.
    ~AActor() override;

    void Destroy() override;
    void RunThink() override;
    bool IsLivePlayerBody() const override;

    void AddToHash();
    void RemoveFromHash();
    // The next actor after after (the first with after null) with that tid; tid 0 finds none.
    static AActor* FindByTID(const AActor* after, int tid);
    static AActor* FindByTIDAndType(const AActor* after, int tid, int32_t type);
    static void ClearTIDHash();

    szp<AActor> self;

    fixed_t x = 0, y = 0, z = 0;
    AActor* snext = nullptr; // sector thing list
    AActor** sprev = nullptr;
    angle_t angle = 0;
    int32_t sprite = 0, frame = 0;
    angle_t pitch = 0, roll = 0;
    uint32_t effects = 0;
    AActor* bnext = nullptr; // blockmap block chain
    AActor** bprev = nullptr;
    subsector_t* subsector = nullptr;
    fixed_t floorz = 0, ceilingz = 0;
    fixed_t radius = 0, height = 0;
    fixed_t momx = 0, momy = 0, momz = 0;
    int32_t validcount = 0;
    int32_t type = 0;
    mobjinfo_t* info = nullptr;
    int32_t tics = 0;
    state_t* state = nullptr; // null once removed
    uint32_t flags = 0;
    int32_t health = 0;
    uint8_t movedir = 0;
    int32_t movecount = 0;
    int8_t visdir = 0;
    szp<AActor> target;
    szp<AActor> lastenemy;
    int32_t reactiontime = 0;
    int32_t threshold = 0;
    player_t* player = nullptr;
    int32_t lastlook = 0;
    mapthing2_t spawnpoint = {};
    szp<AActor> tracer;
    AActor* inext = nullptr; // thing-identifier hash, toward older entries
    AActor* iprev = nullptr;
    PlayerNumberSet players_aware; // player numbers this actor was announced to
    szp<AActor> goal;
    fixed_t translucency = 0;
    uint8_t waterlevel = 0;
    msecnode_t* touching_sectorlist = nullptr;
    uint16_t deathtics = 0;
    uint8_t rndindex = 0;
    uint32_t netid = 0; // 0 none
    uint16_t tid = 0;

private:
    bool Destroyed() const { return (ObjectFlags & OF_Destroyed) != 0; }
    void SendRemovals() const;
    void QueueRespawn() const;
    // Out of the hash, the sector and block chains and the sector nodes; references read null.
    void LeaveWorld();
    void CountDeadTime();
    void Fade();
    bool ThinkMovement();
    void UpdateWaterLevel();
    void AdvanceState();
    void CheckNightmareRespawn();
};

// What entering a state does to the actor, by the state's action; an empty entry does nothing.
// The monster and effect code fill their entries.
using actionf_t = void (*)(AActor* actor);
extern actionf_t mobjactions[NUMACTIONS];

// The only way an actor's state changes; false once the actor no longer exists.
bool P_SetMobjState(AActor* mobj, int32_t state);

// One chain of state changes, of an actor or of a player's sprite: more than 16 changes nested
// in each other, or more states entered by one chain than the table holds, are taken as a
// runaway and raise "P_SetMobjState: callstack depth exceeded bounds".
class StateChainGuard
{
public:
    StateChainGuard();
    ~StateChainGuard();
    StateChainGuard(const StateChainGuard&) = delete;
    StateChainGuard& operator=(const StateChainGuard&) = delete;

    // Counts the next state the chain enters.
    void Enter();

private:
    [[noreturn]] static void Raise();
    int m_Entered = 0;
};

// The process-wide identifier pool; the most recently released identifier is taken first.
uint32_t P_TakeNetID();
// Gives a non-zero identifier back and sets it to 0; raises "Released a non-existant netid %d"
// for 0 or when none is in use.
void P_ReleaseNetID(uint32_t& netid);
// Identifiers in use and the size of the pool.
uint32_t P_NetIDsInUse();
uint32_t P_NetIDPoolSize();

// Monster rules of the running game, decided when it starts.
extern bool respawnmonsters;
