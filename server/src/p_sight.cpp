// Line of sight: the reject table first, then a walk of the BSP tree along the sight line that
// narrows a vertical window, from the viewer's eyes to the target's height, at every opening.
#include "p_sight.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "i_error.h"
#include "p_divline.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "vectors.h"
#include "version.h"

REGISTER_VERSION(p_sight_cpp);

namespace
{
// What P_DivlineSide answers for a point on the line itself.
constexpr int ON_LINE = 2;

// One end of a sight line: where it stands and how tall it is.
struct SightEnd
{
    const subsector_t* subsector;
    fixed_t x, y, z, height;
    // A point beside an actor has its subsector looked up only when a guess did not settle it.
    bool lookUp = false;
};

// The state of the test in progress. The slopes start as height differences and are
// narrowed to divided slopes at each opening crossed.
struct SightTrace
{
    divline_t strace;
    fixed_t t2x, t2y;
    fixed_t sightzstart;
    fixed_t topslope, bottomslope;
    // The line that shut the sight off, when no opening crosses it; else -1.
    int32_t blocker;
    // This thread's, looked up once per test.
    struct SightScratch* scratch;
};

// The parts of the level a walk reads, packed close together: walks are bound by memory, and
// the level's own records are several times larger than what they need. Sectors are named
// by number (-1 for none); their heights are read from the level, where movers change them.
struct SightLine
{
    fixed_t x1, y1, x2, y2, dx, dy;
    int32_t front, back;
    bool twoSided;
};
struct SightSeg
{
    int32_t line, front, back;
};
struct SightNode
{
    fixed_t x, y, dx, dy;
    uint16_t children[2];
};
struct SightMap
{
    uint32_t generation = 0;
    bool built = false;
    std::vector<SightLine> lines;
    std::vector<SightSeg> segs;
    std::vector<SightNode> nodes;
};
SightMap Packed;

int32_t SectorNumber(const sector_t* sector)
{
    return sector != nullptr ? static_cast<int32_t>(sector - sectors) : -1;
}

// Built again when the level changed, on the main thread (P_PrepareSight); walks on other
// threads only read it.
const SightMap& CurrentMap()
{
    if (Packed.built && Packed.generation == levelgeneration) return Packed;
    Packed.lines.resize(static_cast<size_t>(numlines));
    for (int32_t i = 0; i < numlines; ++i)
    {
        const line_t& line = lines[i];
        Packed.lines[size_t(i)] = {line.v1->x,
                                   line.v1->y,
                                   line.v2->x,
                                   line.v2->y,
                                   line.dx,
                                   line.dy,
                                   SectorNumber(line.frontsector),
                                   SectorNumber(line.backsector),
                                   (line.flags & ML_TWOSIDED) != 0};
    }
    Packed.segs.resize(static_cast<size_t>(numsegs));
    for (int32_t i = 0; i < numsegs; ++i)
    {
        const seg_t& seg = segs[i];
        Packed.segs[size_t(i)] = {static_cast<int32_t>(seg.linedef - lines),
                                  SectorNumber(seg.frontsector), SectorNumber(seg.backsector)};
    }
    Packed.nodes.resize(static_cast<size_t>(numnodes));
    for (int32_t i = 0; i < numnodes; ++i)
    {
        const node_t& node = nodes[i];
        Packed.nodes[size_t(i)] = {
            node.x, node.y, node.dx, node.dy, {node.children[0], node.children[1]}};
    }
    Packed.generation = levelgeneration;
    Packed.built = true;
    return Packed;
}

// What a walk needs besides the trace, one set per thread so sight can be traced on several
// at once: the nodes still to cross (nearest last) and the lines already judged, marked with
// the number of the walk. Kept between walks so a walk allocates nothing once the deepest
// tree and the largest map have been seen; a degenerate tree cannot exhaust the stack.
struct SightScratch
{
    std::vector<int32_t> pending;
    std::vector<uint32_t> judged;
    uint32_t walk = 0;

