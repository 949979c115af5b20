// Turns painted sector polygons into walls: every edge is cut where other edges touch or cross
// it, each piece learns the sectors on its two sides, and the pieces become lines and sides.
#include "map_geometry.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "i_error.h"
#include "version.h"

// Builds lines, sides, sectors and things from sector polygons that may overlap, a later one
// covering the earlier ones. Outlines are cleaned and checked, edges and override segments are
// split where they meet, equal pieces are joined, and each piece learns the sectors beside it.
// Pieces that separate nothing vanish unless an override keeps them; the rest are turned, merged
// along straight runs and written with shared vertices. A sector is known throughout by its index
// in the description, so polygons and built sectors must keep that order. Input that cannot be
// built throws a recoverable error.
REGISTER_VERSION(map_geometry_cpp);

namespace
{
// All geometry here is exact integer arithmetic: coordinates fit in 16 bits, so differences
// fit in 17 and their products in 35.
struct Vec
{
    int64_t x;
    int64_t y;
};

Vec Sub(MapPoint a, MapPoint b)
{
    return {int64_t(a.x) - b.x, int64_t(a.y) - b.y};
}

// Positive when b turns left from a, negative when it turns right, zero when they are parallel:
// (1,0) and (0,1) give 1.
int64_t Cross(Vec a, Vec b)
{
    return a.x * b.y - a.y * b.x;
}

// Positive when the two point broadly the same way, negative when they oppose. Against an edge's
// direction it also tells how far along the edge a point lies.
int64_t Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y;
}

struct Polygon
{
    std::vector<MapPoint> points; // counter-clockwise, so the inside is on the left of each edge
    // low and high are the corners of the bounding box, a cheap first test before Locate.
    MapPoint low;
    MapPoint high;
};

// An edge of a sector polygon, or the segment of a line override (sector -1).
struct Edge
{
    MapPoint a;
    MapPoint b;
    // One of sector and override is an index and the other is -1, depending on where the edge came
    // from.
    int sector;
    int override;
};

// A cut piece of one or more coinciding edges, stored with a < b.
struct Piece
{
    MapPoint a;
    MapPoint b;
    int override;
};

// A piece that separates two different areas (or carries an override), oriented so that its
// front sector is on its right.
struct Wall
{
    // Once oriented, front is a real sector's index, while back is -1 for a wall against the void.
    MapPoint a;
    MapPoint b;
    int front;
    int back;
    int override;
    int attributes; // the sector whose line attributes it takes, or -1
};

[[noreturn]] void Fail(const std::string& message)
{
    throw CRecoverableError(message);
}

