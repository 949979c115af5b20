// The blockmap builder: the BLOCKMAP lump's words, listing for every 128-unit block each line
// that touches it, edges and corners included.
#pragma once

#include <cstdint>
#include <vector>

#include "map_geometry.h"

constexpr int BM_BLOCK_SIZE = 128;

// Header (origin x, origin y, columns, rows), one offset per block in rows from the lower
// left, then the lists: 0, the line numbers in ascending order, 0xFFFF. Blocks with the same
// list share it. A blockmap of more than 65535 words cannot be addressed and is an error.
std::vector<uint16_t> BM_Build(const BuiltMap& level);
