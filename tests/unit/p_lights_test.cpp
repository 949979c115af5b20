// Lighting effects on a built map, traced tic by tic from a known point of the random table:
// fire flicker, flicker, flashes, strobes in and out of sync, glows with their turning points,
// fades and linear glows, the instant changes, busy sectors and the level-start light table.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "m_random.h"
#include "mover_fixtures.h"
#include "p_level.h"
#include "p_levelspec.h"
#include "p_lights.h"
#include "p_setup.h"
#include "test_support.h"

namespace
{
// A lit room between a dark and a bright one, a second tagged room beside the dark one, and a
// lonely room with no neighbours at all.
const char* const LIGHTS =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector lit rect=0,0,256,256 light=160 tag=1\n"
    "sector dark rect=256,0,512,256 light=96\n"
    "sector bright rect=0,256,256,512 light=224\n"
    "sector second rect=512,0,768,256 light=200 tag=1\n"
    "sector lonely rect=1024,1024,1280,1280 light=160 tag=2\n";

enum
{
    LIT,
    DARK,
    BRIGHT,
    SECOND,
    LONELY,
};
constexpr int LIT_TAG = 1, LONELY_TAG = 2;

// A trace written as runs of (light, tics).
std::vector<int> Runs(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<int> trace;
    for (const auto& [light, tics] : runs)
        trace.insert(trace.end(), size_t(tics), light);
    return trace;
}

class LightTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        Load(LIGHTS);
        prndindex = 0;
    }

    // The sector's light after each of the tics.
    static std::vector<int> Trace(const sector_t* sector, int tics)
    {
        std::vector<int> lights;
        for (int i = 0; i < tics; ++i)
        {
            Tic();
            lights.push_back(sector->lightlevel);
        }
        return lights;
    }

    // Starts the level-start light of a sector special on the sector.
    sector_t* StartSpecial(int index, int special)
    {
        sector_t* sector = Sector(index);
        sector->special = int16_t(special);
        EXPECT_TRUE(P_SpawnSectorLight(sector));
        return sector;
    }
};

// Every random draw below is the next entry of the table from its start: 8, 109, 220, 222, 241,
// 149, 107, 75, 248.
TEST_F(LightTest, FireFlickersDownFromItsLevelEveryFourTicsAndNeverBelowItsFloor)
{
    sector_t* lit = StartSpecial(LIT, 81);
    // Steps of 0, 16, 0, 32, 16, 16, 48, 48, 0; the floor is the dark neighbour's 96 + 16.
    EXPECT_EQ(Trace(lit, 36),
              Runs({{160, 7}, {144, 4}, {160, 4}, {128, 4}, {144, 8}, {112, 8}, {160, 1}}));
}

TEST_F(LightTest, AFlickerIsDarkForShortSpellsAndBrightForLongOnes)
{
    EV_StartLightFlickering(LONELY_TAG, 200, 100);
    const sector_t* lonely = Sector(LONELY);
    EXPECT_EQ(lonely->lightlevel, 200) << "lit at once";
    // First count 1 (8 & 64), dark for 6 (109 & 7), bright for 29 (220 & 31), dark again.
    EXPECT_EQ(Trace(lonely, 40), Runs({{200, 1}, {100, 7}, {200, 30}, {100, 2}}));
}

TEST_F(LightTest, AFlashDropsToTheDarkestNeighbourForAFewTicsAndStaysBrightLonger)
{
    sector_t* lit = StartSpecial(LIT, 65);
    // First count 1 (8 & 64), dark for 6 (109 & 7), bright for 65 (220 & 64).
    EXPECT_EQ(Trace(lit, 72), Runs({{96, 6}, {160, 65}, {96, 1}}));
}

TEST_F(LightTest, StrobesOutOfSyncStartAtARandomPointAndThoseInSyncAtOnce)
{
    prndindex = 1;
    sector_t* lit = StartSpecial(LIT, 66);
    // 109 & 7 + 1 = 6 tics before the first dark spell of 15; bright spells of 5.
    EXPECT_EQ(Trace(lit, 26), Runs({{160, 5}, {96, 15}, {160, 5}, {96, 1}}));

    ClearThinkers();
    lit->lightlevel = 160;
    StartSpecial(LIT, 76);
    EXPECT_EQ(prndindex, 2) << "in sync draws nothing";
    EXPECT_EQ(Trace(lit, 37), Runs({{96, 35}, {160, 2}}));
}

