// The main loop driven by a fake tic clock: due tics, the network wait, console lines and
// the recovery from a recoverable error.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <unistd.h>

#include "c_console.h"
#include "c_dispatch.h"
#include "d_main.h"
#include "g_game.h"
#include "i_error.h"
#include "test_support.h"

namespace
{
uint64_t FakeTic = 0;
std::deque<uint64_t> ScriptedTics; // readings handed out before FakeTic
std::vector<uint64_t> PauseRequests;
int NetworkWaits = 0;
int MarkRuns = 0;

uint64_t FakeCurrentTic()
{
    if (ScriptedTics.empty()) return FakeTic;
    const uint64_t tic = ScriptedTics.front();
    ScriptedTics.pop_front();
    return tic;
}

uint64_t FakeWaitPastTic(uint64_t tic)
{
    PauseRequests.push_back(tic);
    FakeTic = tic + 1;
    return FakeTic;
}

uint64_t FakeMillisToNextTic()
{
    ++NetworkWaits;
    return 1;
}

BEGIN_COMMAND(test_loop_mark)
{
    ++MarkRuns;
}
BEGIN_COMMAND(test_loop_fail)
{
    I_RaiseRecoverable("map data is broken");
}

class MainLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(m_Pipe), 0);
        I_SetConsoleInput(m_Pipe[0]);
        m_SavedClock = LoopClock;
        LoopClock = {FakeCurrentTic, FakeWaitPastTic, FakeMillisToNextTic};
        FakeTic = 0;
        ScriptedTics.clear();
        PauseRequests.clear();
        NetworkWaits = 0;
        MarkRuns = 0;
        LastRunTic = 0;
        GameTic = 0;
    }
    void TearDown() override
    {
        LoopClock = m_SavedClock;
        I_SetConsoleInput(STDIN_FILENO);
        close(m_Pipe[0]);
        close(m_Pipe[1]);
    }
    void Type(const std::string& text)
    {
        ASSERT_EQ(write(m_Pipe[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    int m_Pipe[2];
    TicClock m_SavedClock;
};
} // namespace

// Due tics run back to back, one a pass, with no wait between them, so a server that fell
// behind reads its console (and its clients) between any two of them.
TEST_F(MainLoopTest, DueTicsRunBackToBackOneAPassWithTheConsoleReadBetween)
{
    Type("test_loop_mark\ntest_loop_mark\n");
    FakeTic = 70; // two seconds of start-up
    for (int pass = 1; pass <= 70; ++pass)
    {
        SV_RunFrame();
        ASSERT_EQ(GameTic, pass);
        ASSERT_EQ(MarkRuns, std::min(pass, 2));
        ASSERT_EQ(NetworkWaits, pass == 70 ? 1 : 0) << "pass " << pass;
    }
    EXPECT_EQ(LastRunTic, 70u);

    FakeTic = 73;
    for (int pass = 0; pass < 3; ++pass)
        SV_RunFrame();
    EXPECT_EQ(GameTic, 73);
}

TEST_F(MainLoopTest, APassWithinTheSameTicRunsNothingAndWaits)
{
    FakeTic = 5;
    while (GameTic < 5)
        SV_RunFrame();
    NetworkWaits = 0;
    SV_RunFrame();
    SV_RunFrame();
    EXPECT_EQ(GameTic, 5);
    EXPECT_EQ(NetworkWaits, 2);
}

TEST_F(MainLoopTest, APassThatCrossedATicBoundaryDoesNotWait)
{
    ScriptedTics = {1, 2}; // the clock moves on while the pass runs
    SV_RunFrame();
    EXPECT_EQ(GameTic, 1);
    EXPECT_EQ(NetworkWaits, 0);
}

TEST_F(MainLoopTest, ConsoleLinesRunOnlyInPassesThatRunTics)
{
    FakeTic = 1;
    SV_RunFrame();
    Type("test_loop_mark\ntest_loop_mark\n");
    SV_RunFrame(); // same tic: the line waits
    EXPECT_EQ(MarkRuns, 0);
    FakeTic = 2;
    SV_RunFrame();
    EXPECT_EQ(MarkRuns, 1) << "one line per pass";
    FakeTic = 3;
    SV_RunFrame();
    EXPECT_EQ(MarkRuns, 2);
}

TEST_F(MainLoopTest, ARecoverableErrorPausesThenTheMissedTicsRunBackToBack)
{
    ConsoleCapture console;
    FakeTic = 10;
    while (GameTic < 10)
        SV_RunFrame();
    Type("test_loop_fail\n");
    FakeTic = 12;
    D_RunGuardedFrame();

    EXPECT_TRUE(console.Contains("ERROR: map data is broken\n"));
    EXPECT_TRUE(console.Contains("sleeping for 10 seconds before map reload...\n"));
    // A tic at a time, until the clock is past the end of the pause.
    ASSERT_EQ(PauseRequests.size(), RECOVERY_PAUSE_TICS + 1u);
    EXPECT_EQ(PauseRequests.front(), 12u);
    EXPECT_EQ(PauseRequests.back(), 12u + RECOVERY_PAUSE_TICS);
    EXPECT_EQ(GameTic, 10) << "the failing pass ran no tic";

    // No data is loaded, so the map the recovery scheduled would fail again.
    ASSERT_EQ(GameAction, ga_newgame);
    GameAction = ga_nothing;
    NetworkWaits = 0;
    while (GameTic < static_cast<int>(FakeTic) && NetworkWaits == 0)
        D_RunGuardedFrame();
    EXPECT_EQ(GameTic, static_cast<int>(FakeTic)) << "the tics of the pause are not skipped";
    EXPECT_EQ(NetworkWaits, 1) << "they run back to back";
}
