// Map loading: built maps and the sample maps checked against their lumps, the thing records,
// the map-name test, damaged lumps rejected or repaired, and the edge cases of the load steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "c_cvars.h"
#include "c_output.h"
#include "i_error.h"
#include "level_fixtures.h"
#include "m_argv.h"
#include "p_blockmap.h"
#include "p_setup.h"
#include "r_data.h"
#include "registry_fixtures.h"
#include "tables.h"
#include "test_support.h"
#include "wad_test_reader.h"

namespace
{
// Builds maps as lumps in memory, decodes those lumps with the test reader, loads them through
// P_LoadLevelData and compares the global level arrays with the decoded records. Damage is poked
// into the lump bytes before LF_LoadImages hands the image over, so a later change would not reach
// the load. The level lives in globals such as lines, segs and blockmaplump, so a test must load
// before it looks, and TearDown frees what is left. A damaged map ends either in an error that
// leaves no level or in a level with the fault repaired or replaced.
const std::string ROOM = "map MAP01\n" LF_DEFAULT_LOOKS
                         "sector room rect=0,0,256,256 floor=8 ceiling=120 light=144 tag=3\n"
                         "thing player1 64,64 angle=90\n";
// Two sectors joined by a two-sided line; the concave west one needs several nodes.
const std::string TWO_ROOMS =
    "map MAP02\n" LF_DEFAULT_LOOKS "sector west poly=0,0,256,0,256,256,128,256,128,384,0,384\n"
    "sector east rect=256,64,512,192 floor=16 floorflat=FLOORRED "
    "wall=WALLBRIK tag=9\n";

// Copies the map's marker and the ten lumps behind it, so the image must still hold the complete
// set in order when this is called.
TrMap Decode(WadImage& image, const std::string& map)
{
    WadLump* marker = LF_FindLump(image, map);
    // The marker is a pointer into the image's own vector; its distance from the start turns it
    // into an iterator.
    const auto first = image.lumps.begin() + (marker - image.lumps.data());
    return TR_DecodeMap(std::vector<WadLump>(first, first + 11));
}

// Gives -1 for no sector, the same value a decoded line has for a missing back side, so both can
// be compared as numbers.
int32_t Index(const sector_t* sector)
{
    return sector == nullptr ? -1 : int32_t(sector - sectors);
}

void ExpectNoLevel()
{
    // One sum stands for seven counts: as none is negative, it is 0 just when each of them is 0.
    EXPECT_EQ(numvertexes + numsectors + numsides + numlines + numsegs + numsubsectors + numnodes,
              0);
    EXPECT_EQ(rejectlength, 0);
    EXPECT_EQ(bmapwidth + bmapheight, 0);
    // The pointers have different types, so the casts give the list one common type to loop over.
    for (const void* array :
         {(const void*)vertexes, (const void*)sectors, (const void*)sides, (const void*)lines,
          (const void*)segs, (const void*)subsectors, (const void*)nodes, (const void*)blockmaplump,
          (const void*)blockmap, (const void*)blocklinks, (const void*)rejectmatrix})
        EXPECT_EQ(array, nullptr);
}

// The loaded blockmap as the words of a lump would expand.
std::vector<int32_t> Expanded(const std::vector<uint16_t>& words)
{
    // The first two words are the signed origin. Later words are unsigned, apart from 0xFFFF,
    // which ends a list and becomes -1: 0xFFFE turns into 65534, not -2.
    std::vector<int32_t> table;
    for (size_t i = 0; i < words.size(); ++i)
        table.push_back(i < 2 ? int16_t(words[i]) : (words[i] == 0xFFFF ? -1 : words[i]));
    return table;
}

// The loaded table carries no length of its own, so the caller must not ask for more words than it
// holds.
std::vector<int32_t> LoadedTable(size_t words)
{
    return {blockmaplump, blockmaplump + words};
}

// Works from the loaded vertexes and lines, so the map in question has to be the current level.
std::vector<int32_t> RebuiltTable()
{
    return P_BuildBlockmap({vertexes, size_t(numvertexes)}, {lines, size_t(numlines)});
}

class PSetupTest : public ::testing::Test
{
protected:
    // The level arrays are global and would outlast the test. Freeing is harmless after a failed
    // load or an earlier free, as it may be repeated.
    void TearDown() override { P_FreeLevelData(); }

    // The error text of loading the map, or "" when it loads.
    static std::string LoadError(const char* map)
    {
        const std::string message = RecoverableMessage([map] { P_LoadLevelData(map); });
        // RecoverableMessage reports success as a text of its own, which is turned into an empty
        // string here.
        return message == "(no error)" ? "" : message;
    }

