// Lifts on a built map: the range of every type, a lift's round trip, perpetual lifts that
// never end, stasis and resuming, toggles closing and opening their sector, and lifts that
// bounce off an actor.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "dobject.h"
#include "dthinker.h"
#include "m_random.h"
#include "mover_fixtures.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_setup.h"
#include "r_data.h"

namespace
{
// A lift between a pit and a ledge; the pit's line has the lift behind it.
const char* const LIFTS = "map MAP01\n" LF_DEFAULT_LOOKS "default ceiling=192\n"
                          "sector lift rect=0,0,128,128 floor=64 tag=3 special=5\n"
                          "sector pit rect=128,0,256,128 floor=0 floorflat=FLOORRED\n"
                          "sector ledge rect=0,128,128,256 floor=96\n"
                          "line 128,0 128,128 front=pit\n";

// In the order of the sector lines in LIFTS, which must change together with these.
enum
{
    LIFT,
    PIT,
    LEDGE,
};

constexpr int LIFT_TAG = 3;
constexpr int LIFT_X = 64, LIFT_Y = 64;

struct RangeCase
{
    const char* name;
    DPlat::EPlatType type;
    fixed_t height;
    // In whole map units, unlike the fixed-point heights beside it.
    int lip;
    fixed_t low, high;
    DPlat::EPlatState status;
};

using P = DPlat;

// All ranges start from the lift's floor at 64, with the pit at 0, the ledge at 96 and ceilings at
// 192. A lip of 8 over the pit gives a low end of 8, and a value of 16 gives 48 or 80. The lowest
// ceiling, 192, is above the lift's own floor, so that low end is held to 64.
const RangeCase RANGE_CASES[] = {
    {"down, wait, up: to the lowest floor plus the lip", P::platDownWaitUpStay, 0, 8, MU(8), MU(64),
     P::down},
    {"up, wait, down: to the highest floor", P::platUpWaitDownStay, 0, 0, MU(64), MU(96), P::up},
    {"down by a value, back to where it started", P::platDownByValue, MU(16), 0, MU(48), MU(64),
     P::down},
    {"up by a value", P::platUpByValue, MU(16), 0, MU(64), MU(80), P::up},
    {"up by a value to stay", P::platUpByValueStay, MU(16), 0, MU(64), MU(80), P::up},
    {"raise to the next floor and stay", P::platRaiseAndStay, 0, 0, MU(64), MU(96), P::up},
    {"a toggle's low end is the ceiling", P::platToggle, 0, 0, MU(192), MU(64), P::down},
    {"down to the nearest floor plus the lip", P::platDownToNearestFloor, 0, 8, MU(8), MU(64),
     P::down},
    {"down to the lowest ceiling, at most the floor", P::platDownToLowestCeiling, 0, 0, MU(64),
     MU(64), P::down},
};

class PlatTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        Load(LIFTS);
        m_Lift = Sector(LIFT);
    }

    // Null once the lift has ended, or before one is made. The cast is unchecked, so the sector
    // must carry no other kind of floor mover.
    DPlat* LiftOf() const { return static_cast<DPlat*>(m_Lift->floordata); }

    int TicsUntilStatus(DPlat::EPlatState status, int limit)
    {
        // A lift may end and leave the sector during the wait, so the pointer is fetched and
        // tested again on every check.
        return TicsUntil([&] { return LiftOf() != nullptr && LiftOf()->m_Status == status; },
                         limit);
    }

    sector_t* m_Lift = nullptr;
};

TEST_F(PlatTest, EveryTypeTakesItsRange)
{
    for (const RangeCase& c : RANGE_CASES)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(EV_DoPlat(LIFT_TAG, nullptr, c.type, c.height, MU(4), 35, c.lip, 0));
        const DPlat* lift = LiftOf();
        EXPECT_EQ(lift->m_Low, c.low);
        EXPECT_EQ(lift->m_High, c.high);
        EXPECT_EQ(lift->m_Status, c.status);
        EXPECT_EQ(lift->m_Tag, LIFT_TAG);
        EXPECT_EQ(lift->m_Wait, 35);
        EXPECT_FALSE(lift->m_Crush);
        // Frees the sector for the next case. No tic has run, so the floor is still at 64 and the
        // ranges in the table hold for every row.
        ClearThinkers();
    }
}

