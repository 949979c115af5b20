// Pillars on a built map: building to the middle or to a height with both planes arriving
// together, opening a closed sector, the sectors each kind refuses, and crushing.
#include <gtest/gtest.h>

#include <vector>

#include "damage_calls.h"
#include "mover_fixtures.h"
#include "p_pillar.h"
#include "p_setup.h"

namespace
{
// An open column beside a closed one.
const char* const COLUMNS =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector column rect=0,0,128,128 floor=0 ceiling=128 tag=6\n"
    "sector around rect=128,0,384,128 floor=-32 ceiling=256\n"
    "sector closed rect=0,128,128,256 floor=64 ceiling=64 tag=7\n";

// These follow the order of the sector lines in COLUMNS, so a sector added or moved there must
// move here too.
enum
{
    COLUMN,
    AROUND,
    CLOSED,
};

class PillarTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        Load(COLUMNS);
    }

    static DPillar* PillarOf(const sector_t* sector)
    {
        return static_cast<DPillar*>(sector->floordata);
    }

    // Floor and ceiling after each tic until the pillar is gone.
    static std::vector<std::pair<double, double>> Run(const sector_t* sector, int limit)
    {
        std::vector<std::pair<double, double>> trace;
        // The tic that removes the pillar is still recorded, so a trace has one entry more than
        // the steps taken. The limit turns a pillar that never ends into a failed comparison
        // instead of a hang.
        for (int t = 0; t < limit && sector->floordata != nullptr; ++t)
        {
            Tic();
            trace.emplace_back(Units(sector->floorheight), Units(sector->ceilingheight));
        }
        return trace;
    }
};

TEST_F(PillarTest, BuildingMeetsInTheMiddleWithBothPlanesAtOneSpeed)
{
    sector_t* column = Sector(COLUMN);
    ASSERT_TRUE(EV_DoPillar(DPillar::pillarBuild, 6, MU(16), 0, 0, false));
    EXPECT_EQ(column->ceilingdata, column->floordata);
    EXPECT_EQ(PillarOf(column)->m_FloorSpeed, MU(16));
    EXPECT_EQ(PillarOf(column)->m_CeilingSpeed, MU(16));
    // Height 0 means the middle, here 64. Four steps of 16 bring both planes there, and a fifth
    // tic finds them arrived and ends the pillar.
    const std::vector<std::pair<double, double>> expected = {
        {16, 112}, {32, 96}, {48, 80}, {64, 64}, {64, 64}};
    EXPECT_EQ(Run(column, 10), expected);
    EXPECT_EQ(column->ceilingdata, nullptr);
}

TEST_F(PillarTest, BuildingToAHeightSlowsTheShorterWaySoBothArriveTogether)
{
    sector_t* column = Sector(COLUMN);
    ASSERT_TRUE(EV_DoPillar(DPillar::pillarBuild, 6, MU(8), MU(32), 0, false));
    const DPillar* pillar = PillarOf(column);
    EXPECT_EQ(pillar->m_CeilingSpeed, MU(8));
    // The ceiling has 96 units to go and the floor 32, so the floor gets 8 * 32 / 96, about 2.67
    // units a tic.
    EXPECT_EQ(pillar->m_FloorSpeed, FixedDiv(FixedMul(MU(8), MU(32)), MU(96)));
    const auto trace = Run(column, 20);
    ASSERT_EQ(trace.size(), 13u) << "12 steps of the ceiling, then both arrive";
    EXPECT_EQ(trace.back(), std::make_pair(32.0, 32.0));
    // The floor's speed is rounded down to a fixed-point number, so twelve steps leave it a
    // fraction short of 32 and the thirteenth closes the gap.
    EXPECT_LT(trace[11].first, 32) << "the floor was not there before";
}

TEST_F(PillarTest, OpeningAClosedSectorGoesToTheFloorsAndCeilingsAround)
{
    sector_t* closed = Sector(CLOSED);
    ASSERT_TRUE(EV_DoPillar(DPillar::pillarOpen, 7, MU(16), 0, 0, false));
    EXPECT_EQ(PillarOf(closed)->m_FloorTarget, 0);
    // Only the column shares an edge with the closed sector, which gives 0 and 128. The sector
    // around touches it at a corner, so its -32 and 256 do not count.
    EXPECT_EQ(PillarOf(closed)->m_CeilingTarget, MU(128));
    const std::vector<std::pair<double, double>> expected = {
        {48, 80}, {32, 96}, {16, 112}, {0, 128}, {0, 128}};
    EXPECT_EQ(Run(closed, 10), expected);

    // Opening needs a closed sector again, and the first pillar left this one open.
    closed->floorheight = closed->ceilingheight = MU(64);
    ASSERT_TRUE(EV_DoPillar(DPillar::pillarOpen, 7, MU(16), MU(8), MU(40), false));
    // When opening, the heights are distances from where the planes meet: 64 - 8 for the floor and
    // 64 + 40 for the ceiling. The ceiling's way is the longer, so it keeps the full speed.
    EXPECT_EQ(PillarOf(closed)->m_FloorTarget, MU(56));
    EXPECT_EQ(PillarOf(closed)->m_CeilingTarget, MU(104));
    EXPECT_EQ(PillarOf(closed)->m_CeilingSpeed, MU(16));
}

TEST_F(PillarTest, EachKindRefusesTheOtherKindsSectorsAndBusyOnes)
{
    EXPECT_FALSE(EV_DoPillar(DPillar::pillarBuild, 7, MU(8), 0, 0, false)) << "already closed";
    EXPECT_FALSE(EV_DoPillar(DPillar::pillarOpen, 6, MU(8), 0, 0, false)) << "not closed";
    ASSERT_TRUE(EV_DoPillar(DPillar::pillarBuild, 6, MU(8), 0, 0, false));
    EXPECT_FALSE(EV_DoPillar(DPillar::pillarBuild, 6, MU(8), 0, 0, false)) << "busy";
}

TEST_F(PillarTest, APillarClosingOnAnActorPressesOnlyWhenItCrushes)
{
    for (const bool crush : {false, true})
    {
        SCOPED_TRACE(crush);
        // The pass without crushing leaves its pillar running and its actor standing, so each pass
        // starts on a fresh map and looks its sector up again.
        LF_ClearWorld();
        Load(COLUMNS);
        sector_t* column = Sector(COLUMN);
        Stand(64, 64);
        DamageCalls.clear();
        ASSERT_TRUE(EV_DoPillar(DPillar::pillarBuild, 6, MU(16), 0, 0, crush));
        Tics(8);
        if (crush)
        {
            EXPECT_EQ(column->floordata, nullptr) << "it met in the middle";
            EXPECT_FALSE(DamageCalls.empty());
        }
        else
        {
            EXPECT_NE(column->floordata, nullptr) << "still trying";
            // Two steps bring the gap from 128 to 64. One more step of either plane would leave
            // 48, too little for an actor 56 high.
            EXPECT_GE(column->ceilingheight - column->floorheight, MU(56));
            EXPECT_TRUE(DamageCalls.empty());
        }
    }
}
} // namespace