std::string PointText(MapPoint p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Step 1: the outline without repeated points, counter-clockwise, checked to be simple.
bool SegmentsTouch(MapPoint a1, MapPoint a2, MapPoint b1, MapPoint b2)
{
    // Reduced to signs, the values below can be multiplied as plain ints without overflow.
    const auto sign = [](int64_t v) { return (v > 0) - (v < 0); };
    const int d1 = sign(Cross(Sub(a2, a1), Sub(b1, a1)));
    const int d2 = sign(Cross(Sub(a2, a1), Sub(b2, a1)));
    const int d3 = sign(Cross(Sub(b2, b1), Sub(a1, b1)));
    const int d4 = sign(Cross(Sub(b2, b1), Sub(a2, b1)));
    // A true crossing: each segment has its ends strictly on opposite sides of the other.
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    // A box test, enough only for a point already known to lie on the segment's line, hence the
    // zero checks beside each call.
    const auto onSegment = [](MapPoint p, MapPoint q, MapPoint r)
    {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
    };
    return (d1 == 0 && onSegment(a1, a2, b1)) || (d2 == 0 && onSegment(a1, a2, b2)) ||
           (d3 == 0 && onSegment(b1, b2, a1)) || (d4 == 0 && onSegment(b1, b2, a2));
}

void CheckSimple(const SectorDescription& sector, const std::vector<MapPoint>& p)
{
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
    {
        const MapPoint a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
        // Parallel edges with a negative dot product run back over each other. A corner in the
        // middle of a straight side, such as (32,0) between (0,0) and (64,0), is allowed.
        if (Cross(Sub(b, a), Sub(c, b)) == 0 && Dot(Sub(b, a), Sub(c, b)) < 0)
            Fail("sector " + sector.name + " doubles back on itself at " + PointText(b));
        // Starts two further on because neighbouring edges share a corner and would count as
        // touching.
        for (size_t j = i + 2; j < n; ++j)
        {
            // The last edge and the first are neighbours too: with four corners, i = 0 and j = 3
            // give (3 + 1) % 4 = 0.
            if ((j + 1) % n == i) continue;
            if (SegmentsTouch(a, b, p[j], p[(j + 1) % n]))
                Fail("the outline of sector " + sector.name + " touches itself near " +
                     PointText(p[j]));
        }
    }
}

Polygon SectorPolygon(const SectorDescription& sector)
{
    Polygon polygon;
    // A repeated point would make an edge of no length and no direction, which the tests below
    // cannot handle.
    for (const MapPoint& point : sector.outline)
        if (polygon.points.empty() || polygon.points.back() != point)
            polygon.points.push_back(point);
    // An outline may be written closed, with its first point again at the end; the loop over edges
    // closes it anyway.
    while (polygon.points.size() > 1 && polygon.points.back() == polygon.points.front())
        polygon.points.pop_back();
    int64_t area = 0;
    for (size_t i = 0; i < polygon.points.size(); ++i)
    {
        const MapPoint a = polygon.points[i], b = polygon.points[(i + 1) % polygon.points.size()];
        // Adds up twice the signed area, positive for counter-clockwise. The rectangle (0,0),
        // (64,0), (64,32), (0,32) gives 0 + 2048 + 2048 + 0 = 4096, twice 64 × 32.
        area += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
    }
    if (polygon.points.size() < 3 || area == 0) Fail("sector " + sector.name + " has no area");
    // From here on the inside is on the left of each edge; SidesOf gives wrong sectors if that
    // does not hold.
    if (area < 0) std::reverse(polygon.points.begin(), polygon.points.end());
    CheckSimple(sector, polygon.points);
    polygon.low = polygon.high = polygon.points[0];
    for (const MapPoint& point : polygon.points)
    {
        polygon.low = {std::min(polygon.low.x, point.x), std::min(polygon.low.y, point.y)};
        polygon.high = {std::max(polygon.high.x, point.x), std::max(polygon.high.y, point.y)};
    }
    return polygon;
}

// Step 2: every polygon edge and every override segment.
std::vector<Edge> CollectEdges(const std::vector<Polygon>& polygons, const MapDescription& map)
{
    // The position in polygons becomes the sector number, so the polygons must be in the
    // description's order.
    std::vector<Edge> edges;
    for (size_t s = 0; s < polygons.size(); ++s)
    {
        const std::vector<MapPoint>& p = polygons[s].points;
        for (size_t i = 0; i < p.size(); ++i)
            edges.push_back({p[i], p[(i + 1) % p.size()], int(s), -1});
    }
    for (size_t i = 0; i < map.lines.size(); ++i)
        edges.push_back({map.lines[i].from, map.lines[i].to, -1, int(i)});
    return edges;
}

// Step 3: the points where other edges touch or cross each edge.
std::string EdgeName(const Edge& edge, const MapDescription& map)
{
    if (edge.sector >= 0) return "sector " + map.sectors[edge.sector].name;
    return "the line of description line " + std::to_string(map.lines[edge.override].sourceLine);
}

bool StrictlyInside(const Edge& edge, MapPoint p)
{
    const Vec r = Sub(edge.b, edge.a);
    const Vec w = Sub(p, edge.a);
    // The first dot product runs from 0 at a to Dot(r, r) at b, so the strict comparisons leave
    // out both ends. An end needs no split.
    return Cross(r, w) == 0 && Dot(w, r) > 0 && Dot(w, r) < Dot(r, r);
}

void AddCollinearSplits(const Edge& e, const Edge& f, std::vector<MapPoint>& eSplits,
                        std::vector<MapPoint>& fSplits)
{
    // Cutting both edges at each other's ends turns the overlap into identical pieces. Edges from
    // 0 to 64 and from 32 to 96 on one line become 0-32, 32-64 and 32-64, 64-96, and CutPieces
    // joins the equal pair.
    for (MapPoint p : {f.a, f.b})
        if (StrictlyInside(e, p)) eSplits.push_back(p);
    for (MapPoint p : {e.a, e.b})
        if (StrictlyInside(f, p)) fSplits.push_back(p);
}

void Intersect(const Edge& e, const Edge& f, const MapDescription& map,
               std::vector<MapPoint>& eSplits, std::vector<MapPoint>& fSplits)
{
    const Vec r = Sub(e.b, e.a), s = Sub(f.b, f.a), qp = Sub(f.a, e.a);
    int64_t den = Cross(r, s);
    if (den == 0)
    {
        // Parallel edges matter only if they lie on the same line.
        if (Cross(qp, r) == 0) AddCollinearSplits(e, f, eSplits, fSplits);
        return;
    }
    // The edges meet at the fraction t / den along e and u / den along f. Keeping numerator and
    // denominator apart avoids rounding. For e from (0,0) to (64,64) and f from (0,32) to (64,32),
    // den is -4096 and t and u are both -2048, which is halfway along each, at (32,32).
    int64_t t = Cross(qp, s), u = Cross(qp, r);
    // With den made positive, the range tests below can compare numerators directly.
    if (den < 0) den = -den, t = -t, u = -u;
    if (t < 0 || t > den || u < 0 || u > den) return;
    const bool insideE = t > 0 && t<den, insideF = u> 0 && u < den;
    // Edges that just share an end are already cut there.
    if (!insideE && !insideF) return;
    MapPoint at;
    // When the meeting point is an end of one edge, that end is used as it stands, so no division
    // is needed and the point is on the grid.
    if (!insideF)
        at = u == 0 ? f.a : f.b;
    else if (!insideE)
        at = t == 0 ? e.a : e.b;
    else
    {
        // Vertices are whole units, and rounding would bend both walls. The edges (0,0)-(1,1) and
        // (0,1)-(1,0) meet at (0.5, 0.5) and are refused. The products need about 52 bits, 17 for
        // r and 35 for t, and fit in 64.
        if ((r.x * t) % den != 0 || (r.y * t) % den != 0)
            Fail(EdgeName(e, map) + " and " + EdgeName(f, map) +
                 " cross at a point off the unit grid, near " +
                 PointText({int32_t(e.a.x + r.x * t / den), int32_t(e.a.y + r.y * t / den)}));
        at = {int32_t(e.a.x + r.x * t / den), int32_t(e.a.y + r.y * t / den)};
    }
    if (insideE) eSplits.push_back(at);
    if (insideF) fSplits.push_back(at);
}

// A sweep along x keeps the pair tests to edges whose x ranges overlap.
std::vector<std::vector<MapPoint>> FindSplitPoints(const std::vector<Edge>& edges,
                                                   const MapDescription& map)
{
    std::vector<size_t> order(edges.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto minX = [&](size_t i) { return std::min(edges[i].a.x, edges[i].b.x); };
    const auto maxX = [&](size_t i) { return std::max(edges[i].a.x, edges[i].b.x); };
    std::sort(order.begin(), order.end(), [&](size_t i, size_t j) { return minX(i) < minX(j); });

    std::vector<std::vector<MapPoint>> splits(edges.size());
    for (size_t oi = 0; oi < order.size(); ++oi)
    {
        const Edge& e = edges[order[oi]];
        const int32_t eLowY = std::min(e.a.y, e.b.y), eHighY = std::max(e.a.y, e.b.y);
        // The order is by left end, so the first f that starts to the right of e ends the search:
        // all after it start there or further right. Each pair comes up once, and Intersect fills
        // the lists of both edges.
        for (size_t oj = oi + 1; oj < order.size() && minX(order[oj]) <= maxX(order[oi]); ++oj)
        {
            const Edge& f = edges[order[oj]];
            // Edges of one sector were already tested by CheckSimple. Overrides share the sector
            // -1 but may well cross, hence the first condition.
            if (e.sector >= 0 && e.sector == f.sector) continue;
            if (std::max(f.a.y, f.b.y) < eLowY || std::min(f.a.y, f.b.y) > eHighY) continue;
            Intersect(e, f, map, splits[order[oi]], splits[order[oj]]);
        }
    }
    return splits;
}

// Step 4: edges cut at their split points; coinciding pieces become one.
std::vector<Piece> CutPieces(const std::vector<Edge>& edges,
                             std::vector<std::vector<MapPoint>>& splits)
{
    std::vector<Piece> pieces;
    for (size_t i = 0; i < edges.size(); ++i)
    {
        const Edge& edge = edges[i];
        std::vector<MapPoint>& points = splits[i];
        // With its own two ends in the list, an edge without splits still yields one piece.
        points.push_back(edge.a);
        points.push_back(edge.b);
        const Vec r = Sub(edge.b, edge.a);
        // All the points lie on the edge, so sorting by distance along it puts them in order and
        // brings repeated ones together for unique.
        std::sort(points.begin(), points.end(),
                  [&](MapPoint p, MapPoint q)
                  { return Dot(Sub(p, edge.a), r) < Dot(Sub(q, edge.a), r); });
        points.erase(std::unique(points.begin(), points.end()), points.end());
        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            // The direction is dropped, because two sectors with a common border run along it in
            // opposite directions and must produce the same piece.
            const MapPoint a = std::min(points[k], points[k + 1]);
            const MapPoint b = std::max(points[k], points[k + 1]);
            pieces.push_back({a, b, edge.override});
        }
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& p, const Piece& q)
              { return std::tie(p.a, p.b, p.override) < std::tie(q.a, q.b, q.override); });
    // After sorting the last of a run of coinciding pieces carries the latest override.
    std::vector<Piece> unique;
    for (const Piece& piece : pieces)
    {
        if (!unique.empty() && unique.back().a == piece.a && unique.back().b == piece.b)
            unique.back() = piece;
        else
            unique.push_back(piece);
    }
    return unique;
}

