// Actor movement and missiles: horizontal steps through the collision code, gravity, floating
// and landing, and the spawning of missiles, bullet puffs and blood.
#pragma once

#include <cstdint>

#include "m_fixed.h"

class AActor;

// Per-tic speed limits, on land and for a monster wading at least waist-deep.
constexpr fixed_t MAXMOVE = 0x1E0000;
constexpr fixed_t MAXMOVE_WATER = 0x78000;
// Below this on both axes a walking actor stops dead instead of slowing.
constexpr fixed_t STOPSPEED = 0x1000;
constexpr fixed_t GRAVITY = FRACUNIT;
// Height a floating monster climbs or sinks per tic toward its target.
constexpr fixed_t FLOATSPEED = 0x40000;
// Missiles leave this far above the shooter's feet.
constexpr fixed_t MISSILEHEIGHT = 0x200000;
// Reach of the autoaim for player missiles.
constexpr fixed_t AUTOAIM_RANGE = 0x4000000;

// Horizontal movement with friction; the actor may be destroyed (a missile into the sky).
void P_XYMovement(AActor* mo);
// Vertical movement, floating and landing; a missile that hits floor or ceiling explodes.
void P_ZMovement(AActor* mo);

void P_ExplodeMissile(AActor* mo);
// False when the missile exploded at once.
bool P_CheckMissileSpawn(AActor* th);
// A monster's missile from source toward dest.
AActor* P_SpawnMissile(AActor* source, AActor* dest, int32_t type);
// A monster's missile from source toward a point; shadowed throws the aim off as a shadowy
// target at that point would.
AActor* P_SpawnMissileAt(AActor* source, fixed_t x, fixed_t y, fixed_t z, int32_t type,
                         bool shadowed);
// A player's missile along the source's view, autoaimed as its settings ask.
void P_SpawnPlayerMissile(AActor* source, int32_t type);
void P_SpawnPuff(fixed_t x, fixed_t y, fixed_t z);
void P_SpawnBlood(fixed_t x, fixed_t y, fixed_t z, int damage);
