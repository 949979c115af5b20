// Level set-up: the map loaded, its things spawned, the players given bodies and the level's
// specials started.
#pragma once

// Loads and spawns the named map; a fault raises a recoverable error and leaves no level.
void P_SetupLevel(const char* mapname, int position);
// Destroys the level's actors and frees its map; a running level stops (starting-up state).
void P_UnloadLevel();
