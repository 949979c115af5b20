// The tables of the map code built from the data files, and the sector-tag and line-identifier
// chains every tagged search of the running world walks.
#pragma once

#include <cstdint>

// The tables of the map code built from the data files (the switch list, then the texture
// animations); the server builds the sprite and skin registries after them.
void P_Init();

// Builds the loaded map's sector-tag and line-identifier chains; part of the level start.
void P_BuildTagChains();

// The next sector after start (-1: from the first) whose tag is tag; -1 when there is none.
int32_t P_FindSectorFromTag(int32_t tag, int32_t start);
// The same over the lines' identifiers.
int32_t P_FindLineFromID(int32_t id, int32_t start);
