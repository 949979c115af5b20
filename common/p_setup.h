// Map loading: the map lumps of the data files turned into the in-memory map, checked on the
// way in so that nothing later indexes outside it.
#pragma once

#include <cstdint>
#include <vector>

#include "r_defs.h"

// The ten lumps that follow a map's marker, in their fixed order.
constexpr int ML_THINGS = 1;
constexpr int ML_LINEDEFS = 2;
constexpr int ML_SIDEDEFS = 3;
constexpr int ML_VERTEXES = 4;
constexpr int ML_SEGS = 5;
constexpr int ML_SSECTORS = 6;
constexpr int ML_NODES = 7;
constexpr int ML_SECTORS = 8;
constexpr int ML_REJECT = 9;
constexpr int ML_BLOCKMAP = 10;

extern int32_t numvertexes;
extern vertex_t* vertexes;
extern int32_t numsectors;
extern sector_t* sectors;
extern int32_t numsides;
extern side_t* sides;
extern int32_t numlines;
extern line_t* lines;
extern int32_t numsegs;
extern seg_t* segs;
extern int32_t numsubsectors;
extern subsector_t* subsectors;
extern int32_t numnodes;
extern node_t* nodes;

// The blockmap: the header's four values, then one offset per block (row-major from the
// lower-left block), then the lists: a leading 0, line numbers, -1.
extern fixed_t bmaporgx, bmaporgy;
extern int32_t bmapwidth, bmapheight;
extern int32_t* blockmaplump;
extern int32_t* blockmap; // the offsets, just past the header
extern AActor** blocklinks;

// The REJECT lump as stored; bits beyond its length read as clear.
extern const uint8_t* rejectmatrix;
extern int32_t rejectlength;

// Marks what one search has visited.
extern int32_t validcount;
// Changes whenever level data is freed or loaded, so a copy kept of it knows it is stale.
extern uint32_t levelgeneration;

// True when the data has a lump of that name followed by the ten map lumps in their order.
bool P_IsMapName(const char* name);

// Frees the arrays of the current map and sets every count to zero.
void P_FreeLevelData();

// Loads every map lump but THINGS into the structures above, checking each record; a fault
// raises a recoverable error naming the map and leaves no map loaded.
void P_LoadLevelData(const char* mapname);

// The THINGS lump of the map in its spawning form, in lump order.
std::vector<mapthing2_t> P_LoadThings(const char* mapname);

// The sector of a line's side, null when the line has no such side.
sector_t* P_SideSector(const line_t& line, int side);
