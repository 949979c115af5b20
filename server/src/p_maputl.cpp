// Map queries that place actors: point and box sides, the subsector of a point, the sector
// and blockmap links of actors and the sector-node lists that say which sectors they overlap.
#include "p_maputl.h"

#include <cstdint>

#include "info.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "version.h"
#include "z_zone.h"

REGISTER_VERSION(p_maputl_cpp);

namespace
{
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

// The block of a coordinate; the difference is taken in 64 bits so far points stay outside.
int BlockOf(fixed_t coordinate, fixed_t origin)
{
    return static_cast<int>((static_cast<int64_t>(coordinate) - origin) >> MAPBLOCKSHIFT);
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
    const int bx = BlockOf(thing->x, bmaporgx);
    const int by = BlockOf(thing->y, bmaporgy);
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
    const int xl = BlockOf(NodeSearch.box[BOXLEFT], bmaporgx);
    const int xh = BlockOf(NodeSearch.box[BOXRIGHT], bmaporgx);
    const int yl = BlockOf(NodeSearch.box[BOXBOTTOM], bmaporgy);
    const int yh = BlockOf(NodeSearch.box[BOXTOP], bmaporgy);
    for (int bx = xl; bx <= xh; ++bx)
        for (int by = yl; by <= yh; ++by)
            P_BlockLinesIterator(bx, by, PIT_GetSectors);
}
} // namespace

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
