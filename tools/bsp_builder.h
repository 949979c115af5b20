// The BSP builder: partitions a level's line sides into convex subsectors of one sector each,
// producing the segs, subsectors and nodes the loader reads, and the split vertices.
#pragma once

#include <vector>

#include "map_geometry.h"

struct BspSeg
{
    int v1;
    int v2;
    int angle; // the high 16 bits of the binary angle of the seg's direction
    int line;
    int side;   // 0 runs along the line, 1 against it
    int offset; // from the start of the line side (v1 for side 0, v2 for side 1), wrapped to 16
                // bits
};

struct BspSubsector
{
    int numSegs;
    int firstSeg;
};

// Boxes are {top, bottom, left, right}; child 0 is the front (right) of the partition.
struct BspNode
{
    int x;
    int y;
    int dx;
    int dy;
    int bbox[2][4];
    int children[2]; // BSP_SUBSECTOR set: a subsector number
};

constexpr int BSP_SUBSECTOR = 0x8000;

struct BspTree
{
    std::vector<MapPoint> vertices; // the level's vertices, then the split vertices
    std::vector<BspSeg> segs;
    std::vector<BspSubsector> subsectors;
    std::vector<BspNode> nodes; // the root is the last
};

// Every partition runs along a line of the level. A split that would leave a piece shorter
// than 1.5 units is not made: the seg goes whole to the side of its longer part, so split
// vertices rounded to whole units never make a seg of length 0.
BspTree BSP_Build(const BuiltMap& level);
