// Map queries that place actors: point and box sides, the subsector of a point, the sector
// and block links of actors, their sector nodes and the block iterators.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "info.h"
#include "level_fixtures.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "z_zone.h"

namespace
{
// One map unit in fixed point. Tests multiply whole coordinates by it, and a bare 1 added to such
// a value is the smallest possible step, far less than a unit.
constexpr fixed_t U = FRACUNIT;

// A free-standing line with everything the side tests read.
struct TestLine
{
    TestLine(int x1, int y1, int x2, int y2) : from{x1 * U, y1 * U}, to{x2 * U, y2 * U}
    {
        // The line points into this same object, so a TestLine must stay where it was built: the
        // pointers in a copy would still lead to the original's vertices.
        line.v1 = &from;
        line.v2 = &to;
        line.dx = to.x - from.x;
        line.dy = to.y - from.y;
        // The zero tests come first because the sign comparison below only makes sense when both
        // deltas are nonzero. From 0,10 to 10,0 the deltas are 10 and -10, the signs differ, and
        // the slope is negative.
        line.slopetype = line.dx == 0                     ? ST_VERTICAL
                         : line.dy == 0                   ? ST_HORIZONTAL
                         : (line.dx > 0) == (line.dy > 0) ? ST_POSITIVE
                                                          : ST_NEGATIVE;
    }
    // Only the origin and the direction are filled in. The boxes and children stay zero, so this
    // node serves for side tests and not for walking a tree.
    node_t Partition() const { return {from.x, from.y, line.dx, line.dy, {}, {}}; }

    vertex_t from, to;
    line_t line = {};
};
} // namespace

