// The reject builder: the REJECT bit table, marking the pairs of sectors that no sight line
// can join because no chain of two-sided lines connects them.
#pragma once

#include <cstdint>
#include <vector>

#include "map_geometry.h"

// numsectors x numsectors bits, bit (viewer x numsectors + target) least significant first,
// rounded up to whole bytes; a set bit means the two sectors never see each other.
std::vector<uint8_t> RJ_Build(const BuiltMap& level);
