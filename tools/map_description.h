// The text description of one map: sectors as polygons painted in order, per-line overrides and
// things, parsed into plain structures for the map builder.
#pragma once

// One statement per line; '#' starts a comment; words are separated by blanks; points are
// written X,Y in map units.
//
//   map MAP01                        the map marker's name; the first statement
//   default KEY=VALUE ...            defaults for the sectors that follow: floor ceiling light
//                                    floorflat ceilflat wall
//   sector NAME SHAPE KEY=VALUE ...  SHAPE is rect=X1,Y1,X2,Y2 or poly=X1,Y1,X2,Y2,X3,Y3,...;
//                                    keys: floor ceiling light floorflat ceilflat wall special
//                                    tag, and linespecial linetag lineflags for the two-sided
//                                    lines around it (which then have this sector behind them)
//   line X1,Y1 X2,Y2 KEY=VALUE ...   overrides the walls along that segment: special tag flags
//                                    front=SECTOR upper lower mid backupper backlower backmid
//                                    xoff yoff
//   thing TYPE X,Y KEY=VALUE ...     keys: angle (degrees) flags
//
// A later sector is painted over the earlier ones where they overlap. Walls are made where
// sectors meet each other or the void; a wall between two sectors is two-sided.
// Special, type and flag values are numbers or names, flags joined with '|':
//   specials  door lift liftwalk stairs teleport exit exitwalk secretexit switchdoor
//   things    player1..player4 deathmatch teleportdest bluestart redstart goldstart blueflag
//             redflag goldflag
//   line flags   blocking blockmonsters twosided upperunpegged lowerunpegged secret soundblock
//                hidden mapped
//   thing flags  easy normal hard ambush multiplayer nodeathmatch nocoop

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MapPoint
{
    int32_t x;
    int32_t y;
    bool operator==(const MapPoint&) const = default;
    auto operator<=>(const MapPoint&) const = default;
};

struct SectorDescription
{
    std::string name;
    std::vector<MapPoint> outline; // as written; the builder orders it counter-clockwise
    int floor = 0;
    int ceiling = 128;
    int light = 160;
    int special = 0;
    int tag = 0;
    std::string floorFlat;
    std::string ceilingFlat;
    std::string wall; // texture of the walls and steps seen from this sector
    // Given to every two-sided line around the sector, which then has this sector behind it.
    bool hasLineAttributes = false;
    int lineSpecial = 0;
    int lineTag = 0;
    int lineFlags = 0;
    int sourceLine = 0;
};

struct SideTextures
{
    std::optional<std::string> upper;
    std::optional<std::string> lower;
    std::optional<std::string> middle;
};

// Applies to every wall piece that lies along the segment from..to.
struct LineDescription
{
    MapPoint from;
    MapPoint to;
    std::optional<int> special;
    std::optional<int> tag;
    int flags = 0;
    std::string front; // the sector the front side faces; empty for the automatic choice
    SideTextures frontSide;
    SideTextures backSide;
    int xOffset = 0;
    int yOffset = 0;
    int sourceLine = 0;
};

struct ThingDescription
{
    int type = 0;
    MapPoint at{0, 0};
    int angle = 0;
    int flags = 7; // every skill level
    int sourceLine = 0;
};

struct MapDescription
{
    std::string name;
    std::vector<SectorDescription> sectors;
    std::vector<LineDescription> lines;
    std::vector<ThingDescription> things;
};

// Errors name the description's line number.
MapDescription MD_Parse(std::string_view text);