    TempDir m_Dir;
};

void ExpectVertexesAndSectors(const TrMap& map)
{
    ASSERT_EQ(numvertexes, int32_t(map.vertices.size()));
    // Marks the vertices that lines end at. The others come from splitting segs and are the ones
    // the load may move.
    std::vector<bool> endPoint(map.vertices.size());
    for (const TrLine& line : map.lines)
        endPoint[size_t(line.v1)] = endPoint[size_t(line.v2)] = true;
    // Split vertices may be moved onto their segs' stored directions, by less than a unit.
    for (size_t i = 0; i < map.vertices.size(); ++i)
    {
        // Line ends must match exactly, while a split vertex may be off by up to one unit in each
        // direction.
        const fixed_t slack = endPoint[i] ? 0 : FRACUNIT;
        EXPECT_LE(std::abs(vertexes[i].x - (map.vertices[i].x << FRACBITS)), slack) << i;
        EXPECT_LE(std::abs(vertexes[i].y - (map.vertices[i].y << FRACBITS)), slack) << i;
    }
    ASSERT_EQ(numsectors, int32_t(map.sectors.size()));
    for (size_t i = 0; i < map.sectors.size(); ++i)
    {
        const TrSector& record = map.sectors[i];
        const sector_t& sector = sectors[i];
        EXPECT_EQ(sector.floorheight, record.floor << FRACBITS);
        EXPECT_EQ(sector.ceilingheight, record.ceiling << FRACBITS);
        EXPECT_EQ(sector.floorpic, R_FlatNumForName(record.floorFlat.c_str()));
        EXPECT_EQ(sector.ceilingpic, R_FlatNumForName(record.ceilingFlat.c_str()));
        EXPECT_EQ(sector.lightlevel, record.light);
        EXPECT_EQ(sector.tag, record.tag);
        // The values from here on are not in the sector record; they are the defaults the load
        // fills in. 0xE800 / 65536 is 0.90625.
        EXPECT_EQ(sector.friction, 0xE800);
        EXPECT_EQ(sector.movefactor, 2048);
        EXPECT_EQ(sector.prevsec, -1);
        EXPECT_EQ(sector.floor_xscale, FRACUNIT);
        EXPECT_EQ(sector.floorcolormap, realcolormaps[0].maps);
        EXPECT_EQ(sector.gravity, 1.0f);
    }
}

void ExpectLinesAndSides(const TrMap& map)
{
    ASSERT_EQ(numsides, int32_t(map.sides.size()));
    for (size_t i = 0; i < map.sides.size(); ++i)
    {
        const TrSide& record = map.sides[i];
        EXPECT_EQ(Index(sides[i].sector), record.sector);
        EXPECT_EQ(sides[i].textureoffset, record.xOffset << FRACBITS);
        EXPECT_EQ(sides[i].rowoffset, record.yOffset << FRACBITS);
        EXPECT_EQ(sides[i].toptexture, R_CheckTextureNumForName(record.upper.c_str()));
        EXPECT_EQ(sides[i].midtexture, R_CheckTextureNumForName(record.middle.c_str()));
        EXPECT_EQ(sides[i].bottomtexture, R_CheckTextureNumForName(record.lower.c_str()));
    }
    ASSERT_EQ(numlines, int32_t(map.lines.size()));
    for (size_t i = 0; i < map.lines.size(); ++i)
    {
        const TrLine& record = map.lines[i];
        const line_t& line = lines[i];
        EXPECT_EQ(line.v1 - vertexes, record.v1);
        EXPECT_EQ(line.v2 - vertexes, record.v2);
        EXPECT_EQ(line.sidenum[0], record.front);
        EXPECT_EQ(line.sidenum[1], record.back);
        // Just the bits of the map format are compared, since the loaded flags can hold further
        // bits of the translated special.
        EXPECT_EQ(line.flags & ML_MAPFLAGS, record.flags & ML_MAPFLAGS);
        EXPECT_EQ(Index(line.frontsector), map.sides[size_t(record.front)].sector);
        // A line without a back side must have no back sector, so -1 is expected on both sides of
        // the comparison.
        EXPECT_EQ(Index(line.backsector),
                  record.back == -1 ? -1 : map.sides[size_t(record.back)].sector);
        // A side remembers one line, so this holds for maps where no two lines share a front side.
        EXPECT_EQ(sides[record.front].linenum, int32_t(i));
        EXPECT_EQ(line.dx, line.v2->x - line.v1->x);
        EXPECT_EQ(line.bbox[BOXLEFT], std::min(line.v1->x, line.v2->x));
        EXPECT_EQ(line.bbox[BOXTOP], std::max(line.v1->y, line.v2->y));
        // 255 is the value of a line that no translucency special has touched, so the maps
        // compared here must not use one.
        EXPECT_EQ(line.lucency, 255);
    }
}

void ExpectTree(const TrMap& map)
{
    ASSERT_EQ(numsegs, int32_t(map.segs.size()));
    for (size_t i = 0; i < map.segs.size(); ++i)
    {
        const TrSeg& record = map.segs[i];
        const seg_t& seg = segs[i];
        const TrLine& line = map.lines[size_t(record.line)];
        // A seg on side 0 runs along the front of its line and one on side 1 along the back; the
        // sector behind the seg then comes from the opposite side.
        const int side = record.side == 0 ? line.front : line.back;
        const int other = record.side == 0 ? line.back : line.front;
        EXPECT_EQ(seg.v1 - vertexes, record.v1);
        EXPECT_EQ(seg.v2 - vertexes, record.v2);
        // The lump keeps the top 16 bits of an angle: 0x4000, a quarter turn, becomes 0x40000000.
        EXPECT_EQ(seg.angle, angle_t(record.angle) << 16);
        EXPECT_EQ(seg.offset, record.offset << FRACBITS);
        EXPECT_EQ(seg.linedef - lines, record.line);
        EXPECT_EQ(seg.sidedef - sides, side);
        EXPECT_EQ(Index(seg.frontsector), map.sides[size_t(side)].sector);
        EXPECT_EQ(Index(seg.backsector), other == -1 ? -1 : map.sides[size_t(other)].sector);
    }
    ASSERT_EQ(numsubsectors, int32_t(map.subsectors.size()));
    for (size_t i = 0; i < map.subsectors.size(); ++i)
    {
        EXPECT_EQ(subsectors[i].numlines, map.subsectors[i].numSegs);
        EXPECT_EQ(subsectors[i].firstline, map.subsectors[i].firstSeg);
        // A subsector has no sector in its record. It takes the one in front of its first seg, so
        // the segs must be loaded before the subsectors.
        EXPECT_EQ(subsectors[i].sector, segs[subsectors[i].firstline].frontsector);
    }
    ASSERT_EQ(numnodes, int32_t(map.nodes.size()));
    for (size_t i = 0; i < map.nodes.size(); ++i)
    {
        EXPECT_EQ(nodes[i].x, map.nodes[i].x << FRACBITS);
        EXPECT_EQ(nodes[i].dy, map.nodes[i].dy << FRACBITS);
        EXPECT_EQ(nodes[i].bbox[1][BOXRIGHT], map.nodes[i].bbox[1][3] << FRACBITS);
        // Children are compared unshifted: they are indices, with the top bit marking a subsector,
        // and not coordinates.
        EXPECT_EQ(nodes[i].children[0], map.nodes[i].children[0]);
        EXPECT_EQ(nodes[i].children[1], map.nodes[i].children[1]);
    }
}

void ExpectBlockmapAndReject(const TrMap& map)
{
    const std::vector<int32_t> expected = Expanded(map.blockmap);
    // The expected table gives the length to read, so a loaded table with extra words behind it
    // would still pass.
    EXPECT_EQ(LoadedTable(expected.size()), expected);
    EXPECT_EQ(bmaporgx, expected[0] << FRACBITS);
    EXPECT_EQ(bmapwidth, expected[2]);
    // Four header words come first: origin x, origin y, columns and rows. The offsets of the
    // blocks start right behind them.
    EXPECT_EQ(blockmap, blockmaplump + 4);
    // No actor has been placed after a bare load, so the chain of each block must start out empty.
    for (int32_t i = 0; i < bmapwidth * bmapheight; ++i)
        EXPECT_EQ(blocklinks[i], nullptr);
    ASSERT_EQ(rejectlength, int32_t(map.reject.size()));
    EXPECT_TRUE(std::equal(map.reject.begin(), map.reject.end(), rejectmatrix));
}

// Each sector lists, in index order, the lines that face it, and sounds from its box's centre.
void ExpectGroupedLines()
{
    for (int32_t s = 0; s < numsectors; ++s)
    {
        std::vector<const line_t*> expected;
        // The box starts inside out, so the first vertex replaces all four limits.
        fixed_t left = INT32_MAX, right = INT32_MIN, bottom = INT32_MAX, top = INT32_MIN;
        for (int32_t i = 0; i < numlines; ++i)
        {
            // One test covers both sides, so a line with the same sector on both sides is listed
            // once.
            if (lines[i].frontsector != &sectors[s] && lines[i].backsector != &sectors[s]) continue;
            expected.push_back(&lines[i]);
            for (const vertex_t* v : {lines[i].v1, lines[i].v2})
            {
                left = std::min(left, v->x);
                right = std::max(right, v->x);
                bottom = std::min(bottom, v->y);
                top = std::max(top, v->y);
            }
        }
        // The count has to be right before the comparison below, which reads as many entries as
        // are expected.
        ASSERT_EQ(sectors[s].linecount, int32_t(expected.size())) << s;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sectors[s].lines)) << s;
        // Halving first avoids an overflow, as the sum of two large fixed-point values may not fit
        // 32 bits. The remainders are added back: 3 and 5 give 1 + 2 + (1 + 1) / 2 = 4.
        EXPECT_EQ(sectors[s].soundorg[0], left / 2 + right / 2 + (left % 2 + right % 2) / 2);
        EXPECT_EQ(sectors[s].soundorg[1], bottom / 2 + top / 2 + (bottom % 2 + top % 2) / 2);
    }
}

