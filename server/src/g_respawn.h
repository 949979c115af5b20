// Where players appear: player, deathmatch and team starts, and the test that a start is free.
#pragma once

struct mapthing2_t;
struct player_t;

// Puts a player in state PST_REBORN back on the map; its old body stays as a corpse.
void G_RespawnPlayer(player_t& player);
// Whether the player's body would fit at the spot; without a body, whether no earlier
// player's body stands exactly there.
bool G_StartSpotFree(player_t& player, const mapthing2_t& spot);
// Without deathmatch starts the player starts serve, with one warning per level.
void G_SpawnAtDeathmatchStart(player_t& player);
// A new level: a lack of deathmatch starts is reported again.
void G_ResetSpawnWarnings();
void G_SpawnAtTeamStart(player_t& player);
