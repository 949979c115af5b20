// Map queries: point and box sides, the subsector of a point, line openings, blockmap
// iteration, path traversal, and the sector, block and sector-node links of actors.
#pragma once

#include <cstdint>

#include "p_divline.h"
#include "r_defs.h"

class AActor;

// What P_PathTraverse adds to its intercepts, and whether a one-sided line ends it at once.
constexpr int PT_ADDLINES = 1;
constexpr int PT_ADDTHINGS = 2;
constexpr int PT_EARLYOUT = 4;

// The gap a line leaves between its two sectors, set by P_LineOpening.
extern fixed_t opentop, openbottom, openrange, lowfloor;

// A line or an actor met by a trace, at a fraction of the trace's length.
struct intercept_t
{
    fixed_t frac;
    bool isaline;
    union
    {
        AActor* thing;
        line_t* line;
    } d;
};
using traverser_t = bool (*)(intercept_t* in);

// The trace of the running path traversal.
extern divline_t trace;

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

// The blockmap column (origin bmaporgx) or row (bmaporgy) of a coordinate; a coordinate
// widened beyond the fixed-point range still lands outside.
int P_BlockOf(int64_t coordinate, fixed_t origin);
// Calls func for each line of the block not visited in this search; false from func stops.
bool P_BlockLinesIterator(int bx, int by, bool (*func)(line_t*));
bool P_BlockThingsIterator(int bx, int by, bool (*func)(AActor*));

// A line without a back side leaves no opening.
void P_LineOpening(const line_t& line);

// Calls trav for each line and (or) actor along the path, nearest first; false when stopped.
bool P_PathTraverse(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int flags, traverser_t trav);
// Calls func for the collected intercepts up to maxfrac, nearest first; false when stopped.
bool P_TraverseIntercepts(traverser_t func, fixed_t maxfrac);

// Rebuilds the list of sectors the actor's box at (x, y) overlaps.
void P_CreateSecNodeList(AActor* thing, fixed_t x, fixed_t y);
// Frees an actor's whole sector-node list (its removal).
void P_DelSecNodeList(AActor* thing);
// The free list holds the old level's memory: emptied at every level set-up.
void P_ClearSecNodes();
