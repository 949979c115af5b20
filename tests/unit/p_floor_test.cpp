// Moving floors on built maps: every target rule and its sentinels, floors running, blocked and
// crushing, changes of texture and special, stairs with pacing, locks, reset and specials,
// donuts, changes without movement, and elevators.
#include <gtest/gtest.h>

#include <vector>

#include "damage_calls.h"
#include "dobject.h"
#include "dthinker.h"
#include "mover_fixtures.h"
#include "p_floor.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "r_data.h"

namespace
{
// Pairs the arguments of an EV_DoFloor call by tag with what the new mover must hold before a tic
// has run. Where created is false, the test looks for an empty floordata instead and does not read
// direction, dest, speed and crushes.
struct TargetCase
{
    const char* name;
    DFloor::EFloor type;
    int tag;
    // What this means depends on the type: a distance for floorRaiseByValue (32 + 8 = 40), an
    // absolute height for floorMoveToValue (100 stays 100), an offset on the found floor for
    // floorLowerToHighest (64 + 8 = 72).
    fixed_t height;
    bool crush;
    bool created;
    int direction;
    fixed_t dest;
    // In the instant rows this is the whole distance, 8 units for a move of 8, whatever speed was
    // passed in.
    fixed_t speed;
    // Not a copy of crush: the row that lowers by value passes crush as true and still expects a
    // mover that does not crush.
    bool crushes;
};

constexpr fixed_t SPEED = MU(2);

// The pad starts with its floor at 32 and its ceiling at 160, the lonely sector at 0 and 128. So a
// shortest texture of 64 gives 32 + 64 = 96 or 32 - 64 = -32, and the crusher aims at 96 - 8 = 88
// on the pad but at 128 - 8 = 120 alone. The direction can disagree with where the target lies, as
// in the row that lowers to 160, while floorMoveToValue picks it from the value. Floor searches
// that find no neighbour leave the target at the sector's own floor of 0.
const TargetCase TARGET_CASES[] = {
    {"lower to lowest", DFloor::floorLowerToLowest, PAD_TAG, 0, false, true, -1, 0, SPEED, false},
    {"lower to nearest", DFloor::floorLowerToNearest, PAD_TAG, 0, false, true, -1, 0, SPEED, false},
    {"lower to highest plus height", DFloor::floorLowerToHighest, PAD_TAG, MU(8), false, true, -1,
     MU(72), SPEED, false},
    {"lower by value", DFloor::floorLowerByValue, PAD_TAG, MU(8), true, true, -1, MU(24), SPEED,
     false},
    {"raise by value", DFloor::floorRaiseByValue, PAD_TAG, MU(8), false, true, 1, MU(40), SPEED,
     false},
    {"raise to highest", DFloor::floorRaiseToHighest, PAD_TAG, 0, false, true, 1, MU(64), SPEED,
     false},
    {"raise to nearest", DFloor::floorRaiseToNearest, PAD_TAG, 0, false, true, 1, MU(48), SPEED,
     false},
    {"raise and crush: 8 below the lowest ceiling around", DFloor::floorRaiseAndCrush, PAD_TAG, 0,
     true, true, 1, MU(88), SPEED, true},
    {"the reserved type has no target", DFloor::floorReserved, PAD_TAG, 0, false, false, 0, 0, 0,
     false},
    {"lower instantly", DFloor::floorLowerInstant, PAD_TAG, MU(8), false, true, -1, MU(24), MU(8),
     false},
    {"raise instantly", DFloor::floorRaiseInstant, PAD_TAG, MU(8), false, true, 1, MU(40), MU(8),
     false},
    {"move up to a value", DFloor::floorMoveToValue, PAD_TAG, MU(100), false, true, 1, MU(100),
     SPEED, false},
    {"move down to a value", DFloor::floorMoveToValue, PAD_TAG, MU(10), false, true, -1, MU(10),
     SPEED, false},
    {"raise to the lowest ceiling", DFloor::floorRaiseToLowestCeiling, PAD_TAG, 0, false, true, 1,
     MU(96), SPEED, false},
    {"raise by the shortest lower texture", DFloor::floorRaiseByTexture, PAD_TAG, 0, false, true, 1,
     MU(96), SPEED, false},
    {"lower and change", DFloor::floorLowerAndChange, PAD_TAG, 0, false, true, -1, 0, SPEED, false},
    {"raise and change", DFloor::floorRaiseAndChange, PAD_TAG, MU(8), false, true, 1, MU(40), SPEED,
     false},
    {"raise to the lowest floor, which lies below", DFloor::floorRaiseToLowest, PAD_TAG, 0, false,
     true, 1, 0, SPEED, false},
    {"raise to the ceiling", DFloor::floorRaiseToCeiling, PAD_TAG, 0, false, true, 1, MU(160),
     SPEED, false},
    {"lower to the lowest ceiling", DFloor::floorLowerToLowestCeiling, PAD_TAG, 0, false, true, -1,
     MU(96), SPEED, false},
    {"lower by the shortest lower texture", DFloor::floorLowerByTexture, PAD_TAG, 0, false, true,
     -1, MU(-32), SPEED, false},
    {"lower to the ceiling", DFloor::floorLowerToCeiling, PAD_TAG, 0, false, true, -1, MU(160),
     SPEED, false},
    {"a donut's type is for donuts", DFloor::donutRaise, PAD_TAG, 0, false, false, 0, 0, 0, false},
    {"alone, raise to highest stays", DFloor::floorRaiseToHighest, LONELY_TAG, 0, false, true, 1, 0,
     SPEED, false},
    {"alone, lower to highest stays", DFloor::floorLowerToHighest, LONELY_TAG, MU(8), false, true,
     -1, 0, SPEED, false},
    {"alone, lower to the lowest ceiling stays", DFloor::floorLowerToLowestCeiling, LONELY_TAG, 0,
     false, true, -1, 0, SPEED, false},
    {"alone, raise by texture stays", DFloor::floorRaiseByTexture, LONELY_TAG, 0, false, true, 1, 0,
     SPEED, false},
    {"alone, lower by texture stays", DFloor::floorLowerByTexture, LONELY_TAG, 0, false, true, -1,
     0, SPEED, false},
    {"alone, raise and crush takes the sector's own ceiling", DFloor::floorRaiseAndCrush,
     LONELY_TAG, 0, true, true, 1, MU(120), SPEED, true},
};

// Loads no map itself, so each test calls Load before it uses Sector or the line helpers, which
// walk the global lines.
class FloorTest : public MoverTest
{
protected:
    // The cast is unchecked: floordata must hold a DFloor, and a null stays null. Elevators sit in
    // the same field and have to be cast to DElevator instead.
    static DFloor* FloorOf(const sector_t* sector)
    {
        return static_cast<DFloor*>(sector->floordata);
    }

