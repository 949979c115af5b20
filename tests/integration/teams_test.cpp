// Teams, spectators and the operator's commands about players on the real server: players kept
// on enabled teams, their own team changes, watching and rejoining, kick, who and playerinfo.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "game_session.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Drives a real server through joined test clients and its console. Under team play, the tests set
// what a client asks for against what the server does: forced-team messages, printed lines, and
// the player information that reaches m_Watcher. The second fixture runs a plain server for who,
// playerinfo, kick and spectating. Messages pile up in a client and output in the server's log, so
// tests clear the first or note an offset in the second before acting, then wait until the action
// has been handled.
constexpr uint8_t BLUE = 0;
constexpr uint8_t RED = 1;
constexpr uint8_t GOLD = 2;
constexpr int32_t BLUE_COLOUR = 0x0000FF;
constexpr int32_t RED_COLOUR = 0xFF0000;
// The map of the sample data set with team starts.
constexpr const char* TEAM_MAP = "MAP03";

// The in-game check answers one status query per call; these keep under the server's budget.
constexpr int STATUS_POLL_MS = 200;
// A spectator may rejoin after 70 tics of watching; a server that fell behind may run the
// tics it owes faster than real time.
constexpr double SPECTATE_SECONDS = 2.0;
// Taken off the two seconds: the rejoin test accepts 2.0 - 0.2 = 1.8 seconds or more.
constexpr double TIC_CATCH_UP_SECONDS = 0.2;

// Under team play with the default teams: blue and red enabled, gold not.
class TeamsTest : public GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        // A fatal failure inside StartServer would only leave that function; the wrapper makes
        // SetUp return as well.
        ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "teamplay", "1", "+map", TEAM_MAP}));
        // Stays on blue through the test, to see what the server tells other players.
        m_Watcher = Join("watcher", TC_CONNECT_PLAY, BLUE);
        ASSERT_NE(m_Watcher, nullptr) << m_Server->Output();
    }

    std::unique_ptr<TestClient> m_Watcher;
};

TEST_F(TeamsTest, JoiningPlayersAreKeptOnEnabledTeams)
{
    struct Case
    {
        const char* name;
        uint8_t asked;
        bool forced;
        uint8_t team;
        int32_t colour;
        const char* teamName;
    };
    // Blue and red are granted as asked; the other three requests end on blue with a force. For
    // gold: asked 2, forced true, team 0.
    const Case cases[] = {
        {"blue", BLUE, false, BLUE, BLUE_COLOUR, "BLUE"},
        {"red", RED, false, RED, RED_COLOUR, "RED"},
        {"gold, not enabled", GOLD, true, BLUE, BLUE_COLOUR, "BLUE"},
        {"no team", NO_TEAM, true, BLUE, BLUE_COLOUR, "BLUE"},
        {"a team that does not exist", 7, true, BLUE, BLUE_COLOUR, "BLUE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Watcher->ClearReceived();
        // Each case joins under the same name, so an earlier case's forcing line would match too;
        // only output after this offset may count.
        const size_t offset = m_Server->Output().size();
        std::unique_ptr<TestClient> client = Join("joiner", TC_CONNECT_PLAY, c.asked);
        ASSERT_NE(client, nullptr) << m_Server->Output();
        // The force comes with the welcome, before the map.
        const TcForceTeam* force = client->Find<TcForceTeam>();
        // Checked both ways: a player whose wish was granted must not get the message.
        EXPECT_EQ(force != nullptr, c.forced);
        if (force != nullptr)
        {
            EXPECT_EQ(force->team, c.team);
        }
        EXPECT_EQ(OutputSince(offset).find("Forcing joiner to BLUE team") != std::string::npos,
                  c.forced)
            << OutputSince(offset);
        const std::string entered =
            std::string("joiner entered the game on the ") + c.teamName + " team.\n";
        ASSERT_TRUE(WaitForPrint(*m_Watcher, entered));
        const TcPlayerInfo* shown = LatestPlayerInfo(*m_Watcher, PlayerNumber(*client));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->team, c.team);
        EXPECT_EQ(shown->color, c.colour);
        client->WriteLeave();
        client->Send();
        // The next case joins under the same name, so this one must be gone first.
        ASSERT_TRUE(WaitForPrint(*m_Watcher, "client joiner disconnected\n"));
    }
}

