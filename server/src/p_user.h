// The player think: a player's move command turned into movement, view height and bob, jumps,
// free look, weapon-change and use requests, powers, drowning and the death camera.
#pragma once

#include "m_fixed.h"
#include "tables.h"

struct player_t;

// Bob amplitude limit, and the eye height a hard landing lowers the view to at most.
constexpr fixed_t MAXBOB = 0x100000;
constexpr fixed_t HALF_VIEWHEIGHT = 0x148000;
// Free-look limits: the pitch grows downward.
constexpr int32_t LOOKUP_LIMIT = -0x16C16C00;
constexpr int32_t LOOKDOWN_LIMIT = 0x27D27D00;
// Tics a player breathes under water before drowning starts.
constexpr int32_t AIR_SUPPLY = 350;

// One think of one player; raises "No player %d start\n" when the player has no body.
void P_PlayerThink(player_t& player);
// The move command's walking and strafing applied to the body.
void P_MovePlayer(player_t& player);
// Momentum along the angle; in water the body's pitch tilts it up or down.
void P_ForwardThrust(player_t& player, angle_t angle, fixed_t move);
// Momentum along angle - ANG90.
void P_SideThrust(player_t& player, angle_t angle, fixed_t move);
// bob and viewz from the body's speed, the level time and the recovering view height.
void P_CalcHeight(player_t& player);
// The death camera: eyes sink, the body turns to the killer, and the player asks to be reborn.
void P_DeathThink(player_t& player);
