// Test maps as polygons, their description text, and the sector lookup by polygon that the
// tests compare the builder's output with.
#include "map_fixtures.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keeps test maps as plain polygons and answers from them which sector holds a point and how far
// the nearest outline is. FX_Fixtures builds the maps once; FX_Description writes a map as text
// for the builder, and FX_SectorAt gives the answer to compare its output with. Both rely on the
// order of the sectors: the text paints them first to last, so the lookup searches last to first.
// The pseudo-random maps start from fixed seeds, so a failure can be repeated.
bool PolygonHolds(const std::vector<MapPoint>& p, double x, double y)
{
    // Counts the edges that a ray from the point towards larger x crosses; an odd number means
    // inside, for concave outlines too. The index j trails i and starts at the last corner, so the
    // closing edge is included.
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    {
        const double xi = p[i].x, yi = p[i].y, xj = p[j].x, yj = p[j].y;
        // An edge counts when exactly one end is above y, so a corner at the ray's height is not
        // counted twice. The same test excludes horizontal edges, which keeps yj - yi from being
        // zero in the division.
        if ((yi > y) != (yj > y) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) inside = !inside;
    }
    return inside;
}

double SegmentDistance(MapPoint a, MapPoint b, double x, double y)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    // t is the place of the nearest point along the edge, clamped so that it stays between the
    // ends. For (0, 0) to (10, 0) and the point (13, 4), t is 1.3, becomes 1, and the distance is
    // 5. The ends must differ, because their squared distance is the divisor.
    const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

// A fixed sequence of pseudo-random numbers, the same on every run.
struct Sequence
{
    uint32_t seed;
    // Returns 0 to range - 1 for a positive range. The seed is unsigned, so its overflow wraps in
    // a defined way and gives the same numbers on every platform.
    int Next(int range)
    {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(range));
    }
};

FixtureSector Rect(const std::string& name, int x1, int y1, int x2, int y2,
                   const std::string& keys = "")
{
    return {name, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, keys};
}

// A hall with rectangles of pseudo-random size and height painted over it, overlapping.
MapFixture PaintedRectangles()
{
    MapFixture fixture{"painted rectangles", {Rect("hall", 0, 0, 2048, 2048)}, ""};
    Sequence random{99u};
    for (int i = 0; i < 40; ++i)
    {
        // The order of the draws decides the map, so adding or moving one changes every rectangle
        // after it. The least size of 32 survives the clamp to the hall: x is at most 1899, and
        // 1899 + 32 is below 2048.
        const int x = random.Next(1900), y = random.Next(1900);
        const int w = 32 + random.Next(400), h = 32 + random.Next(400);
        fixture.sectors.push_back(Rect("r" + std::to_string(i), x, y, std::min(2048, x + w),
                                       std::min(2048, y + h),
                                       "floor=" + std::to_string(random.Next(64))));
    }
    return fixture;
}

// Triangles of pseudo-random shape, one per cell of a grid over a hall: their slanted edges
// make partitions that cut other triangles' edges at points off the unit grid.
MapFixture ScatteredTriangles()
{
    MapFixture fixture{"scattered triangles", {Rect("hall", 0, 0, 2048, 2048)}, ""};
    Sequence random{2718u};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
        {
            // The corners lie 8 to 247 units into a cell of 256, so triangles of different cells
            // never touch each other or the hall's walls.
            const int x = 256 * i + 8, y = 256 * j + 8;
            MapPoint a{x + random.Next(240), y + random.Next(240)},
                b{x + random.Next(240), y + random.Next(240)},
                c{x + random.Next(240), y + random.Next(240)};
            // A zero cross product means the three corners are in line. Such a triangle has no
            // area, which the builder refuses, so its cell stays empty.
            if ((int64_t(b.x) - a.x) * (c.y - a.y) - (int64_t(b.y) - a.y) * (c.x - a.x) == 0)
                continue;
            fixture.sectors.push_back({"t" + std::to_string(i * 8 + j),
                                       {a, b, c},
                                       "floor=" + std::to_string(random.Next(64))});
        }
    return fixture;
}

MapFixture Wedges()
{
    const MapPoint rim[] = {{300, 0},  {212, 212},   {0, 300},  {-212, 212},
                            {-300, 0}, {-212, -212}, {0, -300}, {212, -212}};
    MapFixture fixture{"wedges meeting at a point", {}, ""};
    // The modulo closes the ring: wedge 7 runs from rim[7] back to rim[0]. All eight meet at (0,
    // 0), and their floors differ in steps of 8.
    for (int k = 0; k < 8; ++k)
        fixture.sectors.push_back({"w" + std::to_string(k),
                                   {{0, 0}, rim[k], rim[(k + 1) % 8]},
                                   "floor=" + std::to_string(8 * k)});
    return fixture;
}