// Down when the play draw is even.
TEST_F(PlatTest, APerpetualLiftStartsTheWayTheRandomNumberSays)
{
    std::set<int> seen;
    for (int index = 0; index < 8; ++index)
    {
        prndindex = uint8_t(index);
        // The index is advanced before the table is read, so a draw made at index 0 returns entry
        // 1.
        const bool down = (rndtable[index + 1] & 1) == 0;
        ASSERT_TRUE(EV_DoPlat(LIFT_TAG, nullptr, P::platPerpetualRaise, 0, MU(4), 35, 0, 0));
        EXPECT_EQ(LiftOf()->m_Status, down ? P::down : P::up);
        EXPECT_EQ(prndindex, index + 1) << "one draw";
        EXPECT_EQ(LiftOf()->m_Low, 0);
        EXPECT_EQ(LiftOf()->m_High, MU(96));
        seen.insert(LiftOf()->m_Status);
        ClearThinkers();
    }
    // Without this, eight table entries of the same parity would let the loop pass with one
    // direction untested.
    EXPECT_EQ(seen.size(), 2u) << "both ways occur";
}

TEST_F(PlatTest, ALiftGoesDownWaitsComesUpAndEnds)
{
    ASSERT_TRUE(EV_DoPlat(LIFT_TAG, nullptr, P::platDownWaitUpStay, 0, MU(8), 5, 0, 0));
    EXPECT_EQ(FloorTrace(m_Lift, 3), (std::vector<double>{56, 48, 40}));
    // After three steps the floor is at 40. Five more reach 0, and the sixth tic finds the arrival
    // and starts the wait.
    EXPECT_EQ(TicsUntilStatus(P::waiting, 20), 6);
    EXPECT_EQ(m_Lift->floorheight, 0);
    EXPECT_EQ(LiftOf()->m_Count, 5);
    EXPECT_EQ(TicsUntilStatus(P::up, 20), 5);
    // Eight steps of 8 back to 64, then the tic that finds the arrival and ends the lift.
    EXPECT_EQ(TicsUntil([&] { return m_Lift->floordata == nullptr; }, 20), 9);
    EXPECT_EQ(m_Lift->floorheight, MU(64));
}

TEST_F(PlatTest, APerpetualLiftWaitsAtBothEndsForeverUntilStoppedAndResumes)
{
    // Fixes the draw that picks the first direction, so each run is the same. The checks below
    // hold for either direction.
    M_ClearRandom();
    ASSERT_TRUE(EV_DoPlat(LIFT_TAG, nullptr, P::platPerpetualRaise, 0, MU(16), 10, 0, 0));
    const DPlat* lift = LiftOf();
    // Each way is 6 steps and the arrival, then 10 tics of waiting.
    std::vector<fixed_t> waitedAt;
    for (int round = 0; round < 4; ++round)
    {
        ASSERT_GE(TicsUntilStatus(P::waiting, 40), 0);
        waitedAt.push_back(m_Lift->floorheight);
        EXPECT_EQ(TicsUntil([&] { return lift->m_Status != P::waiting; }, 40), 10);
    }
    // The waits alternate between the two ends, so every second one is at the same height.
    EXPECT_EQ(waitedAt[0], waitedAt[2]);
    EXPECT_EQ(waitedAt[1], waitedAt[3]);
    EXPECT_NE(waitedAt[0], waitedAt[1]);
    EXPECT_EQ(CountOf<DPlat>(), 1);

    // Three of the six steps put the floor at 48 from either end, so the lift is stopped in
    // mid-travel and not while it waits.
    Tics(3);
    const P::EPlatState before = lift->m_Status;
    EV_StopPlat(LIFT_TAG);
    EXPECT_EQ(lift->m_Status, P::in_stasis);
    const fixed_t frozen = m_Lift->floorheight;
    Tics(50);
    EXPECT_EQ(m_Lift->floorheight, frozen);
    // The same call that starts a lift wakes the one in stasis, and returns false because no new
    // lift was made.
    EXPECT_FALSE(EV_DoPlat(LIFT_TAG, nullptr, P::platPerpetualRaise, 0, MU(16), 10, 0, 0))
        << "resumed, not created";
    // Stasis remembers the direction, so the lift goes on the way it was heading.
    EXPECT_EQ(lift->m_Status, before);
    EXPECT_EQ(CountOf<DPlat>(), 1);
}

