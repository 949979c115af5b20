// The player's weapon and muzzle-flash sprites: raising, lowering and firing the weapon in
// hand, running out of ammunition and switching to another.
#pragma once

#include <cstdint>

#include "m_fixed.h"

class AActor;
struct player_t;

// The weapon sprite's height when raised and when lowered, and its speed between them.
constexpr fixed_t WEAPONTOP = 0x206000;
constexpr fixed_t WEAPONBOTTOM = 128 * FRACUNIT;
constexpr fixed_t LOWERSPEED = 6 * FRACUNIT;
constexpr fixed_t RAISESPEED = 6 * FRACUNIT;
// Bullets and the BFG's spray find their targets this far away.
constexpr fixed_t BULLET_AIM_RANGE = 16 * 64 * FRACUNIT;

// The vertical slope of the running hitscan volley.
extern fixed_t bulletslope;

// The sprite (ps_weapon or ps_flash) enters the state and its chain of zero-tic states; state 0
// or a state outside the table turns the sprite off.
void P_SetPsprite(player_t& player, int position, int32_t statenum);
// Starts raising the pending weapon, or the one in hand when none is pending.
void P_BringUpWeapon(player_t& player);
// Starts lowering the weapon in hand.
void P_DropWeapon(player_t& player);
// Turns both sprites off and raises the ready weapon.
void P_SetupPsprites(player_t& player);
// One tic of both sprites; the flash follows the weapon's offsets.
void P_MovePsprites(player_t& player);
// Enough ammunition for one shot; otherwise picks the next weapon in a fixed order and starts
// lowering the one in hand.
bool P_CheckAmmo(player_t& player);
void P_FireWeapon(player_t& player);
// Sets bulletslope: the slope to a target autoaim finds ahead or a little to either side, or
// the view's own.
void P_BulletSlope(AActor* mo);
// One bullet along bulletslope, spread unless accurate.
void P_GunShot(AActor* mo, bool accurate);

// The BFG ball's spray: 40 traces from its shooter across the ball's path hurt what they find.
void A_BFGSpray(AActor* ball);