// Step 5: the sectors on both sides of each piece, and its orientation.
enum class Place
{
    Outside,
    Inside,
    OnEdge,
};

// Where the point whose doubled coordinates are m2 lies; for OnEdge, edge receives the edge's
// direction.
Place Locate(const Polygon& polygon, Vec m2, Vec& edge)
{
    // Counts the polygon edges crossed by a ray going right from the point; an odd number means
    // inside.
    bool inside = false;
    const std::vector<MapPoint>& p = polygon.points;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const MapPoint a = p[i], b = p[(i + 1) % p.size()];
        // Everything is doubled because the midpoint of a piece may fall on a half unit: x from 0
        // to 5 has its middle at 2.5, here 5.
        const Vec a2{2 * int64_t(a.x), 2 * int64_t(a.y)}, b2{2 * int64_t(b.x), 2 * int64_t(b.y)};
        const Vec e{b2.x - a2.x, b2.y - a2.y}, w{m2.x - a2.x, m2.y - a2.y};
        // Tested before the ray, whose count says nothing useful for a point on the border.
        if (Cross(e, w) == 0 && std::min(a2.x, b2.x) <= m2.x && m2.x <= std::max(a2.x, b2.x) &&
            std::min(a2.y, b2.y) <= m2.y && m2.y <= std::max(a2.y, b2.y))
        {
            edge = e;
            return Place::OnEdge;
        }
        // An end at the point's own height counts as below it, so a ray through a corner is not
        // counted twice where the outline passes from below to above. Level edges never count.
        if ((a2.y > m2.y) != (b2.y > m2.y))
        {
            // Asks whether the edge crosses the point's height to the right of the point.
            // Multiplying by e.y avoids a division, and the comparison turns round when e.y is
            // negative.
            const int64_t lhs = w.x * e.y, rhs = w.y * e.x;
            if (e.y > 0 ? lhs < rhs : lhs > rhs) inside = !inside;
        }
    }
    return inside ? Place::Inside : Place::Outside;
}

