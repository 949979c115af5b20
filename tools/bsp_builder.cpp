// The BSP builder: choose a partition among the segs' lines, split the segs along it, recurse
// on both halves, and emit a subsector once the segs left form a convex set of one sector.
#include "bsp_builder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>

#include "i_error.h"
#include "version.h"

// Run turns both sides of each line into directed segs, and Build recurses on them depth first,
// appending subsectors, segs and nodes to the one shared m_Tree. Classify is the single judge of
// sides: Evaluate counts its answers to price a partition and Divide acts on the same answers, so
// the two agree. Cut points stay in floating point through the recursion and are rounded to whole
// units only when a subsector is emitted. Children are emitted before their parent, which makes
// the root the last node.
REGISTER_VERSION(bsp_builder_cpp);

namespace
{
// Distances below this snap to zero in Classify, so rounding in a cut point does not put a seg
// that touches a partition across it.
constexpr double OnLineDistance = 1e-6;
// A cut that would leave a piece shorter than this, in map units, is not made; the seg goes whole
// to one side.
constexpr double MinimumPiece = 1.5;
// Candidates tried per node; enough for good trees, few enough for linear time per level.
constexpr size_t SampledCandidates = 40;
// Costs are in segs of imbalance: one split weighs as much as eight more segs on one side than on
// the other.
constexpr int SplitCost = 8;
constexpr int NearMissCost = 4;

struct Point
{
    double x;
    double y;
};

// A directed seg: p1 to p2 runs along its line for side 0 and against it for side 1, so its own
// side is on the right. The ends are doubles because cuts rarely fall on whole units.
struct WorkSeg
{
    Point p1;
    Point p2;
    int line;
    int side;
    int sector;
};

struct Partition
{
    MapPoint start;
    int64_t dx;
    int64_t dy;
    double length;
    int line;
    int side;
};

enum class Placement
{
    Front,
    Back,
    Split,
};

struct Classification
{
    Placement placement;
    // Also filled in for a near miss, where nothing is cut.
    double t = 0;               // where a split falls along the seg
    bool nearMiss = false;      // a split too close to an end, not made
    bool startsInFront = false; // for a split: the part before the cut is in front
};

// Tally of one candidate. A split seg counts in front and in back as well, since it leaves a piece
// on each side. With front 10, back 7, 2 splits and 1 near miss the cost is 2 * 8 + 3 + 4 = 23.
struct Score
{
    int front = 0;
    int back = 0;
    int splits = 0;
    int nearMisses = 0;
    // Both halves must hold a seg; otherwise Build would recurse on an empty set and the other
    // half would be no smaller.
    bool Valid() const { return front > 0 && back > 0; }
    int64_t Cost() const
    {
        return int64_t(splits) * SplitCost + std::abs(front - back) +
               int64_t(nearMisses) * NearMissCost;
    }
};

struct Box
{
    // Starts inside out, so the first point added sets all four edges, and adding an empty box
    // changes nothing.
    double top = -1e9, bottom = 1e9, left = 1e9, right = -1e9;
    void Add(Point p)
    {
        top = std::max(top, p.y), bottom = std::min(bottom, p.y);
        left = std::min(left, p.x), right = std::max(right, p.x);
    }
    void Add(const Box& b)
    {
        top = std::max(top, b.top), bottom = std::min(bottom, b.bottom);
        left = std::min(left, b.left), right = std::max(right, b.right);
    }
};

// What a finished subtree hands its parent: a node index, or a subsector index with BSP_SUBSECTOR
// set, and the bounds of its segs.
struct Child
{
    int reference;
    Box box;
};

class Builder
{
public:
    // Keeps a reference to the level, which must outlive the builder. The level's vertices are
    // copied first and keep their numbers; vertices made by cuts follow them. Where two share a
    // position, emplace keeps the lower index.
    explicit Builder(const BuiltMap& level) : m_Level(level)
    {
        m_Tree.vertices = level.vertices;
        for (size_t i = 0; i < level.vertices.size(); ++i)
            m_VertexIndex.emplace(level.vertices[i], int(i));
    }

