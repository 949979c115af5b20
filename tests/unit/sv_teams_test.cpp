// Teams, spectators and player administration: forced and requested team changes, watching
// and rejoining, giving up a body, and the operator's kick, who, playerinfo and monsterinfo.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "client_streams.h"
#include "d_player.h"
#include "damage_calls.h"
#include "dthinker.h"
#include "g_level.h"
#include "i_net.h"
#include "level_fixtures.h"
#include "p_interaction.h"
#include "p_level.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "r_things.h"
#include "sv_main.h"
#include "sv_teams.h"
#include "tc_messages.h"
#include "test_support.h"

namespace
{
using TeamFlags = std::array<bool, NUMTEAMS>;

// Latched settings take effect as at a level load.
void SetSetting(cvar_t& var, const std::string& text)
{
    var.ForceSet(text.c_str());
    C_SetLatchedCvars();
}

std::string RunPrinted(const char* text)
{
    // The capture has to be in place before the command runs, and the text is copied out before
    // the capture ends.
    ConsoleCapture console;
    C_RunText(text, false);
    return console.Text();
}

playerskin_t Skin(const char* name)
{
    playerskin_t skin{};
    // The copy stops one byte short of the field, and the zeroed struct supplies the terminator
    // even for a name that is too long.
    strncpy(skin.name, name, sizeof skin.name - 1);
    return skin;
}

// Records, settings, team flags and skins are process-wide: each test starts from none of
// them and leaves them as it found them.
class TeamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedTeamplay = teamplay.string;
        m_SavedMaxplayers = maxplayers.string;
        SetSetting(maxplayers, "16");
        players.clear();
        LevelState = {};
        UseSkins();
    }

    void TearDown() override
    {
        // Records go first: restoring a setting sends it to the records that exist, and by then
        // there are none.
        players.clear();
        EnableTeams({false, false, false});
        SetSetting(teamplay, m_SavedTeamplay);
        SetSetting(maxplayers, m_SavedMaxplayers);
        skins.clear();
        // The count is kept by hand beside the vector, so the two have to change together, here as
        // in UseSkins.
        numskins = 0;
        LevelState = {};
    }

    // The base skin, then the team skins out of team order.
    static void UseSkins()
    {
        // This gives gold skin 1, blue 2 and red 3, while the teams run blue 0, red 1, gold 2.
        // Code that took the skin number from the team number instead of finding the skin by name
        // would fail.
        skins = {Skin("base"), Skin("GoldTeam"), Skin("BlueTeam"), Skin("RedTeam")};
        numskins = static_cast<int32_t>(skins.size());
    }

    // Flags stand in team order: blue, red, gold. Teams left out of the set are switched off, so
    // nothing carries over from an earlier case.
    static void EnableTeams(const TeamFlags& enabled)
    {
        for (int team = 0; team < NUMTEAMS; ++team)
            SV_SetTeamEnabled(team, enabled[static_cast<size_t>(team)]);
    }

    // Settings first: a changed setting is sent to every record.
    static void UseTeamplay(bool on, const TeamFlags& enabled)
    {
        SetSetting(teamplay, on ? "1" : "0");
        EnableTeams(enabled);
    }

    // A record as the handshake leaves it; its index.
    static size_t AddRecord(const char* name, int state, int team = TEAM_NONE)
    {
        // The index is one less than the client number that commands and messages use: the second
        // record has index 1 and is reached by "kick 2".
        const int index = SV_AllocateClient();
        EXPECT_GE(index, 0);
        player_t& player = players[static_cast<size_t>(index)];
        // A name may fill the field to its last byte, without a terminating zero.
        memcpy(player.userinfo.netname, name,
               std::min(strlen(name), sizeof player.userinfo.netname));
        player.playerstate = static_cast<uint8_t>(state);
        player.userinfo.team = team;
        return static_cast<size_t>(index);
    }

    std::string m_SavedTeamplay;
    std::string m_SavedMaxplayers;
};

// A single room of 1024 by 1024 units. GiveBody puts player n at x = 128 + 128 * n, so numbers up
// to 6, at x = 896, stay inside the walls.
const char* const MAP_DESCRIPTION =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,1024,1024\n";

