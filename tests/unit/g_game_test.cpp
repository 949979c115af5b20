// The game tic and the end of levels: the time limit and its announcements, the leading team,
// who may use an exit, the length of the intermission and the map after it, one level-end
// message per level end, the rotating send order and the respawn of reborn players.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_output.h"
#include "child_checks.h"
#include "d_main.h"
#include "d_player.h"
#include "fake_clock.h"
#include "g_game.h"
#include "g_level.h"
#include "level_fixtures.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "p_tick.h"
#include "r_things.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "sv_packet.h"
#include "test_support.h"
#include "udp_peer.h"

namespace
{
// Two maps of one room each: the level's own and the one its intermission leads to.
const char* const FIRST_MAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,512\n";
const char* const NEXT_MAP = "map MAP07\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,512\n";
// The built-in level rows: MAP01 and MAP02 in cluster 5, MAP07 in cluster 6.
constexpr int FIRST_CLUSTER = 5, NEXT_CLUSTER = 6;
// A solid actor type that is no player's.
constexpr int32_t T_BARREL = 30;

// The latch is applied straight after the value is set, because a latched cvar would otherwise
// keep its old value until a later point. The code after the call can then rely on the rule.
void SetRule(cvar_t& var, const std::string& value)
{
    var.ForceSet(value.c_str());
    C_SetLatchedCvars();
}

// Taking the array by reference keeps its size, so sizeof is 9: eight characters and the
// terminator. A longer name is cut to eight, and a field of another size does not compile.
void SetName(char (&field)[9], const char* name)
{
    snprintf(field, sizeof field, "%s", name);
}

// The rules, the level and the player array are process-wide: each case runs in a child with
// both maps loaded, MAP01 running in a cooperative game and no records.
void InLevel(const std::function<void()>& body)
{
    ExpectChildPasses(
        [&]
        {
            TempDir dir;
            LF_LoadMaps(dir, {FIRST_MAP, NEXT_MAP});
            P_LoadLevelData("MAP01");
            // The start lists are emptied after the load, so a case that needs starts fills them
            // itself and can count on their positions in the list.
            P_ClearStartLists();
            // The clock restarts at millisecond 0 together with GameTic, so both count from the
            // same moment.
            FC_Start();
            GameTic = 0;
            players.clear();
            skins.clear();
            numskins = 0;
            // The reset comes before the names and the cluster are filled in, since it would wipe
            // them. It also puts the level time at 0.
            LevelState = {};
            SetName(LevelState.mapname, "MAP01");
            // MAP02 shares cluster 5 with MAP01, so by default an exit crosses no cluster border.
            // Cases about story text choose MAP07 instead.
            SetName(LevelState.nextmap, "MAP02");
            LevelState.cluster = FIRST_CLUSTER;
            GameState = GS_LEVEL;
            GameAction = ga_nothing;
            SetRule(maxplayers, "16");
            SetRule(deathmatch, "0");
            SetRule(teamplay, "0");
            SetRule(timelimit, "0");
            body();
        });
}

// A fresh record; its index, since records move as others are added.
size_t AddRecord(uint8_t playerstate)
{
    // A negative index means that no record was to be had. EXPECT_GE does not stop the case, but
    // the negative index becomes a huge size_t and at() throws before anything is written outside
    // the array.
    const int index = SV_AllocateClient();
    EXPECT_GE(index, 0);
    players.at(static_cast<size_t>(index)).playerstate = playerstate;
    players[static_cast<size_t>(index)].health = 100;
    return static_cast<size_t>(index);
}

// Copies just the bytes written so far, so two buffers compare equal by content whatever their
// capacity.
Bytes StreamBytes(const MessageBuffer& buffer)
{
    return Bytes(buffer.data, buffer.data + buffer.length);
}

// Each limit is tried one tic early and then on the exact tic within the same level, which pins
// the comparison to "at least" rather than "more than".
TEST(GameTicker, TheTimeLimitEndsTheLevelOnceItsMinutesHaveRun)
{
    // A tic count is minutes * 60 * 35: one minute gives 2100 and half a minute 1050, so fractions
    // of a minute count. A limit of 0 means none and has no end tic.
    const struct
    {
        const char* timelimit;
        std::optional<int32_t> endsAt;
    } cases[] = {{"1", 2100}, {"0.5", 1050}, {"0", std::nullopt}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.timelimit);
        InLevel(
            [&c]
            {
                SetRule(deathmatch, "1");
                SetRule(timelimit, c.timelimit);
                // Without a limit the check runs at the two highest times an int32_t can hold, so
                // even the longest level must go on.
                const int32_t endsAt = c.endsAt.value_or(INT32_MAX);
                LevelState.time = endsAt - 1;
                P_TimeLimitCheck();
                EXPECT_EQ(GameState, GS_LEVEL) << "one tic early";
                LevelState.time = endsAt;
                P_TimeLimitCheck();
                EXPECT_EQ(GameState, c.endsAt ? GS_INTERMISSION : GS_LEVEL);
            });
    }
}

