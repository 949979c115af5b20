// Map queries: point and box sides, the subsector of a point, line openings, blockmap
// iteration, path traversal, and the sector, block and sector-node links of actors.
#include "p_maputl.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "info.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "version.h"
#include "z_zone.h"

REGISTER_VERSION(p_maputl_cpp);

fixed_t opentop, openbottom, openrange, lowfloor;
divline_t trace;

namespace
{
// Traces longer than this on an axis test the line's ends against the trace; shorter ones the
// trace's ends against the line, which is exact for short traces.
constexpr fixed_t LONG_TRACE = 16 * FRACUNIT;
// Fixed-point map coordinates to block fractions: a block is 128 units.
constexpr int MAPBTOFRAC = MAPBLOCKSHIFT - FRACBITS;
constexpr int MAX_TRACE_BLOCKS = 64;
constexpr size_t FIRST_INTERCEPTS = 16;

// Kept between traces so a trace allocates nothing once the list has grown to its needs.
std::vector<intercept_t> Intercepts;
bool EarlyOut;

// Released nodes wait here for reuse; they are level memory, so a new level forgets them.
msecnode_t* FreeSecNodes = nullptr;

// The box and actor of the sector-node list being built, for the line callback.
struct SecNodeSearch
{
    AActor* thing;
    fixed_t box[BOXCOUNT];
};
SecNodeSearch NodeSearch;

// Shared by the point-side tests: a cheap sign test settles most points before the products.
int SignSide(fixed_t dx, fixed_t dy, fixed_t ldx, fixed_t ldy)
{
    if (((ldy ^ ldx ^ dx ^ dy) & 0x80000000) == 0) return -1;
    return ((ldy ^ dx) & 0x80000000) != 0 ? 1 : 0;
}

int ProductSide(fixed_t dx, fixed_t dy, fixed_t ldx, fixed_t ldy)
{
    const fixed_t left = FixedMul(ldy >> FRACBITS, dx);
    const fixed_t right = FixedMul(dy, ldx >> FRACBITS);
    return right < left ? 0 : 1;
}

bool InsideBlockmap(int bx, int by)
{
    return bx >= 0 && by >= 0 && bx < bmapwidth && by < bmapheight;
}

void LinkIntoSector(AActor* thing, sector_t* sector)
{
    thing->sprev = &sector->thinglist;
    thing->snext = sector->thinglist;
    if (thing->snext != nullptr) thing->snext->sprev = &thing->snext;
    sector->thinglist = thing;
}

void LinkIntoBlock(AActor* thing)
{
    const int bx = P_BlockOf(thing->x, bmaporgx);
    const int by = P_BlockOf(thing->y, bmaporgy);
    if (!InsideBlockmap(bx, by))
    {
        thing->bnext = nullptr;
        thing->bprev = nullptr;
        return;
    }
    AActor** head = &blocklinks[by * bmapwidth + bx];
    thing->bprev = head;
    thing->bnext = *head;
    if (thing->bnext != nullptr) thing->bnext->bprev = &thing->bnext;
    *head = thing;
}

// Through the stored previous-link pointers, so whatever moved the actor since it was linked,
// only the chain it is really in changes.
void UnlinkFromSector(AActor* thing)
{
    if (thing->sprev == nullptr) return;
    *thing->sprev = thing->snext;
    if (thing->snext != nullptr) thing->snext->sprev = thing->sprev;
    thing->snext = nullptr;
    thing->sprev = nullptr;
}

void UnlinkFromBlock(AActor* thing)
{
    if (thing->bprev == nullptr) return;
    *thing->bprev = thing->bnext;
    if (thing->bnext != nullptr) thing->bnext->bprev = thing->bprev;
    thing->bnext = nullptr;
    thing->bprev = nullptr;
}

msecnode_t* TakeSecNode()
{
    if (FreeSecNodes == nullptr)
        return static_cast<msecnode_t*>(Z_Malloc(sizeof(msecnode_t), PU_LEVEL, nullptr));
    msecnode_t* node = FreeSecNodes;
    FreeSecNodes = node->m_snext;
    return node;
}

// A sector already in the actor's list is only marked as still touched.
void AddSecNode(sector_t* sector, AActor* thing)
{
    for (msecnode_t* node = thing->touching_sectorlist; node != nullptr; node = node->m_tnext)
    {
        if (node->m_sector == sector)
        {
            node->m_thing = thing;
            return;
        }
    }
    msecnode_t* node = TakeSecNode();
    node->m_sector = sector;
    node->m_thing = thing;
    node->visited = false;
    node->m_tprev = nullptr;
    node->m_tnext = thing->touching_sectorlist;
    if (node->m_tnext != nullptr) node->m_tnext->m_tprev = node;
    thing->touching_sectorlist = node;
    node->m_sprev = nullptr;
    node->m_snext = sector->touching_thinglist;
    if (node->m_snext != nullptr) node->m_snext->m_sprev = node;
    sector->touching_thinglist = node;
}

void DeleteSecNode(AActor* thing, msecnode_t* node)
{
    if (node->m_tprev != nullptr)
        node->m_tprev->m_tnext = node->m_tnext;
    else
        thing->touching_sectorlist = node->m_tnext;
    if (node->m_tnext != nullptr) node->m_tnext->m_tprev = node->m_tprev;

    if (node->m_sprev != nullptr)
        node->m_sprev->m_snext = node->m_snext;
    else
        node->m_sector->touching_thinglist = node->m_snext;
    if (node->m_snext != nullptr) node->m_snext->m_sprev = node->m_sprev;

    node->m_snext = FreeSecNodes;
    FreeSecNodes = node;
}

// Edges that only touch do not count, as in the position check.
bool BoxesOverlap(const fixed_t (&box)[BOXCOUNT], const fixed_t (&other)[BOXCOUNT])
{
    return box[BOXRIGHT] > other[BOXLEFT] && box[BOXLEFT] < other[BOXRIGHT] &&
           box[BOXTOP] > other[BOXBOTTOM] && box[BOXBOTTOM] < other[BOXTOP];
}

bool PIT_GetSectors(line_t* line)
{
    if (!BoxesOverlap(NodeSearch.box, line->bbox)) return true;
    if (P_BoxOnLineSide(NodeSearch.box, *line) != -1) return true;
    if (line->frontsector != nullptr) AddSecNode(line->frontsector, NodeSearch.thing);
    if (line->backsector != nullptr) AddSecNode(line->backsector, NodeSearch.thing);
    return true;
}

void MarkSecNodesStale(AActor* thing)
{
    for (msecnode_t* node = thing->touching_sectorlist; node != nullptr; node = node->m_tnext)
        node->m_thing = nullptr;
}

void DeleteStaleSecNodes(AActor* thing)
{
    for (msecnode_t* node = thing->touching_sectorlist; node != nullptr;)
    {
        msecnode_t* next = node->m_tnext;
        if (node->m_thing == nullptr) DeleteSecNode(thing, node);
        node = next;
    }
}

void AddSectorsOfBox(AActor* thing, fixed_t x, fixed_t y)
{
    NodeSearch.thing = thing;
    NodeSearch.box[BOXTOP] = y + thing->radius;
    NodeSearch.box[BOXBOTTOM] = y - thing->radius;
    NodeSearch.box[BOXLEFT] = x - thing->radius;
    NodeSearch.box[BOXRIGHT] = x + thing->radius;
    ++validcount;
    const int xl = P_BlockOf(NodeSearch.box[BOXLEFT], bmaporgx);
    const int xh = P_BlockOf(NodeSearch.box[BOXRIGHT], bmaporgx);
    const int yl = P_BlockOf(NodeSearch.box[BOXBOTTOM], bmaporgy);
    const int yh = P_BlockOf(NodeSearch.box[BOXTOP], bmaporgy);
    for (int bx = xl; bx <= xh; ++bx)
        for (int by = yl; by <= yh; ++by)
            P_BlockLinesIterator(bx, by, PIT_GetSectors);
}
void AddIntercept(fixed_t frac, bool isaline, void* what)
{
    if (Intercepts.capacity() == 0) Intercepts.reserve(FIRST_INTERCEPTS);
    intercept_t in{frac, isaline, {}};
    if (isaline)
        in.d.line = static_cast<line_t*>(what);
    else
        in.d.thing = static_cast<AActor*>(what);
    Intercepts.push_back(in);
}

bool LineCrossesTrace(const line_t& line)
{
    if (trace.dx > LONG_TRACE || trace.dy > LONG_TRACE || trace.dx < -LONG_TRACE ||
        trace.dy < -LONG_TRACE)
    {
        return P_PointOnDivlineSide(line.v1->x, line.v1->y, trace) !=
               P_PointOnDivlineSide(line.v2->x, line.v2->y, trace);
    }
    return P_PointOnLineSide(trace.x, trace.y, line) !=
           P_PointOnLineSide(trace.x + trace.dx, trace.y + trace.dy, line);
}

bool PIT_AddLineIntercepts(line_t* line)
{
    if (!LineCrossesTrace(*line)) return true;
    const fixed_t frac = P_InterceptVector(trace, P_MakeDivline(*line));
    if (frac < 0) return true;
    if (EarlyOut && frac < FRACUNIT && line->backsector == nullptr) return false;
    AddIntercept(frac, true, line);
    return true;
}

// The diagonal of the actor's box that lies most across the trace stands for the actor.
bool PIT_AddThingIntercepts(AActor* thing)
{
    const bool tracepositive = (trace.dx ^ trace.dy) > 0;
    const fixed_t x1 = thing->x - thing->radius;
    const fixed_t x2 = thing->x + thing->radius;
    const fixed_t y1 = tracepositive ? thing->y + thing->radius : thing->y - thing->radius;
    const fixed_t y2 = tracepositive ? thing->y - thing->radius : thing->y + thing->radius;
    if (P_PointOnDivlineSide(x1, y1, trace) == P_PointOnDivlineSide(x2, y2, trace)) return true;
    const divline_t diagonal{x1, y1, x2 - x1, y2 - y1};
    const fixed_t frac = P_InterceptVector(trace, diagonal);
    if (frac < 0) return true;
    AddIntercept(frac, false, thing);
    return true;
}

// One axis of the block walk: the step between blocks, and where the trace meets the next
// block boundary of the other axis.
struct TraceAxis
{
    int step;
    fixed_t partial;
    fixed_t slope;
};

TraceAxis AxisOf(fixed_t start, fixed_t end, int blockstart, int blockend, fixed_t across)
{
    const fixed_t length = std::abs(end - start);
    if (blockend > blockstart)
        return {1, FRACUNIT - ((start >> MAPBTOFRAC) & (FRACUNIT - 1)), FixedDiv(across, length)};
    if (blockend < blockstart)
        return {-1, (start >> MAPBTOFRAC) & (FRACUNIT - 1), FixedDiv(across, length)};
    return {0, FRACUNIT, 256 * FRACUNIT};
}

// A start exactly on a block boundary would meet block corners; one unit off it does not.
fixed_t OffBlockBoundary(fixed_t coordinate, fixed_t origin)
{
    const fixed_t blockmask = (1 << MAPBLOCKSHIFT) - 1;
    return ((coordinate - origin) & blockmask) == 0 ? coordinate + FRACUNIT : coordinate;
}

bool AddBlockIntercepts(int bx, int by, int flags)
{
    if ((flags & PT_ADDLINES) && !P_BlockLinesIterator(bx, by, PIT_AddLineIntercepts)) return false;
    if ((flags & PT_ADDTHINGS) && !P_BlockThingsIterator(bx, by, PIT_AddThingIntercepts))
        return false;
    return true;
}

// Visits the blocks the trace passes, from the start block to the end block.
bool AddTraceIntercepts(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int flags)
{
    x1 -= bmaporgx;
    y1 -= bmaporgy;
    x2 -= bmaporgx;
    y2 -= bmaporgy;
    const int xt1 = x1 >> MAPBLOCKSHIFT, yt1 = y1 >> MAPBLOCKSHIFT;
    const int xt2 = x2 >> MAPBLOCKSHIFT, yt2 = y2 >> MAPBLOCKSHIFT;
    const TraceAxis xaxis = AxisOf(x1, x2, xt1, xt2, y2 - y1);
    const TraceAxis yaxis = AxisOf(y1, y2, yt1, yt2, x2 - x1);
    fixed_t yintercept = (y1 >> MAPBTOFRAC) + FixedMul(xaxis.partial, xaxis.slope);
    fixed_t xintercept = (x1 >> MAPBTOFRAC) + FixedMul(yaxis.partial, yaxis.slope);
    int mapx = xt1, mapy = yt1;
    for (int count = 0; count < MAX_TRACE_BLOCKS; ++count)
    {
        if (!AddBlockIntercepts(mapx, mapy, flags)) return false;
        if (mapx == xt2 && mapy == yt2) break;
        if ((yintercept >> FRACBITS) == mapy)
        {
            yintercept += xaxis.slope;
            mapx += xaxis.step;
        }
        else if ((xintercept >> FRACBITS) == mapx)
        {
            xintercept += yaxis.slope;
            mapy += yaxis.step;
        }
    }
    return true;
}
} // namespace