// Records with bodies on a small loaded map; damage requests are recorded as they are made.
class TeamsOnLevelTest : public TeamsTest
{
protected:
    void SetUp() override
    {
        TeamsTest::SetUp();
        LF_LoadMaps(m_Dir, {MAP_DESCRIPTION});
        P_LoadLevelData("MAP01");
        P_ClearSecNodes();
        AActor::ClearTIDHash();
        // The skins are set once more after the data is loaded, so the numbers the tests expect
        // hold whatever the load did to the table.
        UseSkins();
        // Recording starts last, so that the set-up itself leaves no damage calls in the list.
        DC_StartRecording();
    }

    void TearDown() override
    {
        // Recording ends before the world is cleared, and the bodies go while the records they
        // point to still exist; the base class then clears the records.
        DC_StopRecording();
        LF_ClearWorld();
        TeamsTest::TearDown();
    }

    // Every body stands at its own place, so none lands on another.
    static AActor* GiveBody(player_t& player)
    {
        mapthing2_t start{};
        start.x = static_cast<int16_t>(128 + 128 * player.number);
        start.y = 512;
        start.type = 1;
        // The body is spawned with the record in the reborn state, and the record's own state is
        // put back afterwards. A test can thus give a body to a dead player without running
        // through a death.
        const uint8_t state = player.playerstate;
        player.playerstate = PST_REBORN;
        P_SpawnPlayer(player, start);
        player.playerstate = state;
        return player.mo.get();
    }

    // Clears the buffers of everything the set-up wrote.
    static void ClearReliableStreams()
    {
        for (player_t& player : players)
            SZ_Clear(player.client.reliable);
    }

    TempDir m_Dir;
};

// A thinker that is not an actor, which monsterinfo must pass over.
class TeamsTestMarker : public DThinker
{
    DECLARE_CLASS(TeamsTestMarker, DThinker)
};
IMPLEMENT_CLASS(TeamsTestMarker, DThinker)
} // namespace

TEST_F(TeamsTest, TeamNamesAndFlagsKeepToTheThreeTeams)
{
    struct Case
    {
        int team;
        const char* name;
    };
    // The values lie on both sides of the range: -1 just below it, 3 just above, and far larger
    // ones. Switching on such a team must neither be remembered nor give it a name.
    const Case cases[] = {{-1, "NONE"}, {0, "BLUE"}, {1, "RED"},    {2, "GOLD"},
                          {3, "NONE"},  {4, "NONE"}, {255, "NONE"}, {1 << 30, "NONE"}};
    for (const Case& c : cases)
    {
        SV_SetTeamEnabled(c.team, true);
        EXPECT_STREQ(SV_TeamName(c.team), c.name) << c.team;
        EXPECT_EQ(SV_TeamEnabled(c.team), c.team >= 0 && c.team < NUMTEAMS) << c.team;
    }
}

TEST_F(TeamsTest, LevelStartTakesTheTeamSettingsUnderTeamplayOnly)
{
    struct Case
    {
        bool teamplay;
        const char *blue, *red, *gold;
        TeamFlags before, after;
    };
    // In the teamplay rows the flags before are the opposite of those after, so a call that did
    // nothing would fail. The last row has teamplay off and settings that disagree with the flags,
    // which must stay. The value "2" counts as on, like "1".
    const Case cases[] = {
        {true, "1", "0", "1", {false, true, false}, {true, false, true}},
        {true, "0", "2", "0", {true, false, true}, {false, true, false}},
        {true, "0", "0", "0", {true, true, true}, {false, false, false}},
        {false, "1", "1", "1", {false, true, false}, {false, true, false}},
    };
    // The fixture restores teamplay and maxplayers but not the three team settings, so this test
    // saves them and puts them back itself.
    const std::string saved[] = {blueteam.string, redteam.string, goldteam.string};
    for (const Case& c : cases)
    {
        UseTeamplay(c.teamplay, c.before);
        SetSetting(blueteam, c.blue);
        SetSetting(redteam, c.red);
        SetSetting(goldteam, c.gold);
        SV_UpdateTeamFlags();
        for (int team = 0; team < NUMTEAMS; ++team)
            EXPECT_EQ(SV_TeamEnabled(team), c.after[static_cast<size_t>(team)])
                << c.teamplay << c.blue << c.red << c.gold << " team " << team;
    }
    SetSetting(blueteam, saved[0]);
    SetSetting(redteam, saved[1]);
    SetSetting(goldteam, saved[2]);
}

