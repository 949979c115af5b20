// Unit tests of the BSP builder, read from the built lumps and judged against the fixtures'
// own polygons: point location through the nodes, seg coverage of every line side, convex
// subsectors, the tree's shape and boxes, and seg angles and offsets.
#include "bsp_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "map_builder.h"
#include "map_fixtures.h"
#include "wad_test_reader.h"

namespace
{
// Rounding a split vertex moves it up to half a unit diagonally; a split not made near a seg's
// end leaves a tip of at most 1.5 units across a partition.
constexpr double RoundingSlack = 0.71;
// Comes to 2.21 units: the unsplit tip and the rounding of a vertex can add up, so convexity
// checks have to allow both at once.
constexpr double ConvexSlack = 1.5 + RoundingSlack;

// Pairs a fixture with the map decoded from its built lumps. The pointer does not own the fixture,
// so the fixture has to outlive this record.
struct BuiltFixture
{
    const MapFixture* fixture;
    TrMap map;
};

// Builds the fixtures' maps on the first call and hands the same ones to later callers, so the
// tests share them and must leave them unchanged.
const std::vector<BuiltFixture>& Built()
{
    static const std::vector<BuiltFixture> built = []
    {
        std::vector<BuiltFixture> all;
        for (const MapFixture& fixture : FX_Fixtures())
            all.push_back({&fixture, TR_DecodeMap(MB_BuildMap(FX_Description(fixture)))});
        return all;
    }();
    return built;
}

// The loader's side test of a node for a point in 16.16 fixed point, as the game computes it.
int PointOnSide(int32_t x, int32_t y, const TrNode& node)
{
    // Whole map units become 16.16 by multiplying, which is well defined for negative coordinates
    // too; values in the 16-bit range still fit, as 32767 * 65536 is below 2^31.
    const int32_t nx = node.x * 65536, ny = node.y * 65536;
    const int32_t ndx = node.dx * 65536, ndy = node.dy * 65536;
    // Results are 0 for the front (right) and 1 for the back (left). A vertical partition needs
    // only x: running north (ndy > 0), a point at or west of it gives 1.
    if (ndx == 0) return x <= nx ? ndy > 0 : ndy < 0;
    if (ndy == 0) return y <= ny ? ndx < 0 : ndx > 0;
    const int32_t dx = x - nx, dy = y - ny;
    // Sign bits alone settle the case where dy * ndx and ndy * dx differ in sign: the point is on
    // the back exactly when ndy * dx is the negative one.
    if ((ndy ^ ndx ^ dx ^ dy) < 0) return (ndy ^ dx) < 0;
    const auto fixedMul = [](int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 16); };
    // The shifts bring the direction back to whole units before multiplying. For a node at (0, 0)
    // heading (1, 1) and the point (0, 2), this compares 2 >= 0 and gives 1, the left. A tie also
    // goes to the back.
    return fixedMul(dy, ndx >> 16) >= fixedMul(ndy >> 16, dx);
}

// Descends from the root, which is the last node, until a child number carries the BSP_SUBSECTOR
// bit; the remaining bits are the subsector's number. With no nodes, subsector 0 is the whole map.
int SubsectorAt(const TrMap& map, int32_t x, int32_t y)
{
    if (map.nodes.empty()) return 0;
    int child = int(map.nodes.size()) - 1;
    while (!(child & BSP_SUBSECTOR))
        child = map.nodes[child].children[PointOnSide(x, y, map.nodes[child])];
    return child & ~BSP_SUBSECTOR;
}

int SegSector(const TrMap& map, const TrSeg& seg)
{
    const TrLine& line = map.lines[seg.line];
    // Side 1 reads the line's back side, so a seg with side 1 needs a line whose back index is not
    // negative.
    return map.sides[seg.side == 0 ? line.front : line.back].sector;
}

// The line side a seg lies on: start point and direction.
struct Ray
{
    double x, y, dx, dy;
};