// The borders belong to the box, because a point on an edge must still reach Locate.
bool BoxHolds(const Polygon& polygon, Vec m2)
{
    return 2 * int64_t(polygon.low.x) <= m2.x && m2.x <= 2 * int64_t(polygon.high.x) &&
           2 * int64_t(polygon.low.y) <= m2.y && m2.y <= 2 * int64_t(polygon.high.y);
}

// The latest-painted sectors just left and right of the piece's midpoint. A piece that lies
// along a polygon edge (pieces meet edges nowhere else) is inside on that edge's left only.
void SidesOf(const std::vector<Polygon>& polygons, MapPoint a, MapPoint b, int& left, int& right)
{
    // The sum of the ends is the doubled midpoint that Locate expects. One point can speak for the
    // whole piece, since the piece was cut wherever an edge meets it.
    const Vec m2{int64_t(a.x) + b.x, int64_t(a.y) + b.y};
    const Vec d = Sub(b, a);
    left = right = -1;
    // Goes from the last painted sector down and stops once both sides are known, so the first hit
    // on a side is the visible one. A side that finds none stays -1, the void.
    for (int s = int(polygons.size()) - 1; s >= 0 && (left < 0 || right < 0); --s)
    {
        if (!BoxHolds(polygons[s], m2)) continue;
        Vec edge{0, 0};
        const Place place = Locate(polygons[s], m2, edge);
        // An edge that runs the same way as the piece has its inside on the piece's left. Such a
        // polygon settles that side alone, and the search goes on for the other.
        const bool onLeft = place == Place::Inside || (place == Place::OnEdge && Dot(edge, d) > 0);
        const bool onRight = place == Place::Inside || (place == Place::OnEdge && Dot(edge, d) < 0);
        if (left < 0 && onLeft) left = s;
        if (right < 0 && onRight) right = s;
    }
}