TEST_F(TeamsTest, ValidateKeepsPlayersOnAnEnabledTeamAndColoursThem)
{
    struct Case
    {
        TeamFlags enabled;
        int team;
        int expectedTeam;
        bool forced;
        int32_t color;
    };
    // A player whose team is off or does not exist goes to the first enabled team in the order
    // blue, red, gold: with red and gold on, a player of no team lands on red. A player on an
    // enabled team stays, but is still given the team's colour.
    const Case cases[] = {
        {{false, true, false}, 7, 1, true, 0xFF0000},
        {{true, true, false}, 1, 1, false, 0xFF0000},
        {{true, true, true}, 0, 0, false, 0x0000FF},
        {{true, false, true}, 2, 2, false, 0x00204E},
        {{false, false, true}, 0, 2, true, 0x00204E},
        {{true, true, false}, 2, 0, true, 0x0000FF},
        {{false, true, true}, TEAM_NONE, 1, true, 0xFF0000},
        {{true, false, false}, -1, 0, true, 0x0000FF},
    };
    for (const Case& c : cases)
    {
        // The records are cleared before the settings change and the player is added after it. No
        // setting is queued for the player, and the whole reliable stream can be compared with
        // what SV_ValidateTeam sent.
        players.clear();
        UseTeamplay(true, c.enabled);
        player_t& player = players[AddRecord("Alice", PST_LIVE, c.team)];
        // This is none of the team colours, so the rows without a forced move also show that the
        // colour was written.
        player.userinfo.color = 0x123456;
        ConsoleCapture console;
        SV_ValidateTeam(player);
        SCOPED_TRACE("team " + std::to_string(c.team));
        EXPECT_EQ(player.userinfo.team, c.expectedTeam);
        EXPECT_EQ(player.userinfo.color, c.color);
        const std::string forcing =
            "Forcing Alice to " + std::string(SV_TeamName(c.expectedTeam)) + " team\n";
        EXPECT_EQ(console.Text(), c.forced ? forcing : "");
        const Messages sent =
            c.forced ? Messages{TcForceTeam{int16_t(c.expectedTeam)}} : Messages{};
        EXPECT_EQ(CS_Reliable(player), sent);
    }
}

TEST_F(TeamsTest, ValidateWithNoTeamEnabledIsARecoverableErrorThatChangesNothing)
{
    UseTeamplay(true, {false, false, false});
    player_t& player = players[AddRecord("Alice", PST_LIVE, 7)];
    // With no team enabled there is nowhere to move the player. The error has to come before any
    // change, so the invalid team 7 stays and no message is queued.
    EXPECT_EQ(RecoverableMessage([&] { SV_ValidateTeam(player); }),
              "Teamplay is set and no teams are enabled!\n");
    EXPECT_EQ(player.userinfo.team, 7);
    EXPECT_EQ(player.client.reliable.length, 0u);
}

TEST_F(TeamsTest, ForcingNamesTheTeamAndShowsControlCharactersOfTheName)
{
    // The line break in the name must come out as a backslash and an n; printed raw, it would let
    // a player's name begin a console line of its own.
    player_t& player = players[AddRecord("Eve\nForged", PST_LIVE, 0)];
    ConsoleCapture console;
    SV_ForceTeam(player, TEAM_NONE);
    EXPECT_EQ(console.Text(), "Forcing Eve\\nForged to NONE team\n");
    EXPECT_EQ(player.userinfo.team, TEAM_NONE);
    EXPECT_EQ(CS_Reliable(player), (Messages{TcForceTeam{TEAM_NONE}}));
}

