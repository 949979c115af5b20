// Line of sight: the reject table first, then a walk of the BSP tree along the sight line that
// narrows a vertical window, from the viewer's eyes to the target's height, at every opening.
#include "p_sight.h"

#include <algorithm>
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
};

// The state of the test in progress. The slopes start as height differences and are
// narrowed to divided slopes at each opening crossed.
struct SightState
{
    divline_t strace;
    fixed_t t2x, t2y;
    fixed_t sightzstart;
    fixed_t topslope, bottomslope;
};
SightState Sight;

// Nodes still to cross, nearest last. Kept between checks so a walk allocates nothing once
// the deepest tree has been seen; a degenerate tree of a huge map cannot exhaust the stack.
std::vector<int32_t>& PendingNodes()
{
    static std::vector<int32_t> pending;
    return pending;
}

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

// Whether the sight line passes through the line between its end points.
bool TraceCrosses(const line_t& line, const divline_t& divl)
{
    const divline_t& trace = Sight.strace;
    if (P_DivlineSide(line.v1->x, line.v1->y, trace) ==
        P_DivlineSide(line.v2->x, line.v2->y, trace))
        return false;
    return P_DivlineSide(trace.x, trace.y, divl) != P_DivlineSide(Sight.t2x, Sight.t2y, divl);
}

// The opening between the seg's two sectors narrows the window; false once it is shut.
bool NarrowWindow(const seg_t& seg, const divline_t& divl)
{
    const sector_t& front = *seg.frontsector;
    const sector_t& back = *seg.backsector;
    const bool floorsDiffer = front.floorheight != back.floorheight;
    const bool ceilingsDiffer = front.ceilingheight != back.ceilingheight;
    if (!floorsDiffer && !ceilingsDiffer) return true;

    const fixed_t opentop = std::min(front.ceilingheight, back.ceilingheight);
    const fixed_t openbottom = std::max(front.floorheight, back.floorheight);
    if (openbottom >= opentop) return false;

    const fixed_t frac = P_InterceptVector(Sight.strace, divl);
    if (floorsDiffer)
    {
        const fixed_t slope = FixedDiv(openbottom - Sight.sightzstart, frac);
        Sight.bottomslope = std::max(Sight.bottomslope, slope);
    }
    if (ceilingsDiffer)
    {
        const fixed_t slope = FixedDiv(opentop - Sight.sightzstart, frac);
        Sight.topslope = std::min(Sight.topslope, slope);
    }
    return Sight.topslope > Sight.bottomslope;
}

// Each line is judged once per test, whichever of its segs comes first.
bool CrossSeg(const seg_t& seg)
{
    line_t& line = *seg.linedef;
    if (line.validcount == validcount) return true;
    line.validcount = validcount;

    const divline_t divl = P_MakeDivline(line);
    if (!TraceCrosses(line, divl)) return true;
    if (!(line.flags & ML_TWOSIDED) || seg.backsector == nullptr) return false;
    return NarrowWindow(seg, divl);
}

bool P_CrossSubsector(int num)
{
    if (num >= numsubsectors)
        I_RaiseRecoverable("P_CrossSubsector: ss %i with numss = %i", num, numsubsectors);
    const subsector_t& subsector = subsectors[num];
    for (int i = 0; i < subsector.numlines; ++i)
        if (!CrossSeg(segs[subsector.firstline + i])) return false;
    return true;
}

// The viewer's side of each partition first; the far side only when the target lies beyond
// it. Without nodes (-1) the map is one subsector.
bool P_CrossBSPNode(int32_t bspnum)
{
    std::vector<int32_t>& pending = PendingNodes();
    pending.assign(1, bspnum);
    while (!pending.empty())
    {
        const int32_t n = pending.back();
        pending.pop_back();
        if (n & NF_SUBSECTOR)
        {
            if (!P_CrossSubsector(n == -1 ? 0 : n & (NF_SUBSECTOR - 1))) return false;
            continue;
        }
        if (n >= numnodes)
            I_RaiseRecoverable("P_CrossBSPNode: node %i with numnodes = %i", n, numnodes);

        const node_t& node = nodes[n];
        int side = P_DivlineSide(Sight.strace.x, Sight.strace.y, node);
        if (side == ON_LINE) side = 0;
        if (side != P_DivlineSide(Sight.t2x, Sight.t2y, node))
            pending.push_back(node.children[side ^ 1]);
        pending.push_back(node.children[side]);
    }
    return true;
}

bool CheckSightBetween(const SightEnd& viewer, const SightEnd& target)
{
    if (viewer.subsector == nullptr || target.subsector == nullptr) return false;
    if (Rejected(viewer.subsector->sector, target.subsector->sector)) return false;

    ++validcount;
    Sight.sightzstart = viewer.z + viewer.height - (viewer.height >> 2);
    Sight.topslope = target.z + target.height - Sight.sightzstart;
    Sight.bottomslope = target.z - Sight.sightzstart;
    Sight.strace = {viewer.x, viewer.y, target.x - viewer.x, target.y - viewer.y};
    Sight.t2x = target.x;
    Sight.t2y = target.y;
    return P_CrossBSPNode(numnodes - 1);
}

SightEnd PointEnd(fixed_t x, fixed_t y, fixed_t z, fixed_t height)
{
    return {R_PointInSubsector(x, y), x, y, z, height};
}
} // namespace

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

bool P_CheckSightEdges(const AActor* t1, const AActor* t2, float margin)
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
    auto seesPoint = [&](const subsector_t* subsector, fixed_t x, fixed_t y) {
        return CheckSightBetween(viewer, {subsector, x, y, t2->z, t2->height});
    };
    auto seesBeside = [&](fixed_t x, fixed_t y)
    { return seesPoint(R_PointInSubsector(x, y), x, y); };
    return seesPoint(t2->subsector, t2->x, t2->y) || seesBeside(t2->x - offsetX, t2->y - offsetY) ||
           seesBeside(t2->x + offsetX, t2->y + offsetY);
}
