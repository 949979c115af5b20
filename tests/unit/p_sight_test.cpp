// Line of sight: walls, windows, doors and steps along the lanes of a built map, the reject
// table, a viewer on a partition, traces across the large sample map and the edges of a target.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dobject.h"
#include "dthinker.h"
#include "i_error.h"
#include "level_fixtures.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_sight.h"
#include "test_support.h"
#include "wad_writer.h"

namespace
{
// Lanes 128 units wide and 192 apart, walled off from each other by the void between them.
// In every lane the viewer stands at x 64 and the target at x 480 on the middle line; every
// actor is 56 tall, so the eyes are at 42 above the floor.
const char* const LANES = "map MAP01\n" LF_DEFAULT_LOOKS "default ceiling=256\n"
                          "sector open rect=0,0,640,128\n"
                          "sector wall_w rect=0,192,256,320\n"
                          "sector wall_e rect=288,192,640,320\n"
                          "sector window_w rect=0,384,256,512\n"
                          "sector window rect=256,384,288,512 floor=32 ceiling=96\n"
                          "sector window_e rect=288,384,640,512\n"
                          "sector door_w rect=0,576,256,704\n"
                          "sector door rect=256,576,288,704 ceiling=0 linespecial=door\n"
                          "sector door_e rect=288,576,640,704\n"
                          "sector sill_w rect=0,768,256,896\n"
                          "sector sill rect=256,768,288,896 floor=64 ceiling=128\n"
                          "sector sill_e rect=288,768,640,896\n"
                          "sector raised_w rect=0,960,384,1088\n"
                          "sector raised_wall rect=384,960,416,1088 floor=56\n"
                          "sector raised rect=416,960,640,1088 floor=80\n"
                          "sector low_w rect=0,1152,384,1280\n"
                          "sector low_wall rect=384,1152,416,1280 floor=56\n"
                          "sector low rect=416,1152,640,1280\n";

enum Lane
{
    OPEN,
    WALL,
    WINDOW,
    CLOSED_DOOR,
    HIGH_SILL,
    RAISED_BEHIND_WALL,
    LOW_BEHIND_WALL,
};

constexpr int VIEWER_X = 64;
constexpr int TARGET_X = 480;
constexpr fixed_t ACTOR_HEIGHT = 56 * FRACUNIT;

int LaneMiddle(Lane lane)
{
    return int(lane) * 192 + 64;
}

// Two rooms, the northern one step higher, whose only two-sided line is a partition along
// y 256.
const char* const PARTITION = "map MAP02\n" LF_DEFAULT_LOOKS "sector south rect=0,0,512,256\n"
                              "sector north rect=0,256,512,512 floor=8\n";
constexpr int PARTITION_Y = 256;

// A hall with closed pillars half way along four lanes (y 128, 320, 512, 896) between a viewer
// at x 128 and a target at x 896: one thinner than the target, two that also hide one side of
// the target (toward smaller y, toward greater y), and one wider than the target and the margin.
const char* const PILLARS = "map MAP03\n" LF_DEFAULT_LOOKS "sector hall rect=0,0,1024,1024\n"
                            "sector thin rect=504,120,520,136 ceiling=0\n"
                            "sector lowside rect=496,296,528,324 ceiling=0\n"
                            "sector highside rect=496,508,528,536 ceiling=0\n"
                            "sector wide rect=480,832,544,960 ceiling=0\n";

// The map builder's reject table would hide walled-off lanes by itself; cleared, only the
// geometry decides.
WadImage BuiltMaps()
{
    WadImage image = LF_MapImage({LANES, PARTITION, PILLARS});
    for (const char* map : {"MAP01", "MAP02", "MAP03"})
    {
        WadBytes& reject = LF_MapLump(image, map, ML_REJECT).data;
        reject.assign(reject.size(), 0);
    }
    return image;
}

int64_t SectorIndex(const AActor* actor)
{
    return actor->subsector->sector - sectors;
}

int64_t RejectBit(const AActor* viewer, const AActor* target)
{
    return SectorIndex(viewer) * numsectors + SectorIndex(target);
}

std::string SightError(const AActor* viewer, const AActor* target)
{
    return RecoverableMessage([&] { P_CheckSight(viewer, target); });
}

class SightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RemoveActors();
        LF_LoadImages(m_Dir, {BuiltMaps()});
        Enter("MAP01");
    }
    void TearDown() override { RemoveActors(); }

    void LoadSampleMap(const char* map)
    {
        RemoveActors();
        LF_LoadSampleData(m_Dir);
        Enter(map);
    }

    // The zone was reset with the files, and the free sector nodes with it.
    static void Enter(const char* map)
    {
        P_ClearSecNodes();
        P_LoadLevelData(map);
    }

    // Another map of the files already loaded.
    static void Switch(const char* map)
    {
        RemoveActors();
        P_LoadLevelData(map);
    }

    static void RemoveActors()
    {
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
    }

    // Standing on the floor at (x, y) in map units.
    static AActor* Stand(int x, int y)
    {
        auto* actor = new AActor(x * FRACUNIT, y * FRACUNIT, ONFLOORZ, MT_PLAYER);
        actor->height = ACTOR_HEIGHT;
        return actor;
    }

    static bool Sees(int x1, int y1, int x2, int y2)
    {
        return P_CheckSight(Stand(x1, y1), Stand(x2, y2));
    }