TEST_F(TeamsOnLevelTest, ChangeTeamAnnouncesSetsTheSkinAndKillsOnARealChange)
{
    struct Case
    {
        bool teamplay;
        int from, to;
        bool body;
        bool accepted;
        bool killed;
    };
    // Acceptance and killing are separate. Asking for one's own team is accepted and announced
    // without a kill, and so is a change with teamplay off. A player without a body is moved with
    // nothing to kill. Requests for no team or for a number outside the three are ignored.
    const Case cases[] = {
        {true, 0, 1, true, true, true},           {true, 1, 1, true, true, false},
        {true, TEAM_NONE, 2, false, true, false}, {true, 1, 0, true, false, false},
        {true, 0, 3, true, false, false},         {true, 0, 5, true, false, false},
        {true, 0, TEAM_NONE, true, false, false}, {true, 0, 255, true, false, false},
        {true, 0, -1, true, false, false},        {false, 0, 1, true, true, false},
    };
    // Blue is off: a request for it is ignored like one for no team at all.
    const TeamFlags enabled = {false, true, true};
    // Indexed by team, the numbers follow the order of UseSkins: BlueTeam is skin 2, RedTeam 3 and
    // GoldTeam 1.
    const int32_t teamSkin[NUMTEAMS] = {2, 3, 1};
    for (const Case& c : cases)
    {
        // Player numbers, and with them the spawn places, start over in each case, so the bodies
        // of the case before must be gone. DestroyAllThinkers marks the actors and DeleteDestroyed
        // then frees them.
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        DamageCalls.clear();
        UseTeamplay(c.teamplay, enabled);
        const size_t other = AddRecord("Bob", PST_SPECTATE);
        player_t& player = players[AddRecord("Alice", PST_LIVE, c.from)];
        AActor* body = c.body ? GiveBody(player) : nullptr;
        // The skin is set to the base skin after the spawn, so that a refused request can be seen
        // to leave it alone.
        player.userinfo.skin = 0;
        // Settings and spawning may have queued messages of their own; from here on the streams
        // hold what SV_ChangeTeam sends.
        ClearReliableStreams();
        ConsoleCapture console;
        SV_ChangeTeam(player, c.to);
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const std::string joined =
            "Alice has joined the " + std::string(SV_TeamName(c.to)) + " team.\n";
        // A kill also tells everybody the new scores; the texts are the announcement alone, and
        // everyone sees the new team at once.
        const std::vector<TcPrint> announced =
            c.accepted ? std::vector<TcPrint>{{PRINT_NORMAL, joined}} : std::vector<TcPrint>{};
        EXPECT_EQ(console.Text(), c.accepted ? joined : "");
        for (const player_t* told : {&players[other], &player})
        {
            const Messages sent = CS_Reliable(*told);
            EXPECT_EQ(CS_Only<TcPrint>(sent), announced);
            const std::vector<TcPlayerInfo> infos = CS_Only<TcPlayerInfo>(sent);
            if (!c.accepted)
            {
                EXPECT_TRUE(infos.empty());
                continue;
            }
            // This check ends the test on failure, because the lines below read the first element.
            ASSERT_EQ(infos.size(), 1u);
            EXPECT_EQ(infos[0].player, player.number);
            EXPECT_EQ(infos[0].team, c.to);
            EXPECT_EQ(infos[0].skin, R_SkinName(teamSkin[c.to]));
        }
        EXPECT_EQ(player.userinfo.team, c.accepted ? c.to : c.from);
        // The skin is looked up for accepted requests alone, since a refused target such as 255 or
        // -1 would index outside the array.
        EXPECT_EQ(player.userinfo.skin, c.accepted ? teamSkin[c.to] : 0);
        // The kill is a single damage call of 1000 points against the body, with neither an
        // inflictor nor an attacker.
        const std::vector<DamageCall> kills = {{body, nullptr, nullptr, 1000, MOD_UNKNOWN}};
        EXPECT_EQ(DamageCalls, c.killed ? kills : std::vector<DamageCall>{});
        if (body != nullptr)
        {
            EXPECT_EQ(body->health <= 0, c.killed);
        }
        EXPECT_EQ(player.playerstate, c.killed ? PST_DEAD : PST_LIVE);
    }
}

