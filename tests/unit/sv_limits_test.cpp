// The server's limits: the team frag limit, the frag-limit winner's countdown and its name
// after the player array has moved, the frag-exit switch, and the corpse limit's choice of
// bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "client_streams.h"
#include "d_main.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_game.h"
#include "level_fixtures.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "sv_limits.h"
#include "sv_main.h"
#include "test_support.h"

namespace
{
// Latched settings take effect as at a level load.
void SetSetting(cvar_t& var, const std::string& text)
{
    var.ForceSet(text.c_str());
    C_SetLatchedCvars();
}

// Settings, records, team scores and the game state are process-wide: each test starts from a
// running level with none of them and restores the settings it changed.
class LimitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved in the order of SETTINGS, because TearDown restores by the same index.
        for (cvar_t* var : SETTINGS)
            m_Saved.push_back(var->string);
        SetSetting(maxplayers, "16");
        SetSetting(deathmatch, "1");
        SetSetting(teamplay, "0");
        SetSetting(fraglimit, "0");
        SetSetting(fragexitswitch, "0");
        SetSetting(maxcorpses, "0");
        players.clear();
        // The limits act on a running level: the intermission case below shows that a team at the
        // limit ends nothing in another state.
        GameState = GS_LEVEL;
        GameTic = 1;
        std::fill(std::begin(teamscore), std::end(teamscore), 0);
        // A countdown left by an earlier test would end this test's level.
        SV_ClearLevelEndCountdown();
    }

    void TearDown() override
    {
        SV_ClearLevelEndCountdown();
        players.clear();
        DThinker::DestroyAllThinkers();
        std::fill(std::begin(teamscore), std::end(teamscore), 0);
        GameState = GS_STARTUP;
        GameTic = 0;
        for (size_t i = 0; i < SETTINGS.size(); ++i)
            SetSetting(*SETTINGS[i], m_Saved[i]);
    }

    // The reference lasts until the next record is added, since the array may move. Tests that go
    // on adding players keep the number instead.
    static player_t& AddPlayer(const char* name)
    {
        player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
        player.playerstate = PST_LIVE;
        player.client.version = PROTOCOL_VERSION;
        strncpy(player.userinfo.netname, name, sizeof player.userinfo.netname - 1);
        return player;
    }

    // Runs the server tic count times and returns what the console printed meanwhile.
    static std::string RunServerTics(int count)
    {
        // One capture spans the whole run, so the result joins what all the tics printed.
        ConsoleCapture console;
        for (int i = 0; i < count; ++i)
            SV_ServerTic();
        return console.Text();
    }

private:
    // A setting that a test changes has to be listed here, or its new value would leak into later
    // tests.
    const std::array<cvar_t*, 6> SETTINGS = {&maxplayers, &deathmatch,     &teamplay,
                                             &fraglimit,  &fragexitswitch, &maxcorpses};
    std::vector<std::string> m_Saved;
};

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class FragLimitTest : public LimitFixture
{
};

