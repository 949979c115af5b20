// Aiming, hitscan attacks, use and explosions: traces through the map to the first actor or
// wall in the way, the use key's reach to the lines in front, and blasts that hurt what they see.
#pragma once

#include "m_fixed.h"
#include "tables.h"

class AActor;
struct player_t;

constexpr fixed_t MELEERANGE = 64 * FRACUNIT;
constexpr fixed_t USERANGE = 64 * FRACUNIT;
constexpr fixed_t MISSILERANGE = 32 * 64 * FRACUNIT;
// Without free look, autoaim searches between these slopes (100/160 up and down).
constexpr fixed_t AIM_TOP_SLOPE = 0xA000;
constexpr fixed_t AIM_BOTTOM_SLOPE = -0xA000;

// The actor found by the last aim, or null; the length of the running attack's trace, which
// the puff reads to tell a melee hit.
extern AActor* linetarget;
extern fixed_t attackrange;

// The slope to the first shootable actor the trace finds within the aim window, 0 with
// linetarget null when there is none.
fixed_t P_AimLineAttack(AActor* t1, angle_t angle, fixed_t distance);
// A shot along the slope: a puff on the wall or a puff or blood on the first actor hit, which
// is asked to take the damage (none for damage 0). Shootable line specials on the way fire.
void P_LineAttack(AActor* t1, angle_t angle, fixed_t distance, fixed_t slope, int damage);
// The first line within reach in front of the player: its special is used, or the body grunts
// at a wall.
void P_UseLines(player_t* player);
// Hurts every shootable actor within damage units of the spot (a square) that sees it, less one
// point for every unit of distance.
void P_RadiusAttack(AActor* spot, AActor* source, int damage, int mod);

// The explosion of rockets and barrels, entered from their death states.
void A_Explode(AActor* actor);