TEST_F(TeamsOnLevelTest, SpectateAndRejoinFollowStateAndTime)
{
    struct Case
    {
        const char* what;
        int state;
        bool body;
        // Any value but zero asks to watch, as the 200 in the second row shows; zero asks to
        // rejoin.
        int flag;
        int32_t respawn_time, time;
        int expectedState;
        int32_t expectedRespawnTime;
        bool killed;
    };
    // Watching stamps respawn_time with the current time, and rejoining needs more than 70 tics
    // since then: 170 - 100 = 70 is refused, 171 - 100 = 71 is accepted. Asking to watch again
    // moves the stamp from 100 to 120 and so restarts the wait. A stamp ahead of the clock, 5000
    // against 10, does not hold the player back.
    const Case cases[] = {
        {"a live player watches at once", PST_LIVE, true, 1, 0, 5, PST_SPECTATE, 5, true},
        {"a dead player watches", PST_DEAD, true, 200, 2110, 10, PST_SPECTATE, 10, true},
        {"a downloading client watches", PST_DOWNLOAD, false, 1, 0, 40, PST_SPECTATE, 40, false},
        {"a spectator asks again", PST_SPECTATE, false, 1, 100, 120, PST_SPECTATE, 120, false},
        {"rejoin after 70 tics", PST_SPECTATE, false, 0, 100, 170, PST_SPECTATE, 100, false},
        {"rejoin after 71 tics", PST_SPECTATE, false, 0, 100, 171, PST_REBORN, 100, false},
        {"rejoin from a level before", PST_SPECTATE, false, 0, 5000, 10, PST_REBORN, 5000, false},
        {"a player asks to rejoin", PST_LIVE, true, 0, 0, 1000, PST_LIVE, 0, false},
        {"a downloading client asks", PST_DOWNLOAD, false, 0, 0, 1000, PST_DOWNLOAD, 0, false},
    };
    for (const Case& c : cases)
    {
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        DamageCalls.clear();
        player_t& player = players[AddRecord("Alice", c.state)];
        AActor* body = c.body ? GiveBody(player) : nullptr;
        // Both times are written after the body is given, so that the spawn cannot disturb the
        // values of the case.
        player.respawn_time = c.respawn_time;
        LevelState.time = c.time;
        SV_Spectate(player, c.flag);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(player.playerstate, c.expectedState);
        EXPECT_EQ(player.respawn_time, c.expectedRespawnTime);
        // Going to watch ends the body with one call of 10000 points marked as suicide. The row of
        // the dead player expects the same call, so an existing body is dealt with whatever its
        // health.
        const std::vector<DamageCall> kills = {{body, nullptr, nullptr, 10000, MOD_SUICIDE}};
        EXPECT_EQ(DamageCalls, c.killed ? kills : std::vector<DamageCall>{});
        // A killed body is left in the world, owned by nobody and no longer the player's; any
        // other keeps its player.
        if (body != nullptr)
        {
            EXPECT_EQ(body->player, c.killed ? nullptr : &player);
            EXPECT_EQ(player.mo.get(), c.killed ? nullptr : body);
            EXPECT_EQ(body->ObjectFlags & OF_Destroyed, 0u);
        }
    }
}

