// The world the simulation benchmarks run in: a map of the data files built beside the
// benchmark program, loaded fresh, and left clean for the next benchmark.
#pragma once

// Unloads any level, reloads the resource file and the sample data set, builds the
// registries and the angle tables, and loads the map.
void BW_LoadSampleMap(const char* map);
// Destroys every actor and unloads the level, so no actor or sector node outlives it.
void BW_UnloadWorld();
