// Map queries that place actors: which side of a partition or line a point lies on, the
// subsector of a point, the sector and blockmap links of actors and their sector-node lists.
#pragma once

#include "r_defs.h"

class AActor;

// 0 front, 1 back.
int R_PointOnSide(fixed_t x, fixed_t y, const node_t& node);
int P_PointOnLineSide(fixed_t x, fixed_t y, const line_t& line);
// 0, 1, or -1 when the box crosses the line.
int P_BoxOnLineSide(const fixed_t (&box)[BOXCOUNT], const line_t& line);

subsector_t* R_PointInSubsector(fixed_t x, fixed_t y);

// Links into the sector's thing list (with the sector-node list) and the blockmap block, as
// the actor's flags allow.
void P_SetThingPosition(AActor* thing);
// The reverse, through the stored links; the sector-node list waits to be rebuilt or freed.
void P_UnsetThingPosition(AActor* thing);
void P_MoveThing(AActor* thing, fixed_t x, fixed_t y, fixed_t z);

// Calls func for each line of the block not visited in this search; false from func stops.
bool P_BlockLinesIterator(int bx, int by, bool (*func)(line_t*));
bool P_BlockThingsIterator(int bx, int by, bool (*func)(AActor*));

// Rebuilds the list of sectors the actor's box at (x, y) overlaps.
void P_CreateSecNodeList(AActor* thing, fixed_t x, fixed_t y);
// Frees an actor's whole sector-node list (its removal).
void P_DelSecNodeList(AActor* thing);
// The free list holds the old level's memory: emptied at every level set-up.
void P_ClearSecNodes();