private:
    TempDir m_Dir;
};

struct LaneCase
{
    const char* name;
    Lane lane;
    bool seen;
};

const LaneCase LANE_CASES[] = {
    {"nothing between", OPEN, true},
    {"a one-sided wall", WALL, false},
    {"a window from 32 to 96", WINDOW, true},
    {"a closed door", CLOSED_DOOR, false},
    {"a window sill above the target's head", HIGH_SILL, false},
    {"a low wall before a raised platform the target stands on", RAISED_BEHIND_WALL, true},
    {"the same wall before a floor at the viewer's height", LOW_BEHIND_WALL, false},
};

TEST_F(SightTest, WallsWindowsDoorsAndStepsBetweenViewerAndTarget)
{
    for (const LaneCase& c : LANE_CASES)
    {
        SCOPED_TRACE(c.name);
        const int y = LaneMiddle(c.lane);
        EXPECT_EQ(Sees(VIEWER_X, y, TARGET_X, y), c.seen);
    }
}

// Through the window the bottom of the view falls to -18.6 units at the target's distance and
// the top reaches 100.3 (from the eyes at 42): a target must reach into that band.
TEST_F(SightTest, PointsMustReachIntoTheWindowsBand)
{
    struct Case
    {
        const char* name;
        int z, height;
        bool seen;
    };
    const Case cases[] = {
        {"short on the floor, below the band", 0, 8, false},
        {"tall on the floor, its top in the band", 0, 32, true},
        {"floating with its bottom in the band", 130, 8, true},
        {"floating above the band", 150, 8, false},
    };
    const fixed_t y = LaneMiddle(WINDOW) * FRACUNIT;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P_CheckSightPoints(VIEWER_X * FRACUNIT, y, 0, ACTOR_HEIGHT, TARGET_X * FRACUNIT,
                                     y, c.z * FRACUNIT, c.height * FRACUNIT),
                  c.seen);
    }
}

TEST_F(SightTest, ARejectBitHidesTheTargetFromThatViewerOnly)
{
    const int open = LaneMiddle(OPEN);
    AActor* left = Stand(64, open);
    AActor* right = Stand(96, open);
    const int window = LaneMiddle(WINDOW);
    AActor* viewer = Stand(VIEWER_X, window);
    AActor* target = Stand(TARGET_X, window);
    ASSERT_TRUE(P_CheckSight(left, right));
    ASSERT_TRUE(P_CheckSight(viewer, target));
    ASSERT_TRUE(P_CheckSight(target, viewer));

    for (const int64_t bit : {RejectBit(left, right), RejectBit(viewer, target)})
    {
        ASSERT_LT(bit >> 3, rejectlength);
        const_cast<uint8_t*>(rejectmatrix)[bit >> 3] |= uint8_t(1 << (bit & 7));
    }
    EXPECT_FALSE(P_CheckSight(left, right)) << "side by side in one sector";
    EXPECT_FALSE(P_CheckSight(right, left));
    EXPECT_FALSE(P_CheckSight(viewer, target));
    EXPECT_FALSE(P_CheckSightPoints(viewer->x, viewer->y, viewer->z, viewer->height, target->x,
                                    target->y, target->z, target->height));
    EXPECT_TRUE(P_CheckSight(target, viewer)) << "the pair the other way round has its own bit";
}

TEST_F(SightTest, AnEmptyOrShortRejectTableRejectsNothing)
{
    // Side by side in the last lane, whose sectors come late, so the pair's bit lies deep in the
    // table.
    const int y = LaneMiddle(LOW_BEHIND_WALL);
    AActor* viewer = Stand(64, y);
    AActor* target = Stand(96, y);
    const size_t pairByte = size_t(RejectBit(viewer, target) >> 3);
    ASSERT_GT(pairByte, 0u);

    struct Case
    {
        const char* name;
        size_t length;
        bool seen;
    };
    const Case cases[] = {
        {"no table", 0, true},
        {"every stored bit set, ending before the pair's byte", pairByte, true},
        {"every stored bit set, the pair's byte included", pairByte + 1, false},
    };
    const uint8_t* const loaded = rejectmatrix;
    const int32_t loadedLength = rejectlength;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A table of its own, so that reading past its end is caught.
        const std::vector<uint8_t> table(c.length, 0xFF);
        rejectmatrix = table.empty() ? nullptr : table.data();
        rejectlength = int32_t(c.length);
        EXPECT_EQ(P_CheckSight(viewer, target), c.seen);
    }
    rejectmatrix = loaded;
    rejectlength = loadedLength;
}

