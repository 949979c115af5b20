// Unit tests of the map builder: the lumps and their record sizes, the walls, sides, specials,
// tags and textures a door, lift, stairs, window, teleporter, switches and exit need, lines
// drawn inside a room, things, and the errors of bad descriptions.
#include "map_builder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "i_error.h"
#include "map_fixtures.h"
#include "wad_test_reader.h"

namespace
{
// Feeds map descriptions to the builder and checks the decoded lumps against tables worked out by
// hand. One large description serves the tests on walls, sides, sectors and things: Feature()
// builds and decodes it once and shares the result read-only, while FeatureShapes() holds the same
// rectangles as polygons, so geometry is judged without the builder. The enum Sector ties them
// together, because its values are the positions of the sector statements; a sector added or moved
// here must be moved in the enum and in the shapes too. The later tests append single statements
// to small descriptions to examine cuts, directions and error messages.
const char* const FeatureMap = R"(# two rooms joined by a door, with a lift, stairs, a window to
# a yard, a teleporter pad and switches for the stairs and the exit
map MAP07
default floorflat=FLOOR1 ceilflat=CEIL1 wall=WALL1 light=160
sector west   rect=0,0,512,512 ceiling=128
sector door   rect=512,192,544,320 ceiling=0 wall=DOOR1 linespecial=door
sector east   rect=544,0,1056,512 ceiling=160 light=192
sector lift   rect=800,384,928,512 floor=64 tag=5 floorflat=LIFT1
sector step1  rect=256,0,320,96 tag=7 floorflat=STEP1
sector step2  rect=320,0,384,96 floorflat=STEP1
sector window rect=192,512,320,528 floor=48 ceiling=96
sector yard   rect=0,528,512,768 ceiling=256 ceilflat=SKY1 light=255 tag=9
sector pad    rect=600,64,664,128 floorflat=GATE1 linespecial=teleport linetag=9
line 800,384 928,384 special=liftwalk tag=5 front=east
line 0,128 0,256 special=stairs tag=7 mid=SW1STAR
line 1056,192 1056,320 special=exit mid=SW1EXIT
line 192,512 320,512 flags=blocking|soundblock backupper=GRATE
thing player1 64,64 angle=90
thing teleportdest 256,640 angle=270
thing deathmatch 700,300 flags=easy|ambush
thing 2011 100,400
)";

// The order follows the sector statements of FeatureMap, so each value indexes the decoded sectors
// and also equals what FX_SectorAt returns. Void is -1 because both the lookup and a line without
// a back side report -1.
enum Sector
{
    West,
    Door,
    East,
    Lift,
    Step1,
    Step2,
    Window,
    Yard,
    Pad,
    Void = -1,
};

// The feature map's outlines again, to tell independently which sector holds a point.
const MapFixture& FeatureShapes()
{
    // The order matters twice: the index must match the enum, and a later rectangle hides an
    // earlier one. The lift at (850, 450) lies inside east as well, and is found only because it
    // comes after east.
    static const MapFixture shapes = FX_Rectangles("feature map", {{0, 0, 512, 512},
                                                                   {512, 192, 544, 320},
                                                                   {544, 0, 1056, 512},
                                                                   {800, 384, 928, 512},
                                                                   {256, 0, 320, 96},
                                                                   {320, 0, 384, 96},
                                                                   {192, 512, 320, 528},
                                                                   {0, 528, 512, 768},
                                                                   {600, 64, 664, 128}});
    return shapes;
}

const TrMap& Feature()
{
    // A function-local static is built on the first call, so a build error shows up inside the
    // test that asks first and not before the tests start.
    static const TrMap map = TR_DecodeMap(MB_BuildMap(FeatureMap));
    return map;
}

// Turns a missing side into Void, so that one-sided lines can be compared in the same table as
// two-sided ones and sides[-1] is never read.
int SideSector(const TrMap& map, int side)
{
    return side < 0 ? Void : map.sides[side].sector;
}