// Side 1 runs from v2 to v1, so the sector that the side faces is on the right of its ray for both
// sides of a line.
Ray SideRay(const TrMap& map, int lineNumber, int side)
{
    const TrLine& line = map.lines[lineNumber];
    const TrVertex a = map.vertices[side == 0 ? line.v1 : line.v2];
    const TrVertex b = map.vertices[side == 0 ? line.v2 : line.v1];
    return {double(a.x), double(a.y), double(b.x - a.x), double(b.y - a.y)};
}

// Positive on the front (right) of the ray.
double SignedDistance(const Ray& ray, const TrVertex& v)
{
    // The cross product divided by the ray's length gives map units. A ray north from (0, 0) with
    // dy = 10 puts (3, 5) at 3 * 10 / 10 = 3, in front. The ray must not have zero length.
    return ((v.x - ray.x) * ray.dy - (v.y - ray.y) * ray.dx) / std::hypot(ray.dx, ray.dy);
}

struct Bounds
{
    // Starts inside out, so the first point taken in replaces all four edges.
    double left = 1e9, bottom = 1e9, right = -1e9, top = -1e9;
};

Bounds FixtureBounds(const MapFixture& fixture)
{
    Bounds b;
    for (const FixtureSector& sector : fixture.sectors)
        for (const MapPoint& p : sector.outline)
        {
            b.left = std::min(b.left, double(p.x)), b.right = std::max(b.right, double(p.x));
            b.bottom = std::min(b.bottom, double(p.y)), b.top = std::max(b.top, double(p.y));
        }
    return b;
}

// Compares the sector found by descending the nodes with the one found from the fixture's
// outlines, on a 70 by 70 grid of points.
TEST(BspBuilderTest, EveryPointFallsIntoASubsectorOfItsSector)
{
    for (const BuiltFixture& built : Built())
    {
        SCOPED_TRACE(built.fixture->name);
        const Bounds b = FixtureBounds(*built.fixture);
        const int steps = 70;
        int checked = 0;
        for (int i = 0; i < steps; ++i)
            for (int j = 0; j < steps; ++j)
            {
                // The fractions 0.37 and 0.61 keep samples strictly inside the bounds: across a
                // width of 512, the first lies 0.37 * 512 / 70, about 2.7 units, from the left
                // edge.
                const auto x = int32_t(
                    std::lround((b.left + (i + 0.37) * (b.right - b.left) / steps) * 65536));
                const auto y = int32_t(
                    std::lround((b.bottom + (j + 0.61) * (b.top - b.bottom) / steps) * 65536));
                // Converted back from the rounded fixed-point values, so that both methods judge
                // exactly the same point.
                const double px = x / 65536.0, py = y / 65536.0;
                const int sector = FX_SectorAt(*built.fixture, px, py);
                // Points outside the sectors have no expected answer, and within 2 units of an
                // outline a rounded split vertex may have shifted the border.
                if (sector < 0 || FX_DistanceToOutlines(*built.fixture, px, py) < 2) continue;
                const TrSubsector& ss = built.map.subsectors[SubsectorAt(built.map, x, y)];
                for (int k = 0; k < ss.numSegs; ++k)
                    ASSERT_EQ(SegSector(built.map, built.map.segs[ss.firstSeg + k]), sector)
                        << "point (" << px << ", " << py << ")";
                ++checked;
            }
        // Guards against passing by skipping: more than 1225 of the 4900 points must have been
        // compared.
        EXPECT_GT(checked, steps * steps / 4);
    }
}