TEST_F(TeamsOnLevelTest, SuicideNeedsABodyOlderThan350Tics)
{
    struct Case
    {
        const char* what;
        bool body;
        int32_t respawn_time, time;
        bool killed;
    };
    // The body has to be more than 350 tics old: 450 - 100 = 350 is too soon, 451 - 100 = 351 is
    // enough. In the last row 110 - 2200 is negative, so the request is refused; rejoining treats
    // a time ahead of the clock the other way round.
    const Case cases[] = {
        {"350 tics after spawning", true, 100, 450, false},
        {"351 tics after spawning", true, 100, 451, true},
        {"no body", false, 0, 1000, false},
        // Death puts the respawn time 2100 tics ahead.
        {"already dead", true, 2200, 110, false},
    };
    for (const Case& c : cases)
    {
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        DamageCalls.clear();
        player_t& player = players[AddRecord("Alice", PST_LIVE)];
        AActor* body = c.body ? GiveBody(player) : nullptr;
        player.respawn_time = c.respawn_time;
        LevelState.time = c.time;
        SV_Suicide(player);
        SCOPED_TRACE(c.what);
        const std::vector<DamageCall> kills = {{body, nullptr, nullptr, 10000, MOD_SUICIDE}};
        EXPECT_EQ(DamageCalls, c.killed ? kills : std::vector<DamageCall>{});
        // The player looks through its dead body until it is reborn.
        EXPECT_EQ(player.mo.get(), body);
        // In contrast to SV_Spectate, a suicide does not part the body from its player.
        if (body != nullptr)
        {
            EXPECT_EQ(body->player, &player);
        }
    }
}

TEST_F(TeamsTest, KickDropsEveryConnectedRecordWithItsReason)
{
    struct Case
    {
        int state;
        const char* command;
        const char* reason; // nullptr: none sent
    };
    // The words after the number form the reason, joined by single spaces and without their
    // quotes. A kick without a reason sends no reason at all, not an empty line.
    const Case cases[] = {
        {PST_LIVE, "kick 2", nullptr},
        {PST_SPECTATE, "kick 2", nullptr},
        {PST_DOWNLOAD, "kick 2", nullptr},
        {PST_REBORN, "kick 2", nullptr},
        {PST_LIVE, "kick 2 go   away now", "go away now"},
        {PST_SPECTATE, "kick 2 \"quoted words\" stay together", "quoted words stay together"},
        {PST_DOWNLOAD, "kick 2 bye", "bye"},
    };
    for (const Case& c : cases)
    {
        players.clear();
        const size_t bystander = AddRecord("Alice", PST_LIVE);
        const size_t target = AddRecord("Bob", c.state);
        const std::string printed = RunPrinted(c.command);
        SCOPED_TRACE(c.command + std::string(" state ") + std::to_string(c.state));
        // Searching backwards from position 0 finds the text only at the very start, so this
        // checks that the announcement is printed first.
        EXPECT_EQ(printed.rfind("Bob was kicked\n", 0), 0u) << printed;
        // The reason and where the player came from go to the console and the log.
        EXPECT_EQ(printed.find("Kicked ") != std::string::npos, c.reason != nullptr) << printed;
        if (c.reason != nullptr)
        {
            EXPECT_NE(printed.find(std::string("Kicked Bob (0.0.0.0:0): ") + c.reason + "\n"),
                      std::string::npos)
                << printed;
        }
        EXPECT_EQ(players[target].playerstate, PST_DISCONNECT);
        EXPECT_EQ(players[bystander].playerstate, PST_LIVE);
        // The order is part of the check: the kicked client reads the announcement and the reason
        // before the message that ends its connection.
        Messages told = {TcPrint{PRINT_NORMAL, "Bob was kicked\n"}};
        if (c.reason != nullptr) told.push_back(TcPrint{PRINT_NORMAL, c.reason});
        told.push_back(TcDisconnect{});
        // Exactly one packet must have gone out, so the last one sent holds everything the client
        // was told.
        ASSERT_EQ(players[target].client.next_sequence, 1);
        EXPECT_EQ(CS_LastSentReliable(players[target]), told);
        // The bystander's messages are still waiting in its buffer, unlike those of the kicked
        // client. It learns that client 2 left but is not told the reason.
        EXPECT_EQ(CS_Reliable(players[bystander]),
                  (Messages{TcPrint{PRINT_NORMAL, "Bob was kicked\n"}, TcPlayerLeft{2},
                            TcPrint{PRINT_NORMAL, "client Bob disconnected\n"}}));
    }
}

