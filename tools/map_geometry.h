// The walls of a described map: sector polygons painted in order become vertices, lines and
// sides, with two-sided lines where sectors meet and the overrides applied.
#pragma once

#include <string>
#include <vector>

#include "map_description.h"

struct BuiltSector
{
    int floor;
    int ceiling;
    std::string floorFlat;
    std::string ceilingFlat;
    int light;
    int special;
    int tag;
};

struct BuiltSide
{
    int xOffset;
    int yOffset;
    std::string upper;
    std::string lower;
    std::string middle;
    int sector;
};

struct BuiltLine
{
    int v1;
    int v2;
    int flags;
    int special;
    int tag;
    int sides[2]; // front, back; -1 = none
};

struct BuiltThing
{
    MapPoint at;
    int angle;
    int type;
    int flags;
};

// The front side of a line is on its right, looking from v1 to v2.
struct BuiltMap
{
    std::string name;
    std::vector<MapPoint> vertices;
    std::vector<BuiltLine> lines;
    std::vector<BuiltSide> sides;
    std::vector<BuiltSector> sectors;
    std::vector<BuiltThing> things;
};

constexpr int MGF_BLOCKING = 0x0001; // line flags the builder sets itself
constexpr int MGF_TWOSIDED = 0x0004;

// Errors (recoverable) name the sectors or description lines at fault.
BuiltMap MG_Build(const MapDescription& description);
