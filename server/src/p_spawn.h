// Spawning the things of a map, players' bodies at their starts, and the return of picked-up
// items and dead monsters.
#pragma once

#include <vector>

#include "r_defs.h"

class AActor;
struct player_t;

// Filled while a map's things are spawned; emptied before.
extern std::vector<mapthing2_t> playerstarts;
extern std::vector<mapthing2_t> deathmatchstarts;
extern std::vector<mapthing2_t> blueteamstarts;
extern std::vector<mapthing2_t> redteamstarts;
extern std::vector<mapthing2_t> goldteamstarts;
void P_ClearStartLists();

// The items queued for respawning: spawn point and the level time they were removed.
constexpr int ITEMQUESIZE = 128;
void P_QueueItemRespawn(const mapthing2_t& spot);
void P_ClearItemRespawnQueue();

// position selects the player starts of one hub entrance; 0 for every classic map.
void P_SpawnMapThing(mapthing2_t& mthing, int position);
void P_SpawnPlayer(player_t& player, mapthing2_t& mthing);
void P_RespawnSpecials();
void P_NightmareRespawn(AActor* mobj);