void ExpectMatchesLumps(const TrMap& map)
{
    ExpectVertexesAndSectors(map);
    ExpectLinesAndSides(map);
    ExpectTree(map);
    ExpectBlockmapAndReject(map);
    ExpectGroupedLines();
}

TEST_F(PSetupTest, BuiltMapsMatchTheirLumps)
{
    WadImage image = LF_MapImage({ROOM, TWO_ROOMS});
    LF_LoadImages(m_Dir, {image});
    for (const char* name : {"MAP01", "MAP02"})
    {
        SCOPED_TRACE(name);
        // The second pass loads over the first map without a free in between, so the load itself
        // must get rid of the old level.
        P_LoadLevelData(name);
        ExpectMatchesLumps(Decode(image, name));
    }
    // These checks see MAP02, the last map of the loop.
    EXPECT_EQ(numsectors, 2);
    EXPECT_EQ(std::count_if(lines, lines + numlines,
                            [](const line_t& line) { return line.backsector != nullptr; }),
              1)
        << "the shared wall";
}

TEST_F(PSetupTest, SampleMapsMatchTheirLumps)
{
    LF_LoadSampleData(m_Dir);
    WadImage sample = LF_SampleImage();
    for (const char* name : {"MAP01", "MAP02", "MAP03", "MAP04"})
    {
        SCOPED_TRACE(name);
        P_LoadLevelData(name);
        ExpectMatchesLumps(Decode(sample, name));
    }
    // MAP04 is the level still loaded here. Its size shows that the comparison covers a large map
    // and not just small rooms.
    EXPECT_GT(numsectors, 1000);
}

TEST_F(PSetupTest, FreeingIsIdempotentAndClearsEverything)
{
    LF_LoadMaps(m_Dir, {ROOM});
    P_LoadLevelData("MAP01");
    P_FreeLevelData();
    ExpectNoLevel();
    // The second call finds null arrays and zero counts and must leave them so.
    P_FreeLevelData();
    ExpectNoLevel();
}

TEST_F(PSetupTest, ThingFlagsAreTranslated)
{
    struct Case
    {
        int stored;
        int16_t expected;
    };
    // Without the bits that exclude something, 0x07E0 is added for the classes and game kinds.
    // Each exclusion takes out one bit: 0x0010 removes 0x0100, 0x0020 removes 0x0400 and 0x0040
    // removes 0x0200. So 0x0010 gives 0x07E0 - 0x0100 = 0x06E0.
    const Case cases[] = {
        {0x0007, 0x07E7}, // skills kept, every class and game kind
        {0x0008, 0x07E8}, // ambush
        {0x0010, 0x06E0}, // not in single play
        {0x0020, 0x03E0}, // not in deathmatch
        {0x0040, 0x05E0}, // not in cooperative play
        {0xFF80, 0x07E0}, // higher bits dropped
    };
    for (const Case& c : cases)
    {
        WadImage image = LF_MapImage({ROOM});
        // A stored thing is five 16-bit words, x, y, angle, type and flags, so the flags of the
        // first one are at byte 8.
        Poke16(LF_MapLump(image, "MAP01", ML_THINGS).data, 8, c.stored);
        LF_LoadImages(m_Dir, {image});
        // Things are read by map name without loading the level first.
        const std::vector<mapthing2_t> things = P_LoadThings("MAP01");
        ASSERT_EQ(things.size(), 1u);
        EXPECT_EQ(things[0].flags, c.expected) << std::hex << c.stored;
        // Thing positions stay in whole map units, unlike vertexes, which are shifted to
        // fixed-point.
        EXPECT_EQ(things[0].x, 64);
        EXPECT_EQ(things[0].angle, 90);
        EXPECT_EQ(things[0].type, 1);
        EXPECT_EQ(things[0].thingid, 0);
    }
}

