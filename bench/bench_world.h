// The world the simulation benchmarks run in: a map of the data files built beside the
// benchmark program, loaded fresh, and left clean for the next benchmark.
#pragma once

#include <cstdint>

struct player_t;

// Unloads any level, reloads the resource file and the sample data set, builds the
// registries and the angle tables, and loads the map.
void BW_LoadSampleMap(const char* map);
// Destroys every actor and unloads the level, so no actor or sector node outlives it.
void BW_UnloadWorld();
// A player who joins the loaded map at a start there (angle in degrees), reborn with the
// starting inventory.
player_t& BW_SpawnPlayer(int16_t x, int16_t y, int16_t angle);