TEST(BspBuilderTest, SegsCoverEachLineSideOnceFromEndToEnd)
{
    for (const BuiltFixture& built : Built())
    {
        SCOPED_TRACE(built.fixture->name);
        const TrMap& map = built.map;
        std::vector<std::vector<int>> bySide(map.lines.size() * 2);
        for (size_t s = 0; s < map.segs.size(); ++s)
            bySide[size_t(map.segs[s].line) * 2 + map.segs[s].side].push_back(int(s));
        for (size_t l = 0; l < map.lines.size(); ++l)
            for (int side = 0; side < 2; ++side)
            {
                SCOPED_TRACE("line " + std::to_string(l) + " side " + std::to_string(side));
                std::vector<int>& segs = bySide[l * 2 + side];
                const bool exists = (side == 0 ? map.lines[l].front : map.lines[l].back) >= 0;
                // A side that exists must have segs, and a missing side must have none.
                ASSERT_EQ(!segs.empty(), exists);
                if (!exists) continue;
                const Ray ray = SideRay(map, int(l), side);
                // Projection on the ray, left unscaled because only the order of the segs matters.
                const auto along = [&](int s)
                {
                    const TrVertex& v = map.vertices[map.segs[s].v1];
                    return (v.x - ray.x) * ray.dx + (v.y - ray.y) * ray.dy;
                };
                std::sort(segs.begin(), segs.end(),
                          [&](int a, int b) { return along(a) < along(b); });
                const TrLine& line = map.lines[l];
                // Follows the chain by vertex number: each seg must start at the vertex where the
                // one before ended, and the last must end at the side's far end.
                int at = side == 0 ? line.v1 : line.v2;
                for (int s : segs)
                {
                    ASSERT_EQ(map.segs[s].v1, at) << "gap or overlap before seg " << s;
                    at = map.segs[s].v2;
                    // A split vertex is rounded to whole units, so it may lie slightly off the
                    // line.
                    ASSERT_LE(std::abs(SignedDistance(ray, map.vertices[at])), RoundingSlack);
                }
                EXPECT_EQ(at, side == 0 ? line.v2 : line.v1);
            }
    }
}

TEST(BspBuilderTest, SegAnglesAndOffsetsFollowTheirLineSide)
{
    for (const BuiltFixture& built : Built())
    {
        SCOPED_TRACE(built.fixture->name);
        const TrMap& map = built.map;
        for (const TrSeg& seg : map.segs)
        {
            const Ray ray = SideRay(map, seg.line, seg.side);
            const double turns = std::atan2(ray.dy, ray.dx) / (2 * std::numbers::pi);
            // A full turn is 65536, and the mask wraps negative angles: due south is -0.25 turns,
            // -16384, which becomes 49152.
            const int expected = int(std::lround(turns * 65536)) & 0xFFFF;
            // The difference wraps as well, so 0xFFFF means one unit below; angles 0 and 65535
            // count as neighbours.
            const int difference = (seg.angle - expected) & 0xFFFF;
            EXPECT_TRUE(difference <= 1 || difference >= 0xFFFF) << seg.angle << " vs " << expected;
            const TrVertex& v = map.vertices[seg.v1];
            // Offsets run from the start of the seg's own side, which is v2 for the back.
            EXPECT_NEAR(seg.offset, std::hypot(v.x - ray.x, v.y - ray.y), 1.0);
        }
    }
}

// Walks the tree from the root, calling visit(subsector, partitions on the way, sides taken).
void WalkTree(const TrMap& map, const std::function<void(int, const std::vector<const TrNode*>&,
                                                         const std::vector<int>&)>& visit)
{
    // Both vectors grow and shrink together: sides[k] is the branch taken at path[k]. The visitor
    // sees them by reference, so their contents hold only during its call.
    std::vector<const TrNode*> path;
    std::vector<int> sides;
    std::function<void(int)> walk = [&](int child)
    {
        if (child & BSP_SUBSECTOR)
        {
            visit(child & ~BSP_SUBSECTOR, path, sides);
            return;
        }
        ASSERT_LT(child, int(map.nodes.size()));
        for (int side = 0; side < 2; ++side)
        {
            path.push_back(&map.nodes[child]);
            sides.push_back(side);
            walk(map.nodes[child].children[side]);
            path.pop_back();
            sides.pop_back();
        }
    };
    // On a map without nodes, the bare flag stands for subsector 0, so the visitor still runs
    // once, with an empty path.
    walk(map.nodes.empty() ? BSP_SUBSECTOR : int(map.nodes.size()) - 1);
}