TEST_F(PSetupTest, OnlyRealMapsAreMaps)
{
    WadImage image = LF_MapImage({ROOM, TWO_ROOMS});
    // MAP03 lacks its BLOCKMAP; in MAP04 two lumps are swapped.
    WadImage partial = LF_MapImage({"map MAP03\n" LF_DEFAULT_LOOKS "sector a rect=0,0,64,64\n",
                                    "map MAP04\n" LF_DEFAULT_LOOKS "sector a rect=0,0,64,64\n"});
    WadLump* map03 = LF_FindLump(partial, "MAP03");
    // The lump positions count from the marker at 0, so adding ML_BLOCKMAP to its index lands on
    // the lump to remove.
    partial.lumps.erase(partial.lumps.begin() + (map03 - partial.lumps.data()) + ML_BLOCKMAP);
    // Looked up after the erase, because removing a lump moves those behind it and a pointer taken
    // earlier would be stale.
    WadLump* map04 = LF_FindLump(partial, "MAP04");
    std::swap(map04[ML_SEGS], map04[ML_NODES]);
    // A later lump named MAP02 that is no map hides the real one.
    WW_AddLump(partial, "MAP02", {1, 2, 3});
    LF_LoadImages(m_Dir, {image, partial});
    EXPECT_TRUE(P_IsMapName("MAP01"));
    EXPECT_TRUE(P_IsMapName("map01"));
    // A map needs its marker and the expected lumps in order. MAP05 does not exist at all, and
    // TEXTURE1 and THINGS are names of other lumps.
    for (const char* name : {"MAP02", "MAP03", "MAP04", "MAP05", "TEXTURE1", "THINGS"})
    {
        EXPECT_FALSE(P_IsMapName(name)) << name;
        EXPECT_EQ(LoadError(name), std::string("P_SetupLevel: ") + name + " is not a map");
        ExpectNoLevel();
    }
}
} // namespace