TEST_F(FragLimitTest, ATeamAtTheFragLimitWinsTheLevel)
{
    const struct
    {
        const char* title;
        const char* limit;
        // Indexed by team: as the printed lines show, 0 is BLUE, 1 is RED and 2 is GOLD. A team is
        // measured alone, so {4, 4, 4} stays short of 5, and a limit of "4.9" counts as 4.
        std::array<int, 3> scores;
        int gamestate;
        const char* printed; // "" for nothing, and then the level goes on
    } cases[] = {
        {"red reaches the limit", "5", {0, 5, 0}, GS_LEVEL, "Fraglimit hit. RED team wins!\n"},
        {"gold passed it", "5", {1, 2, 8}, GS_LEVEL, "Fraglimit hit. GOLD team wins!\n"},
        {"two teams over it: the first one wins, once",
         "5",
         {7, 9, 0},
         GS_LEVEL,
         "Fraglimit hit. BLUE team wins!\n"},
        {"everybody short of it", "5", {4, 4, 4}, GS_LEVEL, ""},
        {"the limit is truncated", "4.9", {4, 0, 0}, GS_LEVEL, "Fraglimit hit. BLUE team wins!\n"},
        {"no limit", "0", {0, 0, 0}, GS_LEVEL, ""},
        {"no limit, scores above it", "0", {3, 0, 0}, GS_LEVEL, ""},
        {"the scores stay through the intermission", "5", {5, 0, 0}, GS_INTERMISSION, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        players.clear();
        AddPlayer("Ann");
        SetSetting(teamplay, "1");
        SetSetting(fraglimit, c.limit);
        std::copy(c.scores.begin(), c.scores.end(), teamscore);
        // Set again for each case, because a won level leaves GS_INTERMISSION behind.
        GameState = c.gamestate;
        EXPECT_EQ(RunServerTics(1), c.printed);
        const bool ended = *c.printed != '\0';
        EXPECT_EQ(GameState, ended ? GS_INTERMISSION : c.gamestate);
        // The win also reaches the client as exactly one print message, and a level that goes on
        // sends none.
        EXPECT_EQ(CS_Only<TcPrint>(CS_Reliable(players[0])).size(), ended ? 1u : 0u);
    }
}

TEST_F(FragLimitTest, TheWinnerIsNamed35TicsAfterTheKill)
{
    AddPlayer("Ann");
    const player_t& bob = AddPlayer("Bob");
    // The winner is given by the record's number, not by its index or address.
    SV_StartLevelEndCountdown(bob.number);
    // With a delay of 35, the first 34 tics print nothing and the 35th names the winner.
    EXPECT_EQ(RunServerTics(LEVEL_END_DELAY - 1), "");
    EXPECT_EQ(GameState, GS_LEVEL);
    EXPECT_EQ(RunServerTics(1), "Fraglimit hit.  Game won by Bob!\n");
    EXPECT_EQ(GameState, GS_INTERMISSION);
    EXPECT_EQ(RunServerTics(LEVEL_END_DELAY * 2), "") << "the countdown ran out once";
}

TEST_F(FragLimitTest, TheWinnerIsStillFoundAfterRecordsLeaveAndJoin)
{
    AddPlayer("Ann");
    AddPlayer("Bob");
    const int carol = AddPlayer("Carol").number;
    SV_StartLevelEndCountdown(carol);
    RunServerTics(10);
    {
        // Keeps the text printed while Ann leaves out of the checks on the countdown.
        ConsoleCapture leaving;
        SV_RemoveClient(players[0]);
        SV_ReceivePackets();
    }
    // Ann's place has been closed up, so Carol has moved from index 2 to 1. Dave then joins behind
    // her, and a winner remembered by index would come out as the wrong player.
    ASSERT_EQ(players.size(), 2u);
    AddPlayer("Dave");
    ASSERT_EQ(players[1].userinfo.netname, std::string("Carol")) << "Carol's record moved";
    // 10 tics have already run, so 24 more make 34, still one short of the end.
    EXPECT_EQ(RunServerTics(LEVEL_END_DELAY - 11), "");
    EXPECT_EQ(RunServerTics(1), "Fraglimit hit.  Game won by Carol!\n");
}

// Both cases let the countdown run for 5 tics and then wait twice its length. The level must still
// be running, whether the switch was on from the start or the countdown was cleared on the way.
TEST_F(FragLimitTest, TheCountdownEndsNothingWithTheFragExitSwitchOrWhenCleared)
{
    const struct
    {
        const char* title;
        const char* fragexitswitch;
        bool cleared;
    } cases[] = {
        {"the players must use the exit", "1", false},
        {"the level ended another way", "0", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        players.clear();
        const int ann = AddPlayer("Ann").number;
        SetSetting(fragexitswitch, c.fragexitswitch);
        SV_StartLevelEndCountdown(ann);
        RunServerTics(5);
        if (c.cleared) SV_ClearLevelEndCountdown();
        EXPECT_EQ(RunServerTics(LEVEL_END_DELAY * 2), "");
        EXPECT_EQ(GameState, GS_LEVEL);
    }
}

// Bodies in a room, oldest first: what each is, and whether the limit leaves it.
enum BodyKind
{
    ABANDONED, // left behind by its player
    PLAYED_DEAD,
    PLAYED_LIVE,
    MONSTER_CORPSE,
};

// bodies and kept run in parallel, and the list order is the age, as Spawn creates the bodies from
// first to last.
struct BodyCase
{
    const char* title;
    const char* maxcorpses;
    int tic;
    std::vector<BodyKind> bodies;
    std::vector<bool> kept;
};

class CorpseLimitTest : public LimitFixture
{
protected:
    // The map is loaded once for the suite. The cases remove just their actors and share the room.
    static void SetUpTestSuite()
    {
        s_Dir = std::make_unique<TempDir>();
        LF_LoadMaps(*s_Dir, {"map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,512\n"});
        P_LoadLevelData("MAP01");
    }
    // Sector nodes live in the zone, which the next suite resets: none may stay listed.
    static void TearDownTestSuite()
    {
        DThinker::DestroyAllThinkers();
        P_ClearSecNodes();
        s_Dir.reset();
    }

    // The records exist before the bodies point at them, so none moves afterwards.
    static std::vector<AActor*> Spawn(const std::vector<BodyKind>& kinds)
    {
        // Makes one record per body, also for those without a player, so that body i can point at
        // players[i].
        for (size_t i = 0; i < kinds.size(); ++i)
            AddPlayer("Body");
        std::vector<AActor*> bodies;
        for (size_t i = 0; i < kinds.size(); ++i)
        {
            const BodyKind kind = kinds[i];
            // Puts the bodies in a row 40 units apart. Four of them reach x = 152, well inside the
            // 512 unit room.
            const int16_t x = static_cast<int16_t>(32 + 40 * i);
            // The last argument tells the kinds apart: 1 for the monster corpse and 0 for the
            // bodies of players.
            auto* body =
                new AActor(x * FRACUNIT, 256 * FRACUNIT, ONFLOORZ, kind == MONSTER_CORPSE ? 1 : 0);
            // This link is the whole difference between PLAYED_DEAD and ABANDONED, which both have
            // health 0.
            if (kind == PLAYED_DEAD || kind == PLAYED_LIVE) body->player = &players[i];
            body->health = kind == PLAYED_LIVE ? 100 : 0;
            bodies.push_back(body);
        }
        return bodies;
    }

private:
    static std::unique_ptr<TempDir> s_Dir;
};

std::unique_ptr<TempDir> CorpseLimitTest::s_Dir;

TEST_F(CorpseLimitTest, TheOldestBodiesNobodyPlaysGoBeyondTheLimit)
{
    // The excess over the limit is taken from the oldest abandoned bodies. With a dead player's
    // body and three abandoned ones, four count against 2, so two must go: the first is skipped
    // and the next two are taken. In the last case two are over the limit but one can be taken, so
    // the count stays above it.
    const BodyCase cases[] = {
        {"four bodies, two allowed",
         "2",
         35,
         {ABANDONED, ABANDONED, ABANDONED, ABANDONED},
         {false, false, true, true}},
        {"only once a second",
         "2",
         36,
         {ABANDONED, ABANDONED, ABANDONED, ABANDONED},
         {true, true, true, true}},
        {"no limit", "0", 70, {ABANDONED, ABANDONED, ABANDONED}, {true, true, true}},
        {"a dead player's body counts but stays",
         "2",
         70,
         {PLAYED_DEAD, ABANDONED, ABANDONED, ABANDONED},
         {true, false, false, true}},
        {"a live player's body neither counts nor goes",
         "2",
         35,
         {PLAYED_LIVE, ABANDONED, ABANDONED, ABANDONED},
         {true, false, true, true}},
        {"other corpses are not bodies",
         "1",
         35,
         {MONSTER_CORPSE, ABANDONED, MONSTER_CORPSE, ABANDONED},
         {true, false, true, true}},
        {"nothing left to take",
         "1",
         35,
         {PLAYED_DEAD, PLAYED_DEAD, ABANDONED},
         {true, true, false}},
    };
    for (const BodyCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        players.clear();
        SetSetting(maxcorpses, c.maxcorpses);
        // The limit acts on multiples of 35, so it works at 35 and 70 and rests at 36.
        GameTic = c.tic;
        const std::vector<AActor*> bodies = Spawn(c.bodies);
        SV_LimitCorpses();
        // A body taken by the limit is known by its flag, so this has to come before
        // DestroyAllThinkers below.
        for (size_t i = 0; i < bodies.size(); ++i)
            EXPECT_EQ((bodies[i]->ObjectFlags & OF_Destroyed) == 0, c.kept[i]) << "body " << i;
        // The links into players are dropped before the actors are destroyed and before the next
        // case clears the records.
        for (AActor* body : bodies)
            body->player = nullptr;
        DThinker::DestroyAllThinkers();
    }
}
} // namespace