TEST_F(TeamsTest, KickRefusesNumbersNobodyHasAndRecordsAlreadyLeaving)
{
    struct Case
    {
        const char* command;
        const char* printed;
    };
    // The number is printed as the command read it: a word becomes 0 and a number too large for an
    // int becomes 2147483647. 257 must be refused and not wrap round to client 1 in a byte. Client
    // 3 does exist but is already leaving, so it gets a different answer.
    const Case cases[] = {
        {"kick", ""},
        {"kick 9", "bad client number: 9\n"},
        {"kick 0", "bad client number: 0\n"},
        {"kick -1", "bad client number: -1\n"},
        {"kick 257", "bad client number: 257\n"},
        {"kick 99999999999", "bad client number: 2147483647\n"},
        {"kick someone", "bad client number: 0\n"},
        {"kick 3", "client 3 not in game\n"},
    };
    AddRecord("Alice", PST_LIVE);
    AddRecord("Bob", PST_SPECTATE);
    AddRecord("Carol", PST_DISCONNECT);
    // A refused kick must leave no trace, so the states and the streams of the three records are
    // checked after each command.
    for (const Case& c : cases)
    {
        EXPECT_EQ(RunPrinted(c.command), c.printed) << c.command;
        const int states[] = {PST_LIVE, PST_SPECTATE, PST_DISCONNECT};
        for (size_t i = 0; i < players.size(); ++i)
        {
            EXPECT_EQ(players[i].playerstate, states[i]) << c.command;
            EXPECT_EQ(players[i].client.reliable.length, 0u) << c.command;
        }
    }
    players.clear();
    EXPECT_EQ(RunPrinted("kick 1"), "bad client number: 1\n");
}

TEST_F(TeamsTest, WhoListsEveryRecordFromTheLast)
{
    EXPECT_EQ(RunPrinted("who"), "There are no players on the server\n");
    struct Row
    {
        const char* name;
        int state;
        NetAddress address;
        int32_t frags;
        int32_t ping;
    };
    // Ports are stored in network byte order, hence htons, and are printed in host order.
    // AddRecord cuts the 19 letters of the last name to the 16 that fit, so the listing ends at P.
    const Row rows[] = {
        {"Alice", PST_LIVE, {{10, 0, 0, 1}, htons(5001)}, 17, 45},
        {"Bob\tTab", PST_SPECTATE, {{127, 0, 0, 1}, htons(10667)}, -2, 0},
        // A name filling its field with no terminating zero is printed whole, and no further.
        {"ABCDEFGHIJKLMNOPQRS", PST_DOWNLOAD, {{192, 168, 1, 200}, htons(65535)}, 0, 999},
    };
    for (const Row& row : rows)
    {
        player_t& player = players[AddRecord(row.name, row.state)];
        player.client.address = row.address;
        player.fragcount = row.frags;
        player.ping = row.ping;
    }
    // The listing runs from the last record to the first with two-digit client numbers, and the
    // tab in the name is shown as a backslash and a t.
    EXPECT_EQ(RunPrinted("who"), "(03): ABCDEFGHIJKLMNOP - 192.168.1.200:65535 - frags:0 ping:999\n"
                                 "(02): Bob\\tTab - 127.0.0.1:10667 - frags:-2 ping:0\n"
                                 "(01): Alice - 10.0.0.1:5001 - frags:17 ping:45\n");
}