    static int16_t Flat(const char* name) { return int16_t(R_FlatNumForName(name)); }

    // A line between the two sectors, either way round, or null.
    static line_t* LineBetween(const sector_t* a, const sector_t* b)
    {
        for (int32_t i = 0; i < numlines; ++i)
        {
            const line_t& line = lines[i];
            // Which room is the front depends on how the line was made, so both orders count. The
            // caller has to read frontsector and backsector to learn which way it got.
            if ((line.frontsector == a && line.backsector == b) ||
                (line.frontsector == b && line.backsector == a))
                return &lines[i];
        }
        return nullptr;
    }

    // A line whose front side faces the sector.
    static line_t* LineFacing(const sector_t* sector)
    {
        for (int32_t i = 0; i < numlines; ++i)
            if (lines[i].frontsector == sector) return &lines[i];
        // ADD_FAILURE marks the test failed without leaving it, since the fatal ASSERT macros work
        // only in functions returning void. The caller then goes on with null.
        ADD_FAILURE() << "no line faces the sector";
        return nullptr;
    }
};

TEST_F(FloorTest, EveryTypeTakesItsTarget)
{
    // One load serves all rows because no tic runs: the floors stay at their starting heights, and
    // each mover is removed before the next row.
    Load(MF_PAD);
    for (const TargetCase& c : TARGET_CASES)
    {
        SCOPED_TRACE(c.name);
        const sector_t* sector = Sector(c.tag == PAD_TAG ? PAD_SECTOR : LONELY);
        // With a null line the sector is found by its tag; the final 0 asks for no change of
        // texture or special.
        EXPECT_EQ(EV_DoFloor(c.type, nullptr, c.tag, SPEED, c.height, c.crush, 0), c.created);
        if (c.created)
        {
            const DFloor* floor = FloorOf(sector);
            // A failed ASSERT leaves the whole test, so the rows after this one are not run
            // either; going on would read through null.
            ASSERT_NE(floor, nullptr);
            EXPECT_EQ(floor->m_Type, c.type);
            EXPECT_EQ(floor->m_Direction, c.direction);
            EXPECT_EQ(floor->m_FloorDestHeight, c.dest);
            EXPECT_EQ(floor->m_Speed, c.speed);
            EXPECT_EQ(floor->m_Crush, c.crushes);
            EXPECT_EQ(floor->m_OrgHeight, sector->floorheight);
        }
        else
            EXPECT_EQ(sector->floordata, nullptr);
        // Without this the next row on the same sector would find it busy and get no mover.
        ClearThinkers();
    }
}

TEST_F(FloorTest, ABusySectorIsSkipped)
{
    Load(MF_PAD);
    ASSERT_TRUE(EV_DoFloor(DFloor::floorRaiseToNearest, nullptr, PAD_TAG, SPEED, 0, false, 0));
    // The first mover has had no tic, so it still holds the pad. The refusal must also leave it in
    // place, which the check of its type shows.
    EXPECT_FALSE(EV_DoFloor(DFloor::floorLowerToLowest, nullptr, PAD_TAG, SPEED, 0, false, 0));
    EXPECT_EQ(FloorOf(Sector(PAD_SECTOR))->m_Type, DFloor::floorRaiseToNearest);
}

TEST_F(FloorTest, AManualFloorMovesTheSectorBehindItsLine)
{
    Load(MF_PAD);
    line_t* line = LineBetween(Sector(PAD_SECTOR), Sector(NORTH));
    ASSERT_NE(line, nullptr);
    // A line together with tag 0 names the sector behind the line instead of the tagged ones. The
    // checks go through the line, as either room may be its back.
    EXPECT_TRUE(EV_DoFloor(DFloor::floorRaiseByValue, line, 0, SPEED, MU(8), false, 0));
    EXPECT_NE(line->backsector->floordata, nullptr);
    EXPECT_EQ(line->frontsector->floordata, nullptr);
    EXPECT_FALSE(EV_DoFloor(DFloor::floorRaiseByValue, line, 0, SPEED, MU(8), false, 0)) << "busy";
    EXPECT_FALSE(EV_DoFloor(DFloor::floorRaiseToNearest, nullptr, 0, SPEED, 0, false, 0))
        << "no line to take a sector from";
    EXPECT_FALSE(EV_DoFloor(DFloor::floorRaiseByValue, LineFacing(Sector(LONELY)), 0, SPEED, MU(8),
                            false, 0))
        << "a wall has nothing behind it";
}

TEST_F(FloorTest, AFloorRunsToItsTargetAndFreesItsSector)
{
    Load(MF_PAD);
    sector_t* pad = Sector(PAD_SECTOR);
    ASSERT_TRUE(EV_DoFloor(DFloor::floorRaiseToNearest, nullptr, PAD_TAG, MU(6), 0, false, 0));
    // From 32 at 6 a tic the floor passes 38 and 44. A full third step would reach 50, so the last
    // one is cut to the target of 48.
    EXPECT_EQ(FloorTrace(pad, 2), (std::vector<double>{38, 44}));
    EXPECT_NE(pad->floordata, nullptr);
    Tic();
    EXPECT_EQ(Units(pad->floorheight), 48);
    EXPECT_EQ(pad->floordata, nullptr);
    EXPECT_TRUE(pad->moved);
}

TEST_F(FloorTest, ANonCrushingFloorRisingIntoAnActorIsPutBackAndKeepsTrying)
{
    Load(MF_PAD);
    sector_t* lonely = Sector(LONELY);
    AActor* actor = Stand(1152, 1152);
    // The step of 24 is chosen so that the third lands exactly on the limit of 72 and the fourth,
    // to 96, is the first that fails.
    ASSERT_TRUE(
        EV_DoFloor(DFloor::floorRaiseByValue, nullptr, LONELY_TAG, MU(24), MU(100), false, 0));
    // 128 − 56 = 72 is as high as the floor can go under the actor.
    EXPECT_EQ(FloorTrace(lonely, 5), (std::vector<double>{24, 48, 72, 72, 72}));
    EXPECT_EQ(actor->z, MU(72));
    EXPECT_NE(lonely->floordata, nullptr) << "the mover keeps trying";
    // A floor that does not crush has to undo its step without hurting what blocks it.
    EXPECT_TRUE(DamageCalls.empty());

    // With the actor gone the same mover goes on from 72: a full step to 96, then one cut to 100.
    actor->Destroy();
    EXPECT_EQ(FloorTrace(lonely, 2), (std::vector<double>{96, 100}));
}

TEST_F(FloorTest, RaiseAndCrushStopsEightBelowTheCeilingAndKeepsPushingOnAnActor)
{
    Load(MF_PAD);
    sector_t* lonely = Sector(LONELY);
    AActor* actor = Stand(1152, 1152);
    ASSERT_TRUE(EV_DoFloor(DFloor::floorRaiseAndCrush, nullptr, LONELY_TAG, MU(8), 0, true, 0));
    // The target is 128 - 8 = 120, reached after 15 tics of 8 units; the sixteenth shows the floor
    // staying there. Unlike a floor that does not crush, this one keeps its steps past 72 although
    // the actor is in the way.
    EXPECT_EQ(FloorTrace(lonely, 16), (std::vector<double>{8, 16, 24, 32, 40, 48, 56, 64, 72, 80,
                                                           88, 96, 104, 112, 120, 120}));
    EXPECT_EQ(lonely->floordata, nullptr);
    // From 80 on the actor no longer fits (level times 9 to 15): hurt on the multiple of 4.
    ASSERT_EQ(DamageCalls.size(), 1u);
    // Of the level times 9 to 15 only 12 divides by 4, which is why a single call is expected.
    EXPECT_EQ(DamageCalls[0].target, actor);
    EXPECT_EQ(DamageCalls[0].damage, 10);
}

TEST_F(FloorTest, ChangingFloorsTakeTheirModelsTextureAndSpecialOnArrival)
{
    Load(MF_PAD);
    sector_t* pad = Sector(PAD_SECTOR);
    // Read before the loop, because a row may leave the pad with a neighbour's texture.
    const int16_t own = pad->floorpic;
    const int16_t red = Flat("FLOORRED"), blue = Flat("FLOORBLU");
    const int16_t southSpecial = Sector(SOUTH)->special, eastSpecial = Sector(EAST)->special;
    const line_t* southLine = LineFacing(Sector(SOUTH));
    struct ChangeCase
    {
        const char* name;
        DFloor::EFloor type;
        const line_t* line;
        // CHANGE_NUMERIC_MODEL takes as model the neighbour whose floor lies at the target;
        // without it the model is the line's front sector. The low part handles the special: 1
        // clears it, 2 copies the model's, 3 leaves it. With 0 nothing is asked for, though
        // floorLowerAndChange brings its own change. A rise from 32 to 48 finds the blue east
        // room; a rise by 3 to 35 finds no neighbour, so the pad keeps its look.
        int change;
        int16_t texture;
        int16_t special;
    } cases[] = {
        {"lower and change takes the neighbour at the target", DFloor::floorLowerAndChange, nullptr,
         0, red, southSpecial},
        {"a numeric model with the special cleared", DFloor::floorRaiseToNearest, nullptr,
         CHANGE_NUMERIC_MODEL | 1, blue, 0},
        {"a numeric model with its special", DFloor::floorRaiseToNearest, nullptr,
         CHANGE_NUMERIC_MODEL | 2, blue, eastSpecial},
        {"a numeric model, texture only", DFloor::floorRaiseToNearest, nullptr,
         CHANGE_NUMERIC_MODEL | 3, blue, 0x40},
        {"no neighbour at the target: no change", DFloor::floorRaiseByValue, nullptr,
         CHANGE_NUMERIC_MODEL | 2, own, 0x40},
        {"the trigger's front sector as model", DFloor::floorRaiseByValue, southLine, 2, red,
         southSpecial},
        {"no change asked", DFloor::floorRaiseToNearest, nullptr, 0, own, 0x40},
    };
    for (const ChangeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The row before has moved and changed the pad, so height, texture and special are put
        // back; the targets are reckoned from 32.
        pad->floorheight = MU(32);
        pad->floorpic = own;
        pad->special = 0x40;
        // The speed of 64 exceeds each distance here, the longest being 32 down to 0, so the floor
        // arrives in one step. The height of 3 matters to the rows that raise by value. EV_DoFloor
        // takes a pointer to a line it may change, hence the cast.
        ASSERT_TRUE(EV_DoFloor(c.type, const_cast<line_t*>(c.line), PAD_TAG, MU(64), MU(3), false,
                               c.change));
        EXPECT_EQ(pad->floorpic, own) << "nothing changes before the arrival";
        // Fatal, because the texture and special prove nothing while the mover is still under way.
        ASSERT_GE(TicsUntil([&] { return pad->floordata == nullptr; }, 10), 1);
        EXPECT_EQ(pad->floorpic, c.texture);
        EXPECT_EQ(pad->special, c.special);
    }
}

TEST_F(FloorTest, RaiseAndChangeTakesTheTriggersFrontSectorAtOnce)
{
    Load(MF_PAD);
    sector_t* pad = Sector(PAD_SECTOR);
    line_t* line = LineFacing(Sector(EAST));
    // The change argument is 0, so the copy comes from the type itself, and no tic runs before the
    // checks: the pad changes at the start and not on arrival.
    ASSERT_TRUE(EV_DoFloor(DFloor::floorRaiseAndChange, line, PAD_TAG, SPEED, MU(8), false, 0));
    EXPECT_EQ(pad->floorpic, Flat("FLOORBLU"));
    EXPECT_EQ(pad->special, Sector(EAST)->special);
}

// Four steps east of each other, each line facing the next step.
const char* const STAIRS = "map MAP01\n" LF_DEFAULT_LOOKS "default ceiling=256\n"
                           "sector s1 rect=0,0,64,128 tag=5\n"
                           "sector s2 rect=64,0,128,128\n"
                           "sector s3 rect=128,0,192,128\n"
                           "sector s4 rect=192,0,256,128\n"
                           "sector other rect=256,0,320,128 floorflat=FLOORRED\n"
                           "line 64,0 64,128 front=s1\n"
                           "line 128,0 128,128 front=s2\n"
                           "line 192,0 192,128 front=s3\n"
                           "line 256,0 256,128 front=s4\n";

// Has to match the tag written in STAIRS, where the first step alone carries it; the others are
// found from step to step.
constexpr int STAIR_TAG = 5;

// Works on STAIRS, whose sectors are numbered in the order they are written: 0 to 3 are the steps
// from the bottom up, 4 is the room with the other flat.
class StairTest : public FloorTest
{
protected:
    void SetUp() override
    {
        FloorTest::SetUp();
        Load(STAIRS);
    }