TEST_F(TeamsTest, PlayersChangeToEnabledTeamsOnly)
{
    struct Case
    {
        const char* name;
        uint8_t team;
        const char* announced; // nullptr: the request is ignored
        int shownTeam;
    };
    // Choosing the current team again is still announced. A refused request, such as 255, prints
    // nothing and leaves the player on blue.
    const Case cases[] = {
        {"to red", RED, "changer has joined the RED team.\n", RED},
        {"to the same team", BLUE, "changer has joined the BLUE team.\n", BLUE},
        {"to gold, not enabled", GOLD, nullptr, BLUE},
        {"to no team", NO_TEAM, nullptr, BLUE},
        {"to a team that does not exist", 255, nullptr, BLUE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestClient> client = Join("changer", TC_CONNECT_PLAY, BLUE);
        ASSERT_NE(client, nullptr);
        m_Watcher->ClearReceived();
        client->WriteTeam(c.team);
        // Finding no message proves nothing until the request has been handled, so this comes
        // before the counts.
        ASSERT_TRUE(Sync(*client, m_Watcher.get()));
        if (c.announced)
        {
            EXPECT_EQ(CountPrints(*m_Watcher, c.announced), 1);
        }
        else
        {
            // Looks for the words shared by the announcements, so a move to any team would be
            // caught.
            EXPECT_EQ(CountPrintsContaining(*m_Watcher, PRINT_LEVEL_NORMAL, "has joined the"), 0);
        }
        // Others see the new team at once, not at the changer's next user information. The
        // join's own information may still have been on its way when the watcher was cleared.
        const TcPlayerInfo* info = LatestPlayerInfo(*m_Watcher, PlayerNumber(*client));
        if (c.announced)
        {
            ASSERT_NE(info, nullptr);
        }
        if (info != nullptr)
        {
            EXPECT_EQ(info->team, c.shownTeam);
        }
        // The server's own record is checked in each case, even where an ignored request left the
        // watcher with no information to compare.
        const std::string listing = Console("playerinfo " + std::to_string(PlayerNumber(*client)));
        EXPECT_NE(listing.find(" userinfo.team    - " + std::to_string(c.shownTeam) + " "),
                  std::string::npos)
            << listing;
        client->WriteLeave();
        client->Send();
    }
}

TEST_F(TeamsTest, TeamChatReachesTeamMatesOnly)
{
    std::unique_ptr<TestClient> speaker = Join("speaker", TC_CONNECT_PLAY, BLUE);
    std::unique_ptr<TestClient> rival = Join("rival", TC_CONNECT_PLAY, RED);
    ASSERT_TRUE(speaker && rival);
    // The team line is written before the public one: once rival has the public line, a team line
    // meant for it would have arrived too. The zero count at the end rests on this order.
    speaker->WriteChat(1, "blue only");
    speaker->WriteChat(0, "to all");
    ASSERT_TRUE(speaker->Send());
    ASSERT_TRUE(WaitForPrint(*rival, "speaker: to all\n"));
    ASSERT_TRUE(WaitForPrint(*m_Watcher, "speaker: to all\n"));
    ASSERT_TRUE(WaitForPrint(*speaker, "speaker: to all\n"));
    EXPECT_EQ(CountPrints(*m_Watcher, "speaker> blue only\n"), 1);
    EXPECT_EQ(CountPrints(*speaker, "speaker> blue only\n"), 1);
    EXPECT_EQ(CountPrints(*rival, "speaker> blue only\n"), 0);
}

// A client switching teams over and over is heard only up to its budget.
TEST_F(TeamsTest, ABurstOfTeamChangesIsCutToTheBudget)
{
    constexpr int SWITCHES = 12;
    std::unique_ptr<TestClient> client = Join("switcher", TC_CONNECT_PLAY, BLUE);
    ASSERT_NE(client, nullptr);
    m_Watcher->ClearReceived();
    // Starts with red because the client joined blue, so if all were granted, each request would
    // be a real change.
    for (int i = 0; i < SWITCHES; ++i)
        client->WriteTeam(i % 2 == 0 ? RED : BLUE);
    ASSERT_TRUE(Sync(*client, m_Watcher.get()));
    const int heard =
        CountPrintsContaining(*m_Watcher, PRINT_LEVEL_NORMAL, "switcher has joined the");
    // The bounds leave the exact budget open: at least one change heard, at least one dropped.
    EXPECT_GE(heard, 1);
    EXPECT_LT(heard, SWITCHES);
}

TEST_F(TeamsTest, AUserInfoNamingADisabledTeamIsForced)
{
    std::unique_ptr<TestClient> client = Join("switcher", TC_CONNECT_PLAY, RED);
    ASSERT_NE(client, nullptr);
    // Red is enabled, so the join forces nothing; a TcForceTeam found later must come from the
    // user information.
    ASSERT_EQ(client->Find<TcForceTeam>(), nullptr);
    const size_t offset = m_Server->Output().size();
    TcUserInfo info;
    info.netname = "switcher";
    // Gold arrives by user information here and is answered with a force, unlike a team request
    // for gold, which leaves the team as it was.
    info.team = GOLD;
    client->WriteUserInfo(info);
    ASSERT_TRUE(Sync(*client, m_Watcher.get()));
    const TcForceTeam* force = client->Find<TcForceTeam>();
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(force->team, BLUE);
    Console("");
    EXPECT_NE(OutputSince(offset).find("Forcing switcher to BLUE team"), std::string::npos)
        << OutputSince(offset);
    const TcPlayerInfo* shown = LatestPlayerInfo(*m_Watcher, PlayerNumber(*client));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->team, BLUE);
    EXPECT_EQ(shown->color, BLUE_COLOUR);
}