int SectorIndex(const MapDescription& map, const std::string& name)
{
    for (size_t i = 0; i < map.sectors.size(); ++i)
        if (map.sectors[i].name == name) return int(i);
    return -1;
}

// The later of two sectors that give their surrounding lines attributes, or -1.
int AttributeSector(const MapDescription& map, int first, int second)
{
    // The larger index is the sector painted later, and it wins when both have attributes.
    for (int s : {std::max(first, second), std::min(first, second)})
        if (s >= 0 && map.sectors[s].hasLineAttributes) return s;
    return -1;
}

// The sector the front should face: the override's choice, else the side away from a sector
// with line attributes, else the earlier sector.
int WantedFront(const MapDescription& map, const Wall& wall)
{
    // The named sector may lie on neither side. The wall is then turned for nothing, and
    // CheckChosenFront reports it.
    if (wall.override >= 0 && !map.lines[wall.override].front.empty())
        return SectorIndex(map, map.lines[wall.override].front);
    if (wall.attributes >= 0) return wall.attributes == wall.front ? wall.back : wall.front;
    return std::min(wall.front, wall.back);
}

void CheckChosenFront(const MapDescription& map, const Wall& wall)
{
    // Runs after the wall has its final direction, so it also catches one-sided walls, which
    // cannot be turned to face the void.
    if (wall.override < 0 || map.lines[wall.override].front.empty()) return;
    const LineDescription& line = map.lines[wall.override];
    if (SectorIndex(map, line.front) != wall.front)
        Fail("description line " + std::to_string(line.sourceLine) + ": the wall from " +
             PointText(wall.a) + " to " + PointText(wall.b) + " cannot face sector " + line.front);
}

// Ends and sectors must be swapped together, or the front would no longer be on the right.
void Flip(Wall& wall)
{
    std::swap(wall.a, wall.b);
    std::swap(wall.front, wall.back);
}

Wall OrientedWall(const MapDescription& map, const Piece& piece, int left, int right)
{
    Wall wall{piece.a, piece.b, right, left, piece.override, -1};
    // The void cannot be a front. ClassifyPieces drops pieces with void on both sides, so a turn
    // is enough.
    if (wall.front < 0) Flip(wall);
    if (wall.back >= 0 && wall.front == wall.back)
    {
        // Inside one sector only the override's own direction tells the front from the back.
        const LineDescription& line = map.lines[wall.override];
        // The equal-sector case gets here only with an override, so the index used above is valid.
        // Pieces are stored with a < b and may run against the line as it was written.
        if (Dot(Sub(wall.b, wall.a), Sub(line.to, line.from)) < 0) Flip(wall);
    }
    else if (wall.back >= 0)
    {
        // Attributes go to walls between two different sectors, not to a wall against the void.
        // They must be set before WantedFront, which reads them.
        wall.attributes = AttributeSector(map, wall.front, wall.back);
        if (WantedFront(map, wall) != wall.front) Flip(wall);
    }
    CheckChosenFront(map, wall);
    return wall;
}

std::vector<Wall> ClassifyPieces(const std::vector<Piece>& pieces,
                                 const std::vector<Polygon>& polygons, const MapDescription& map)
{
    std::vector<Wall> walls;
    std::vector<bool> overrideUsed(map.lines.size());
    for (const Piece& piece : pieces)
    {
        int left, right;
        SidesOf(polygons, piece.a, piece.b, left, right);
        // Equal sides mean that nothing is separated. In the void the piece is always dropped;
        // inside a sector an override keeps it, which is how a trigger line can cross open floor.
        if (left == right && (left < 0 || piece.override < 0)) continue;
        walls.push_back(OrientedWall(map, piece, left, right));
        if (piece.override >= 0) overrideUsed[piece.override] = true;
    }
    for (size_t i = 0; i < map.lines.size(); ++i)
        if (!overrideUsed[i])
            Fail("description line " + std::to_string(map.lines[i].sourceLine) +
                 ": the line lies only in the void");
    return walls;
}