MapFixture Grid()
{
    std::vector<std::vector<int>> cells;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            cells.push_back({96 * i, 96 * j, 96 * i + 96, 96 * j + 96});
    return FX_Rectangles("grid of rooms", cells);
}

// Outlines may cross only at whole units, as the builder rejects other crossings. The wedge meets
// the octagon's wall x = -400 at y = -30 and y = 30, for example. Keep to this when adding a
// shape.
std::vector<MapFixture> MakeFixtures()
{
    return {
        {"one room", {Rect("room", 0, 0, 512, 384)}, ""},
        {"rooms sharing part of a wall",
         {Rect("west", 0, 0, 512, 512), Rect("east", 512, 128, 900, 300, "floor=16")},
         ""},
        {"L-shaped room",
         {{"ell", {{0, 0}, {512, 0}, {512, 256}, {256, 256}, {256, 512}, {0, 512}}, ""}},
         ""},
        {"hall with a pit and a pillar",
         {Rect("hall", 0, 0, 1024, 1024), Rect("pit", 256, 256, 512, 512, "floor=-32"),
          Rect("pillar", 640, 640, 704, 704, "ceiling=0")},
         ""},
        {"diagonal walls and crossings",
         {{"octagon",
           {{-400, -160},
            {-160, -400},
            {160, -400},
            {400, -160},
            {400, 160},
            {160, 400},
            {-160, 400},
            {-400, 160}},
           ""},
          {"diamond", {{0, -100}, {100, 0}, {0, 100}, {-100, 0}}, "floor=24"},
          {"arrow", {{150, 150}, {300, 150}, {240, 200}, {300, 250}, {150, 250}}, "floor=-8"},
          {"wedge", {{-460, -60}, {-340, 0}, {-460, 60}}, "ceiling=96"}},
         ""},
        Wedges(),
        Grid(),
        PaintedRectangles(),
        ScatteredTriangles(),
        {"lines along block edges and corners",
         {Rect("square", 0, 0, 256, 256), {"slope", {{256, 0}, {640, 384}, {256, 384}}, "floor=8"}},
         ""},
    };
}

std::string Number(int value)
{
    return std::to_string(value);
}
} // namespace

MapFixture FX_Rectangles(const std::string& name, const std::vector<std::vector<int>>& rects)
{
    MapFixture fixture{name, {}, ""};
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const std::vector<int>& r = rects[i];
        // Floors repeat after five rectangles: 0, 8, 16, 24, 32. In the grid, neighbours are 1 or
        // 8 places apart, neither a multiple of 5, so adjoining rooms differ in height.
        fixture.sectors.push_back(Rect("s" + std::to_string(i), r[0], r[1], r[2], r[3],
                                       "floor=" + std::to_string(8 * (i % 5))));
    }
    return fixture;
}

std::string FX_Description(const MapFixture& fixture)
{
    std::string text = "map MAP01\ndefault floorflat=FLAT1 ceilflat=FLAT2 wall=WALL1\n";
    for (const FixtureSector& sector : fixture.sectors)
    {
        text += "sector " + sector.name + " poly=";
        for (size_t i = 0; i < sector.outline.size(); ++i)
            text +=
                (i ? "," : "") + Number(sector.outline[i].x) + "," + Number(sector.outline[i].y);
        text += " " + sector.keys + "\n";
    }
    // The extra statements come last because a line can name only sectors defined above it.
    return text + fixture.extra;
}

int FX_SectorAt(const MapFixture& fixture, double x, double y)
{
    // The index is signed so that the loop can end at -1. In the hall with a pit, (300, 300) lies
    // in both polygons, and the search meets the pit first.
    for (int s = int(fixture.sectors.size()) - 1; s >= 0; --s)
        if (PolygonHolds(fixture.sectors[s].outline, x, y)) return s;
    return -1;
}

double FX_DistanceToOutlines(const MapFixture& fixture, double x, double y)
{
    // Edges that later sectors paint over count as well, so the result may be smaller than the
    // distance to a visible wall, but never larger. A map without sectors returns this starting
    // value.
    double nearest = 1e18;
    for (const FixtureSector& sector : fixture.sectors)
        for (size_t i = 0; i < sector.outline.size(); ++i)
            nearest = std::min(
                nearest, SegmentDistance(sector.outline[i],
                                         sector.outline[(i + 1) % sector.outline.size()], x, y));
    return nearest;
}

const std::vector<MapFixture>& FX_Fixtures()
{
    static const std::vector<MapFixture> fixtures = MakeFixtures();
    return fixtures;
}