TEST_F(LightTest, AStrobeWithoutADarkerNeighbourGoesDownToBlack)
{
    EV_StartLightStrobing(LONELY_TAG, 3, 2);
    // First count 1 (8 & 7); dark for 2, bright for 3.
    EXPECT_EQ(Trace(Sector(LONELY), 12), Runs({{0, 2}, {160, 3}, {0, 2}, {160, 3}, {0, 2}}));
}

TEST_F(LightTest, AStrobeBetweenGivenLevelsKeepsItsTimes)
{
    EV_StartLightStrobing(LONELY_TAG, 300, 50, 3, 5);
    EXPECT_EQ(Trace(Sector(LONELY), 16), Runs({{50, 5}, {255, 3}, {50, 5}, {255, 3}}))
        << "levels are clamped to 255";
}

TEST_F(LightTest, AGlowTurnsOneStepShortOfItsEndsWhenTheyAreMultiplesOfItsSpeed)
{
    sector_t* lit = StartSpecial(LIT, 72);
    EXPECT_EQ(Trace(lit, 16), (std::vector<int>{152, 144, 136, 128, 120, 112, 104, 104, 112, 120,
                                                128, 136, 144, 152, 152, 144}));
}

TEST_F(LightTest, AFadeReachesItsValueAfterItsTimeAndEnds)
{
    sector_t* lit = Sector(LIT);
    lit->lightlevel = 200;
    EV_StartLightFading(LIT_TAG, 0, 35);
    const std::vector<int> trace = Trace(lit, 36);
    EXPECT_EQ(trace.front(), 200);
    EXPECT_EQ(trace[17], 103) << "200 - 200 * 17 / 35, truncated";
    EXPECT_EQ(trace.back(), 0);
    EXPECT_NE(lit->lightingdata, nullptr);
    Tic();
    EXPECT_EQ(lit->lightlevel, 0);
    EXPECT_EQ(lit->lightingdata, nullptr) << "removed on the 37th tic";
}

TEST_F(LightTest, AFadeOverNoTimeTakesOneTicInsteadOfDividingByZero)
{
    EV_StartLightFading(LONELY_TAG, 10, 0);
    const sector_t* lonely = Sector(LONELY);
    EXPECT_EQ(Trace(lonely, 2), (std::vector<int>{160, 10}));
    Tic();
    EXPECT_EQ(lonely->lightingdata, nullptr);
}

TEST_F(LightTest, AFadeSkipsASectorAlreadyAtItsValue)
{
    EV_StartLightFading(LONELY_TAG, 160, 10);
    EXPECT_EQ(Sector(LONELY)->lightingdata, nullptr);
}

TEST_F(LightTest, ALinearGlowRunsFromTheHigherToTheLowerLevelAndBack)
{
    EV_StartLightGlowing(LONELY_TAG, 100, 200, 4);
    EXPECT_EQ(Trace(Sector(LONELY), 10),
              (std::vector<int>{200, 175, 150, 125, 100, 125, 150, 175, 200, 175}));
}

TEST_F(LightTest, InstantChangesStayWithinTheLightRange)
{
    EV_LightChange(LIT_TAG, -300);
    EXPECT_EQ(Sector(LIT)->lightlevel, 0);
    EXPECT_EQ(Sector(SECOND)->lightlevel, 0);
    EV_LightChange(LIT_TAG, 300);
    EXPECT_EQ(Sector(LIT)->lightlevel, 255);
    EV_LightTurnOn(LONELY_TAG, 400);
    EXPECT_EQ(Sector(LONELY)->lightlevel, 255);
}

TEST_F(LightTest, TurningOnToTheBrightestNeighbourTakesTheFirstSectorsNeighbours)
{
    EV_LightTurnOn(LIT_TAG, -1);
    EXPECT_EQ(Sector(LIT)->lightlevel, 224);
    EXPECT_EQ(Sector(SECOND)->lightlevel, 224) << "not its own brightest neighbour's 96";
    EV_LightTurnOn(LONELY_TAG, -1);
    EXPECT_EQ(Sector(LONELY)->lightlevel, 0) << "no neighbour at all";
}

