// Monster deaths and the sounds around them: screams, falling corpses, self-destruction,
// the fat monster's mushroom blast, the walking sounds of the large monsters and the level
// actions that the death of the last boss of a kind sets off.
#include "p_mondeath.h"

#include <cstdint>

#include "d_player.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_attack.h"
#include "p_doors.h"
#include "p_enemy.h"
#include "p_floor.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "p_monsound.h"
#include "p_movement.h"
#include "s_sound.h"
#include "sv_cvars.h"
#include "tables.h"
#include "version.h"

REGISTER_VERSION(p_mondeath_cpp);

namespace
{
constexpr int32_t MT_FATSO = 8, MT_FATSHOT = 9, MT_BRUISER = 15, MT_SPIDER = 19, MT_BABY = 20,
                  MT_CYBORG = 21;
// A player's body this far below 0 health dies the louder death.
constexpr int LOUD_DEATH_HEALTH = -50;
// The mushroom's missiles aim at points this far apart, rising with their distance.
constexpr int MUSHROOM_SPACING = 8;
constexpr int64_t MUSHROOM_RISE = 4;
// The sectors that boss deaths move, how fast, and the key the doors ask for (any will do).
constexpr int BOSS_TAG = 666, BABY_TAG = 667;
constexpr fixed_t BOSS_DOOR_SPEED = 2 * FRACUNIT;
constexpr int BOSS_DOOR_LOCK = 7;

bool SomePlayerAlive()
{
    for (const player_t& player : players)
        if (P_IsInGame(player) && player.health > 0) return true;
    return false;
}

bool OtherOfTypeAlive(const AActor* actor)
{
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!thinker->IsKindOf(&AActor::StaticType)) continue;
        const auto* other = static_cast<const AActor*>(thinker);
        if (other != actor && other->type == actor->type && other->health > 0) return true;
    }
    return false;
}

// Whether the level flags make a boss of this type act on the level.
bool ActsOnLevel(uint32_t flags, int32_t type)
{
    return ((flags & LEVEL_MAP07SPECIAL) && (type == MT_FATSO || type == MT_BABY)) ||
           ((flags & LEVEL_BRUISERSPECIAL) && type == MT_BRUISER) ||
           ((flags & LEVEL_CYBORGSPECIAL) && type == MT_CYBORG) ||
           ((flags & LEVEL_SPIDERSPECIAL) && type == MT_SPIDER);
}

void LowerBossFloors()
{
    EV_DoFloor(DFloor::floorLowerToLowest, nullptr, BOSS_TAG, FRACUNIT, 0, false, 0);
}

void OpenBossDoors()
{
    EV_DoDoor(DDoor::doorOpen, nullptr, nullptr, BOSS_TAG, BOSS_DOOR_SPEED, 0, BOSS_DOOR_LOCK);
}

// The level's own action for the boss's death; false when the death ends the level instead.
bool RunLevelAction(uint32_t flags, int32_t type)
{
    if (flags & LEVEL_MAP07SPECIAL)
    {
        if (type == MT_FATSO)
            LowerBossFloors();
        else if (type == MT_BABY)
            EV_DoFloor(DFloor::floorRaiseByTexture, nullptr, BABY_TAG, FRACUNIT, 0, false, 0);
        return type == MT_FATSO || type == MT_BABY;
    }
    switch (flags & LEVEL_SPECACTIONSMASK)
    {
    case LEVEL_SPECLOWERFLOOR:
        LowerBossFloors();
        return true;
    case LEVEL_SPECOPENDOOR:
        OpenBossDoors();
        return true;
    default:
        return false;
    }
}

// The large monsters' steps are heard as they chase.
void ChaseWithStep(AActor* actor, const char* sound)
{
    S_Sound(actor, CHAN_BODY, sound, 1, ATTN_NORM);
    A_Chase(actor);
}

// A fixed-point coordinate this many map units away, wrapping as the simulation does.
fixed_t Offset(fixed_t from, int64_t units)
{
    return static_cast<fixed_t>(static_cast<uint32_t>(from + units * FRACUNIT));
}

