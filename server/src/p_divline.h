// Traces as divided lines: a start point and a direction, which side of one a point lies on,
// and where a trace meets a line. Sight and path traversal both walk the map with them.
#pragma once

#include "m_fixed.h"
#include "r_defs.h"

struct divline_t
{
    fixed_t x, y;
    fixed_t dx, dy;
};

// 0 front, 1 back.
int P_PointOnDivlineSide(fixed_t x, fixed_t y, const divline_t& line);
// The line from its first vertex along (dx, dy).
inline divline_t P_MakeDivline(const line_t& line)
{
    return {line.v1->x, line.v1->y, line.dx, line.dy};
}
// The fraction along trace where it meets line; 0 when the two are parallel.
fixed_t P_InterceptVector(const divline_t& trace, const divline_t& line);