// The difference is taken in 64 bits so far points stay outside.
int P_BlockOf(int64_t coordinate, fixed_t origin)
{
    return static_cast<int>((coordinate - origin) >> MAPBLOCKSHIFT);
}

void P_LineOpening(const line_t& line)
{
    const sector_t* front = line.frontsector;
    const sector_t* back = line.backsector;
    if (back == nullptr)
    {
        openrange = 0;
        return;
    }
    opentop =
        front->ceilingheight < back->ceilingheight ? front->ceilingheight : back->ceilingheight;
    if (front->floorheight > back->floorheight)
    {
        openbottom = front->floorheight;
        lowfloor = back->floorheight;
    }
    else
    {
        openbottom = back->floorheight;
        lowfloor = front->floorheight;
    }
    openrange = opentop - openbottom;
}

bool P_TraverseIntercepts(traverser_t func, fixed_t maxfrac)
{
    for (size_t pass = Intercepts.size(); pass > 0; --pass)
    {
        size_t nearest = Intercepts.size();
        fixed_t dist = INT_MAX;
        for (size_t i = 0; i < Intercepts.size(); ++i)
        {
            if (Intercepts[i].frac < dist)
            {
                dist = Intercepts[i].frac;
                nearest = i;
            }
        }
        if (dist > maxfrac || nearest == Intercepts.size()) return true;
        intercept_t in = Intercepts[nearest];
        if (!func(&in)) return false;
        if (nearest < Intercepts.size()) Intercepts[nearest].frac = INT_MAX;
    }
    return true;
}