[[maybe_unused]] const bool DeathActionsRegistered = []
{
    mobjactions[ACT_Scream] = A_Scream;
    mobjactions[ACT_XScream] = A_XScream;
    mobjactions[ACT_Pain] = A_Pain;
    mobjactions[ACT_PlayerScream] = A_PlayerScream;
    mobjactions[ACT_Fall] = A_Fall;
    mobjactions[ACT_Die] = A_Die;
    mobjactions[ACT_Detonate] = A_Detonate;
    mobjactions[ACT_Mushroom] = A_Mushroom;
    mobjactions[ACT_Metal] = A_Metal;
    mobjactions[ACT_BabyMetal] = A_BabyMetal;
    mobjactions[ACT_Hoof] = A_Hoof;
    mobjactions[ACT_BossDeath] = A_BossDeath;
    mobjactions[ACT_BrelDie] = A_BrelDie;
    return true;
}();
} // namespace

void P_BossExitLevel()
{
    if (deathmatch.value != 0 && allowexit.value == 0) return;
    G_ExitLevel();
}

void A_Scream(AActor* actor)
{
    if (actor->info->deathsound != nullptr) P_VariedSound(actor, actor->info->deathsound);
}

void A_XScream(AActor* actor)
{
    S_Sound(actor, CHAN_VOICE, actor->player != nullptr ? "*gibbed" : "misc/gibbed", 1, ATTN_NORM);
}

void A_Pain(AActor* actor)
{
    if (actor->info->painsound != nullptr)
        S_Sound(actor, CHAN_VOICE, actor->info->painsound, 1, ATTN_NORM);
}

void A_PlayerScream(AActor* actor)
{
    if (int64_t{actor->health} < -int64_t{actor->info->spawnhealth})
    {
        A_XScream(actor);
        return;
    }
    const bool loud = !(gameinfo.flags & GI_PLAINDEATH) && actor->health < LOUD_DEATH_HEALTH;
    S_Sound(actor, CHAN_VOICE, loud ? "*xdeath1" : "*death1", 1, ATTN_NORM);
}

void A_Fall(AActor* actor)
{
    actor->flags &= ~MF_SOLID;
}

void A_Die(AActor* actor)
{
    P_DamageMobj(actor, nullptr, nullptr, actor->health, MOD_UNKNOWN);
}

void A_Detonate(AActor* actor)
{
    P_RadiusAttack(actor, actor->target.get(), actor->info->damage, MOD_UNKNOWN);
}

// The points aimed at stand around the monster itself, so a shadowy monster throws its own
// aim off. Loop bounds are 64-bit so a patched damage near the limit cannot wrap them.
void A_Mushroom(AActor* actor)
{
    const int64_t n = actor->info->damage;
    A_Explode(actor);
    const bool shadowed = (actor->flags & MF_SHADOW) != 0;
    for (int64_t i = -n; i <= n; i += MUSHROOM_SPACING)
        for (int64_t j = -n; j <= n; j += MUSHROOM_SPACING)
        {
            const int64_t rise =
                int64_t{P_ApproxDistance(static_cast<fixed_t>(i), static_cast<fixed_t>(j))} *
                MUSHROOM_RISE;
            AActor* mo = P_SpawnMissileAt(actor, Offset(actor->x, i), Offset(actor->y, j),
                                          Offset(actor->z, rise), MT_FATSHOT, shadowed);
            mo->momx >>= 1;
            mo->momy >>= 1;
            mo->momz >>= 1;
            mo->flags &= ~MF_NOGRAVITY;
        }
}

void A_Metal(AActor* actor)
{
    ChaseWithStep(actor, "spider/walk");
}

void A_BabyMetal(AActor* actor)
{
    ChaseWithStep(actor, "baby/walk");
}

void A_Hoof(AActor* actor)
{
    ChaseWithStep(actor, "cyber/hoof");
}

void A_BossDeath(AActor* actor)
{
    const uint32_t flags = LevelState.flags;
    if (!ActsOnLevel(flags, actor->type)) return;
    if (!SomePlayerAlive() || OtherOfTypeAlive(actor)) return;
    if (!RunLevelAction(flags, actor->type)) P_BossExitLevel();
}

void A_BrelDie(AActor* actor)
{
    A_Fall(actor);
    if (!OtherOfTypeAlive(actor)) OpenBossDoors();
}