    // A new walk: no line is judged yet.
    void Begin()
    {
        if (judged.size() < static_cast<size_t>(numlines)) judged.resize(numlines, 0);
        if (++walk == 0)
        {
            std::fill(judged.begin(), judged.end(), 0);
            walk = 1;
        }
    }
    // True the first time a line is met in this walk.
    bool FirstMeeting(int32_t line)
    {
        if (judged[line] == walk) return false;
        judged[line] = walk;
        return true;
    }
};
thread_local SightScratch Scratch;

// 0 or 1 for the sides of a partition or trace, ON_LINE on it. Only the whole map units of
// the general case are multiplied, which keeps the products in 32 bits.
template <typename Line> int P_DivlineSide(fixed_t x, fixed_t y, const Line& d)
{
    if (d.dx == 0)
    {
        if (x == d.x) return ON_LINE;
        return x <= d.x ? d.dy > 0 : d.dy < 0;
    }
    if (d.dy == 0)
    {
        if (y == d.y) return ON_LINE;
        return y <= d.y ? d.dx < 0 : d.dx > 0;
    }
    const int32_t left = (d.dx >> FRACBITS) * ((y - d.y) >> FRACBITS);
    const int32_t right = (d.dy >> FRACBITS) * ((x - d.x) >> FRACBITS);
    if (left < right) return 0;
    return left == right ? ON_LINE : 1;
}

// Bits beyond the stored table are clear, so a short or missing table rejects nothing.
bool Rejected(const sector_t* viewer, const sector_t* target)
{
    if (rejectmatrix == nullptr) return false;
    const int64_t bit = static_cast<int64_t>(viewer - sectors) * numsectors + (target - sectors);
    const int64_t byte = bit >> 3;
    if (bit < 0 || byte >= rejectlength) return false;
    return (rejectmatrix[byte] & (1 << (bit & 7))) != 0;
}

divline_t Divline(const SightLine& line)
{
    return {line.x1, line.y1, line.dx, line.dy};
}

// Whether the sight line passes through the line between its end points.
bool TraceCrosses(const SightTrace& sight, const SightLine& line, const divline_t& divl)
{
    const divline_t& trace = sight.strace;
    if (P_DivlineSide(line.x1, line.y1, trace) == P_DivlineSide(line.x2, line.y2, trace))
        return false;
    return P_DivlineSide(trace.x, trace.y, divl) != P_DivlineSide(sight.t2x, sight.t2y, divl);
}

// A line nothing can be seen through, whatever the heights of the eyes and the target: one
// sided, or its sectors leave no opening.
bool Shut(const SightLine& line)
{
    if (!line.twoSided || line.front < 0 || line.back < 0) return true;
    const sector_t& front = sectors[line.front];
    const sector_t& back = sectors[line.back];
    return std::max(front.floorheight, back.floorheight) >=
           std::min(front.ceilingheight, back.ceilingheight);
}

// The opening between the seg's two sectors narrows the window; false once it is shut.
bool NarrowWindow(SightTrace& sight, const SightSeg& seg, const divline_t& divl)
{
    const sector_t& front = sectors[seg.front];
    const sector_t& back = sectors[seg.back];
    const bool floorsDiffer = front.floorheight != back.floorheight;
    const bool ceilingsDiffer = front.ceilingheight != back.ceilingheight;
    if (!floorsDiffer && !ceilingsDiffer) return true;

    const fixed_t opentop = std::min(front.ceilingheight, back.ceilingheight);
    const fixed_t openbottom = std::max(front.floorheight, back.floorheight);
    if (openbottom >= opentop) return false;

    const fixed_t frac = P_InterceptVector(sight.strace, divl);
    if (floorsDiffer)
    {
        const fixed_t slope = FixedDiv(openbottom - sight.sightzstart, frac);
        sight.bottomslope = std::max(sight.bottomslope, slope);
    }
    if (ceilingsDiffer)
    {
        const fixed_t slope = FixedDiv(opentop - sight.sightzstart, frac);
        sight.topslope = std::min(sight.topslope, slope);
    }
    return sight.topslope > sight.bottomslope;
}

// Each line is judged once per test, whichever of its segs comes first.
bool CrossSeg(SightTrace& sight, const SightMap& map, const SightSeg& seg)
{
    if (!sight.scratch->FirstMeeting(seg.line)) return true;
    const SightLine& line = map.lines[size_t(seg.line)];
    const divline_t divl = Divline(line);
    if (!TraceCrosses(sight, line, divl)) return true;
    const bool open = line.twoSided && seg.back >= 0 && NarrowWindow(sight, seg, divl);
    if (!open && Shut(line)) sight.blocker = seg.line;
    return open;
}

bool P_CrossSubsector(SightTrace& sight, const SightMap& map, int num)
{
    if (num >= numsubsectors)
        I_RaiseRecoverable("P_CrossSubsector: ss %i with numss = %i", num, numsubsectors);
    const subsector_t& subsector = subsectors[num];
    for (int i = 0; i < subsector.numlines; ++i)
        if (!CrossSeg(sight, map, map.segs[size_t(subsector.firstline + i)])) return false;
    return true;
}

// The viewer's side of each partition first; the far side only when the target lies beyond
// it. Without nodes (-1) the map is one subsector.
bool P_CrossBSPNode(SightTrace& sight, const SightMap& map, int32_t bspnum)
{
    std::vector<int32_t>& pending = sight.scratch->pending;
    pending.assign(1, bspnum);
    while (!pending.empty())
    {
        const int32_t n = pending.back();
        pending.pop_back();
        if (n & NF_SUBSECTOR)
        {
            if (!P_CrossSubsector(sight, map, n == -1 ? 0 : n & (NF_SUBSECTOR - 1))) return false;
            continue;
        }
        if (n >= numnodes)
            I_RaiseRecoverable("P_CrossBSPNode: node %i with numnodes = %i", n, numnodes);

        const SightNode& node = map.nodes[size_t(n)];
        int side = P_DivlineSide(sight.strace.x, sight.strace.y, node);
        if (side == ON_LINE) side = 0;
        if (side != P_DivlineSide(sight.t2x, sight.t2y, node))
            pending.push_back(node.children[side ^ 1]);
        pending.push_back(node.children[side]);
    }
    return true;
}

// The lines of a small sector are tried along with the one that hid the target before: a
// sight line that moved a little often meets the next side of the same pillar.
constexpr int32_t SMALL_SECTOR_LINES = 16;

// Only a line the sight line passes clean through counts: one it only touches at an end, or
// that touches it, is met by the walk or not depending on how the tree splits the map there.
bool Hides(const SightTrace& sight, const SightLine& line)
{
    if (!Shut(line)) return false;
    const divline_t& trace = sight.strace;
    const divline_t divl = Divline(line);
    const int v1 = P_DivlineSide(line.x1, line.y1, trace);
    const int v2 = P_DivlineSide(line.x2, line.y2, trace);
    const int from = P_DivlineSide(trace.x, trace.y, divl);
    const int to = P_DivlineSide(sight.t2x, sight.t2y, divl);
    return v1 != ON_LINE && v2 != ON_LINE && v1 != v2 && from != ON_LINE && to != ON_LINE &&
           from != to;
}

// A line that hid the target before, or another side of its small sector, hides it still
// when the new sight line crosses it and it is still shut: whatever else the walk would
// meet, it would meet that line. The line that hides it becomes the one to try next.
bool StillHidden(const SightTrace& sight, const SightMap& map, int32_t& blocker)
{
    if (blocker < 0 || blocker >= numlines) return false;
    const SightLine& line = map.lines[size_t(blocker)];
    if (Hides(sight, line)) return true;
    const sector_t* sector = line.front >= 0 ? &sectors[line.front] : nullptr;
    if (line.back >= 0 && (sector == nullptr || sectors[line.back].linecount < sector->linecount))
        sector = &sectors[line.back];
    if (sector == nullptr || sector->linecount > SMALL_SECTOR_LINES) return false;
    for (int32_t i = 0; i < sector->linecount; ++i)
    {
        const auto other = static_cast<int32_t>(sector->lines[i] - lines);
        if (other != blocker && Hides(sight, map.lines[size_t(other)]))
        {
            blocker = other;
            return true;
        }
    }
    return false;
}

// Lines that may hide a point: the one that hid it last, then those that hid the points
// beside it or hid the viewer from the target; -1 where there is none.
struct BlockerGuesses
{
    int32_t* own;
    std::array<int32_t, 3> others;
};

// Whether one of the guesses hides the target still; the one that does is kept as its own.
bool GuessedHidden(const SightTrace& sight, const SightMap& map, const BlockerGuesses& guesses)
{
    if (StillHidden(sight, map, *guesses.own)) return true;
    for (int32_t other : guesses.others)
        if (other != *guesses.own && StillHidden(sight, map, other))
        {
            *guesses.own = other;
            return true;
        }
    return false;
}

// Guesses, when given, are tried before the walk, and their own line is set to the line that
// shut the sight off (-1 when none did alone).
bool CheckSightBetween(const SightEnd& viewer, const SightEnd& target,
                       const BlockerGuesses* guesses = nullptr)
{
    if (viewer.subsector == nullptr) return false;

    SightTrace sight;
    sight.sightzstart = viewer.z + viewer.height - (viewer.height >> 2);
    sight.topslope = target.z + target.height - sight.sightzstart;
    sight.bottomslope = target.z - sight.sightzstart;
    sight.strace = {viewer.x, viewer.y, target.x - viewer.x, target.y - viewer.y};
    sight.t2x = target.x;
    sight.t2y = target.y;
    sight.blocker = -1;
    const SightMap& map = CurrentMap();
    if (guesses != nullptr && GuessedHidden(sight, map, *guesses)) return false;

    const subsector_t* subsector =
        target.lookUp ? R_PointInSubsector(target.x, target.y) : target.subsector;
    if (subsector == nullptr || Rejected(viewer.subsector->sector, subsector->sector)) return false;
    sight.scratch = &Scratch;
    sight.scratch->Begin();
    const bool seen = P_CrossBSPNode(sight, map, numnodes - 1);
    if (guesses != nullptr) *guesses->own = seen ? -1 : sight.blocker;
    return seen;
}

SightEnd PointEnd(fixed_t x, fixed_t y, fixed_t z, fixed_t height)
{
    return {R_PointInSubsector(x, y), x, y, z, height};
}
} // namespace