bool P_PathTraverse(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int flags, traverser_t trav)
{
    ++validcount;
    EarlyOut = (flags & PT_EARLYOUT) != 0;
    Intercepts.clear();
    x1 = OffBlockBoundary(x1, bmaporgx);
    y1 = OffBlockBoundary(y1, bmaporgy);
    trace = {x1, y1, x2 - x1, y2 - y1};
    if (!AddTraceIntercepts(x1, y1, x2, y2, flags)) return false;
    return P_TraverseIntercepts(trav, FRACUNIT);
}

int R_PointOnSide(fixed_t x, fixed_t y, const node_t& node)
{
    if (node.dx == 0) return x <= node.x ? node.dy > 0 : node.dy < 0;
    if (node.dy == 0) return y <= node.y ? node.dx < 0 : node.dx > 0;
    const fixed_t dx = x - node.x;
    const fixed_t dy = y - node.y;
    const int side = SignSide(dx, dy, node.dx, node.dy);
    return side >= 0 ? side : ProductSide(dx, dy, node.dx, node.dy);
}

int P_PointOnLineSide(fixed_t x, fixed_t y, const line_t& line)
{
    if (line.dx == 0) return x <= line.v1->x ? line.dy > 0 : line.dy < 0;
    if (line.dy == 0) return y <= line.v1->y ? line.dx < 0 : line.dx > 0;
    return ProductSide(x - line.v1->x, y - line.v1->y, line.dx, line.dy);
}