// A partition and a line through the same points put every point on the same side.
TEST(MapGeometryTest, PointSidesOfLinesAndPartitions)
{
    // Side 0 is to the right when looking from the first point to the second, side 1 to the left.
    // Points exactly on the line are settled by direction: a line running north or west gives 1,
    // one running south or east gives 0, and the rising diagonal from 0,0 to 10,10 gives 1 at 5,5.
    // Reversed lines are listed because turning a line round swaps the answer.
    const struct
    {
        int x1, y1, x2, y2;
        int px, py;
        int side;
    } cases[] = {
        {0, 0, 0, 10, 1, 5, 0},    {0, 0, 0, 10, -1, 5, 1},  {0, 0, 0, 10, 0, 5, 1},
        {0, 10, 0, 0, 1, 5, 1},    {0, 10, 0, 0, 0, 5, 0},   {0, 0, 10, 0, 5, -1, 0},
        {0, 0, 10, 0, 5, 1, 1},    {0, 0, 10, 0, 5, 0, 0},   {10, 0, 0, 0, 5, 0, 1},
        {0, 0, 10, 10, 10, 0, 0},  {0, 0, 10, 10, 0, 10, 1}, {0, 0, 10, 10, 5, 5, 1},
        {0, 0, 10, 10, -5, 5, 1},  {0, 0, 10, 10, 5, -5, 0}, {10, 10, 0, 0, 10, 0, 1},
        {0, 10, 10, 0, 10, 10, 1}, {0, 10, 10, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const TestLine test(c.x1, c.y1, c.x2, c.y2);
        const node_t node = test.Partition();
        EXPECT_EQ(P_PointOnLineSide(c.px * U, c.py * U, test.line), c.side)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at " << c.px << "," << c.py;
        EXPECT_EQ(R_PointOnSide(c.px * U, c.py * U, node), c.side)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at " << c.px << "," << c.py;
    }
}

TEST(MapGeometryTest, BoxSidesOfLines)
{
    // A box gets 0 or 1 when it lies wholly on that side and -1 when the line divides it. For the
    // diagonal from 0,0 to 10,10 and the box 4..6 by 4..6, the corner 4,6 is on the left and 6,4
    // on the right, hence -1. The box with its bottom at 0 on the eastward line also gives -1: its
    // lower edge lies on the line and counts as side 0, while its top is on side 1.
    const struct
    {
        int x1, y1, x2, y2;
        int top, bottom, left, right;
        int side;
    } cases[] = {
        {0, 0, 10, 0, 10, 5, 0, 4, 1},  {0, 0, 10, 0, -5, -10, 0, 4, 0},
        {0, 0, 10, 0, 5, -5, 0, 4, -1}, {0, 0, 10, 0, 5, 0, 0, 4, -1},
        {10, 0, 0, 0, 10, 5, 0, 4, 0},  {0, 0, 0, 10, 4, 0, -6, -2, 1},
        {0, 0, 0, 10, 4, 0, 2, 6, 0},   {0, 0, 0, 10, 4, 0, -2, 2, -1},
        {0, 10, 0, 0, 4, 0, -6, -2, 0}, {0, 0, 10, 10, 3, 1, 6, 8, 0},
        {0, 0, 10, 10, 9, 7, 1, 3, 1},  {0, 0, 10, 10, 6, 4, 4, 6, -1},
        {0, 10, 10, 0, 3, 1, 1, 3, 0},  {0, 10, 10, 0, 9, 8, 8, 9, 1},
        {0, 10, 10, 0, 6, 4, 4, 6, -1},
    };
    for (const auto& c : cases)
    {
        const TestLine test(c.x1, c.y1, c.x2, c.y2);
        // The values must stand in the order top, bottom, left, right, since the box is indexed by
        // position.
        const fixed_t box[BOXCOUNT] = {c.top * U, c.bottom * U, c.left * U, c.right * U};
        EXPECT_EQ(P_BoxOnLineSide(box, test.line), c.side)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " box " << c.top << ","
            << c.bottom << "," << c.left << "," << c.right;
    }
}

// Two partitions: x = 128 splits off the west; y = 128 splits the east into south and north.
TEST(MapGeometryTest, PointInSubsectorDescendsFromTheLastNode)
{
    sector_t sectorArray[3] = {};
    subsector_t leaves[3] = {
        {&sectorArray[0], 0, 0}, {&sectorArray[1], 0, 0}, {&sectorArray[2], 0, 0}};
    // The root is the last entry, node 1. Its partition runs north along x = 128, so child 0 is
    // the east, which is node 0, and child 1 is the western leaf. Node 0 runs east along y = 128,
    // with leaf 1 to the south and leaf 2 to the north. NF_SUBSECTOR marks a child as a leaf index
    // instead of a node index. The point 200,129 takes side 0 at the root, side 1 at node 0 and
    // ends in leaf 2.
    node_t tree[2] = {
        {128 * U, 128 * U, 128 * U, 0, {}, {NF_SUBSECTOR | 1, NF_SUBSECTOR | 2}},
        {128 * U, 0, 0, 256 * U, {}, {0, NF_SUBSECTOR | 0}},
    };
    subsectors = leaves;
    numsubsectors = 3;
    nodes = tree;
    numnodes = 2;
    const struct
    {
        // Points on a partition follow the same tie rule as the side tests: 128,100 lies on the
        // northward line and goes west to leaf 0, while 200,128 lies on the eastward line and goes
        // south to leaf 1.
        int x, y;
        int leaf;
    } cases[] = {
        {64, 64, 0},   {64, 200, 0},  {128, 100, 0}, {129, 100, 1},  {200, 64, 1},
        {200, 128, 1}, {200, 129, 2}, {200, 200, 2}, {-500, 900, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R_PointInSubsector(c.x * U, c.y * U), &leaves[c.leaf]) << c.x << "," << c.y;

    // A map without nodes has nothing to descend, so the first subsector is the answer even for a
    // point that the tree put in leaf 2.
    numnodes = 0;
    EXPECT_EQ(R_PointInSubsector(200 * U, 200 * U), &leaves[0]);
    // The level globals point at arrays local to this test and have to be cleared before those
    // arrays go out of scope.
    nodes = nullptr;
    subsectors = nullptr;
    numsubsectors = 0;
}

namespace
{
// West half, and an east half split into south and north: three sectors meet at 128,128.
const char* const THREE_ROOMS = "map MAP01\n" LF_DEFAULT_LOOKS "sector west rect=0,0,128,256\n"
                                "sector southeast rect=128,0,256,128\n"
                                "sector northeast rect=128,128,256,256\n";

class PlacementTest : public ::testing::Test
{
protected:
    // Actors left over from earlier work are destroyed before the new map replaces the level data
    // they may be linked into.
    void SetUp() override
    {
        DThinker::DestroyAllThinkers();
        LF_StartMap(m_Dir, THREE_ROOMS);
        m_Radius = mobjinfo[MT_PLAYER].radius;
    }
    // The actors go first because destroying them unlinks them from sectors and block chains,
    // which must still exist at that moment. The nodes they release are then forgotten, and the
    // level data is freed last.
    void TearDown() override
    {
        DThinker::DestroyAllThinkers();
        P_ClearSecNodes();
        P_FreeLevelData();
    }

    // The constructor links the actor into the map, so the lists can be checked right after the
    // call. Tests need not delete what they spawn, as TearDown destroys every remaining thinker.
    static AActor* Spawn(int x, int y) { return SpawnAt(x * U, y * U); }
    static AActor* SpawnAt(fixed_t x, fixed_t y) { return new AActor(x, y, ONFLOORZ, MT_PLAYER); }

    // Sectors are found by a point inside them, so the tests do not depend on the order in which
    // the map builder numbers them.
    static sector_t* SectorAt(int x, int y) { return R_PointInSubsector(x * U, y * U)->sector; }
    sector_t* West() const { return SectorAt(64, 128); }
    sector_t* SouthEast() const { return SectorAt(192, 64); }
    sector_t* NorthEast() const { return SectorAt(192, 192); }

    static std::vector<AActor*> ThingsIn(const sector_t* sector)
    {
        std::vector<AActor*> things;
        for (AActor* thing = sector->thinglist; thing != nullptr; thing = thing->snext)
            things.push_back(thing);
        return things;
    }
    // The block index counts from the blockmap's own origin, not from 0,0. There is no bounds
    // check here or in ThingsInBlockOf, so the points given must lie inside the blockmap.
    static int BlockX(int x) { return (x * U - bmaporgx) >> MAPBLOCKSHIFT; }
    static int BlockY(int y) { return (y * U - bmaporgy) >> MAPBLOCKSHIFT; }
    static std::vector<AActor*> ThingsInBlockOf(int x, int y)
    {
        std::vector<AActor*> things;
        for (AActor* thing = blocklinks[BlockY(y) * bmapwidth + BlockX(x)]; thing != nullptr;
             thing = thing->bnext)
            things.push_back(thing);
        return things;
    }
    static std::set<sector_t*> NodeSectors(const AActor* thing)
    {
        std::set<sector_t*> found;
        for (msecnode_t* node = thing->touching_sectorlist; node != nullptr; node = node->m_tnext)
        {
            EXPECT_EQ(node->m_thing, thing);
            // The second member of the insert result is false when the sector was already in the
            // set, which would mean two nodes for one actor and sector.
            EXPECT_TRUE(found.insert(node->m_sector).second) << "a sector listed twice";
        }
        return found;
    }
    // Returns the node addresses themselves, so that a test can tell a reused node from a new one.
    static std::set<msecnode_t*> Nodes(const AActor* thing)
    {
        std::set<msecnode_t*> found;
        for (msecnode_t* node = thing->touching_sectorlist; node != nullptr; node = node->m_tnext)
            found.insert(node);
        return found;
    }
    // The actor's nodes, as the sectors' own lists hold them.
    static std::set<sector_t*> SectorsListing(const AActor* thing)
    {
        // This walks the other direction of the links, through m_snext from each sector, so it can
        // disagree with NodeSectors when a node is linked on one side only.
        std::set<sector_t*> found;
        for (int32_t i = 0; i < numsectors; ++i)
            for (msecnode_t* node = sectors[i].touching_thinglist; node != nullptr;
                 node = node->m_snext)
                if (node->m_thing == thing) found.insert(&sectors[i]);
        return found;
    }

    TempDir m_Dir;
    fixed_t m_Radius = 0;
};
} // namespace

TEST_F(PlacementTest, SectorListsAndBlockChainsFollowSetUnsetAndMove)
{
    ASSERT_EQ(numsectors, 3);
    AActor* a = Spawn(64, 32);
    AActor* b = Spawn(192, 32);
    AActor* c = Spawn(40, 40);
    // Linking puts an actor at the head of its list, so the later c comes before a.
    EXPECT_EQ(ThingsIn(West()), (std::vector<AActor*>{c, a}));
    EXPECT_EQ(ThingsIn(SouthEast()), (std::vector<AActor*>{b}));
    EXPECT_EQ(ThingsInBlockOf(64, 32), (std::vector<AActor*>{c, a}));
    EXPECT_EQ(ThingsInBlockOf(192, 32), (std::vector<AActor*>{b}));
    EXPECT_EQ(a->subsector->sector, West());

    P_UnsetThingPosition(a);
    EXPECT_EQ(a->subsector, nullptr);
    EXPECT_EQ(ThingsIn(West()), (std::vector<AActor*>{c}));
    EXPECT_EQ(ThingsInBlockOf(64, 32), (std::vector<AActor*>{c}));
    // Setting the position again links a at the head, which turns the order c, a into a, c.
    P_SetThingPosition(a);
    EXPECT_EQ(ThingsIn(West()), (std::vector<AActor*>{a, c}));

    P_MoveThing(a, 192 * U, 192 * U, 0);
    EXPECT_EQ(ThingsIn(West()), (std::vector<AActor*>{c}));
    EXPECT_EQ(ThingsIn(NorthEast()), (std::vector<AActor*>{a}));
    EXPECT_EQ(ThingsInBlockOf(64, 32), (std::vector<AActor*>{c}));
    EXPECT_EQ(ThingsInBlockOf(192, 192), (std::vector<AActor*>{a}));
    EXPECT_EQ(NodeSectors(a), (std::set<sector_t*>{NorthEast()}));
    EXPECT_EQ(SectorsListing(a), (std::set<sector_t*>{NorthEast()}));
}

TEST_F(PlacementTest, FlagsChooseTheLinks)
{
    const struct
    {
        uint32_t flags;
        bool inSector, inBlock;
    } cases[] = {
        {0, true, true},
        {MF_NOSECTOR, false, true},
        {MF_NOBLOCKMAP, true, false},
        {MF_NOSECTOR | MF_NOBLOCKMAP, false, false},
    };
    for (const auto& c : cases)
    {
        AActor* thing = Spawn(64, 64);
        // The actor was linked by its constructor under its default flags. Taking it out and
        // dropping its sector nodes before the flags change ensures that the links checked below
        // come from P_SetThingPosition under the case's flags.
        P_UnsetThingPosition(thing);
        P_DelSecNodeList(thing);
        thing->flags = c.flags;
        P_SetThingPosition(thing);
        const std::vector<AActor*> inSector = ThingsIn(West());
        const std::vector<AActor*> inBlock = ThingsInBlockOf(64, 64);
        // The subsector is set for every combination, even when the actor enters neither list.
        EXPECT_EQ(thing->subsector->sector, West()) << c.flags;
        // The count is compared with a bool, so a linked actor must appear exactly once and a
        // duplicate entry fails as well.
        EXPECT_EQ(std::count(inSector.begin(), inSector.end(), thing), c.inSector) << c.flags;
        EXPECT_EQ(thing->touching_sectorlist != nullptr, c.inSector) << c.flags;
        EXPECT_EQ(std::count(inBlock.begin(), inBlock.end(), thing), c.inBlock) << c.flags;

        // Whatever the flags say by now, unlinking goes by the links the actor really has.
        thing->flags = 0;
        P_UnsetThingPosition(thing);
        const std::vector<AActor*> afterSector = ThingsIn(West());
        const std::vector<AActor*> afterBlock = ThingsInBlockOf(64, 64);
        EXPECT_EQ(std::count(afterSector.begin(), afterSector.end(), thing), 0) << c.flags;
        EXPECT_EQ(std::count(afterBlock.begin(), afterBlock.end(), thing), 0) << c.flags;
        // The case's flags return and the actor is linked again, so Destroy too is run under each
        // combination.
        thing->flags = c.flags;
        P_SetThingPosition(thing);
        thing->Destroy();
    }
}

// An actor whose coordinates were changed without relinking still leaves the chain it is in,
// and the chain of the block it now claims to be in is untouched.
TEST_F(PlacementTest, MovedWithoutRelinkingLeavesOnlyItsOwnChain)
{
    // The neighbour is spawned later and so heads the chain, with moved behind it. The false
    // position 210,210 falls into the block of farAway, whose chain must survive the unlinking.
    AActor* moved = Spawn(32, 32);
    AActor* neighbour = Spawn(40, 40);
    AActor* farAway = Spawn(200, 200);
    moved->x = 210 * U;
    moved->y = 210 * U;
    P_UnsetThingPosition(moved);
    EXPECT_EQ(ThingsInBlockOf(32, 32), (std::vector<AActor*>{neighbour}));
    EXPECT_EQ(ThingsInBlockOf(200, 200), (std::vector<AActor*>{farAway}));
    EXPECT_EQ(ThingsIn(West()), (std::vector<AActor*>{neighbour}));
    EXPECT_EQ(ThingsIn(NorthEast()), (std::vector<AActor*>{farAway}));
    // Relinking goes by the current coordinates, so the actor now enters the northeast lists,
    // ahead of farAway.
    P_SetThingPosition(moved);
    EXPECT_EQ(ThingsInBlockOf(200, 200), (std::vector<AActor*>{moved, farAway}));
    EXPECT_EQ(ThingsIn(NorthEast()), (std::vector<AActor*>{moved, farAway}));
}

// Sector nodes: a box that only touches a line's box adds nothing beyond it; one that crosses
// adds the sector behind; one on the meeting point of three sectors lists all three.
TEST_F(PlacementTest, SectorNodesListTheOverlappedSectors)
{
    // With its centre one radius west of x = 128, the box ends exactly on the wall and only the
    // west counts, giving 1. One fixed-point step further east it crosses, and 1 + 2 gives 3. The
    // same pair of cases along y = 128 gives 2 and then 2 + 4 = 6. At 140,140 the centre is 12
    // units from both walls, less than the player's radius, so the box reaches all three sectors.
    const struct
    {
        const char* name;
        fixed_t x, y;
        int expected; // bits: 1 west, 2 southeast, 4 northeast
    } cases[] = {
        {"inside the west", 64 * U, 64 * U, 1},
        {"touching the west wall of the southeast", 128 * U - m_Radius, 64 * U, 1},
        {"crossing into the southeast", 128 * U - m_Radius + 1, 64 * U, 3},
        {"touching the floor line of the northeast", 192 * U, 128 * U - m_Radius, 2},
        {"crossing into the northeast", 192 * U, 128 * U - m_Radius + 1, 6},
        {"on the vertex of three sectors", 128 * U, 128 * U, 7},
        {"near the vertex in the northeast", 140 * U, 140 * U, 7},
    };
    for (const auto& c : cases)
    {
        std::set<sector_t*> expected;
        if (c.expected & 1) expected.insert(West());
        if (c.expected & 2) expected.insert(SouthEast());
        if (c.expected & 4) expected.insert(NorthEast());
        AActor* thing = SpawnAt(c.x, c.y);
        EXPECT_EQ(NodeSectors(thing), expected) << c.name;
        EXPECT_EQ(SectorsListing(thing), expected) << c.name;
        thing->Destroy();
        // After Destroy the pointer serves only as an address to compare with; the actor behind it
        // is not read.
        EXPECT_EQ(SectorsListing(thing), (std::set<sector_t*>{})) << c.name;
    }
}

// Released nodes are taken again before new ones; after P_ClearSecNodes they are forgotten.
TEST_F(PlacementTest, ReleasedNodesAreReused)
{
    // A box centred on the meeting point needs one node for each of the three sectors.
    AActor* first = Spawn(128, 128);
    const std::set<msecnode_t*> released = Nodes(first);
    ASSERT_EQ(released.size(), 3u);
    first->Destroy();
    AActor* second = Spawn(128, 128);
    // Sets are compared, so the nodes may be handed out in any order as long as they are the same
    // three.
    EXPECT_EQ(Nodes(second), released);

    // Well inside the west only one sector is overlapped, so one node is enough, and it must still
    // be one of the original three.
    P_MoveThing(second, 64 * U, 64 * U, 0);
    const std::set<msecnode_t*> kept = Nodes(second);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(released.count(*kept.begin()));

    second->Destroy();
    P_ClearSecNodes();
    // The check on addresses relies on the forgotten nodes' memory staying allocated, since a
    // freed block could come back at the same address.
    const std::set<msecnode_t*> fresh = Nodes(Spawn(128, 128));
    for (msecnode_t* node : fresh)
        EXPECT_FALSE(released.count(node));
}

namespace
{
// The callbacks receive only the line or actor, so what they saw and when to stop pass through
// these globals. Their values outlive a test, so each test sets what it uses before iterating.
std::vector<line_t*> Offered;
size_t StopAfter = 0;

bool CollectLine(line_t* line)
{
    Offered.push_back(line);
    // Returning false ends the walk. The size is at least 1 after the push, so a StopAfter of 0
    // never stops it, while 1 stops it at the first line.
    return Offered.size() != StopAfter;
}

std::vector<AActor*> Visited;

bool VisitAndRemove(AActor* thing)
{
    // The pointer is recorded before the actor is destroyed and is only compared afterwards.
    Visited.push_back(thing);
    thing->Destroy();
    return Visited.size() != StopAfter;
}
} // namespace

TEST_F(PlacementTest, BlockLinesIteratorOffersEachLineOncePerSearch)
{
    StopAfter = 0;
    for (int by = 0; by < bmapheight; ++by)
    {
        for (int bx = 0; bx < bmapwidth; ++bx)
        {
            Offered.clear();
            // A new validcount starts a new search. Lines already offered carry the current number
            // and are skipped, which is why the second call below, made without an increment, adds
            // nothing and still returns true.
            ++validcount;
            EXPECT_TRUE(P_BlockLinesIterator(bx, by, CollectLine));
            ASSERT_FALSE(Offered.empty());
            EXPECT_EQ(Offered.front(), &lines[0]) << "the leading 0 offers line 0";
            const size_t count = Offered.size();
            EXPECT_TRUE(P_BlockLinesIterator(bx, by, CollectLine));
            EXPECT_EQ(Offered.size(), count) << "the same search offers no line twice";
        }
    }
    Offered.clear();
    // Blocks just outside the map count as empty: the callback is not called and the result is
    // true, so a caller's search carries on.
    EXPECT_TRUE(P_BlockLinesIterator(-1, 0, CollectLine));
    EXPECT_TRUE(P_BlockLinesIterator(bmapwidth, 0, CollectLine));
    EXPECT_TRUE(P_BlockLinesIterator(0, bmapheight, CollectLine));
    EXPECT_TRUE(Offered.empty());

    StopAfter = 1;
    ++validcount;
    EXPECT_FALSE(P_BlockLinesIterator(0, 0, CollectLine));
    EXPECT_EQ(Offered.size(), 1u);
}

// A callback may remove the actor it was given; the walk goes on with the next one.
TEST_F(PlacementTest, BlockThingsIteratorSurvivesRemovals)
{
    // All three stand in one block, and the chain runs from the latest to the earliest, so the
    // visit order is c, b, a. Each visit unlinks the current actor, so the walk cannot depend on
    // that actor's link after the callback returns.
    AActor* a = Spawn(20, 20);
    AActor* b = Spawn(30, 30);
    AActor* c = Spawn(40, 40);
    Visited.clear();
    StopAfter = 0;
    EXPECT_TRUE(P_BlockThingsIterator(BlockX(20), BlockY(20), VisitAndRemove));
    EXPECT_EQ(Visited, (std::vector<AActor*>{c, b, a}));
    EXPECT_EQ(ThingsInBlockOf(20, 20), (std::vector<AActor*>{}));

    Spawn(20, 20);
    AActor* last = Spawn(30, 30);
    Visited.clear();
    StopAfter = 1;
    // The newest actor heads the chain and is the only one visited and removed; the false from the
    // callback becomes the iterator's result.
    EXPECT_FALSE(P_BlockThingsIterator(BlockX(20), BlockY(20), VisitAndRemove));
    EXPECT_EQ(Visited, (std::vector<AActor*>{last}));
    EXPECT_TRUE(P_BlockThingsIterator(-1, -1, VisitAndRemove));
    EXPECT_EQ(Visited.size(), 1u);
}

// An actor deleted without Destroy takes itself out of every chain and reference.
TEST_F(PlacementTest, DeletedActorLeavesTheMap)
{
    // Centred on the meeting point, the actor has a node in the list of each of the three sectors,
    // so its deletion has to clean up all of them.
    AActor* gone = Spawn(128, 128);
    AActor* stays = Spawn(120, 120);
    szp<AActor> ref = gone->self;
    // The tid is set before AddToHash because the actor is filed under the value it has at that
    // moment.
    gone->tid = 3;
    gone->AddToHash();
    delete gone;
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(AActor::FindByTID(nullptr, 3), nullptr);
    EXPECT_EQ(ThingsIn(West()), (std::vector<AActor*>{stays}));
    EXPECT_EQ(ThingsInBlockOf(120, 120), (std::vector<AActor*>{stays}));
    // Every node still listed must belong to the surviving actor; one left behind by the deleted
    // actor would point to freed memory.
    for (int32_t i = 0; i < numsectors; ++i)
        for (msecnode_t* node = sectors[i].touching_thinglist; node != nullptr;
             node = node->m_snext)
            EXPECT_EQ(node->m_thing, stays);
}