TEST(MapBuilderTest, LumpsComeInLoaderOrderWithWholeRecordsThatReferToEachOther)
{
    // The fixtures join the feature map here because the checks below hold for any map: they
    // compare sizes and index ranges, not particular values.
    std::vector<std::string> descriptions{FeatureMap};
    for (const MapFixture& fixture : FX_Fixtures())
        descriptions.push_back(FX_Description(fixture));
    // The names run parallel to TR_RecordSizes. Lump i + 1 is compared with entry i, since lump 0
    // is the empty marker that carries the map's name.
    const char* const names[] = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                 "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
    for (const std::string& description : descriptions)
    {
        const std::vector<WadLump> lumps = MB_BuildMap(description);
        ASSERT_EQ(lumps.size(), 11u);
        EXPECT_TRUE(lumps[0].data.empty());
        for (size_t i = 0; i < 10; ++i)
        {
            EXPECT_EQ(lumps[i + 1].name, names[i]);
            EXPECT_EQ(lumps[i + 1].data.size() % TR_RecordSizes[i], 0u) << names[i];
        }
        const TrMap map = TR_DecodeMap(lumps);
        const auto sectors = int(map.sectors.size()), sides = int(map.sides.size());
        const auto vertices = int(map.vertices.size()), lines = int(map.lines.size());
        // The reject table has one bit for each ordered pair of sectors, rounded up to whole
        // bytes. The nine sectors of the feature map give 81 bits, so (81 + 7) / 8 = 11 bytes.
        EXPECT_EQ(map.reject.size(), size_t((sectors * sectors + 7) / 8));
        for (const TrLine& line : map.lines)
        {
            ASSERT_TRUE(line.v1 >= 0 && line.v1 < vertices && line.v2 >= 0 && line.v2 < vertices);
            ASSERT_TRUE(line.front >= 0 && line.front < sides);
            ASSERT_TRUE(line.back >= -1 && line.back < sides);
            // The two-sided flag and the back side must agree in both directions: a flag without a
            // side is as wrong as a side without the flag.
            EXPECT_EQ((line.flags & 0x0004) != 0, line.back >= 0) << "two-sided flag";
        }
        for (const TrSide& side : map.sides)
            ASSERT_TRUE(side.sector >= 0 && side.sector < sectors);
        for (const TrSeg& seg : map.segs)
            ASSERT_TRUE(seg.line >= 0 && seg.line < lines && seg.v1 >= 0 && seg.v1 < vertices &&
                        seg.v2 >= 0 && seg.v2 < vertices && (seg.side == 0 || seg.side == 1));
        // A subsector names a run of consecutive segs, so its end may equal the number of segs but
        // not pass it.
        for (const TrSubsector& ss : map.subsectors)
            ASSERT_LE(ss.firstSeg + ss.numSegs, int(map.segs.size()));
    }
}