namespace
{
using Damage = std::function<std::string(WadImage& image, const TrMap& map)>;

// The position is the lump's place behind the MAP02 marker. The result refers to bytes inside the
// image, so changing it damages the image itself.
WadBytes& Lump(WadImage& image, int position)
{
    return LF_MapLump(image, "MAP02", position).data;
}

// Pokes a 16-bit field of a record and gives the error the load must raise.
Damage Field(int position, size_t recordSize, size_t record, size_t at, int value,
             const std::string& error)
{
    // Captures by value, because the function runs long after Field has returned and its
    // arguments, the error text among them, are gone.
    return [=](WadImage& image, const TrMap&)
    {
        Poke16(Lump(image, position), record * recordSize + at, value);
        return error;
    };
}

Damage Emptied(int position, const std::string& error)
{
    return [=](WadImage& image, const TrMap&)
    {
        Lump(image, position).clear();
        return error;
    };
}

std::string Number(size_t n)
{
    return std::to_string(n);
}

struct FaultCase
{
    const char* name;
    Damage damage;
};

const std::vector<FaultCase>& FaultCases()
{
    // The expected text leaves out the map name, which the test adds. Where an index must be out
    // of range, the count itself is often used: with n records the last good index is n - 1, so n
    // is the nearest bad one.
    static const std::vector<FaultCase> cases = {
        {"no vertexes", Emptied(ML_VERTEXES, "P_LoadVertexes: no vertexes")},
        {"no sectors", Emptied(ML_SECTORS, "P_LoadSectors: no sectors")},
        {"no sides", Emptied(ML_SIDEDEFS, "P_LoadSideDefs: no sidedefs")},
        {"no lines", Emptied(ML_LINEDEFS, "P_LoadLineDefs: no linedefs")},
        {"no subsectors", Emptied(ML_SSECTORS, "P_LoadSubsectors: no subsectors")},
        {"no segs",
         [](WadImage& image, const TrMap& map)
         {
             // An empty SEGS lump gives no error of its own. The first subsector fails instead,
             // since its range now lies past the end.
             Lump(image, ML_SEGS).clear();
             return "P_LoadSubsectors: invalid seg range " + Number(map.subsectors[0].firstSeg) +
                    "+" + Number(map.subsectors[0].numSegs);
         }},
        {"line's first vertex",
         Field(ML_LINEDEFS, 14, 0, 0, 30000, "P_LoadLineDefs: invalid vertex 30000")},
        {"line's second vertex",
         Field(ML_LINEDEFS, 14, 3, 2, -1, "P_LoadLineDefs: invalid vertex -1")},
        {"line without a front side",
         Field(ML_LINEDEFS, 14, 1, 10, -1, "P_LoadLineDefs: invalid front side -1")},
        {"line's front side past the sides",
         [](WadImage& image, const TrMap& map)
         {
             // A line record is 14 bytes: two vertices, flags, special and tag, then the front
             // side at 10 and the back side at 12.
             Poke16(Lump(image, ML_LINEDEFS), 10, int(map.sides.size()));
             return "P_LoadLineDefs: invalid front side " + Number(map.sides.size());
         }},
        {"side's sector past the sectors",
         Field(ML_SIDEDEFS, 30, 0, 28, 2, "P_LoadSideDefs: invalid sector 2")},
        {"side's sector negative",
         Field(ML_SIDEDEFS, 30, 4, 28, -3, "P_LoadSideDefs: invalid sector -3")},
        {"seg's vertex",
         [](WadImage& image, const TrMap& map)
         {
             Poke16(Lump(image, ML_SEGS), 2, int(map.vertices.size()));
             return "P_LoadSegs: invalid vertex " + Number(map.vertices.size());
         }},
        {"seg's line past the lines",
         [](WadImage& image, const TrMap& map)
         {
             // 12 + 6 is the line field of the second seg, so the check must go beyond the first
             // record.
             Poke16(Lump(image, ML_SEGS), 12 + 6, int(map.lines.size()));
             return "P_LoadSegs: invalid linedef " + Number(map.lines.size());
         }},
        {"seg's line negative", Field(ML_SEGS, 12, 0, 6, -1, "P_LoadSegs: invalid linedef -1")},
        {"seg's side", Field(ML_SEGS, 12, 0, 8, 2, "P_LoadSegs: invalid side 2")},
        {"seg on a side its line lacks",
         [](WadImage& image, const TrMap& map)
         {
             // Looks for a seg on a one-sided line. Claiming side 1 there names a side that does
             // not exist although the number 1 is in range.
             const auto seg =
                 std::find_if(map.segs.begin(), map.segs.end(),
                              [&](const TrSeg& s) { return map.lines[size_t(s.line)].back == -1; });
             Poke16(Lump(image, ML_SEGS), size_t(seg - map.segs.begin()) * 12 + 8, 1);
             return "P_LoadSegs: linedef " + Number(size_t(seg->line)) + " has no side 1";
         }},
        {"shared line's back side cut off",
         [](WadImage& image, const TrMap& map)
         {
             // The load treats a back side past the end as no back side. The line passes, and the
             // error comes later from a seg that still runs along side 1.
             const auto line = std::find_if(map.lines.begin(), map.lines.end(),
                                            [](const TrLine& l) { return l.back != -1; });
             Poke16(Lump(image, ML_LINEDEFS), size_t(line - map.lines.begin()) * 14 + 12,
                    int(map.sides.size()));
             return "P_LoadSegs: linedef " + Number(size_t(line - map.lines.begin())) +
                    " has no side 1";
         }},
        {"subsector without segs",
         [](WadImage& image, const TrMap& map)
         {
             Poke16(Lump(image, ML_SSECTORS), 0, 0);
             return "P_LoadSubsectors: invalid seg range " + Number(map.subsectors[0].firstSeg) +
                    "+0";
         }},
        {"subsector's segs past the segs",
         [](WadImage& image, const TrMap& map)
         {
             Poke16(Lump(image, ML_SSECTORS), 2, int(map.segs.size()));
             return "P_LoadSubsectors: invalid seg range " + Number(map.segs.size()) + "+" +
                    Number(map.subsectors[0].numSegs);
         }},
        {"subsector's range wrapping 16 bits",
         [](WadImage& image, const TrMap&)
         {
             // Both fields are read as unsigned. Their sum, 131070, does not fit 16 bits and must
             // not be cut down before it is compared.
             Poke16(Lump(image, ML_SSECTORS), 0, 0xFFFF);
             Poke16(Lump(image, ML_SSECTORS), 2, 0xFFFF);
             return std::string("P_LoadSubsectors: invalid seg range 65535+65535");
         }},
        {"node pointing at itself",
         Field(ML_NODES, 28, 0, 24, 0, "P_LoadNodes: invalid child 0 of node 0")},
        {"node pointing at a later node",
         [](WadImage& image, const TrMap& map)
         {
             // A child node must come before its parent. A node's own index is the lowest that
             // breaks the rule, and following it down the tree would never end.
             const size_t last = map.nodes.size() - 1;
             Poke16(Lump(image, ML_NODES), last * 28 + 26, int(last));
             return "P_LoadNodes: invalid child " + Number(last) + " of node " + Number(last);
         }},
        {"node's subsector past the subsectors",
         [](WadImage& image, const TrMap& map)
         {
             // The bit 0x8000 marks a subsector, so this is the first subsector index past the
             // end.
             const int child = 0x8000 | int(map.subsectors.size());
             Poke16(Lump(image, ML_NODES), 26, child);
             return "P_LoadNodes: invalid child " + Number(size_t(child)) + " of node 0";
         }},
        {"more nodes than a child can name",
         [](WadImage& image, const TrMap&)
         {
             // Fifteen bits can name nodes 0 to 32767, which is 32768 of them. One more, 32769,
             // must be turned down by its count.
             Lump(image, ML_NODES).resize(size_t(NF_SUBSECTOR + 1) * 28);
             return std::string("P_LoadNodes: too many nodes (32769)");
         }},
        {"unknown flat",
         [](WadImage& image, const TrMap&)
         {
             WadBytes& sectors = Lump(image, ML_SECTORS);
             // Skips the first 26-byte sector and the two heights of the second, then writes the
             // floor flat's name, padded to its 8 bytes.
             std::copy_n("NOSUCH\0\0", 8, sectors.begin() + 26 + 4);
             return std::string("R_FlatNumForName: NOSUCH not found");
         }},
    };
    return cases;
}

TEST_F(PSetupTest, FaultyMapsAreRejectedAndLeaveNoLevel)
{
    for (const FaultCase& c : FaultCases())
    {
        SCOPED_TRACE(c.name);
        WadImage image = LF_MapImage({ROOM, TWO_ROOMS});
        const TrMap map = Decode(image, "MAP02");
        // The node cases need at least two nodes: with a single one the last node would be node 0
        // and both would test the same record.
        ASSERT_GE(map.nodes.size(), 2u);
        std::string error = c.damage(image, map);
        // Errors of the level load end with the map name, while those of the texture and flat
        // lookup do not know the map.
        if (error.rfind("R_", 0) != 0) error += " in map MAP02";
        LF_LoadImages(m_Dir, {image});
        // A good level is loaded first, so the check after the failure shows that neither the old
        // level nor half of the new one remains.
        P_LoadLevelData("MAP01");
        EXPECT_EQ(LoadError("MAP02"), error);
        ExpectNoLevel();
    }
}
} // namespace