// Step 6: pieces that continue each other in a straight line with the same sectors and
// attributes, meeting at a point no other wall touches, become one wall again.
std::vector<Wall> MergeCollinear(const std::vector<Wall>& walls)
{
    // Lists, for each point, the walls that start or end there.
    std::map<MapPoint, std::vector<size_t>> touching;
    for (size_t i = 0; i < walls.size(); ++i)
    {
        touching[walls[i].a].push_back(i);
        touching[walls[i].b].push_back(i);
    }
    std::vector<int> next(walls.size(), -1);
    std::vector<bool> continues(walls.size());
    for (const auto& [point, list] : touching)
    {
        // One wall is a loose end, and three or more form a junction whose vertex must stay.
        if (list.size() != 2) continue;
        size_t in = list[0], out = list[1];
        if (walls[in].b != point) std::swap(in, out);
        const Wall& w1 = walls[in];
        const Wall& w2 = walls[out];
        // Both walls must run the same way, one ending where the other starts; otherwise their
        // fronts lie on opposite sides.
        if (w1.b != point || w2.a != point) continue;
        if (Cross(Sub(w1.b, w1.a), Sub(w2.b, w2.a)) != 0) continue;
        if (w1.front != w2.front || w1.back != w2.back || w1.override != w2.override ||
            w1.attributes != w2.attributes)
            continue;
        // Each wall records just its successor, and longer runs form as chains: 0-32, 32-64 and
        // 64-96 give one wall from 0 to 96.
        next[in] = int(out);
        continues[out] = true;
    }
    std::vector<Wall> merged;
    for (size_t i = 0; i < walls.size(); ++i)
    {
        // Chains are followed from their first wall. There is one in each, since a straight run
        // cannot come back to its start.
        if (continues[i]) continue;
        Wall wall = walls[i];
        for (int k = next[i]; k >= 0; k = next[k])
            wall.b = walls[k].b;
        merged.push_back(wall);
    }
    return merged;
}

// Step 7: lines and sides.
BuiltSide MakeSide(const MapDescription& map, int sector, bool twoSided, const SideTextures& given,
                   const LineDescription* line)
{
    const std::string& wall = map.sectors[sector].wall;
    // "-" stands for no texture. A one-sided wall shows just its middle; a two-sided one has the
    // sector's wall on the steps above and below and an open middle.
    BuiltSide side{0,     0, twoSided ? wall : "-", twoSided ? wall : "-", twoSided ? "-" : wall,
                   sector};
    if (line != nullptr)
    {
        side.xOffset = line->xOffset;
        side.yOffset = line->yOffset;
    }
    // Names given in the override win over the sector's choice, each part on its own.
    side.upper = given.upper.value_or(side.upper);
    side.lower = given.lower.value_or(side.lower);
    side.middle = given.middle.value_or(side.middle);
    return side;
}

int VertexIndex(BuiltMap& level, std::map<MapPoint, int>& indices, MapPoint point)
{
    // The list's size is the index a new point would get. If the point is already known, emplace
    // keeps the old index and nothing is added.
    const auto [found, added] = indices.emplace(point, int(level.vertices.size()));
    if (added) level.vertices.push_back(point);
    return found->second;
}

// Flags, special and tag: the builder's own flag, then the attributes of a sector around it,
// then the override's.
BuiltLine LineFields(const MapDescription& map, const Wall& wall)
{
    BuiltLine out{};
    out.flags = wall.back >= 0 ? MGF_TWOSIDED : MGF_BLOCKING;
    if (wall.attributes >= 0)
    {
        const SectorDescription& attributes = map.sectors[wall.attributes];
        out.flags |= attributes.lineFlags;
        out.special = attributes.lineSpecial;
        out.tag = attributes.lineTag;
    }
    if (wall.override >= 0)
    {
        const LineDescription& line = map.lines[wall.override];
        // Flags are only ever added, so an override cannot take one away, while its special and
        // tag replace the earlier values, even with 0.
        out.flags |= line.flags;
        out.special = line.special.value_or(out.special);
        out.tag = line.tag.value_or(out.tag);
    }
    return out;
}