TEST_F(TeamsTest, PlayerInfoShowsAPlayerInTheGameOnly)
{
    const std::string aliceInfo = "---------------[player info]----------- \n"
                                  " userinfo.netname - Alice \n"
                                  " userinfo.team    - 1 \n"
                                  " userinfo.aimdist - 300 \n"
                                  " userinfo.color   - 16711680 \n"
                                  " userinfo.skin    - RedTeam \n"
                                  " userinfo.gender  - 2 \n"
                                  "--------------------------------------- \n";
    // A skin number no skin has shows no name rather than reading past the table.
    const std::string daveInfo = "---------------[player info]----------- \n"
                                 " userinfo.netname - Dave\\x01 \n"
                                 " userinfo.team    - 4 \n"
                                 " userinfo.aimdist - 0 \n"
                                 " userinfo.color   - 0 \n"
                                 " userinfo.skin    -  \n"
                                 " userinfo.gender  - 0 \n"
                                 "--------------------------------------- \n";
    struct Case
    {
        const char* command;
        const std::string printed;
    };
    // A missing number has its own answer. Client 9, who does not exist, and clients 2 and 3, who
    // watch and download, share another. Dave is dead but still counts as in the game.
    const Case cases[] = {
        {"playerinfo", "Not a valid player\n"},
        {"playerinfo 9", "Bad player number\n"},
        {"playerinfo 2", "Bad player number\n"},
        {"playerinfo 3", "Bad player number\n"},
        {"playerinfo 1", aliceInfo},
        {"playerinfo 4", daveInfo},
    };
    EXPECT_EQ(RunPrinted("playerinfo"), "Not a valid player\n");
    player_t& alice = players[AddRecord("Alice", PST_LIVE, 1)];
    // The values follow the order of the fields: name, team, aim distance, colour, skin, gender.
    // The colour 0xFF0000 is printed in decimal as 16711680, and skin 3 is RedTeam.
    alice.userinfo = {"Alice", 1, 300, 0xFF0000, 3, 2};
    AddRecord("Bob", PST_SPECTATE);
    AddRecord("Carol", PST_DOWNLOAD);
    player_t& dave = players[AddRecord("Dave\x01", PST_DEAD)];
    // The table has four skins, so 99 lies past its end. The team is left as AddRecord set it,
    // TEAM_NONE, which is printed as 4.
    dave.userinfo.skin = 99;
    for (const Case& c : cases)
        EXPECT_EQ(RunPrinted(c.command), c.printed) << c.command;
}

TEST_F(TeamsOnLevelTest, MonsterInfoListsEveryActorTypeInThinkerOrder)
{
    // With no actors in the world the list is empty and just the line break remains.
    EXPECT_EQ(RunPrinted("monsterinfo"), "\n");
    new AActor(128 * FRACUNIT, 256 * FRACUNIT, ONFLOORZ, MT_PLAYER);
    new AActor(256 * FRACUNIT, 256 * FRACUNIT, ONFLOORZ, MT_BLOOD);
    new TeamsTestMarker;
    new AActor(512 * FRACUNIT, 256 * FRACUNIT, ONFLOORZ, MT_TELEPORTMAN);
    new AActor(768 * FRACUNIT, 256 * FRACUNIT, ONFLOORZ, MT_PUFF);
    // The numbers are the actor types in the order the actors were created, each followed by a
    // space. The marker made between the second and third actor adds nothing, not even a gap.
    EXPECT_EQ(RunPrinted("monsterinfo"), "0 38 41 37 \n");
}

namespace
{
// A new level may enable other teams than the last: players on a team it disables are moved.
TEST_F(TeamsTest, ALevelStartMovesPlayersOffTeamsItDisables)
{
    // This fixture brings no level of its own, so the test loads the map data here and unloads the
    // level itself before it ends.
    TempDir dir;
    LF_LoadMaps(dir, {MAP_DESCRIPTION});
    const std::string saved[] = {blueteam.string, redteam.string};
    // The flags still have blue on while the settings below turn it off. The move can therefore
    // come only from the level start taking over the settings.
    UseTeamplay(true, {true, true, false});
    SetSetting(blueteam, "0");
    SetSetting(redteam, "1");
    const size_t blue = AddRecord("Bluey", PST_LIVE, 0);
    const size_t watcher = AddRecord("Watcher", PST_SPECTATE, 0);
    G_ScheduleMap("MAP01");
    G_DoNewGame();
    // Red is the first enabled team once blue is off, so the result does not depend on the gold
    // setting, which this test leaves as it is.
    EXPECT_EQ(players[blue].userinfo.team, 1);
    EXPECT_EQ(players[blue].userinfo.color, 0xFF0000);
    EXPECT_EQ(players[watcher].userinfo.team, 0) << "spectators play for no team yet";
    P_UnloadLevel();
    SetSetting(blueteam, saved[0]);
    SetSetting(redteam, saved[1]);
}
} // namespace