// A viewer exactly on a horizontal partition is taken to be in front of it and sees into both
// halves, whichever way the sight line runs.
TEST_F(SightTest, AViewerOnAHorizontalPartitionSeesBothSides)
{
    Switch("MAP02");
    bool found = false;
    for (int i = 0; i < numnodes; ++i)
        found = found || (nodes[i].dy == 0 && nodes[i].y == PARTITION_Y * FRACUNIT);
    ASSERT_TRUE(found) << "the builder's tree has no partition along y " << PARTITION_Y;

    const int targets[][2] = {{256, 448}, {256, 64}, {480, 500}, {32, 16}, {496, 256}, {16, 256}};
    for (const auto& target : targets)
    {
        SCOPED_TRACE(std::to_string(target[0]) + "," + std::to_string(target[1]));
        AActor* viewer = Stand(256, PARTITION_Y);
        AActor* seen = Stand(target[0], target[1]);
        EXPECT_TRUE(P_CheckSight(viewer, seen));
        EXPECT_TRUE(P_CheckSight(seen, viewer));
    }
}

TEST_F(SightTest, TheEdgesOfATargetShowPastAPillarThatHidesItsCentre)
{
    Switch("MAP03");
    struct Case
    {
        const char* name;
        int y;
        float margin;
        bool edgesSeen;
    };
    const Case cases[] = {
        {"a pillar thinner than the target", 128, 5.0f, true},
        {"a pillar hiding the centre and the side toward smaller y", 320, 5.0f, true},
        {"a pillar hiding the centre and the side toward greater y", 512, 5.0f, true},
        {"a pillar wider than the target and the margin", 896, 5.0f, false},
        {"the wide pillar with a margin reaching past it", 896, 150.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AActor* viewer = Stand(128, c.y);
        AActor* target = Stand(896, c.y);
        EXPECT_FALSE(P_CheckSight(viewer, target));
        EXPECT_EQ(P_CheckSightEdges(viewer, target, c.margin), c.edgesSeen);
    }
}

// The sample set's hall of 32 x 32 platforms and pillars, 6144 units across: aisles lie along
// the multiples of 192, cell (4, 1) and cell (0, 0) are pillars, and row 1 starts with
// platforms 24, 0, 16 and 32 high.
TEST_F(SightTest, TracesAcrossTheLargeSampleMap)
{
    LoadSampleMap("MAP04");
    struct Case
    {
        const char* name;
        int x1, y1, x2, y2;
        bool seen;
    };
    const Case cases[] = {
        {"along an aisle the whole width of the hall", 16, 192, 6128, 192, true},
        {"along an aisle the whole height of the hall", 192, 16, 192, 6128, true},
        {"over the platforms of row 1", 16, 288, 768, 288, true},
        {"through row 1 past its pillar", 16, 288, 960, 288, false},
        {"corner to corner through the first pillar", 16, 16, 6128, 6128, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sees(c.x1, c.y1, c.x2, c.y2), c.seen);
        EXPECT_EQ(Sees(c.x2, c.y2, c.x1, c.y1), c.seen);
    }
}

TEST_F(SightTest, AMissingOrUnplacedActorNeitherSeesNorIsSeen)
{
    const int y = LaneMiddle(OPEN);
    AActor* viewer = Stand(64, y);
    AActor* target = Stand(96, y);
    EXPECT_FALSE(P_CheckSight(nullptr, target));
    EXPECT_FALSE(P_CheckSight(viewer, nullptr));
    EXPECT_FALSE(P_CheckSightEdges(nullptr, target, 5.0f));
    EXPECT_FALSE(P_CheckSightEdges(viewer, nullptr, 5.0f));

    subsector_t* const placed = target->subsector;
    target->subsector = nullptr;
    EXPECT_FALSE(P_CheckSight(viewer, target));
    EXPECT_FALSE(P_CheckSight(target, viewer));
    EXPECT_FALSE(P_CheckSightEdges(viewer, target, 5.0f));
    EXPECT_FALSE(P_CheckSightEdges(target, viewer, 5.0f));
    target->subsector = placed;
    EXPECT_TRUE(P_CheckSight(viewer, target));
    EXPECT_TRUE(P_CheckSightEdges(viewer, target, 5.0f));
}

// A tree whose root leads outside the node or subsector arrays raises an error instead of
// reading past them.
TEST_F(SightTest, ABrokenTreeIsAnError)
{
    const int y = LaneMiddle(OPEN);
    AActor* viewer = Stand(64, y);
    AActor* target = Stand(96, y);
    ASSERT_GT(numnodes, 0);
    ASSERT_LT(numsubsectors, int32_t(NF_SUBSECTOR));

    struct Case
    {
        uint16_t child;
        std::string message;
    };
    const Case cases[] = {
        {uint16_t(NF_SUBSECTOR | numsubsectors),
         "P_CrossSubsector: ss " + std::to_string(numsubsectors) +
             " with numss = " + std::to_string(numsubsectors)},
        {uint16_t(numnodes), "P_CrossBSPNode: node " + std::to_string(numnodes) +
                                 " with numnodes = " + std::to_string(numnodes)},
    };
    node_t& root = nodes[numnodes - 1];
    const node_t loaded = root;
    for (const Case& c : cases)
    {
        root.children[0] = root.children[1] = c.child;
        ++levelgeneration; // changed in place
        EXPECT_EQ(SightError(viewer, target), c.message);
    }
    root = loaded;
    ++levelgeneration;
    EXPECT_TRUE(P_CheckSight(viewer, target));
}
// Lines remembered as hiding a target are only guesses: whatever line is guessed for each of
// the three points, and from the other direction, the answer is the walk's. Viewers and
// targets stand on the corners and sides of pillars and on aisle lines, where a sight line
// touches a line without crossing it.
TEST_F(SightTest, AGuessedBlockerNeverChangesTheAnswer)
{
    struct Place
    {
        int x, y;
    };
    const struct
    {
        const char* map;
        std::vector<Place> places;
        int lineStride;
    } maps[] = {
        {"MAP03",
         {{128, 128},
          {896, 128},
          {480, 832},
          {128, 320},
          {896, 512},
          {544, 960},
          {512, 700},
          {128, 120},
          {896, 136},
          {504, 120}},
         1},
        {"MAP04",
         {{16, 16},
          {192, 192},
          {960, 288},
          {32, 32},
          {3000, 3000},
          {6128, 6128},
          {1536, 384},
          {352, 544}},
         13},
    };
    for (const auto& m : maps)
    {
        SCOPED_TRACE(m.map);
        if (std::string(m.map) == "MAP04")
            LoadSampleMap(m.map);
        else
            Switch(m.map);
        for (const Place& from : m.places)
            for (const Place& to : m.places)
            {
                if (&from == &to) continue;
                SCOPED_TRACE(testing::Message()
                             << from.x << "," << from.y << " to " << to.x << "," << to.y);
                AActor* viewer = Stand(from.x, from.y);
                AActor* target = Stand(to.x, to.y);
                const bool seen = P_CheckSightEdges(viewer, target, 5.0f);
                for (int32_t line = -1; line < numlines; line += m.lineStride)
                {
                    SightBlockers guessed, reverse;
                    for (int32_t& guess : guessed.line)
                        guess = line;
                    reverse.line[0] = line;
                    ASSERT_EQ(P_CheckSightEdges(viewer, target, 5.0f, &guessed, &reverse), seen)
                        << "guessing line " << line;
                }
                RemoveActors();
            }
    }
}

// A target found hidden is found hidden again by the line that hid it, without walking the
// tree (a broken tree would raise an error), until that line opens: a door that opens shows
// the target.
TEST_F(SightTest, AHiddenTargetIsFoundHiddenAgainByTheLineThatHidItUntilItOpens)
{
    const int y = LaneMiddle(CLOSED_DOOR);
    AActor* viewer = Stand(VIEWER_X, y);
    AActor* target = Stand(TARGET_X, y);
    SightBlockers blockers;
    ASSERT_FALSE(P_CheckSightEdges(viewer, target, 5.0f, &blockers));
    for (const int32_t line : blockers.line)
        EXPECT_GE(line, 0) << "every point was hidden by a line no opening crosses";

    node_t& root = nodes[numnodes - 1];
    const node_t loaded = root;
    root.children[0] = root.children[1] = uint16_t(numnodes);
    ++levelgeneration;         // changed in place
    target->x += 8 * FRACUNIT; // a step aside: the same door hides it
    EXPECT_FALSE(P_CheckSightEdges(viewer, target, 5.0f, &blockers));
    SightBlockers none;
    EXPECT_FALSE(
        RecoverableMessage([&] { P_CheckSightEdges(viewer, target, 5.0f, &none); }).empty())
        << "without the guesses the broken tree is walked";
    root = loaded;
    ++levelgeneration;

    const line_t& shut = lines[blockers.line[0]];
    sector_t& door = shut.frontsector->ceilingheight == shut.frontsector->floorheight
                         ? *shut.frontsector
                         : *shut.backsector;
    door.ceilingheight = 128 * FRACUNIT;
    EXPECT_TRUE(P_CheckSightEdges(viewer, target, 5.0f, &blockers));
    EXPECT_EQ(blockers.line[0], -1) << "a point seen has no blocker";
}

} // namespace