    // Entry [i][t] is the height of step i after t + 1 further tics. All steps are read in the
    // same tic, because running the tics again for each step would move the others on.
    std::vector<std::vector<double>> StepTraces(int tics)
    {
        std::vector<std::vector<double>> traces(4);
        for (int t = 0; t < tics; ++t)
        {
            Tic();
            for (int i = 0; i < 4; ++i)
                traces[size_t(i)].push_back(Units(Sector(i)->floorheight));
        }
        return traces;
    }

    // Asks whether a mover holds a step, not whether its floor changes height: a step resting
    // between strides or waiting for its reset counts as moving.
    bool AnyStepMoves() const
    {
        for (int i = 0; i < 4; ++i)
            if (Sector(i)->floordata != nullptr) return true;
        return false;
    }
};

// Size 8, speed 2: 4 tics a step, then a rest of 3 tics.
TEST_F(StairTest, StepsRiseInStrideAndRestBetweenStrides)
{
    ASSERT_TRUE(EV_BuildStairs(STAIR_TAG, 0, nullptr, MU(8), MU(2), 3, 0, 0, 0));
    // Each mover knows its final height from the start, 8, 16, 24 and 32, though it climbs there
    // in strides of 8.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FloorOf(Sector(i))->m_FloorDestHeight, MU(8 * (i + 1)));
    EXPECT_EQ(Sector(4)->floordata, nullptr) << "another flat ends the stair";
    // The fourth step needs 4 strides of 4 tics with 3 rests of 3 between them, 25 tics in all, so
    // 27 tics cover its climb and the start of its last rest.
    const std::vector<std::vector<double>> traces = StepTraces(27);
    const std::vector<double> s1 = {2, 4, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                                    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    const std::vector<double> s2 = {2,  4,  6,  8,  8,  8,  8,  10, 12, 14, 16, 16, 16, 16,
                                    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
    const std::vector<double> s4 = {2,  4,  6,  8,  8,  8,  8,  10, 12, 14, 16, 16, 16, 16,
                                    18, 20, 22, 24, 24, 24, 24, 26, 28, 30, 32, 32, 32};
    EXPECT_EQ(traces[0], s1);
    EXPECT_EQ(traces[1], s2);
    EXPECT_EQ(traces[3], s4);
    // The climb ends on tic 25, tics 26 to 28 are the rest, and the mover goes on tic 29, where
    // another stride would have begun: 2 tics after the 27 already run.
    EXPECT_EQ(TicsUntil([&] { return !AnyStepMoves(); }, 10), 2) << "the last rest, then done";
}

TEST_F(StairTest, AStairStillMovingCannotBeBuiltAgainUntilAllStepsArrived)
{
    ASSERT_TRUE(EV_BuildStairs(STAIR_TAG, 0, nullptr, MU(8), MU(8), 0, 0, 0, 0));
    Tics(2);
    EXPECT_EQ(Sector(0)->floordata, nullptr) << "the first step arrived";
    // The first step's floordata is empty, so a test for a busy floor alone would let this
    // through; stairlock keeps the stair closed until the last step is done.
    EXPECT_FALSE(EV_BuildStairs(STAIR_TAG, 0, nullptr, MU(8), MU(8), 0, 0, 0, 0));
    TicsUntil([&] { return !AnyStepMoves(); }, 20);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Sector(i)->stairlock, 0) << "step " << i;
    // The 1 builds downward. The first step now stands at 8, so the targets are 0, -8, -16 and
    // -24.
    EXPECT_TRUE(EV_BuildStairs(STAIR_TAG, 1, nullptr, MU(8), MU(8), 0, 0, 0, 0));
    // Down from the first step's floor, each step one below the last.
    EXPECT_EQ(FloorOf(Sector(3))->m_FloorDestHeight, MU(-24));
}

TEST_F(StairTest, ResetStairsReturnToTheirStartAfterTheResetTime)
{
    // The reset time of 105 counts from the build, not from the arrival: the fourth step is up
    // after 32 / 4 = 8 tics and then waits.
    ASSERT_TRUE(EV_BuildStairs(STAIR_TAG, 0, nullptr, MU(8), MU(4), 0, 105, 0, 0));
    Tics(104);
    EXPECT_EQ(Units(Sector(3)->floorheight), 32);
    EXPECT_EQ(FloorOf(Sector(3))->m_Type, DFloor::waitStair);
    // Tic 105 turns the waiting step into a resetting one without lowering it yet, so the way down
    // still takes 8 tics.
    Tic();
    EXPECT_EQ(FloorOf(Sector(3))->m_Type, DFloor::resetStair);
    EXPECT_EQ(TicsUntil([&] { return !AnyStepMoves(); }, 20), 8) << "the rest of 32 units at 4";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Sector(i)->floorheight, 0) << "step " << i;
}

TEST_F(StairTest, StepsBySpecialsFollowTheAlternatingSpecialsAndMayArriveTogether)
{
    for (int i = 0; i < 4; ++i)
        Sector(i)->special = i % 2 == 0 ? 26 : 27;
    Sector(4)->special = 27; // the step after a 27 would be a 26
    for (const int usespecials : {1, 2})
    {
        SCOPED_TRACE(usespecials);
        ASSERT_TRUE(EV_BuildStairs(STAIR_TAG, 0, nullptr, MU(8), MU(2), 0, 0, 0, usespecials));
        EXPECT_EQ(Sector(4)->floordata, nullptr);
        // With 1 the steps share one speed and arrive one after another. With 2 the speeds 2, 4, 6
        // and 8 match climbs of 8, 16, 24 and 32, so each takes 4 tics.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FloorOf(Sector(i))->m_Speed, usespecials == 2 ? MU(2 * (i + 1)) : MU(2));
        EXPECT_FALSE(FloorOf(Sector(0))->m_Crush) << "only stairs along lines crush";
        if (usespecials == 2)
        {
            EXPECT_GT(TicsUntil([&] { return Sector(0)->floordata == nullptr; }, 40), 0);
            EXPECT_FALSE(AnyStepMoves()) << "all arrive with the first";
        }
        // Mode 1 runs no tic, so mode 2 starts from floors at 0 as well. Movers removed before the
        // stair is done leave its locks set, so these are cleared by hand; otherwise the next
        // build would be refused.
        ClearThinkers();
        for (int i = 0; i < 5; ++i)
            Sector(i)->stairlock = 0;
    }
}

TEST_F(StairTest, OnlyStairsAlongLinesAtFourUnitsCrush)
{
    ASSERT_TRUE(EV_BuildStairs(STAIR_TAG, 0, nullptr, MU(8), MU(4), 0, 0, 0, 0));
    EXPECT_TRUE(FloorOf(Sector(0))->m_Crush);
    EXPECT_TRUE(FloorOf(Sector(3))->m_Crush);
    EXPECT_FALSE(EV_BuildStairs(STAIR_TAG, 0, nullptr, MU(8), 0, 0, 0, 0, 0)) << "speed 0";
}

// Four rooms round a point, each the neighbour of two: a stair by specials from the first finds
// only busy ones, round and round.
TEST_F(FloorTest, AStairThroughARingOfBusySectorsEnds)
{
    // The sectors touch in a circle, a to b to c to d and back to a, so with alternating specials
    // each has a neighbour that fits as the next step and the search meets no natural end.
    Load("map MAP01\n" LF_DEFAULT_LOOKS "sector a rect=0,0,128,128 tag=3\n"
         "sector b rect=128,0,256,128\n"
         "sector c rect=128,128,256,256\n"
         "sector d rect=0,128,128,256\n");
    for (int i = 0; i < 4; ++i)
        Sector(i)->special = i % 2 == 0 ? 26 : 27;
    // A bare mover is enough to make a sector busy: it enters itself in floordata, where the last
    // loop finds it again.
    for (int i = 1; i < 4; ++i)
        new DFloor(Sector(i));
    // The first step alone makes the call a success. Returning at all is the point: an endless
    // search would hang here.
    EXPECT_TRUE(EV_BuildStairs(3, 0, nullptr, MU(8), MU(2), 0, 0, 0, 1));
    EXPECT_EQ(FloorOf(Sector(0))->m_Type, DFloor::buildStair);
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(FloorOf(Sector(i))->m_Type, DFloor::buildStair);
}

// A pillar in a pool in a room; the pool's lines all face the pool.
const char* const DONUT =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,384,384 floorflat=FLOORBLU\n"
    "sector pool rect=64,64,320,320 floor=-16 floorflat=FLOORRED special=5\n"
    "sector pillar rect=128,128,256,256 floor=32 tag=7\n"
    "sector lonely rect=1024,0,1152,128 tag=7\n"
    "line 64,64 320,64 front=pool\n"
    "line 320,64 320,320 front=pool\n"
    "line 320,320 64,320 front=pool\n"
    "line 64,320 64,64 front=pool\n"
    "line 128,128 256,128 front=pool\n"
    "line 256,128 256,256 front=pool\n"
    "line 256,256 128,256 front=pool\n"
    "line 128,256 128,128 front=pool\n";

TEST_F(FloorTest, ADonutLowersThePillarAndRaisesThePoolToTheRoom)
{
    Load(DONUT);
    // Sectors are numbered in the order DONUT writes them: room 0, pool 1, pillar 2, lonely 3.
    sector_t* pool = Sector(1);
    sector_t* pillar = Sector(2);
    // The first speed is the pillar's, the second the pool's. Both head for the room's floor at 0,
    // and 32 / 8 and 16 / 4 make 4 tics each; the fifth tic below shows them at rest.
    ASSERT_TRUE(EV_DoDonut(7, MU(8), MU(4)));
    EXPECT_EQ(Sector(3)->floordata, nullptr) << "the lonely sector has no pool";
    std::vector<double> pillarTrace, poolTrace;
    for (int t = 0; t < 5; ++t)
    {
        Tic();
        pillarTrace.push_back(Units(pillar->floorheight));
        poolTrace.push_back(Units(pool->floorheight));
    }
    EXPECT_EQ(pillarTrace, (std::vector<double>{24, 16, 8, 0, 0}));
    EXPECT_EQ(poolTrace, (std::vector<double>{-12, -8, -4, 0, 0}));
    EXPECT_EQ(pool->floordata, nullptr);
    EXPECT_EQ(pool->floorpic, Flat("FLOORBLU"));
    EXPECT_EQ(pool->special, 0);
    EXPECT_EQ(pillar->floorpic, Flat("FLOORGRY")) << "the pillar keeps its own";

    EXPECT_FALSE(EV_DoDonut(8, MU(8), MU(4))) << "no sector of the tag";
}

TEST_F(FloorTest, ADonutWithoutAPoolStillCountsAsActivated)
{
    Load(DONUT);
    Sector(2)->tag = 0;
    // The chains have to be rebuilt after a tag is changed by hand, so that a lookup by tag sees
    // the lonely sector as the one bearer of 7.
    P_BuildTagChains();
    EXPECT_TRUE(EV_DoDonut(7, MU(8), MU(4)));
    EXPECT_EQ(Sector(3)->floordata, nullptr);
    EXPECT_EQ(Sector(1)->floordata, nullptr);
}

TEST_F(FloorTest, ChangesWithoutMovementCopyATriggerOrANeighbourAtTheFloor)
{
    Load(MF_PAD);
    sector_t* pad = Sector(PAD_SECTOR);
    EXPECT_TRUE(EV_DoChange(LineFacing(Sector(EAST)), 0, PAD_TAG));
    EXPECT_EQ(pad->floorpic, Flat("FLOORBLU"));
    EXPECT_EQ(pad->special, Sector(EAST)->special);

    // The west room's floor is at the pad's height.
    EXPECT_TRUE(EV_DoChange(nullptr, 1, PAD_TAG));
    // Type 1 copies from a neighbour whose floor is level with the sector's own and needs no line,
    // while type 0 above copied from the line's front sector.
    EXPECT_EQ(pad->floorpic, Sector(WEST)->floorpic);
    EXPECT_EQ(pad->special, Sector(WEST)->special);
    EXPECT_EQ(pad->floordata, nullptr);

    // The result tells whether a sector has the tag, not whether it changed; tag 99 has none.
    EXPECT_TRUE(EV_DoChange(nullptr, 1, LONELY_TAG)) << "found, though nothing to copy";
    EXPECT_FALSE(EV_DoChange(nullptr, 1, 99));
}

// A car between a low and a high room; the high room faces the car.
const char* const SHAFT =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector car rect=0,0,128,128 floor=0 ceiling=128 tag=9\n"
    "sector low rect=0,-128,128,0 floor=-64 ceiling=100\n"
    "sector high rect=0,128,128,256 floor=96 ceiling=256\n"
    "line 0,128 128,128 front=high\n";

struct ElevatorCase
{
    const char* name;
    DElevator::EElevator type;
    // Set for elevateCurrent, which aims at the floor of the line's front sector; the other types
    // get a null line.
    bool withLine;
    fixed_t height;
    int direction;
    // The car is 128 high, so each ceiling target is the floor target plus 128: 96 and 224, or -64
    // and 64.
    fixed_t floor, ceiling;
};

const ElevatorCase ELEVATOR_CASES[] = {
    {"up to the next floor", DElevator::elevateUp, false, 0, 1, MU(96), MU(224)},
    {"down to the next floor", DElevator::elevateDown, false, 0, -1, MU(-64), MU(64)},
    {"to the trigger's floor", DElevator::elevateCurrent, true, 0, 1, MU(96), MU(224)},
    {"raised by a height", DElevator::elevateRaise, false, MU(20), 1, MU(20), MU(148)},
    {"lowered by a height", DElevator::elevateLower, false, MU(20), -1, MU(-20), MU(108)},
};

TEST_F(FloorTest, ElevatorsTakeBothPlanesToTheirTargets)
{
    Load(SHAFT);
    sector_t* car = Sector(0);
    line_t* line = LineFacing(Sector(2));
    for (const ElevatorCase& c : ELEVATOR_CASES)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(EV_DoElevator(c.withLine ? line : nullptr, c.type, MU(8), c.height, 9));
        const auto* elevator = static_cast<const DElevator*>(car->floordata);
        // One mover stands in both slots, so the car's floor and ceiling are busy together.
        EXPECT_EQ(car->ceilingdata, elevator);
        EXPECT_EQ(elevator->m_Direction, c.direction);
        EXPECT_EQ(elevator->m_FloorDestHeight, c.floor);
        EXPECT_EQ(elevator->m_CeilingDestHeight, c.ceiling);
        EXPECT_FALSE(EV_DoElevator(nullptr, DElevator::elevateUp, MU(8), 0, 9)) << "busy";
        ClearThinkers();
    }
    // The car is free again here, so the refusal comes from the null line: without it
    // elevateCurrent has no floor to aim at.
    EXPECT_FALSE(EV_DoElevator(nullptr, DElevator::elevateCurrent, MU(8), 0, 9));
}