// The same text has to reach the server console and the reliable stream of a connected client. The
// level ends in each case, also where there is nothing to announce.
TEST(GameTicker, TheTimeLimitAnnouncesTheResultOfTheGame)
{
    const struct
    {
        const char* what;
        const char* deathmatch;
        const char* teamplay;
        int scores[3];
        const char* announcement;
    } cases[] = {
        {"deathmatch", "1", "0", {0, 0, 0}, "Timelimit hit.\n"},
        {"cooperative", "0", "0", {0, 0, 0}, ""},
        {"teams without a score", "1", "1", {0, 0, 0}, "No team won this game!\n"},
        {"teams below zero", "1", "1", {-1, -2, -3}, "No team won this game!\n"},
        {"a tie goes to the lower team",
         "1",
         "1",
         {3, 3, 0},
         "BLUE team wins with a total of 3 frags!\n"},
        {"gold leads", "1", "1", {1, 2, 5}, "GOLD team wins with a total of 5 frags!\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InLevel(
            [&c]
            {
                SetRule(deathmatch, c.deathmatch);
                SetRule(teamplay, c.teamplay);
                SetRule(timelimit, "1");
                std::copy(std::begin(c.scores), std::end(c.scores), teamscore);
                const size_t listener = AddRecord(PST_LIVE);
                LevelState.time = 2100;
                // The capture begins after the set-up, so output from adding the record cannot mix
                // with the announcement.
                const ConsoleCapture console;
                P_TimeLimitCheck();
                EXPECT_EQ(console.Text(), c.announcement);
                EXPECT_EQ(GameState, GS_INTERMISSION);
                // The expected bytes come from the same message writer the server has. For an
                // empty announcement nothing is written, and the reliable stream must then be
                // empty too; the exit message does not show up here because it travels in the
                // unreliable stream.
                MessageBuffer expected(CLIENT_STREAM_SIZE);
                if (*c.announcement != '\0') SVC_WritePrint(expected, PRINT_NORMAL, c.announcement);
                EXPECT_EQ(StreamBytes(players[listener].client.reliable), StreamBytes(expected))
                    << "everybody is told";
            });
    }
}

// P_LeadingTeam needs no level, just the scores, so this case runs in the test process itself and
// not in a child.
TEST(GameTicker, TheLeadingTeamHasTheHighestScoreAboveZero)
{
    // A leader needs a score above zero, and a later team must beat the best so far, not equal it:
    // {0, 4, 4} gives team 1, while {-4, -1, -9} gives none although -1 is the highest.
    const struct
    {
        int scores[3];
        int leader;
    } cases[] = {
        {{0, 0, 0}, TEAM_NONE}, {{-4, -1, -9}, TEAM_NONE}, {{3, 3, 0}, 0},
        {{0, 4, 4}, 1},         {{1, -5, 0}, 0},           {{0, 2, 5}, 2},
        {{7, 2, 5}, 0},
    };
    for (const auto& c : cases)
    {
        std::copy(std::begin(c.scores), std::end(c.scores), teamscore);
        EXPECT_EQ(P_LeadingTeam(), c.leader)
            << c.scores[0] << " " << c.scores[1] << " " << c.scores[2];
    }
    // The scores are process-wide and no child discards them here, so they go back to zero for the
    // tests that follow.
    std::fill(std::begin(teamscore), std::end(teamscore), 0);
}