// A team disabled between levels loses its players at the next level start.
TEST_F(TeamsTest, TeamsAreCheckedAgainAtLevelStart)
{
    std::unique_ptr<TestClient> client = Join("redplayer", TC_CONNECT_PLAY, RED);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->Find<TcForceTeam>(), nullptr);
    // Drops earlier messages, so the force found below belongs to the new level.
    client->ClearReceived();
    const size_t offset = m_Server->Output().size();
    // Two commands in one text, in this order: red must be off before the map command starts the
    // level that checks teams.
    Console(std::string("set redteam 0\nmap ") + TEAM_MAP);
    const TcForceTeam* force = client->WaitForMessage<TcForceTeam>(SESSION_WAIT_MS);
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(force->team, BLUE);
    EXPECT_TRUE(WaitForConsole("Forcing redplayer to BLUE team", offset)) << OutputSince(offset);
    // The player is moved, not dropped from the server.
    EXPECT_EQ(client->Find<TcDisconnect>(), nullptr);
}

// A plain deathmatch server for the commands about players.
class PlayerAdministrationTest : public GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }

    // Pads the number to two digits: player 3 named first gives "(03): first - ", the address,
    // then " - frags:0 ping:0". The fixed zeros fit only a player who has not scored and whose
    // ping shows as 0.
    std::string WhoLine(const TestClient& client, const std::string& name) const
    {
        std::ostringstream line;
        line << "(" << (PlayerNumber(client) < 10 ? "0" : "") << PlayerNumber(client)
             << "): " << name << " - " << AddressOf(client) << " - frags:0 ping:0";
        return line.str();
    }
};

TEST_F(PlayerAdministrationTest, WhoListsEveryRecordFromTheLast)
{
    EXPECT_NE(Console("who").find("There are no players on the server\n"), std::string::npos);
    std::unique_ptr<TestClient> first = Join("first");
    std::unique_ptr<TestClient> watching = Join("watching", TC_CONNECT_SPECTATE);
    std::unique_ptr<TestClient> last = Join("last");
    ASSERT_TRUE(first && watching && last);
    const std::string listing = Console("who");
    const size_t lastAt = listing.find(WhoLine(*last, "last"));
    const size_t watchingAt = listing.find(WhoLine(*watching, "watching"));
    const size_t firstAt = listing.find(WhoLine(*first, "first"));
    ASSERT_NE(lastAt, std::string::npos) << listing;
    ASSERT_NE(watchingAt, std::string::npos) << listing;
    ASSERT_NE(firstAt, std::string::npos) << listing;
    // They joined as first, watching, last; the listing runs backwards, and the spectator keeps
    // its place among the players.
    EXPECT_LT(lastAt, watchingAt);
    EXPECT_LT(watchingAt, firstAt);
    EXPECT_EQ(listing.find("There are no players"), std::string::npos);
}