int P_BoxOnLineSide(const fixed_t (&box)[BOXCOUNT], const line_t& line)
{
    int p1 = 0;
    int p2 = 0;
    switch (line.slopetype)
    {
    case ST_HORIZONTAL:
        p1 = box[BOXTOP] > line.v1->y;
        p2 = box[BOXBOTTOM] > line.v1->y;
        if (line.dx < 0)
        {
            p1 ^= 1;
            p2 ^= 1;
        }
        break;
    case ST_VERTICAL:
        p1 = box[BOXRIGHT] < line.v1->x;
        p2 = box[BOXLEFT] < line.v1->x;
        if (line.dy < 0)
        {
            p1 ^= 1;
            p2 ^= 1;
        }
        break;
    case ST_POSITIVE:
        p1 = P_PointOnLineSide(box[BOXLEFT], box[BOXTOP], line);
        p2 = P_PointOnLineSide(box[BOXRIGHT], box[BOXBOTTOM], line);
        break;
    case ST_NEGATIVE:
        p1 = P_PointOnLineSide(box[BOXRIGHT], box[BOXTOP], line);
        p2 = P_PointOnLineSide(box[BOXLEFT], box[BOXBOTTOM], line);
        break;
    }
    return p1 == p2 ? p1 : -1;
}

subsector_t* R_PointInSubsector(fixed_t x, fixed_t y)
{
    if (numnodes == 0) return subsectors;
    int child = numnodes - 1;
    while (!(child & NF_SUBSECTOR))
    {
        const node_t& node = nodes[child];
        child = node.children[R_PointOnSide(x, y, node)];
    }
    return &subsectors[child & ~NF_SUBSECTOR];
}