namespace
{
struct BlockmapCase
{
    const char* name;
    std::function<void(WadBytes& lump, const TrMap& map)> damage;
};

void PokeWord(WadBytes& lump, size_t word, int value)
{
    Poke16(lump, word * 2, value);
}

TEST_F(PSetupTest, FaultyBlockmapsAreBuiltInstead)
{
    // Words 0 to 3 are the header, and word 4 is the offset of the first block's list. A list is a
    // leading 0, line numbers and 0xFFFF, so it needs at least two words and cannot start on the
    // last one. The cases break the header, an offset, the contents of a list and the end of the
    // last list.
    const BlockmapCase cases[] = {
        {"empty", [](WadBytes& lump, const TrMap&) { lump.clear(); }},
        {"shorter than its header", [](WadBytes& lump, const TrMap&) { lump.resize(6); }},
        {"no columns", [](WadBytes& lump, const TrMap&) { PokeWord(lump, 2, 0); }},
        {"columns 0xFFFF", [](WadBytes& lump, const TrMap&) { PokeWord(lump, 2, 0xFFFF); }},
        {"more blocks than words", [](WadBytes& lump, const TrMap&) { PokeWord(lump, 3, 0x7FFF); }},
        {"offset past the end",
         [](WadBytes& lump, const TrMap&) { PokeWord(lump, 4, int(lump.size() / 2)); }},
        {"offset on the last word",
         [](WadBytes& lump, const TrMap&) { PokeWord(lump, 4, int(lump.size() / 2) - 1); }},
        {"list without its leading 0",
         [](WadBytes& lump, const TrMap& map) { PokeWord(lump, map.blockmap[4], 1); }},
        {"line past the lines", [](WadBytes& lump, const TrMap& map)
         { PokeWord(lump, map.blockmap[4] + 1u, int(map.lines.size())); }},
        {"last list unterminated",
         [](WadBytes& lump, const TrMap&) { PokeWord(lump, lump.size() / 2 - 1, 0); }},
    };
    for (const BlockmapCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        WadImage image = LF_MapImage({TWO_ROOMS});
        WadBytes& lump = Lump(image, ML_BLOCKMAP);
        // The argument is decoded before the function runs, so the case gets its offsets from the
        // intact blockmap.
        c.damage(lump, Decode(image, "MAP02"));
        LF_LoadImages(m_Dir, {image});
        const ConsoleCapture console;
        // Switched on around the load alone, for the developer message that is checked below.
        developer.Set("1");
        P_LoadLevelData("MAP02");
        developer.Set("0");
        // Built from the lines just loaded, which gives the table the load should have put in
        // place of the faulty one.
        const std::vector<int32_t> rebuilt = RebuiltTable();
        EXPECT_EQ(LoadedTable(rebuilt.size()), rebuilt);
        EXPECT_EQ(blockmap, blockmaplump + 4);
        EXPECT_EQ(bmapwidth, rebuilt[2]);
        EXPECT_EQ(bmaporgy, rebuilt[1] << FRACBITS);
        EXPECT_TRUE(console.Contains("The blockmap of MAP02 is faulty; building it"))
            << console.Text();
    }
}

// Padding after the lists is never read as a list, so it may hold any word.
WadImage PaddedBlockmap(size_t words, int padding)
{
    WadImage image = LF_MapImage({TWO_ROOMS});
    WadBytes& lump = Lump(image, ML_BLOCKMAP);
    // Fills up with 16-bit words to the wanted total; a lump that is already longer stays as it
    // is.
    while (lump.size() < words * 2)
        WW_PutInt16(lump, padding);
    return image;
}

TEST_F(PSetupTest, BlockmapOfMoreThan65535WordsIsBuilt)
{
    // 65535 words is the largest size still taken from the lump, and one more further down is
    // refused.
    WadImage image = PaddedBlockmap(65535, 0xFFFE);
    const TrMap map = Decode(image, "MAP02");
    LF_LoadImages(m_Dir, {image});
    P_LoadLevelData("MAP02");
    EXPECT_EQ(LoadedTable(map.blockmap.size()), Expanded(map.blockmap));
    // The last padding word must come out as 65534; read as a signed word it would be -2.
    EXPECT_EQ(blockmaplump[65534], 65534);
    EXPECT_EQ(blockmaplump[blockmaplump[4]], 0);
    const std::vector<int32_t> rebuilt = RebuiltTable();
    // The lump and the built table have to differ, or the comparison after the second load could
    // not tell which was used.
    EXPECT_NE(LoadedTable(rebuilt.size()), rebuilt) << "the lump's own lists ascend";

    LF_LoadImages(m_Dir, {PaddedBlockmap(65536, 0)});
    const ConsoleCapture console;
    developer.Set("1");
    P_LoadLevelData("MAP02");
    developer.Set("0");
    // The table built from the first load still serves, because both images hold the same map and
    // differ in padding.
    EXPECT_EQ(LoadedTable(rebuilt.size()), rebuilt);
    EXPECT_TRUE(console.Contains("The blockmap of MAP02 is too large; building it"));
}

TEST_F(PSetupTest, BlockmapOptionBuildsIt)
{
    LF_LoadMaps(m_Dir, {TWO_ROOMS});
    // The arguments are global, so the old ones are put back after the load and before the checks.
    const std::vector<std::string> saved = Args.All();
    Args.SetArgs({"tovsrv", "-blockmap"});
    P_LoadLevelData("MAP02");
    Args.SetArgs(saved);
    const std::vector<int32_t> rebuilt = RebuiltTable();
    EXPECT_EQ(LoadedTable(rebuilt.size()), rebuilt);
}
} // namespace

