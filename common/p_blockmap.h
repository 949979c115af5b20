// The blockmap of a map: the check that a loaded table addresses only itself and real lines,
// and the table built from the lines when the map's own cannot be used.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "r_defs.h"

// Words of the table's header: origin x, origin y (map units), columns, rows.
constexpr int BLOCKMAP_HEADER = 4;

// The table as loaded (header, one offset per block, lists of 0, line numbers, -1), every
// offset counted from the table's start. True when each block's list lies inside the table,
// starts with 0, names only lines below numlines and ends with -1.
bool P_IsValidBlockmap(std::span<const int32_t> table, int32_t numlines);

// The table for the lines: every 128-unit block that a line touches, edges and corners
// included, lists it; each list is 0, the line numbers from the highest down, -1.
std::vector<int32_t> P_BuildBlockmap(std::span<const vertex_t> vertices,
                                     std::span<const line_t> lines);