void AddSides(BuiltMap& level, const MapDescription& map, const Wall& wall, BuiltLine& out)
{
    const LineDescription* line = wall.override >= 0 ? &map.lines[wall.override] : nullptr;
    const SideTextures none;
    const SideTextures& front = line ? line->frontSide : none;
    const SideTextures& back = line ? line->backSide : none;
    const bool twoSided = wall.back >= 0;
    // These names can be set only through an override, so line is not null in the message.
    if (!twoSided && (back.upper || back.lower || back.middle))
        Fail("description line " + std::to_string(line->sourceLine) +
             ": back textures given for a one-sided wall");
    // The index is read before the side is added, so it is that side's position. Sides are not
    // shared between lines.
    out.sides[0] = int(level.sides.size());
    level.sides.push_back(MakeSide(map, wall.front, twoSided, front, line));
    out.sides[1] = -1;
    if (twoSided)
    {
        out.sides[1] = int(level.sides.size());
        level.sides.push_back(MakeSide(map, wall.back, true, back, line));
    }
}

void AddLine(BuiltMap& level, std::map<MapPoint, int>& indices, const MapDescription& map,
             const Wall& wall)
{
    BuiltLine out = LineFields(map, wall);
    // The order of the two ends sets the direction of the line, and so which side is its front.
    out.v1 = VertexIndex(level, indices, wall.a);
    out.v2 = VertexIndex(level, indices, wall.b);
    AddSides(level, map, wall, out);
    level.lines.push_back(out);
}

void AddSectors(BuiltMap& level, const MapDescription& map)
{
    // Needs the sides of all walls, so it must run after the last AddLine. A sector without a side
    // has no border left to show.
    std::vector<int> sideCount(map.sectors.size());
    for (const BuiltSide& side : level.sides)
        ++sideCount[side.sector];
    for (size_t i = 0; i < map.sectors.size(); ++i)
    {
        const SectorDescription& s = map.sectors[i];
        if (sideCount[i] == 0) Fail("sector " + s.name + " is painted over entirely");
        // Sectors that are hidden cause an error rather than being skipped, as skipping one would
        // shift the indices stored in the sides.
        level.sectors.push_back(
            {s.floor, s.ceiling, s.floorFlat, s.ceilingFlat, s.light, s.special, s.tag});
    }
}

// Step 8: things, each of which must stand in a sector.
void AddThings(BuiltMap& level, const MapDescription& map, const std::vector<Polygon>& polygons)
{
    for (const ThingDescription& thing : map.things)
    {
        const Vec p2{2 * int64_t(thing.at.x), 2 * int64_t(thing.at.y)};
        Vec edge{0, 0};
        // Any polygon will do, not just the topmost, because the thing does not store its sector.
        // A thing exactly on an edge counts as inside.
        const bool inSector =
            std::any_of(polygons.begin(), polygons.end(),
                        [&](const Polygon& p)
                        { return BoxHolds(p, p2) && Locate(p, p2, edge) != Place::Outside; });
        if (!inSector)
            Fail("description line " + std::to_string(thing.sourceLine) + ": the thing at " +
                 PointText(thing.at) + " stands outside every sector");
        level.things.push_back({thing.at, thing.angle, thing.type, thing.flags});
    }
}
} // namespace

BuiltMap MG_Build(const MapDescription& map)
{
    std::vector<Polygon> polygons;
    for (const SectorDescription& sector : map.sectors)
        polygons.push_back(SectorPolygon(sector));
    const std::vector<Edge> edges = CollectEdges(polygons, map);
    // Not const, because CutPieces adds the ends to these lists and sorts them in place.
    std::vector<std::vector<MapPoint>> splits = FindSplitPoints(edges, map);
    const std::vector<Piece> pieces = CutPieces(edges, splits);
    const std::vector<Wall> walls = MergeCollinear(ClassifyPieces(pieces, polygons, map));

    BuiltMap level;
    level.name = map.name;
    // Shared by all the walls, so that walls meeting at a point use one vertex.
    std::map<MapPoint, int> vertexIndices;
    for (const Wall& wall : walls)
        AddLine(level, vertexIndices, map, wall);
    AddSectors(level, map);
    AddThings(level, map, polygons);
    return level;
}