namespace
{
WadBytes& RoomLump(WadImage& image, int position)
{
    return LF_MapLump(image, "MAP01", position).data;
}

TEST_F(PSetupTest, TwoSidedFlagWithoutBackSideIsDropped)
{
    WadImage image = LF_MapImage({ROOM});
    const TrMap map = Decode(image, "MAP01");
    WadBytes& linedefs = RoomLump(image, ML_LINEDEFS);
    Poke16(linedefs, 4, map.lines[0].flags | ML_TWOSIDED);
    // Points the back side past the last side, which the load takes as no back side at all.
    Poke16(linedefs, 12, int(map.sides.size()));
    LF_LoadImages(m_Dir, {image});
    P_LoadLevelData("MAP01");
    EXPECT_EQ(lines[0].sidenum[1], -1);
    EXPECT_EQ(lines[0].backsector, nullptr);
    // The flag must go together with the side, or code that trusts it would look for a back sector
    // that is null.
    EXPECT_EQ(lines[0].flags & ML_TWOSIDED, 0);
    // The segs take their back sector from the line, so they have to agree that nothing is behind
    // it.
    for (int32_t i = 0; i < numsegs; ++i)
        EXPECT_EQ(segs[i].backsector, nullptr);
}

struct RoomSeg
{
    size_t index;
    TrVertex from, to;
    TrVertex left; // unit vector a quarter turn anticlockwise from the direction
};

RoomSeg SegOf(const TrMap& map, size_t index)
{
    const TrSeg& seg = map.segs[index];
    const TrVertex a = map.vertices[size_t(seg.v1)];
    const TrVertex b = map.vertices[size_t(seg.v2)];
    // With one of the differences 0, the sum of both absolute values is the true length.
    const int length = std::abs(b.x - a.x) + std::abs(b.y - a.y); // the room is axis-aligned
    // A quarter turn takes (x, y) to (-y, x). The division is exact: from 0,0 to 0,256 it gives
    // (-1, 0).
    return {index, a, b, {-(b.y - a.y) / length, (b.x - a.x) / length}};
}

// A vertex no line ends at, added after the others, becomes the seg's second vertex.
int32_t RedirectSeg(WadImage& image, const RoomSeg& seg, TrVertex to)
{
    WadBytes& vertexLump = RoomLump(image, ML_VERTEXES);
    // A vertex is 4 bytes, so the size before adding is also the index the new vertex gets.
    const auto added = int32_t(vertexLump.size() / 4);
    WW_PutInt16(vertexLump, to.x);
    WW_PutInt16(vertexLump, to.y);
    // A seg record is 12 bytes with its second vertex at 2.
    Poke16(RoomLump(image, ML_SEGS), seg.index * 12 + 2, added);
    return added;
}

TEST_F(PSetupTest, SegRepairMovesASplitVertexOnce)
{
    WadImage image = LF_MapImage({ROOM});
    const TrMap map = Decode(image, "MAP01");
    ASSERT_GE(map.segs.size(), 3u);
    // The two segs differ in how far they are bent: the first is far enough off its stored
    // direction to be repaired, the second is not.
    const RoomSeg bent = SegOf(map, 0);
    const RoomSeg slight = SegOf(map, 1);
    // 32 units off the stored direction is about 7 degrees; 1 unit is below one degree.
    const int32_t moved =
        RedirectSeg(image, bent, {bent.to.x + 32 * bent.left.x, bent.to.y + 32 * bent.left.y});
    const int32_t kept =
        RedirectSeg(image, slight, {slight.to.x + slight.left.x, slight.to.y + slight.left.y});
    // A later seg starting at the moved vertex, at a wrong angle, cannot move it again.
    WadBytes& segLump = RoomLump(image, ML_SEGS);
    // Record 2 starts at byte 24 with its first vertex, and its angle lies 4 bytes on. 0x2000 is
    // an eighth of a turn, well past the limit for a repair.
    Poke16(segLump, 2 * 12, moved);
    Poke16(segLump, 2 * 12 + 4, map.segs[2].angle + 0x2000);
    LF_LoadImages(m_Dir, {image});
    P_LoadLevelData("MAP01");

    // The repair keeps the bent seg's length in whole units and swings it back: the square root of
    // 32 * 32 + 256 * 256 is 257.99, cut to 257. The vertex thus ends one unit past the old end
    // point and not on it.
    const double length = std::floor(std::hypot(32.0, 256.0));
    const vertex_t& v = vertexes[moved];
    // Within the fine tables' precision at that distance.
    EXPECT_NEAR(v.x / 65536.0, bent.from.x + length * (bent.to.x - bent.from.x) / 256.0, 0.25);
    EXPECT_NEAR(v.y / 65536.0, bent.from.y + length * (bent.to.y - bent.from.y) / 256.0, 0.25);
    // One unit in 256 is about 0.2 degrees, so this vertex stays where it was put.
    EXPECT_EQ(vertexes[kept].x, (slight.to.x + slight.left.x) << FRACBITS);
    EXPECT_EQ(vertexes[kept].y, (slight.to.y + slight.left.y) << FRACBITS);
    // Line ends must stay in place even where a seg with a wrong angle uses them.
    for (size_t i = 0; i < map.vertices.size(); ++i)
        EXPECT_EQ(vertexes[i].x, map.vertices[i].x << FRACBITS) << "line end point " << i;
}

TEST_F(PSetupTest, RejectIsKeptAndAnEmptyOneReported)
{
    struct Case
    {
        WadBytes reject;
        bool empty;
    };
    // The test for emptiness reads (size - 3) / 4 words. Six bytes give 0 words, so even set bits
    // are not seen, and seven bytes give 1. Twelve give 2, so a bit in byte 7 counts and one in
    // byte 11 does not.
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true}, // too short to be read
        {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF}, true},       // only whole words count
        {{0, 0, 0, 1, 0, 0, 0}, false},
        {{}, true},
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0}, false},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, true}, // (12 - 3) / 4 words read
    };
    for (const Case& c : cases)
    {
        WadImage image = LF_MapImage({ROOM});
        RoomLump(image, ML_REJECT) = c.reject;
        LF_LoadImages(m_Dir, {image});
        const ConsoleCapture console;
        developer.Set("1");
        P_LoadLevelData("MAP01");
        developer.Set("0");
        EXPECT_EQ(console.Contains("Reject matrix is empty"), c.empty) << c.reject.size();
        // The matrix keeps its full size in bytes, whatever the test for emptiness made of it.
        ASSERT_EQ(rejectlength, int32_t(c.reject.size()));
        EXPECT_TRUE(std::equal(c.reject.begin(), c.reject.end(), rejectmatrix));
    }
}