// Tests every seg's ends against the line side of each seg in the same subsector, then against
// every partition between the root and that subsector.
TEST(BspBuilderTest, SubsectorsAreConvexAndInsideTheirPartitions)
{
    for (const BuiltFixture& built : Built())
    {
        SCOPED_TRACE(built.fixture->name);
        const TrMap& map = built.map;
        WalkTree(
            map,
            [&](int number, const std::vector<const TrNode*>& path, const std::vector<int>& sides)
            {
                const TrSubsector& ss = map.subsectors[number];
                for (int a = 0; a < ss.numSegs; ++a)
                {
                    const TrSeg& segA = map.segs[ss.firstSeg + a];
                    // The ray comes from the original line, not the seg's rounded ends, as a short
                    // seg's direction could be well off after rounding.
                    const Ray ray = SideRay(map, segA.line, segA.side);
                    for (int b = 0; b < ss.numSegs; ++b)
                    {
                        const TrSeg& segB = map.segs[ss.firstSeg + b];
                        for (int v : {segB.v1, segB.v2})
                            ASSERT_GE(SignedDistance(ray, map.vertices[v]), -ConvexSlack)
                                << "subsector " << number << " bends at seg " << ss.firstSeg + b;
                    }
                    for (size_t k = 0; k < path.size(); ++k)
                    {
                        const Ray partition{double(path[k]->x), double(path[k]->y),
                                            double(path[k]->dx), double(path[k]->dy)};
                        for (int v : {segA.v1, segA.v2})
                        {
                            const double d = SignedDistance(partition, map.vertices[v]);
                            // Child 0 is the front, where distances are positive, and child 1 the
                            // back; the slack lets an end reach just past the partition.
                            ASSERT_TRUE(sides[k] == 0 ? d >= -ConvexSlack : d <= ConvexSlack)
                                << "subsector " << number << " crosses a partition by " << d;
                        }
                    }
                }
            });
    }
}

TEST(BspBuilderTest, TreeReachesEverySubsectorOnceWithinItsBoxes)
{
    for (const BuiltFixture& built : Built())
    {
        SCOPED_TRACE(built.fixture->name);
        const TrMap& map = built.map;
        std::vector<int> reached(map.subsectors.size());
        int nextSeg = 0;
        WalkTree(
            map,
            [&](int number, const std::vector<const TrNode*>& path, const std::vector<int>& sides)
            {
                ASSERT_LT(number, int(map.subsectors.size()));
                ++reached[number];
                const TrSubsector& ss = map.subsectors[number];
                ASSERT_GT(ss.numSegs, 0);
                for (int k = 0; k < ss.numSegs; ++k)
                    for (int v : {map.segs[ss.firstSeg + k].v1, map.segs[ss.firstSeg + k].v2})
                        for (size_t n = 0; n < path.size(); ++n)
                        {
                            // The box of the branch taken at this node, ordered top, bottom, left,
                            // right. No slack is given: it must hold the vertices as they were
                            // stored, after rounding.
                            const int* box = path[n]->bbox[sides[n]];
                            const TrVertex& p = map.vertices[v];
                            ASSERT_TRUE(p.y <= box[0] && p.y >= box[1] && p.x >= box[2] &&
                                        p.x <= box[3])
                                << "vertex " << v << " outside a node box";
                        }
            });
        // Counting entries equal to 1 catches both a subsector never reached and one reached
        // twice.
        EXPECT_EQ(std::count(reached.begin(), reached.end(), 1), int(reached.size()));
        // Subsectors own consecutive runs of segs that together are all the segs.
        for (const TrSubsector& ss : map.subsectors)
        {
            EXPECT_EQ(ss.firstSeg, nextSeg);
            nextSeg += ss.numSegs;
        }
        EXPECT_EQ(nextSeg, int(map.segs.size()));
        // A tree reaching every subsector from the root once has exactly one fewer node.
        EXPECT_EQ(map.nodes.size() + 1, map.subsectors.size());
    }
}

// The first fixture is a single convex room of four walls, the case where SubsectorAt and WalkTree
// take their paths for an empty node list.
TEST(BspBuilderTest, ConvexRoomNeedsNoNodes)
{
    const TrMap map = TR_DecodeMap(MB_BuildMap(FX_Description(FX_Fixtures()[0])));
    EXPECT_TRUE(map.nodes.empty());
    ASSERT_EQ(map.subsectors.size(), 1u);
    EXPECT_EQ(map.subsectors[0].numSegs, 4);
}
} // namespace