TEST_F(LightTest, TurningLightsOffTakesTheDarkestOfEachSectorAndItsNeighbours)
{
    Sector(SECOND)->lightlevel = 40;
    EV_TurnTagLightsOff(LIT_TAG);
    EXPECT_EQ(Sector(LIT)->lightlevel, 96);
    EXPECT_EQ(Sector(SECOND)->lightlevel, 40) << "darker than its neighbour";
}

TEST_F(LightTest, ABusySectorTakesASecondFlickerButNoSecondStrobe)
{
    sector_t* lit = StartSpecial(LIT, 72);
    EV_StartLightStrobing(LIT_TAG, 200, 100, 5, 5);
    EXPECT_EQ(CountOf<DStrobe>(), 1) << "only the second room";
    EXPECT_EQ(lit->lightingdata->GetClass(), &DGlow::StaticType);
    EV_StartLightFlickering(LIT_TAG, 200, 100);
    EXPECT_EQ(CountOf<DFlicker>(), 2);
    EXPECT_EQ(lit->lightingdata->GetClass(), &DFlicker::StaticType);
}

TEST_F(LightTest, LevelStartSpecialsStartTheirLightsAndLoseTheirNumber)
{
    const struct
    {
        int special;
        TypeInfo* effect;
        int left; // the special afterwards
    } cases[] = {
        {65, &DLightFlash::StaticType, 0},
        {66, &DStrobe::StaticType, 0},
        {67, &DStrobe::StaticType, 0},
        {68, &DStrobe::StaticType, 68},
        {72, &DGlow::StaticType, 0},
        {76, &DStrobe::StaticType, 0},
        {77, &DStrobe::StaticType, 0},
        {81, &DFireFlicker::StaticType, 0},
        {0x400 | 66, &DStrobe::StaticType, 0x400},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.special);
        ClearThinkers();
        sector_t* lit = StartSpecial(LIT, c.special);
        ASSERT_NE(lit->lightingdata, nullptr);
        EXPECT_EQ(lit->lightingdata->GetClass(), c.effect);
        EXPECT_EQ(lit->special, c.left);
    }
    ClearThinkers();
    Sector(LIT)->special = 69;
    EXPECT_FALSE(P_SpawnSectorLight(Sector(LIT)));
    EXPECT_EQ(Sector(LIT)->special, 69);
}

TEST_F(LightTest, TheLevelStartPassWalksTheSectorsInOrder)
{
    Sector(LIT)->special = 66;
    Sector(SECOND)->special = 67;
    P_SpawnSpecials();
    EXPECT_EQ(prndindex, 2) << "one draw each, the lit room first";
    EXPECT_EQ(static_cast<DStrobe*>(Sector(LIT)->lightingdata)->m_Count, (8 & 7) + 1);
    EXPECT_EQ(static_cast<DStrobe*>(Sector(SECOND)->lightingdata)->m_Count, (109 & 7) + 1);
    EXPECT_EQ(Sector(DARK)->lightingdata, nullptr);
}
TEST_F(LightTest, ALevelStartsTheLightsItsSectorsAskFor)
{
    TempDir dir;
    // Classic sector specials 1 and 8: a flashing light and a glow.
    LF_LoadMaps(dir, {"map MAP01\n" LF_DEFAULT_LOOKS "sector flashing rect=0,0,256,256 special=1\n"
                      "sector glowing rect=256,0,512,256 light=200 special=8\n"
                      "thing player1 128,128\n"});
    P_SetupLevel("MAP01", 0);
    ASSERT_NE(sectors[0].lightingdata, nullptr);
    EXPECT_EQ(sectors[0].lightingdata->GetClass(), &DLightFlash::StaticType);
    ASSERT_NE(sectors[1].lightingdata, nullptr);
    EXPECT_EQ(sectors[1].lightingdata->GetClass(), &DGlow::StaticType);
    EXPECT_EQ(sectors[0].special, 0);
    EXPECT_EQ(sectors[1].special, 0);
    P_UnloadLevel();
}
} // namespace
