// Monster behaviour: how monsters hear, look for, chase and attack their targets, and the boss
// brain's list of spawn targets.
#pragma once

#include <cstdint>

#include "m_fixed.h"

class AActor;

// Walking directions as stored in an actor's movedir; direction d faces d * 45 degrees.
enum dirtype_t : uint8_t
{
    DIR_EAST,
    DIR_NORTHEAST,
    DIR_NORTH,
    DIR_NORTHWEST,
    DIR_WEST,
    DIR_SOUTHWEST,
    DIR_SOUTH,
    DIR_SOUTHEAST,
    DIR_NONE,
};

// One step of a walker of speed 1 along each direction but DIR_NONE, in fixed point.
extern const fixed_t dir_xspeed[8];
extern const fixed_t dir_yspeed[8];

// A noise made by emitter wakes the monsters that hear it, with target as what they hunt.
void P_NoiseAlert(AActor* target, AActor* emitter);

// The target is within reach of a blow (its type's radius counts) and in sight, or is the goal.
bool P_CheckMeleeRange(AActor* actor);
// Whether to fire now at the target in sight: at once when just hurt, otherwise by a draw that
// gets likelier the closer the target is.
bool P_CheckMissileRange(AActor* actor);

// One step along movedir; a monster blocked by special lines uses them (it opens doors).
bool P_Move(AActor* actor);
// One step, then a fresh random count of steps before the next change of direction.
bool P_TryWalk(AActor* actor);
// Picks a direction toward the target that can be walked.
void P_NewChaseDir(AActor* actor);
// Looks at up to two players from lastlook on; true when one became the target.
bool P_LookForPlayers(AActor* actor, bool allaround);

// Rebuilds the boss brain's spawn-target list from the map's actors.
void P_CollectBrainTargets();

void A_Look(AActor* actor);
void A_Chase(AActor* actor);
void A_FaceTarget(AActor* actor);