TEST(GameTicker, AnExitWorksUnlessADeathmatchForbidsIt)
{
    enum Actor
    {
        NONE,
        PLAYER,
        MONSTER
    };
    // With the frag-limit switch on, some player's count has to equal the limit, and it need not
    // be the one who exits: {3, 10} opens the exit to the first player, who has 3. {11, 3} does
    // not, as 11 has gone past 10. With the switch off, a count of 10 does not help when exits are
    // forbidden.
    const struct
    {
        const char* what;
        const char* deathmatch;
        const char* allowexit;
        const char* fragexitswitch;
        const char* fraglimit;
        int frags[2];
        Actor actor;
        bool good;
    } cases[] = {
        {"cooperative", "0", "0", "0", "10", {0, 0}, PLAYER, true},
        {"no actor", "0", "1", "0", "10", {0, 0}, NONE, false},
        {"an actor that is no player's", "0", "1", "0", "10", {0, 0}, MONSTER, true},
        {"deathmatch allowing exits", "1", "1", "0", "10", {0, 0}, PLAYER, true},
        {"deathmatch forbidding exits", "1", "0", "0", "10", {10, 0}, PLAYER, false},
        {"frag-limit switch, someone at the limit", "1", "0", "1", "10", {3, 10}, PLAYER, true},
        {"frag-limit switch, nobody at the limit", "1", "0", "1", "10", {3, 9}, PLAYER, false},
        {"frag-limit switch, someone past the limit", "1", "0", "1", "10", {11, 3}, PLAYER, false},
        // Without a limit nobody is at it, not even with no frags.
        {"frag-limit switch, no limit", "1", "0", "1", "0", {0, 0}, PLAYER, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InLevel(
            [&c]
            {
                SetRule(deathmatch, c.deathmatch);
                SetRule(allowexit, c.allowexit);
                SetRule(fragexitswitch, c.fragexitswitch);
                SetRule(fraglimit, c.fraglimit);
                const size_t first = AddRecord(PST_LIVE);
                const size_t second = AddRecord(PST_LIVE);
                players[first].fragcount = c.frags[0];
                players[second].fragcount = c.frags[1];
                // The line break in the name must come out as a backslash and an n, so that a
                // player's name cannot start a console line of its own.
                snprintf(players[first].userinfo.netname, sizeof players[first].userinfo.netname,
                         "Bo\nb");
                AActor* actor = nullptr;
                if (c.actor != NONE)
                    actor = new AActor(64 * FRACUNIT, 64 * FRACUNIT, ONFLOORZ, T_BARREL);
                // The pointer is taken after both records exist, because adding a record can move
                // the earlier ones and leave it dangling.
                if (c.actor == PLAYER) actor->player = &players[first];
                const ConsoleCapture console;
                EXPECT_EQ(G_CheckIfExitIsGood(actor), c.good);
                // A monster may pass through the exit but is not announced, and neither is a
                // refused player; the console must then stay empty.
                const bool announced = c.good && c.actor == PLAYER;
                EXPECT_EQ(console.Text(), announced ? "Bo\\nb exited the level.\n" : "");
            });
    }
}

// The countdown is 350 tics plus 2 for each character of the text shown. The 300-character enter
// text gives 350 + 600 = 950, the 100-character exit text 350 + 200 = 550, and the 40-character
// ending 350 + 80 = 430.
TEST(GameTicker, TheIntermissionLastsLongerForTheStoryTextBetweenClusters)
{
    // The three lengths differ, so the countdown alone tells which text was chosen.
    const std::string story300(300, 's'), exit100(100, 'e'), end40(40, 'x');
    const struct
    {
        const char* what;
        const char* deathmatch;
        const char* nextmap;
        std::string nextEnterText;
        std::string exitText;
        uint32_t flags;
        int tics;
    } cases[] = {
        {"cooperative, next cluster's enter text", "0", "MAP07", story300, exit100, 0, 950},
        {"deathmatch shows no text", "1", "MAP07", story300, exit100, 0, 350},
        {"without an enter text the exit text", "0", "MAP07", "", exit100, 0, 550},
        {"the same cluster shows none", "0", "MAP02", story300, exit100, 0, 350},
        {"the game's end shows the exit text", "1", "EndGameC", story300, end40, 0, 430},
        {"a level without text time", "0", "MAP07", story300, exit100, LEVEL_NOINTERMISSIONTEXT,
         350},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InLevel(
            [&c]
            {
                SetRule(deathmatch, c.deathmatch);
                SetName(LevelState.nextmap, c.nextmap);
                LevelState.flags = c.flags;
                // The lookup returns the table's own row, so the assignment changes what
                // G_ExitLevel reads. The next cluster's enter text wins over the exit text of the
                // cluster being left, which counts when the former is empty or the game ends.
                G_FindClusterInfo(NEXT_CLUSTER).entertext = c.nextEnterText;
                G_FindClusterInfo(FIRST_CLUSTER).exittext = c.exitText;
                G_ExitLevel();
                EXPECT_EQ(GameState, GS_INTERMISSION);
                EXPECT_EQ(IntermissionCountdown, c.tics);
            });
    }
}

TEST(GameTicker, TheNextMapIsScheduledWhenTheIntermissionEnds)
{
    InLevel(
        []
        {
            SetName(LevelState.nextmap, "MAP07");
            G_FindClusterInfo(NEXT_CLUSTER).entertext = std::string(300, 's');
            // An arbitrary time that is not zero, so both a world that still runs and a time that
            // is reset would be noticed.
            LevelState.time = 77;
            G_ExitLevel();
            // Runs 949 of the 950 tics that a 300-character text gives, which leaves the last one
            // for the step under test.
            for (int tic = 1; tic < 950; ++tic)
                G_RunTic();
            EXPECT_EQ(GameAction, ga_nothing) << "one tic before the end";
            EXPECT_EQ(LevelState.time, 77) << "the world stands still between levels";
            G_RunTic();
            EXPECT_EQ(GameAction, ga_newgame);
            // The map is handed over in the nextmap cvar, which the new-game action goes with.
            EXPECT_STREQ(C_FindCvar("nextmap")->cstring(), "MAP07");
        });
}

// The first exit has already moved the game to the intermission, so whatever asks for the end
// again in that tic must change nothing: no text, no new countdown and no second message.
TEST(GameTicker, ExitsInOneTicEndTheLevelOnce)
{
    const struct
    {
        const char* what;
        std::function<void()> secondExit;
    } cases[] = {
        {"exit then secret exit", [] { G_SecretExitLevel(); }},
        {"exit then the time limit", [] { P_TimeLimitCheck(); }},
        {"two exits", [] { G_ExitLevel(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InLevel(
            [&c]
            {
                SetRule(deathmatch, "1");
                SetRule(timelimit, "1");
                // The time limit has run out as well, so P_TimeLimitCheck would end the level and
                // announce it if the first exit had not done so.
                LevelState.time = 2100;
                const size_t listener = AddRecord(PST_LIVE);
                G_ExitLevel();
                const int countdown = IntermissionCountdown;
                const ConsoleCapture console;
                c.secondExit();
                EXPECT_EQ(console.Text(), "") << "nothing more is announced";
                EXPECT_EQ(IntermissionCountdown, countdown);
                // The unreliable stream must hold exactly one exit message, as a second would make
                // it longer. The reliable stream stays empty because no time-limit announcement
                // was sent.
                MessageBuffer once(CLIENT_STREAM_SIZE);
                SVC_WriteExitLevel(once);
                EXPECT_EQ(StreamBytes(players[listener].client.unreliable), StreamBytes(once));
                EXPECT_EQ(StreamBytes(players[listener].client.reliable), Bytes{});
            });
    }
}

// Every record shares one peer's address and numbers its datagrams from its own thousand, so
// the order they arrive in is the order they were sent.
std::vector<size_t> SendOrderOfOneTic(const UdpPeer& peer)
{
    G_RunTic();
    std::vector<size_t> order;
    for (const Bytes& datagram : peer.ReceiveSent())
    {
        EXPECT_GE(datagram.size(), SEQUENCE_SIZE);
        // EXPECT_GE only records the failure, so a short datagram is skipped here before its
        // missing bytes are read.
        if (datagram.size() < SEQUENCE_SIZE) continue;
        // The low three bytes of the sequence come first, lowest byte leading. Record 2 starts at
        // 3000, sent as 184, 11, 0: 184 + 11 * 256 = 3000, and 3000 / 1000 - 1 = 2. The few tics
        // of a case do not carry a number into the next thousand.
        const int32_t sequence = datagram[0] | datagram[1] << 8 | datagram[2] << 16;
        order.push_back(static_cast<size_t>(sequence / 1000 - 1));
    }
    return order;
}

// Each position must hold what stood one place later a tic before, with the first record moved to
// the end: 0, 1, 2, 3 becomes 1, 2, 3, 0.
void ExpectRotatedByOne(const std::vector<size_t>& before, const std::vector<size_t>& after)
{
    // Equal sizes are asserted first, since the loop below takes its bounds from one list and
    // indexes the other.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::set<size_t>(after.begin(), after.end()).size(), after.size())
        << "each record once";
    for (size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(after[k], before[(k + 1) % before.size()]) << "position " << k;
}

TEST(GameTicker, TheSendOrderRotatesByOneClientEveryTic)
{
    InLevel(
        []
        {
            const ServerSocket server;
            const UdpPeer peer;
            // Compression is off so that a datagram begins with its plain sequence bytes, which
            // SendOrderOfOneTic reads.
            SetRule(sv_networkcompression, "0");
            for (size_t i = 0; i < 4; ++i)
            {
                // Spectators are not respawned by the tic, so the records need no player starts.
                const size_t index = AddRecord(PST_SPECTATE);
                players[index].client.address = peer.Address();
                players[index].client.next_sequence = static_cast<int32_t>(1000 * (index + 1));
                players[index].client.last_heard_tic = 0;
            }
            std::vector<size_t> order = SendOrderOfOneTic(peer);
            ASSERT_EQ(order.size(), 4u);
            // Five more tics with four records take the rotation past a full circle, so the wrap
            // back to the first record is covered.
            for (int tic = 0; tic < 5; ++tic)
            {
                const std::vector<size_t> next = SendOrderOfOneTic(peer);
                ExpectRotatedByOne(order, next);
                order = next;
            }
            // Fewer records than the next start index: the rotation goes on among those left.
            for (int tic = 0; tic < 4 && order.front() != 3; ++tic)
                order = SendOrderOfOneTic(peer);
            ASSERT_EQ(order.front(), 3u);
            // Records 2 and 3 vanish just after record 3 was served first. The next tic may begin
            // with either of the two left, so only the set is checked, and the tic after it must
            // again be rotated by one.
            players.resize(2);
            order = SendOrderOfOneTic(peer);
            EXPECT_EQ(std::set<size_t>(order.begin(), order.end()), (std::set<size_t>{0, 1}));
            ExpectRotatedByOne(order, SendOrderOfOneTic(peer));
        });
}

TEST(GameTicker, RebornPlayersAreRespawnedByTheGameTic)
{
    InLevel(
        []
        {
            mapthing2_t start{};
            start.type = 1;
            // The starts differ only in x, so a player's x tells which start was taken.
            for (int16_t x : {100, 200, 300})
            {
                start.x = x;
                start.y = 100;
                playerstarts.push_back(start);
            }
            // The watcher is added first and takes index 0. The reborn players then have indices 1
            // and 2, which shows that the start follows the record and not the order of
            // respawning.
            const size_t watcher = AddRecord(PST_SPECTATE);
            const size_t first = AddRecord(PST_REBORN);
            const size_t second = AddRecord(PST_REBORN);
            G_RunTic();
            EXPECT_EQ(players[watcher].mo.get(), nullptr);
            EXPECT_EQ(players[watcher].playerstate, PST_SPECTATE);
            // Players 2 and 3 begin at starts 1 and 2.
            const struct
            {
                size_t record;
                fixed_t x;
            } reborn[] = {{first, 200 * FRACUNIT}, {second, 300 * FRACUNIT}};
            for (const auto& r : reborn)
            {
                SCOPED_TRACE(r.record);
                const player_t& player = players[r.record];
                EXPECT_EQ(player.playerstate, PST_LIVE);
                // The body is asserted before it is read, because a failed respawn leaves a null
                // pointer.
                ASSERT_NE(player.mo.get(), nullptr);
                EXPECT_EQ(player.mo->x, r.x);
                EXPECT_EQ(player.mo->y, 100 * FRACUNIT);
            }
            EXPECT_EQ(LevelState.time, 1) << "the world ran once after the respawns";
        });
}
} // namespace