// Classic special 260 makes a line translucent (its tag 0) or every line whose identifier is
// its tag; a later setter wins.
TEST_F(PSetupTest, TranslucentLinesTakeTheLastSettersAmount)
{
    // The pillar's first line changes itself through tag 0. Its third has tag 7, which also serves
    // as its identifier, so it changes itself and the second line. The fourth is named by nobody
    // and keeps 255.
    const std::string map = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,256,256\n"
                            "sector pillar rect=64,64,128,128\n"
                            "sector block rect=160,160,224,224\n"
                            "line 64,64 128,64 special=260 tag=0\n"
                            "line 128,64 128,128 tag=7\n"
                            "line 128,128 64,128 special=260 tag=7\n"
                            "line 160,160 224,160 special=260 tag=0\n"
                            "line 224,160 224,224 special=260 tag=7\n";
    LF_LoadMaps(m_Dir, {map});
    P_LoadLevelData("MAP01");
    // Finds a line by its end points in either direction, as the map builder may run it the other
    // way. The -1 of a failed search matches no expected amount.
    const auto lucency = [](int x1, int y1, int x2, int y2)
    {
        for (int32_t i = 0; i < numlines; ++i)
        {
            const line_t& l = lines[i];
            if ((l.v1->x == x1 << FRACBITS && l.v1->y == y1 << FRACBITS &&
                 l.v2->x == x2 << FRACBITS && l.v2->y == y2 << FRACBITS) ||
                (l.v2->x == x1 << FRACBITS && l.v2->y == y1 << FRACBITS &&
                 l.v1->x == x2 << FRACBITS && l.v1->y == y2 << FRACBITS))
                return int(l.lucency);
        }
        ADD_FAILURE() << "no line " << x1 << "," << y1;
        return -1;
    };
    EXPECT_EQ(lucency(64, 64, 128, 64), 128);
    EXPECT_EQ(lucency(128, 64, 128, 128), 128);
    EXPECT_EQ(lucency(128, 128, 64, 128), 128);
    EXPECT_EQ(lucency(64, 128, 64, 64), 255);
    EXPECT_EQ(lucency(160, 160, 224, 160), 128);
    EXPECT_EQ(lucency(0, 0, 256, 0), 255);
}
} // namespace

namespace
{
// The line is found in either direction and its front side returned, which is where the load
// leaves the translated special and the textures.
const side_t& FrontOfLineAt(int x1, int y1, int x2, int y2)
{
    for (int32_t i = 0; i < numlines; ++i)
    {
        const line_t& l = lines[i];
        const bool forward = l.v1->x == x1 << FRACBITS && l.v1->y == y1 << FRACBITS &&
                             l.v2->x == x2 << FRACBITS && l.v2->y == y2 << FRACBITS;
        const bool backward = l.v2->x == x1 << FRACBITS && l.v2->y == y1 << FRACBITS &&
                              l.v1->x == x2 << FRACBITS && l.v1->y == y2 << FRACBITS;
        if (forward || backward) return sides[l.sidenum[0]];
    }
    ADD_FAILURE() << "no line at " << x1 << "," << y1;
    // A reference has to refer to something. The failure is already recorded, so the first side
    // merely lets the test go on.
    return sides[0];
}

// Classic 242 reads its names as colour maps, textures or hexadecimal colour-map values; 334
// (the static set-up whose second argument is 1) as textures or colours; 272, another static
// set-up, as plain textures.
TEST_F(PSetupTest, SpecialsDecideHowTextureNamesAreRead)
{
    // The second and third lines carry the same three names, so a difference between them comes
    // from the special alone.
    const std::string map =
        "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,256,256\n"
        "line 0,0 256,0 special=242 upper=80000010 lower=WATERMAP mid=WALLBRIK\n"
        "line 256,0 256,256 special=334 upper=FF0000 lower=WALLBRIK mid=DOORPLN\n"
        "line 256,256 0,256 special=272 upper=FF0000 lower=WALLBRIK mid=DOORPLN\n";
    LF_LoadMaps(m_Dir, {map});
    const ConsoleCapture console;
    P_LoadLevelData("MAP01");
    // Narrowed to the 16 bits a side keeps for a texture, so both sides of the comparisons have
    // the same type.
    const int16_t brick = int16_t(R_CheckTextureNumForName("WALLBRIK"));
    const int16_t door = int16_t(R_CheckTextureNumForName("DOORPLN"));

    const side_t& heights = FrontOfLineAt(0, 0, 256, 0);
    // The side holds the translated special, so 242 appears here as 209 and, further down, 334 as
    // 190.
    EXPECT_EQ(heights.special, 209);
    // A name taken as a colour map leaves texture 0 on the side, and its value goes to the sector
    // instead.
    EXPECT_EQ(heights.toptexture, 0);
    EXPECT_EQ(heights.sector->topmap, 0x80000010u);
    EXPECT_EQ(heights.bottomtexture, 0);
    EXPECT_EQ(heights.sector->bottommap, WATERMAP_VALUE);
    // WALLBRIK is no colour map, so it is read as a texture and the sector's middle map stays 0.
    EXPECT_EQ(heights.midtexture, brick);
    EXPECT_EQ(heights.sector->midmap, 0u);

    const side_t& colours = FrontOfLineAt(256, 0, 256, 256);
    EXPECT_EQ(colours.special, 190);
    // Read as a colour, FF0000 leaves no texture and gives no message.
    EXPECT_EQ(colours.toptexture, 0);
    EXPECT_EQ(colours.bottomtexture, brick);
    EXPECT_EQ(colours.midtexture, door);

    const side_t& plain = FrontOfLineAt(256, 256, 0, 256);
    // The side keeps 0 here, so its names get the plain reading, where an unknown texture becomes
    // 0 with a message.
    EXPECT_EQ(plain.special, 0);
    EXPECT_EQ(plain.toptexture, 0);
    EXPECT_EQ(plain.bottomtexture, brick);
    EXPECT_TRUE(console.Contains("Texture FF0000 not found"));
    // The first and the last match are the same, so the message came once.
    EXPECT_EQ(console.Text().find("Texture FF0000 not found"),
              console.Text().rfind("Texture FF0000 not found"))
        << "only the plain reading looks the colour up as a texture";
}
} // namespace