TEST(MapBuilderTest, WallsGetTheSectorsSpecialsAndTagsThatTheirPartsNeed)
{
    // The points a and b only identify the wall; they do not state its direction. Front and back
    // do that, and the geometric check at the end of the loop confirms it.
    struct Expected
    {
        const char* what;
        TrVertex a, b;
        Sector front, back;
        int special, tag;
    };
    // Neighbouring parts are listed along with the special ones to show that a special stays where
    // it belongs. The door's two faces get special 1 but its track gets none, the lift's trigger
    // line gets 88 but its side gets 0, and the west wall is plain again below the switch.
    const Expected cases[] = {
        {"door from the west", {512, 192}, {512, 320}, West, Door, 1, 0},
        {"door from the east", {544, 192}, {544, 320}, East, Door, 1, 0},
        {"door track", {512, 320}, {544, 320}, Door, Void, 0, 0},
        {"west wall beside the door", {512, 0}, {512, 192}, West, Void, 0, 0},
        {"lift trigger", {800, 384}, {928, 384}, East, Lift, 88, 5},
        {"lift side", {800, 384}, {800, 512}, East, Lift, 0, 0},
        {"lift back wall", {800, 512}, {928, 512}, Lift, Void, 0, 0},
        {"east wall left of the lift", {544, 512}, {800, 512}, East, Void, 0, 0},
        {"stairs switch", {0, 128}, {0, 256}, West, Void, 7, 7},
        {"west wall below the switch", {0, 0}, {0, 128}, West, Void, 0, 0},
        {"first step to second step", {320, 0}, {320, 96}, Step1, Step2, 0, 0},
        {"floor to first step", {256, 0}, {256, 96}, West, Step1, 0, 0},
        {"top of the first step", {256, 96}, {320, 96}, West, Step1, 0, 0},
        {"window from the west", {192, 512}, {320, 512}, West, Window, 0, 0},
        {"window to the yard", {192, 528}, {320, 528}, Window, Yard, 0, 0},
        {"window jamb", {192, 512}, {192, 528}, Window, Void, 0, 0},
        {"teleporter pad", {600, 64}, {664, 64}, East, Pad, 97, 9},
        {"teleporter pad", {664, 64}, {664, 128}, East, Pad, 97, 9},
        {"exit switch", {1056, 192}, {1056, 320}, East, Void, 11, 0},
        {"east wall above the exit", {1056, 320}, {1056, 512}, East, Void, 0, 0},
    };
    const TrMap& map = Feature();
    for (const Expected& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int l = TR_FindLine(map, c.a, c.b);
        // TR_FindLine gives -1 for a wall it does not find, so the test must stop here before the
        // result is used as an index.
        ASSERT_GE(l, 0);
        const TrLine& line = map.lines[l];
        EXPECT_EQ(SideSector(map, line.front), c.front);
        EXPECT_EQ(SideSector(map, line.back), c.back);
        EXPECT_EQ(line.special, c.special);
        EXPECT_EQ(line.tag, c.tag);
        // One-sided walls block; two-sided ones are marked so.
        EXPECT_EQ(line.flags & 0x0004, c.back == Void ? 0 : 0x0004);
        // The blocking bit is checked for one-sided walls only. A two-sided line may carry it as
        // well when its description asks for it, as the window line does with flags=blocking.
        if (c.back == Void)
        {
            EXPECT_EQ(line.flags & 0x0001, 0x0001);
        }
        // The front side's sector lies to the right of v1 -> v2, the back side's to the left.
        const TrVertex v1 = map.vertices[line.v1], v2 = map.vertices[line.v2];
        // (dy, -dx) points to the right of v1 -> v2; dividing by the length and by 2 makes it half
        // a unit long. The door's west face runs from (512, 320) to (512, 192), so the offset is
        // (-0.5, 0) from the midpoint (512, 256). The front probe at x = 511.5 lies in west and
        // the back probe at 512.5 in the door. Half a unit keeps the probes off the outlines,
        // where the lookup is not defined, and within the thinnest sector.
        const double length = std::hypot(v2.x - v1.x, v2.y - v1.y);
        const double nx = (v2.y - v1.y) / length / 2, ny = -(v2.x - v1.x) / length / 2;
        const double mx = (v1.x + v2.x) / 2.0, my = (v1.y + v2.y) / 2.0;
        EXPECT_EQ(FX_SectorAt(FeatureShapes(), mx + nx, my + ny), c.front);
        EXPECT_EQ(FX_SectorAt(FeatureShapes(), mx - nx, my - ny), c.back);
    }
    // Walls that run on unbroken make one line: the yard's north wall and west wall.
    EXPECT_GE(TR_FindLine(map, {0, 768}, {512, 768}), 0);
    EXPECT_GE(TR_FindLine(map, {0, 528}, {0, 768}), 0);
    // The switch from (0, 128) to (0, 256) cuts the west wall into three lines, so no single line
    // spans its whole length.
    EXPECT_EQ(TR_FindLine(map, {0, 0}, {0, 512}), -1);
}

TEST(MapBuilderTest, SidesTakeTheirSectorsWallTextureUnlessOverridden)
{
    struct Expected
    {
        const char* what;
        TrVertex a, b;
        int side; // 0 front, 1 back
        const char *upper, *lower, *middle;
    };
    // A one-sided wall shows its texture in the middle; a two-sided one carries it above and below
    // and leaves the middle empty. This does not depend on the heights: both floors at the door
    // are 0, yet the lower textures are set. The grate row shows that an override replaces just
    // the part it names, because the lower texture stays WALL1.
    const Expected cases[] = {
        {"one-sided wall", {1056, 0}, {1056, 192}, 0, "-", "-", "WALL1"},
        {"exit switch", {1056, 192}, {1056, 320}, 0, "-", "-", "SW1EXIT"},
        {"room side of the door", {512, 192}, {512, 320}, 0, "WALL1", "WALL1", "-"},
        {"door side of the door", {512, 192}, {512, 320}, 1, "DOOR1", "DOOR1", "-"},
        {"door track", {512, 320}, {544, 320}, 0, "-", "-", "DOOR1"},
        {"window grate", {192, 512}, {320, 512}, 1, "GRATE", "WALL1", "-"},
    };
    const TrMap& map = Feature();
    for (const Expected& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int l = TR_FindLine(map, c.a, c.b);
        ASSERT_GE(l, 0);
        const TrSide& side = map.sides[c.side == 0 ? map.lines[l].front : map.lines[l].back];
        EXPECT_EQ(side.upper, c.upper);
        EXPECT_EQ(side.lower, c.lower);
        EXPECT_EQ(side.middle, c.middle);
    }
    const int window = TR_FindLine(map, {192, 512}, {320, 512});
    // The whole value is compared, so an extra bit fails too: 0x0004 for two-sided, 0x0001 for
    // blocking and 0x0040 for soundblock make 0x0045.
    EXPECT_EQ(map.lines[window].flags, 0x0004 | 0x0001 | 0x0040);
}

