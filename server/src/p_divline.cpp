// Traces as divided lines: a start point and a direction, which side of one a point lies on,
// and where a trace meets a line. Sight and path traversal both walk the map with them.
#include "p_divline.h"

#include "version.h"

REGISTER_VERSION(p_divline_cpp);

namespace
{
// Traces may be long: both products lose eight bits first so they stay in range.
constexpr int TRACE_SHIFT = 8;

bool Negative(fixed_t value)
{
    return (value & static_cast<fixed_t>(0x80000000)) != 0;
}
} // namespace

int P_PointOnDivlineSide(fixed_t x, fixed_t y, const divline_t& line)
{
    if (line.dx == 0) return x <= line.x ? line.dy > 0 : line.dy < 0;
    if (line.dy == 0) return y <= line.y ? line.dx < 0 : line.dx > 0;

    const fixed_t dx = x - line.x;
    const fixed_t dy = y - line.y;
    // Opposite signs settle the side without the products.
    if (Negative(line.dy ^ line.dx ^ dx ^ dy)) return Negative(line.dy ^ dx) ? 1 : 0;

    const fixed_t left = FixedMul(line.dy >> TRACE_SHIFT, dx >> TRACE_SHIFT);
    const fixed_t right = FixedMul(dy >> TRACE_SHIFT, line.dx >> TRACE_SHIFT);
    return right < left ? 0 : 1;
}

fixed_t P_InterceptVector(const divline_t& trace, const divline_t& line)
{
    const fixed_t den =
        FixedMul(line.dy >> TRACE_SHIFT, trace.dx) - FixedMul(line.dx >> TRACE_SHIFT, trace.dy);
    if (den == 0) return 0;
    const fixed_t num = FixedMul((line.x - trace.x) >> TRACE_SHIFT, line.dy) +
                        FixedMul((trace.y - line.y) >> TRACE_SHIFT, line.dx);
    return FixedDiv(num, den);
}
