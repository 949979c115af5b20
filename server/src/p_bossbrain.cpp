// The boss brain: the spots its cubes fly to, the cubes it spits at them in turn, and the
// monsters the cubes bring in where they land.
#include "p_bossbrain.h"

#include <cstdint>
#include <vector>

#include "dthinker.h"
#include "info.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_mondeath.h"
#include "p_movement.h"
#include "s_sound.h"
#include "sv_cvars.h"
#include "sv_world.h"
#include "szp.h"
#include "version.h"

REGISTER_VERSION(p_bossbrain_cpp);

namespace
{
constexpr int32_t MT_BOSSTARGET = 27, MT_SPAWNSHOT = 28, MT_SPAWNFIRE = 29;
// On skills up to this one the brain spits every other time.
constexpr float EASY_SKILL = 2;

std::vector<szp<AActor>> braintargets;
size_t braintargeton = 0;
int brain_easy_toggle = 0;

// The monster a cube brings in: the first whose bound the draw stays below, else the last.
struct Arrival
{
    int below;
    int32_t type;
};
constexpr Arrival ARRIVALS[] = {
    {50, 11},  // imp
    {90, 12},  // demon
    {120, 13}, // spectre
    {130, 22}, // skull spawner
    {160, 14}, // floating head
    {162, 3},  // resurrecting monster
    {172, 5},  // skeleton
    {192, 20}, // small spider
    {222, 8},  // fat monster
    {246, 17}, // the lesser horned monster
};
constexpr int32_t LAST_ARRIVAL = 15; // the greater horned monster

int32_t ArrivalType(int draw)
{
    for (const Arrival& arrival : ARRIVALS)
        if (draw < arrival.below) return arrival.type;
    return LAST_ARRIVAL;
}

// The cube's countdown, in its frames, until it reaches the spot. A spot level with the brain
// is measured along x instead of y; when neither tells, the type's countdown stays.
void SetFlightTime(AActor* cube, const AActor* brain, const AActor* spot)
{
    const int64_t tics = cube->state != nullptr ? cube->state->tics : 0;
    const bool alongY = cube->momy != 0;
    const int64_t way = alongY ? int64_t{spot->y} - brain->y : int64_t{spot->x} - brain->x;
    const int64_t step = alongY ? cube->momy : cube->momx;
    if (step == 0 || tics == 0) return;
    cube->reactiontime = static_cast<int32_t>(way / step / tics);
}

[[maybe_unused]] const bool BrainActionsRegistered = []
{
    mobjactions[ACT_BrainAwake] = A_BrainAwake;
    mobjactions[ACT_BrainPain] = A_BrainPain;
    mobjactions[ACT_BrainScream] = A_BrainScream;
    mobjactions[ACT_BrainExplode] = A_BrainExplode;
    mobjactions[ACT_BrainDie] = A_BrainDie;
    mobjactions[ACT_BrainSpit] = A_BrainSpit;
    mobjactions[ACT_SpawnSound] = A_SpawnSound;
    mobjactions[ACT_SpawnFly] = A_SpawnFly;
    return true;
}();
} // namespace

void P_CollectBrainTargets()
{
    braintargets.clear();
    braintargeton = 0;
    brain_easy_toggle = 0;
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!thinker->IsKindOf(&AActor::StaticType)) continue;
        auto* actor = static_cast<AActor*>(thinker);
        if (actor->type == MT_BOSSTARGET) braintargets.push_back(actor->self);
    }
}

size_t P_NumBrainTargets()
{
    return braintargets.size();
}

void A_BrainAwake(AActor* actor)
{
    S_Sound(actor, CHAN_VOICE, "brain/sight", 1, ATTN_NONE);
}

void A_BrainPain(AActor* actor)
{
    S_Sound(actor, CHAN_VOICE, "brain/pain", 1, ATTN_NONE);
}

// The explosions around the dying brain are only shown, never simulated.
void A_BrainScream(AActor* /*actor*/) {}

void A_BrainExplode(AActor* /*actor*/) {}

void A_BrainDie(AActor* /*actor*/)
{
    P_BossExitLevel();
}

void A_BrainSpit(AActor* actor)
{
    if (braintargets.empty()) return;
    brain_easy_toggle ^= 1;
    if (skill.value <= EASY_SKILL && brain_easy_toggle == 0) return;
    AActor* spot = braintargets[braintargeton].get();
    braintargeton = (braintargeton + 1) % braintargets.size();
    if (spot == nullptr) return;
    AActor* cube = P_SpawnMissile(actor, spot, MT_SPAWNSHOT);
    cube->target = spot->self;
    SetFlightTime(cube, actor, spot);
    S_Sound(actor, CHAN_WEAPON, "brain/spit", 1, ATTN_NONE);
}

void A_SpawnSound(AActor* cube)
{
    S_Sound(cube, CHAN_BODY, "brain/cube", 1, ATTN_NONE);
    A_SpawnFly(cube);
}

// A cube whose spot is gone has nowhere to deliver and goes at once.
void A_SpawnFly(AActor* cube)
{
    if (--cube->reactiontime != 0) return;
    const AActor* spot = cube->target.get();
    if (spot == nullptr)
    {
        cube->Destroy();
        return;
    }
    auto* fog = new AActor(spot->x, spot->y, spot->z, MT_SPAWNFIRE);
    S_Sound(fog, CHAN_BODY, "misc/teleport", 1, ATTN_NORM);
    SV_SpawnMobj(fog);
    const int draw = P_Random(cube->rndindex);
    auto* monster = new AActor(spot->x, spot->y, spot->z, ArrivalType(draw));
    const bool alive =
        !P_LookForPlayers(monster, true) || P_SetMobjState(monster, monster->info->seestate);
    if (alive)
    {
        P_TeleportMove(monster, monster->x, monster->y, monster->z, true);
        SV_SpawnMobj(monster);
    }
    cube->Destroy();
}