TEST(MapBuilderTest, SectorsAndThingsKeepTheirValues)
{
    const TrMap& map = Feature();
    ASSERT_EQ(map.sectors.size(), 9u);
    // The door statement gives neither flats nor light, so these values show that the default
    // statement fills them in.
    const TrSector& door = map.sectors[Door];
    EXPECT_EQ(door.floor, 0);
    EXPECT_EQ(door.ceiling, 0);
    EXPECT_EQ(door.floorFlat, "FLOOR1");
    EXPECT_EQ(door.ceilingFlat, "CEIL1");
    EXPECT_EQ(door.light, 160);
    const TrSector& lift = map.sectors[Lift];
    EXPECT_EQ(lift.floor, 64);
    EXPECT_EQ(lift.tag, 5);
    EXPECT_EQ(lift.floorFlat, "LIFT1");
    const TrSector& yard = map.sectors[Yard];
    EXPECT_EQ(yard.ceilingFlat, "SKY1");
    EXPECT_EQ(yard.light, 255);
    EXPECT_EQ(yard.tag, 9);
    EXPECT_EQ(map.sectors[East].light, 192);

    ASSERT_EQ(map.things.size(), 4u);
    // The fields are x, y, angle, type and flags. A thing without an angle gets 0 and one without
    // flags gets 7, while written flags replace that 7 instead of adding to it: easy|ambush gives
    // 0x01 | 0x08 = 9. The last thing is described by its number, not by a name.
    const TrThing expected[] = {{64, 64, 90, 1, 7},
                                {256, 640, 270, 14, 7},
                                {700, 300, 0, 11, 0x01 | 0x08},
                                {100, 400, 0, 2011, 7}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(map.things[i].x, expected[i].x);
        EXPECT_EQ(map.things[i].y, expected[i].y);
        EXPECT_EQ(map.things[i].angle, expected[i].angle);
        EXPECT_EQ(map.things[i].type, expected[i].type);
        EXPECT_EQ(map.things[i].flags, expected[i].flags);
    }
    // The description opens with comment lines, so this also shows that they may stand before the
    // map statement.
    EXPECT_EQ(MB_BuildMap(FeatureMap)[0].name, "MAP07");
}

const char* const TwoRooms = "map MAP01\ndefault floorflat=F ceilflat=C wall=W\n"
                             "sector a rect=0,0,512,512\nsector b rect=512,0,1024,512 floor=8\n";