TEST_F(FloorTest, AnElevatorCarriesItsRiderAndKeepsItsHeight)
{
    Load(SHAFT);
    sector_t* car = Sector(0);
    AActor* rider = Stand(64, 64);
    ASSERT_TRUE(EV_DoElevator(nullptr, DElevator::elevateUp, MU(32), 0, 9));
    std::vector<double> floors, gaps;
    for (int t = 0; t < 4; ++t)
    {
        Tic();
        floors.push_back(Units(car->floorheight));
        gaps.push_back(Units(car->ceilingheight - car->floorheight));
    }
    // 96 units at 32 take three tics, and the fourth shows the car at rest.
    EXPECT_EQ(floors, (std::vector<double>{32, 64, 96, 96}));
    EXPECT_EQ(gaps, (std::vector<double>{128, 128, 128, 128}));
    EXPECT_EQ(rider->z, MU(96));
    EXPECT_EQ(car->floordata, nullptr);
    EXPECT_EQ(car->ceilingdata, nullptr);

    // Down the ceiling leads, to the next floor below 96.
    ASSERT_TRUE(EV_DoElevator(nullptr, DElevator::elevateDown, MU(32), 0, 9));
    // From 96 to -64 is 160 units, 5 tics at 32. The mover holds the car one tic longer, hence 6.
    EXPECT_EQ(TicsUntil([&] { return car->floordata == nullptr; }, 10), 6);
    EXPECT_EQ(Units(car->floorheight), -64);
    EXPECT_EQ(Units(car->ceilingheight), 64);
    EXPECT_EQ(rider->z, MU(-64));
}
} // namespace