    BspTree Run();

private:
    std::vector<WorkSeg> InitialSegs() const;
    Partition PartitionOf(const WorkSeg& seg) const;
    Classification Classify(const WorkSeg& seg, const Partition& partition) const;
    Score Evaluate(const std::vector<WorkSeg>& segs, const Partition& partition) const;
    bool ChoosePartition(const std::vector<WorkSeg>& segs, Partition& best) const;
    bool BestOf(const std::vector<WorkSeg>& segs, const std::vector<size_t>& candidates,
                Partition& best) const;
    void Divide(const std::vector<WorkSeg>& segs, const Partition& partition,
                std::vector<WorkSeg>& front, std::vector<WorkSeg>& back) const;
    Child Build(const std::vector<WorkSeg>& segs);
    Child EmitSubsector(const std::vector<WorkSeg>& segs);
    Child EmitNode(const Partition& partition, const Child& front, const Child& back);
    int Vertex(Point p);
    BspSeg OutputSeg(const WorkSeg& seg);

    const BuiltMap& m_Level;
    BspTree m_Tree;
    std::map<MapPoint, int> m_VertexIndex;
};

Point ToPoint(MapPoint p)
{
    return {double(p.x), double(p.y)};
}

double Distance(Point a, Point b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

[[noreturn]] void Fail(const std::string& message)
{
    throw CRecoverableError(message);
}

// Step 1: one seg per line side.
std::vector<WorkSeg> Builder::InitialSegs() const
{
    std::vector<WorkSeg> segs;
    for (size_t i = 0; i < m_Level.lines.size(); ++i)
    {
        const BuiltLine& line = m_Level.lines[i];
        const Point a = ToPoint(m_Level.vertices[line.v1]), b = ToPoint(m_Level.vertices[line.v2]);
        // The first side is read without a test, so each line must have one; a negative second
        // side marks a one-sided line.
        segs.push_back({a, b, int(i), 0, m_Level.sides[line.sides[0]].sector});
        if (line.sides[1] >= 0)
            segs.push_back({b, a, int(i), 1, m_Level.sides[line.sides[1]].sector});
    }
    return segs;
}

// The partition runs along the seg's line, in the seg's direction, from a whole-unit point.
Partition Builder::PartitionOf(const WorkSeg& seg) const
{
    // Taken from the whole line's own vertices, not from the seg's ends, so a piece of a cut line
    // still yields the exact integer partition.
    const BuiltLine& line = m_Level.lines[seg.line];
    MapPoint start = m_Level.vertices[line.v1], end = m_Level.vertices[line.v2];
    if (seg.side == 1) std::swap(start, end);
    const int64_t dx = int64_t(end.x) - start.x, dy = int64_t(end.y) - start.y;
    return {start, dx, dy, std::hypot(double(dx), double(dy)), seg.line, seg.side};
}

// Step 2: where a seg lies against a partition. Front is the right of the partition's
// direction, the side where (x - x0) * dy - (y - y0) * dx is positive.
Classification Builder::Classify(const WorkSeg& seg, const Partition& partition) const
{
    // Segs of the partition's own line are settled by side alone, with no arithmetic. The seg that
    // supplied the partition therefore lands in front.
    if (seg.line == partition.line)
        return {seg.side == partition.side ? Placement::Front : Placement::Back};
    const auto distance = [&](Point p)
    {
        // A signed distance in map units. For a partition from (0, 0) going north by 128, the
        // point (10, 0) gives 10 * 128 / 128 = 10, in front.
        const double d = ((p.x - partition.start.x) * double(partition.dy) -
                          (p.y - partition.start.y) * double(partition.dx)) /
                         partition.length;
        return std::abs(d) < OnLineDistance ? 0.0 : d;
    };
    const double d1 = distance(seg.p1), d2 = distance(seg.p2);
    if (d1 == 0 && d2 == 0)
    {
        // A seg of another line lying along the partition goes in front if it points the same way
        // and behind if it points the opposite way.
        const double along = (seg.p2.x - seg.p1.x) * double(partition.dx) +
                             (seg.p2.y - seg.p1.y) * double(partition.dy);
        return {along > 0 ? Placement::Front : Placement::Back};
    }
    // Both ends on the line were handled above, so a zero here means that one end only touches;
    // the other end decides.
    if (d1 >= 0 && d2 >= 0) return {Placement::Front};
    if (d1 <= 0 && d2 <= 0) return {Placement::Back};
    // The signs now differ, so the divisor is not zero. With d1 = 3 and d2 = -1 the cut falls at t
    // = 3 / 4.
    const double t = d1 / (d1 - d2);
    const double length = Distance(seg.p1, seg.p2);
    // The short piece is ignored and the far end picks the side. A seg of length 10 with d1 = 1
    // and d2 = -9 has t = 0.1, a first piece of 1 unit, and goes whole to the back.
    if (t * length < MinimumPiece) return {d2 > 0 ? Placement::Front : Placement::Back, t, true};
    if ((1 - t) * length < MinimumPiece)
        return {d1 > 0 ? Placement::Front : Placement::Back, t, true};
    return {Placement::Split, t, false, d1 > 0};
}

// Step 3: choosing the partition. Splits cost most, then imbalance.
Score Builder::Evaluate(const std::vector<WorkSeg>& segs, const Partition& partition) const
{
    Score score;
    for (const WorkSeg& seg : segs)
    {
        const Classification c = Classify(seg, partition);
        score.nearMisses += c.nearMiss;
        if (c.placement == Placement::Split) ++score.splits;
        if (c.placement != Placement::Back) ++score.front;
        if (c.placement != Placement::Front) ++score.back;
    }
    return score;
}

bool Builder::BestOf(const std::vector<WorkSeg>& segs, const std::vector<size_t>& candidates,
                     Partition& best) const
{
    bool found = false;
    int64_t bestCost = 0;
    // Tried by line, not by seg: pieces of one line, and its two sides, share the same dividing
    // line, so only the first one met is scored.
    std::vector<bool> tried(m_Level.lines.size());
    for (size_t i : candidates)
    {
        if (tried[segs[i].line]) continue;
        tried[segs[i].line] = true;
        const Partition partition = PartitionOf(segs[i]);
        const Score score = Evaluate(segs, partition);
        // The strict comparison keeps the earliest candidate on a tie. If no candidate is valid,
        // best is left untouched.
        if (score.Valid() && (!found || score.Cost() < bestCost))
        {
            found = true;
            bestCost = score.Cost();
            best = partition;
        }
    }
    return found;
}

// A sample of the segs first; only when no sampled line divides them is every seg tried,
// which also proves a set that nothing divides convex.
bool Builder::ChoosePartition(const std::vector<WorkSeg>& segs, Partition& best) const
{
    // Samples are spread evenly through the list: with 100 segs the indices run 0, 2, 5, 7 and so
    // on up to 97.
    std::vector<size_t> all(segs.size());
    std::iota(all.begin(), all.end(), size_t(0));
    if (segs.size() <= SampledCandidates) return BestOf(segs, all, best);
    std::vector<size_t> sample;
    for (size_t k = 0; k < SampledCandidates; ++k)
        sample.push_back(k * segs.size() / SampledCandidates);
    return BestOf(segs, sample, best) || BestOf(segs, all, best);
}

// Step 4: dividing the segs, cutting those that cross the partition.
void Builder::Divide(const std::vector<WorkSeg>& segs, const Partition& partition,
                     std::vector<WorkSeg>& front, std::vector<WorkSeg>& back) const
{
    for (const WorkSeg& seg : segs)
    {
        const Classification c = Classify(seg, partition);
        if (c.placement == Placement::Front)
            front.push_back(seg);
        else if (c.placement == Placement::Back)
            back.push_back(seg);
        else
        {
            // The same cut point ends one piece and starts the other, so both later round to the
            // same vertex. Both pieces keep the line, side and sector of the seg.
            const Point cut{seg.p1.x + c.t * (seg.p2.x - seg.p1.x),
                            seg.p1.y + c.t * (seg.p2.y - seg.p1.y)};
            WorkSeg first = seg, second = seg;
            first.p2 = cut;
            second.p1 = cut;
            (c.startsInFront ? front : back).push_back(first);
            (c.startsInFront ? back : front).push_back(second);
        }
    }
}

// Step 5: output records.
int Builder::Vertex(Point p)
{
    // Rounds to whole units and reuses a vertex already at that position; only a new position
    // grows the list.
    const MapPoint rounded{int32_t(std::lround(p.x)), int32_t(std::lround(p.y))};
    const auto [found, added] = m_VertexIndex.emplace(rounded, int(m_Tree.vertices.size()));
    if (added) m_Tree.vertices.push_back(rounded);
    return found->second;
}

// Angle and offset are measured on the whole line, from the end where this side starts, so cutting
// does not turn a piece. The angle maps a full turn to 65536: north gives 16384, and south gives
// -16384, masked to 49152.
BspSeg Builder::OutputSeg(const WorkSeg& seg)
{
    const BuiltLine& line = m_Level.lines[seg.line];
    const Point start = ToPoint(m_Level.vertices[seg.side == 0 ? line.v1 : line.v2]);
    const Point end = ToPoint(m_Level.vertices[seg.side == 0 ? line.v2 : line.v1]);
    const double radians = std::atan2(end.y - start.y, end.x - start.x);
    const auto angle = int(std::lround(radians / (2 * std::numbers::pi) * 65536.0) & 0xFFFF);
    const auto offset = int(std::lround(Distance(start, seg.p1)) & 0xFFFF);
    return {Vertex(seg.p1), Vertex(seg.p2), angle, seg.line, seg.side, offset};
}

// Needs at least one seg, which Run's check and Score::Valid ensure. A set that nothing divides
// but that mixes sectors is reported as an error.
Child Builder::EmitSubsector(const std::vector<WorkSeg>& segs)
{
    for (const WorkSeg& seg : segs)
        if (seg.sector != segs[0].sector)
            Fail("sectors " + std::to_string(segs[0].sector) + " and " +
                 std::to_string(seg.sector) + " share a convex area near (" +
                 std::to_string(int(seg.p1.x)) + ", " + std::to_string(int(seg.p1.y)) +
                 "); a sector is not closed");
    Child child{int(m_Tree.subsectors.size()) | BSP_SUBSECTOR, {}};
    // The first seg number is read before the loop appends, so the subsector's segs form one
    // contiguous run.
    m_Tree.subsectors.push_back({int(segs.size()), int(m_Tree.segs.size())});
    for (const WorkSeg& seg : segs)
    {
        m_Tree.segs.push_back(OutputSeg(seg));
        child.box.Add(seg.p1);
        child.box.Add(seg.p2);
    }
    return child;
}

// Rounds outward, so fractional cut points stay inside: a top of 10.2 becomes 11 and a bottom of
// -3.5 becomes -4.
void StoreBox(int out[4], const Box& box)
{
    out[0] = int(std::ceil(box.top));
    out[1] = int(std::floor(box.bottom));
    out[2] = int(std::floor(box.left));
    out[3] = int(std::ceil(box.right));
}

Child Builder::EmitNode(const Partition& partition, const Child& front, const Child& back)
{
    // The record holds dx and dy in 16 bits; a shorter vector in the same direction will do.
    const int64_t divisor = std::gcd(partition.dx, partition.dy);
    BspNode node{};
    node.x = partition.start.x;
    node.y = partition.start.y;
    // The divisor is not negative, so the direction keeps its signs: (40000, 20000) becomes (2,
    // 1), while (40000, 1) cannot shrink and fails below.
    node.dx = int(partition.dx / divisor);
    node.dy = int(partition.dy / divisor);
    if (std::abs(node.dx) > 32767 || std::abs(node.dy) > 32767)
        Fail("line " + std::to_string(partition.line) + " is too long to divide the map");
    StoreBox(node.bbox[0], front.box);
    StoreBox(node.bbox[1], back.box);
    node.children[0] = front.reference;
    node.children[1] = back.reference;
    // The index is taken before the push, and the box grows to cover both halves for the parent's
    // use.
    Child child{int(m_Tree.nodes.size()), front.box};
    child.box.Add(back.box);
    m_Tree.nodes.push_back(node);
    return child;
}

// The segs are taken by reference and left unchanged; each level of recursion holds its own front
// and back lists until both subtrees are done.
Child Builder::Build(const std::vector<WorkSeg>& segs)
{
    Partition partition{};
    if (!ChoosePartition(segs, partition)) return EmitSubsector(segs);
    std::vector<WorkSeg> front, back;
    Divide(segs, partition, front, back);
    const Child frontChild = Build(front);
    const Child backChild = Build(back);
    return EmitNode(partition, frontChild, backChild);
}

// The record fields are 16 bits: seg numbers unsigned, the rest signed or flagged.
void CheckLimits(const BspTree& tree)
{
    // Checked once the tree is complete, so vertices and segs added by cuts are counted too.
    if (tree.vertices.size() > 32767) Fail("too many vertices for the map format");
    if (tree.segs.size() > 65535) Fail("too many segs for the map format");
    if (tree.subsectors.size() > 32767) Fail("too many subsectors for the map format");
    if (tree.nodes.size() > 32767) Fail("too many nodes for the map format");
}

BspTree Builder::Run()
{
    const std::vector<WorkSeg> segs = InitialSegs();
    if (segs.empty()) Fail("map " + m_Level.name + " has no lines");
    // The returned child is not needed, since the root is the last node. A map that nothing
    // divides yields one subsector and no nodes.
    Build(segs);
    CheckLimits(m_Tree);
    // Moves the tree out, so a Builder serves for a single run.
    return std::move(m_Tree);
}
} // namespace

BspTree BSP_Build(const BuiltMap& level)
{
    return Builder(level).Run();
}