void P_PrepareSight()
{
    CurrentMap();
}

bool P_CheckSight(const AActor* t1, const AActor* t2)
{
    if (t1 == nullptr || t2 == nullptr) return false;
    return CheckSightBetween({t1->subsector, t1->x, t1->y, t1->z, t1->height},
                             {t2->subsector, t2->x, t2->y, t2->z, t2->height});
}

bool P_CheckSightPoints(fixed_t x1, fixed_t y1, fixed_t z1, fixed_t h1, fixed_t x2, fixed_t y2,
                        fixed_t z2, fixed_t h2)
{
    return CheckSightBetween(PointEnd(x1, y1, z1, h1), PointEnd(x2, y2, z2, h2));
}

bool P_CheckSightEdges(const AActor* t1, const AActor* t2, float margin, SightBlockers* blockers,
                       const SightBlockers* reverse)
{
    if (t1 == nullptr || t2 == nullptr || t1->subsector == nullptr || t2->subsector == nullptr)
        return false;
    vec3_t toViewer = M_VectorFromFixed(t1->x - t2->x, t1->y - t2->y, 0);
    M_VectorNormalize(toViewer);
    vec3_t across = {-toViewer.y, toViewer.x, 0};
    M_VectorScale(across, FixedToFloat(t2->radius) + margin, across);
    const fixed_t offsetX = static_cast<fixed_t>(across.x * 65536.0f);
    const fixed_t offsetY = static_cast<fixed_t>(across.y * 65536.0f);

    // The viewer's subsector and the target's own are the actors'; only the points beside the
    // target are looked up.
    const SightEnd viewer{t1->subsector, t1->x, t1->y, t1->z, t1->height};
    const int32_t backwards = reverse != nullptr ? reverse->line[0] : -1;
    int point = 0;
    auto seesPoint = [&](const subsector_t* subsector, fixed_t x, fixed_t y)
    {
        const SightEnd end{subsector, x, y, t2->z, t2->height, subsector == nullptr};
        if (blockers == nullptr) return CheckSightBetween(viewer, end);
        int32_t* line = blockers->line;
        const int here = point++;
        const BlockerGuesses guesses{&line[here],
                                     {line[(here + 1) % 3], line[(here + 2) % 3], backwards}};
        return CheckSightBetween(viewer, end, &guesses);
    };
    auto seesBeside = [&](fixed_t x, fixed_t y) { return seesPoint(nullptr, x, y); };
    return seesPoint(t2->subsector, t2->x, t2->y) || seesBeside(t2->x - offsetX, t2->y - offsetY) ||
           seesBeside(t2->x + offsetX, t2->y + offsetY);
}
