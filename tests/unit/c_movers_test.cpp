// The developer command that starts movers by tag: refused without developer, without a level
// or with bad words, and starting the named mover on the tagged sectors.
#include <gtest/gtest.h>

#include <string>

#include "c_dispatch.h"
#include "c_output.h"
#include "g_game.h"
#include "mover_fixtures.h"
#include "p_doors.h"
#include "p_setup.h"
#include "test_support.h"

namespace
{
// The door is the second sector listed, so the tests reach it as Sector(1). It is the only one
// with a tag, which means a command for tag 4 can act on no other sector.
const char* const ROOMS = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,256,256\n"
                          "sector door rect=256,96,288,160 ceiling=0 tag=4\n"
                          "sector hall rect=288,0,544,256\n";

class StartMoverTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        Load(ROOMS);
        m_SavedState = GameState;
        // The command refuses to run outside a level or with developer at 0, so both are set here.
        // Each refusal test then takes away one condition at a time.
        GameState = GS_LEVEL;
        developer.Set("1");
    }
    void TearDown() override
    {
        developer.Set("0");
        GameState = m_SavedState;
        MoverTest::TearDown();
    }

    // The capture has to exist before the command runs. The whole captured text is returned, so a
    // comparison with it also fails on extra output.
    static std::string Run(const char* text)
    {
        ConsoleCapture console;
        C_RunText(text, false);
        return console.Text();
    }

    int m_SavedState = 0;
};

TEST_F(StartMoverTest, StartsTheNamedMoverOnTheTaggedSectors)
{
    EXPECT_EQ(Run("startmover door 4"), "startmover: door on tag 4\n");
    ASSERT_NE(Sector(1)->ceilingdata, nullptr);
    EXPECT_TRUE(Sector(1)->ceilingdata->IsKindOf(&DDoor::StaticType));
    // No tics run between the two calls, so the first door still holds the sector's ceilingdata
    // and a second one is refused. Tag 9, which matches no sector, gets the same wording.
    EXPECT_EQ(Run("startmover door 4"), "startmover: no sector of tag 4 took a door\n");
    EXPECT_EQ(Run("startmover lift 9"), "startmover: no sector of tag 9 took a lift\n");
}

TEST_F(StartMoverTest, RefusesBadWordsTagZeroAndTimesWithoutALevel)
{
    const std::string usage = "Usage: startmover <kind> <tag>; kinds: door opendoor closedoor "
                              "lift perpetual stoplift floorup floordown crusher stopcrusher "
                              "stairs pillar elevator donut\n";
    for (const char* text : {"startmover", "startmover door", "startmover window 4",
                             "startmover door four", "startmover door 4 5"})
        EXPECT_EQ(Run(text), usage) << text;
    const std::string badTag = "startmover: the tag must be a sector tag other than 0\n";
    EXPECT_EQ(Run("startmover door 0"), badTag);
    // 40000 is a well-formed number, so it gets the tag message, while the word "four" above gets
    // the usage text.
    EXPECT_EQ(Run("startmover door 40000"), badTag);
    GameState = GS_STARTUP;
    EXPECT_EQ(Run("startmover door 4"), "startmover: no level is running\n");
    // The level state is put back first, so that developer is the only reason left for the next
    // refusal.
    GameState = GS_LEVEL;
    developer.Set("0");
    EXPECT_EQ(Run("startmover door 4"),
              "startmover is a developer command: set developer 1 first\n");
    EXPECT_EQ(Sector(1)->ceilingdata, nullptr);
}
} // namespace