void P_SetThingPosition(AActor* thing)
{
    thing->subsector = R_PointInSubsector(thing->x, thing->y);
    if (!(thing->flags & MF_NOSECTOR))
    {
        LinkIntoSector(thing, thing->subsector->sector);
        P_CreateSecNodeList(thing, thing->x, thing->y);
    }
    if (!(thing->flags & MF_NOBLOCKMAP)) LinkIntoBlock(thing);
}

// The links are followed whatever the flags say now, so a flag changed since the actor was
// placed cannot leave it in a chain. The sector nodes stay with the actor until they are
// rebuilt or freed.
void P_UnsetThingPosition(AActor* thing)
{
    UnlinkFromSector(thing);
    UnlinkFromBlock(thing);
    thing->subsector = nullptr;
}

void P_MoveThing(AActor* thing, fixed_t x, fixed_t y, fixed_t z)
{
    P_UnsetThingPosition(thing);
    thing->x = x;
    thing->y = y;
    thing->z = z;
    P_SetThingPosition(thing);
}

bool P_BlockLinesIterator(int bx, int by, bool (*func)(line_t*))
{
    if (!InsideBlockmap(bx, by)) return true;
    // The leading 0 of every list is walked too, so line 0 is offered in every block.
    for (const int32_t* list = blockmaplump + blockmap[by * bmapwidth + bx]; *list != -1; ++list)
    {
        line_t* line = &lines[*list];
        if (line->validcount == validcount) continue;
        line->validcount = validcount;
        if (!func(line)) return false;
    }
    return true;
}

// The successor is taken first, so a callback may remove the actor it was given.
bool P_BlockThingsIterator(int bx, int by, bool (*func)(AActor*))
{
    if (!InsideBlockmap(bx, by)) return true;
    for (AActor* thing = blocklinks[by * bmapwidth + bx]; thing != nullptr;)
    {
        AActor* next = thing->bnext;
        if (!func(thing)) return false;
        thing = next;
    }
    return true;
}

void P_CreateSecNodeList(AActor* thing, fixed_t x, fixed_t y)
{
    MarkSecNodesStale(thing);
    AddSectorsOfBox(thing, x, y);
    const subsector_t* own =
        thing->subsector != nullptr ? thing->subsector : R_PointInSubsector(x, y);
    AddSecNode(own->sector, thing);
    DeleteStaleSecNodes(thing);
}

void P_DelSecNodeList(AActor* thing)
{
    while (thing->touching_sectorlist != nullptr)
        DeleteSecNode(thing, thing->touching_sectorlist);
}

void P_ClearSecNodes()
{
    FreeSecNodes = nullptr;
}