TEST_F(PlayerAdministrationTest, PlayerInfoNeedsAPlayerInTheGame)
{
    std::unique_ptr<TestClient> player = Join("shown");
    std::unique_ptr<TestClient> watching = Join("watching", TC_CONNECT_SPECTATE);
    ASSERT_TRUE(player && watching);
    struct Case
    {
        const char* name;
        std::string command;
        const char* printed;
    };
    // A spectator has a number, yet gets the same answer as a number nobody holds; leaving the
    // number out gives a different message.
    const Case cases[] = {
        {"a player", "playerinfo " + std::to_string(PlayerNumber(*player)),
         " userinfo.netname - shown \n"},
        {"a spectator", "playerinfo " + std::to_string(PlayerNumber(*watching)),
         "Bad player number\n"},
        {"a number nobody has", "playerinfo 77", "Bad player number\n"},
        {"the console's own player", "playerinfo", "Not a valid player\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string printed = Console(c.command);
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    }
}

TEST_F(PlayerAdministrationTest, KickWorksOnEveryConnectedRecord)
{
    // Stays through the whole loop: it hears each kick announced and must not be disconnected
    // itself.
    std::unique_ptr<TestClient> watcher = Join("watcher");
    ASSERT_NE(watcher, nullptr);
    struct Case
    {
        const char* name;
        int type;
        std::string reason;
    };
    const Case cases[] = {
        {"a player", TC_CONNECT_PLAY, ""},
        {"a player, with a reason", TC_CONNECT_PLAY, "go away now"},
        {"a spectator", TC_CONNECT_SPECTATE, ""},
        {"a downloading client", TC_CONNECT_DOWNLOAD, "too slow"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestClient> client = Join("kicked", c.type);
        ASSERT_NE(client, nullptr);
        const int number = PlayerNumber(*client);
        client->ClearReceived();
        watcher->ClearReceived();
        // The space is added only with a reason: for number 3 the command is "kick 3" or "kick 3
        // too slow".
        Console("kick " + std::to_string(number) + (c.reason.empty() ? "" : " " + c.reason));
        EXPECT_TRUE(WaitForDisconnect(*client));
        EXPECT_TRUE(WaitForPrint(*watcher, "kicked was kicked\n"));
        if (c.reason.empty()) continue;
        EXPECT_EQ(CountPrintsContaining(*client, PRINT_LEVEL_NORMAL, c.reason), 1);
        EXPECT_EQ(CountPrintsContaining(*watcher, PRINT_LEVEL_NORMAL, c.reason), 0)
            << "the reason goes to the kicked client only";
    }
    EXPECT_NE(Console("kick 99").find("bad client number: 99\n"), std::string::npos);
    EXPECT_TRUE(watcher->Find<TcDisconnect>() == nullptr);
}

// Watching gives up the place in the game; asking back is granted only after 70 tics.
TEST_F(PlayerAdministrationTest, ASpectatorRejoinsAfterTwoSeconds)
{
    std::unique_ptr<TestClient> client = Join("watcher");
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(InGamePlayers(), 1);
    client->WriteSpectate(1);
    ASSERT_TRUE(client->Send());
    const Clock::time_point asked = Clock::now();
    // The count must reach 0 first, or the later wait for 1 could succeed on the place not yet
    // given up.
    ASSERT_TRUE(Eventually([&] { return InGamePlayers() == 0; }, STATUS_POLL_MS));
    client->WriteSpectate(0);
    ASSERT_TRUE(Sync(*client));
    // The request has been handled by now, so 0 means it was refused, not that it is still on its
    // way.
    EXPECT_EQ(InGamePlayers(), 0) << "rejoined at once";
    // Asks anew before each count, so a request made after the wait is over brings the player
    // back, whatever became of the earlier ones.
    const bool rejoined = Eventually(
        [&]
        {
            client->WriteSpectate(0);
            client->Send();
            return InGamePlayers() == 1;
        },
        STATUS_POLL_MS);
    // Polling can only lengthen the measured time, so just a lower bound is checked.
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    ASSERT_TRUE(rejoined);
    EXPECT_GE(seconds, SPECTATE_SECONDS - TIC_CATCH_UP_SECONDS);
}
} // namespace