TEST(MapBuilderTest, LinesDrawnInsideARoomAreTwoSidedAndFollowTheirDirection)
{
    struct Case
    {
        const char* line;
        TrVertex v1, v2;
    };
    // The same stretch is drawn in both directions. With room a on both sides, the sectors cannot
    // tell which side is the front, so the drawn direction has to survive into v1 and v2.
    const Case cases[] = {
        {"line 128,64 128,448 special=exitwalk", {128, 64}, {128, 448}},
        {"line 128,448 128,64 special=exitwalk", {128, 448}, {128, 64}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const TrMap map = TR_DecodeMap(MB_BuildMap(std::string(TwoRooms) + c.line + "\n"));
        const int l = TR_FindLine(map, c.v1, c.v2);
        ASSERT_GE(l, 0);
        const TrLine& line = map.lines[l];
        // The line is found whichever way its endpoints are given, so the direction needs this
        // check of its own.
        EXPECT_EQ(map.vertices[line.v1].x, c.v1.x);
        EXPECT_EQ(map.vertices[line.v1].y, c.v1.y);
        EXPECT_EQ(line.special, 52);
        EXPECT_EQ(SideSector(map, line.front), 0);
        EXPECT_EQ(SideSector(map, line.back), 0);
        EXPECT_EQ(line.flags, 0x0004);
    }
}

TEST(MapBuilderTest, ALineAcrossAWallIsCutThereAndCutsTheWall)
{
    const TrMap map =
        TR_DecodeMap(MB_BuildMap(std::string(TwoRooms) + "line 256,256 768,256 tag=3\n"));
    // The drawn line meets the shared wall at (512, 256). Both halves must keep tag 3, since each
    // is a part of the line that was described.
    for (const auto& [a, b] :
         {std::pair<TrVertex, TrVertex>{{256, 256}, {512, 256}}, {{512, 256}, {768, 256}}})
    {
        const int l = TR_FindLine(map, a, b);
        ASSERT_GE(l, 0) << a.x << " to " << b.x;
        EXPECT_EQ(map.lines[l].tag, 3);
    }
    // The wall is split at the same point, otherwise the lines would cross without a common
    // vertex. Its halves keep the wall's own values: tag 0, with room a in front and room b
    // behind.
    const int lower = TR_FindLine(map, {512, 0}, {512, 256}),
              upper = TR_FindLine(map, {512, 256}, {512, 512});
    ASSERT_GE(lower, 0);
    ASSERT_GE(upper, 0);
    EXPECT_EQ(map.lines[lower].tag, 0);
    EXPECT_EQ(SideSector(map, map.lines[upper].front), 0);
    EXPECT_EQ(SideSector(map, map.lines[upper].back), 1);
}

TEST(MapBuilderTest, BadDescriptionsAreErrorsThatSayWhere)
{
    const std::string head = "map MAP01\ndefault floorflat=F ceilflat=C wall=W\n";
    const std::string room = head + "sector a rect=0,0,64,64\n";
    struct Case
    {
        std::string text;
        const char* message;
    };
    // Each text has one defect and is otherwise valid, so that no earlier error hides the expected
    // one. In the off-grid case, the edge from (50, -10) to (101, 60) crosses y = 0 at about x =
    // 57.29, which no whole-number vertex can represent.
    const Case cases[] = {
        {"", "no map statement"},
        {"sector a rect=0,0,64,64\n", "line 1: the description must begin with map"},
        {"map MAP01\nsector a rect=0,0,64,64 floorflat=F ceilflat=C\n", "line 2: no wall given"},
        {"map MAPNUMBER01\n", "line 1: the map name must be a name of 1 to 8 characters"},
        {head + "frobnicate\n", "line 3: unknown statement frobnicate"},
        {head + "sector a rect=0,0,64\n", "line 3: rect= takes X1,Y1,X2,Y2"},
        {head + "sector a rect=0,0,64,64 floor=high\n", "line 3: floor must be a number"},
        {head + "sector a rect=0,0,64,64 floor=40000\n",
         "floor must be a number from -32768 to 32767"},
        {head + "sector a rect=0,0,64,64 colour=red\n", "line 3: unknown key colour"},
        {head + "sector a rect=0,0,64,64 wall=LONGTEXTURE\n", "wall must be a name of 1 to 8"},
        {room + "sector a rect=64,0,128,64\n", "line 4: sector a defined twice"},
        {head + "sector a poly=0,0,64,64,64,0,0,96\n", "the outline of sector a touches itself"},
        {head + "sector a poly=0,0,64,0,128,0\n", "sector a has no area"},
        {room + "sector b poly=50,-10,101,60,50,60\n", "cross at a point off the unit grid"},
        {room + "sector b rect=0,0,64,64\n", "sector a is painted over entirely"},
        {room + "line 200,200 300,300 special=door\n",
         "description line 4: the line lies only in the void"},
        {room + "sector b rect=64,0,128,64\nline 0,0 0,64 front=b\n", "cannot face sector b"},
        {room + "line 0,0 0,64 front=zz\n", "front= names sector zz, which is not defined above"},
        {room + "line 0,0 0,64 backmid=X\n", "back textures given for a one-sided wall"},
        {room + "line 0,0 0,0\n", "line 4: a line needs two different points"},
        {room + "thing player1 500,500\n",
         "description line 4: the thing at (500, 500) stands outside"},
        {room + "thing player1 10,10 flags=easy|sometimes\n", "unknown flag \"sometimes\""},
        {room + "thing player1 10\n", "a point is written X,Y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            MB_BuildMap(c.text);
            // Reached only if the build returns normally. It records the failure without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        }
        catch (const CRecoverableError& error)
        {
            // The expected text may be any part of the message, which lets a case leave out the
            // line number or the end of the sentence.
            EXPECT_NE(error.GetMessage().find(c.message), std::string::npos) << error.GetMessage();
        }
    }
}
} // namespace
