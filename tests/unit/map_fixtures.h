// Test maps for the data builder's tests, kept as polygons so that a test knows, without the
// builder, which sector holds any point: the last-painted polygon that contains it.
#pragma once

#include <string>
#include <vector>

#include "map_description.h"

struct FixtureSector
{
    std::string name;
    std::vector<MapPoint> outline;
    std::string keys; // further KEY=VALUE words of the sector statement
};

struct MapFixture
{
    std::string name;
    std::vector<FixtureSector> sectors;
    std::string extra; // further statements (lines, things)
};

// The description text: a map statement, textures by default, then the sectors in order.
std::string FX_Description(const MapFixture& fixture);

// The index of the last sector whose polygon holds the point strictly, or -1; points on an
// outline are not asked for.
int FX_SectorAt(const MapFixture& fixture, double x, double y);

// Distance from the point to the nearest sector outline edge.
double FX_DistanceToOutlines(const MapFixture& fixture, double x, double y);

// Rooms, concave and diagonal outlines, holes, crossings, wedges meeting at a point, and a
// hall with overlapping rectangles painted over it.
const std::vector<MapFixture>& FX_Fixtures();

MapFixture FX_Rectangles(const std::string& name, const std::vector<std::vector<int>>& rects);
