// The sector queries movers and light effects take their targets from: heights, textures,
// lights and specials of the sectors across a sector's two-sided lines.
#pragma once

#include <cstdint>

#include "m_fixed.h"

struct line_t;
struct sector_t;

// What the searches for a highest and for a lowest height or texture return when no neighbour
// has one. A mover whose target would be one of them stays where it is.
constexpr fixed_t NO_HIGHEST = INT32_MIN;
constexpr fixed_t NO_LOWEST = INT32_MAX;

// The found height, or fallback when the search found none.
fixed_t P_FoundOr(fixed_t found, fixed_t fallback);

// A line with a sector on both sides.
bool P_IsTwoSided(const line_t* line);
// The sector across the line from sector: null for a one-sided line and for a line with the
// sector on both sides.
sector_t* P_NeighbourSector(const line_t* line, const sector_t* sector);

// The lowest starts from the sector's own floor, so it always finds one.
fixed_t P_FindLowestFloorSurrounding(const sector_t* sector);
fixed_t P_FindHighestFloorSurrounding(const sector_t* sector);
// The nearest neighbouring floor above (below) height; height itself when there is none.
fixed_t P_FindNextHighestFloor(const sector_t* sector, fixed_t height);
fixed_t P_FindNextLowestFloor(const sector_t* sector, fixed_t height);
fixed_t P_FindLowestCeilingSurrounding(const sector_t* sector);
fixed_t P_FindHighestCeilingSurrounding(const sector_t* sector);
fixed_t P_FindNextHighestCeiling(const sector_t* sector, fixed_t height);
fixed_t P_FindNextLowestCeiling(const sector_t* sector, fixed_t height);
// The height of the shortest lower (upper) texture on either side of the sector's two-sided
// lines; texture 0 is no texture and does not count.
fixed_t P_FindShortestTextureAround(int secnum);
fixed_t P_FindShortestUpperAround(int secnum);
// The first neighbour, in line order, whose floor (ceiling) is at height; null when none is.
sector_t* P_FindModelFloorSector(fixed_t height, int secnum);
sector_t* P_FindModelCeilingSector(fixed_t height, int secnum);
// The lowest neighbouring light level, at most max.
int P_FindMinSurroundingLight(const sector_t* sector, int max);
// The first neighbour other than previous whose special number (the low byte) is special.
sector_t* P_NextSpecialSector(const sector_t* sector, int special, const sector_t* previous);