TEST_F(PlatTest, AToggleClosesItsSectorInOneTicThenReopensItOnTheNextTrigger)
{
    ASSERT_TRUE(EV_DoPlat(LIFT_TAG, nullptr, P::platToggle, 0, MU(2), 0, 0, 0));
    Tic();
    // The speed of 2 plays no part: the floor covers all 128 units to the ceiling at once. For a
    // toggle, "down" means toward this closed position.
    EXPECT_EQ(m_Lift->floorheight, MU(192));
    EXPECT_EQ(LiftOf()->m_Status, P::in_stasis);
    Tics(5);
    EXPECT_EQ(m_Lift->floorheight, MU(192));

    EXPECT_TRUE(EV_DoPlat(LIFT_TAG, nullptr, P::platToggle, 0, MU(2), 0, 0, 0))
        << "a toggle trigger succeeds without creating";
    // A toggle does not end after its move. It rests in stasis and keeps the sector, and the next
    // trigger sends the same lift the other way.
    EXPECT_EQ(CountOf<DPlat>(), 1);
    Tic();
    EXPECT_EQ(m_Lift->floorheight, MU(64));
    EXPECT_EQ(LiftOf()->m_Status, P::in_stasis);

    // An actor in the way keeps the floor where it is; the lift still rests.
    Stand(LIFT_X, LIFT_Y);
    EXPECT_TRUE(EV_DoPlat(LIFT_TAG, nullptr, P::platToggle, 0, MU(2), 0, 0, 0));
    Tic();
    EXPECT_EQ(m_Lift->floorheight, MU(64));
    EXPECT_EQ(LiftOf()->m_Status, P::in_stasis);
    // The direction just tried is stored even though the floor did not move.
    EXPECT_EQ(LiftOf()->m_OldStatus, P::down);
}

TEST_F(PlatTest, ARaiseOnlyLiftBouncingOffAnActorComesDownAStepAndEnds)
{
    Stand(LIFT_X, LIFT_Y);
    // Under a ceiling of 192 the actor stands up to a floor of 136.
    ASSERT_TRUE(EV_DoPlat(LIFT_TAG, nullptr, P::platUpByValueStay, MU(100), MU(24), 35, 0, 0));
    // The target is 164. A fourth step, to 160, would leave the actor 32 units, so the floor stays
    // at 136 and the lift turns round.
    EXPECT_EQ(FloorTrace(m_Lift, 4), (std::vector<double>{88, 112, 136, 136}));
    EXPECT_EQ(LiftOf()->m_Status, P::down);
    Tic();
    // One step of 24 down from 136, and the lift ends there without returning to its starting
    // floor of 64.
    EXPECT_EQ(m_Lift->floorheight, MU(112));
    EXPECT_EQ(m_Lift->floordata, nullptr);
}

TEST_F(PlatTest, AManualLiftTakesTheSectorBehindItsLineAndMayChangeItsFloor)
{
    line_t* line = nullptr;
    // The pit must be in front and the lift behind, because a manual lift moves the back sector
    // and takes its new floor from the front one.
    for (int32_t i = 0; i < numlines; ++i)
        if (lines[i].frontsector == Sector(PIT) && lines[i].backsector == m_Lift) line = &lines[i];
    ASSERT_NE(line, nullptr);
    const int16_t red = int16_t(R_FlatNumForName("FLOORRED"));
    // The map gives the lift special 5. It must not be 0, or keeping it and clearing it would look
    // the same.
    const int16_t special = m_Lift->special;

    ASSERT_TRUE(EV_DoPlat(0, line, P::platDownWaitUpStay, 0, MU(4), 35, 0, 2));
    EXPECT_EQ(m_Lift->floorpic, red);
    EXPECT_EQ(m_Lift->special, special) << "change 2 keeps the special";
    EXPECT_EQ(LiftOf()->m_Tag, 0);
    EXPECT_FALSE(EV_DoPlat(0, line, P::platDownWaitUpStay, 0, MU(4), 35, 0, 0)) << "busy";
    ClearThinkers();

    ASSERT_TRUE(EV_DoPlat(0, line, P::platDownWaitUpStay, 0, MU(4), 35, 0, 1));
    // Change 1 clears the special, where change 2 left it alone. The floor is already red from the
    // first lift, so only the special is checked here.
    EXPECT_EQ(m_Lift->special, 0);
    // With tag 0 the sector comes from the line, so without a line there is nothing to move.
    EXPECT_FALSE(EV_DoPlat(0, nullptr, P::platDownWaitUpStay, 0, MU(4), 35, 0, 0));
}
} // namespace
