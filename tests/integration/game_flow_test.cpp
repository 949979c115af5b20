// The game flow of the real server seen by its clients: joining players get a body (at player
// starts on a map without deathmatch starts), the time limit ends the level with the game's
// verdict, and the next map follows the intermission.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "game_session.h"
#include "map_builder.h"
#include "wad_writer.h"

namespace
{
using Clock = std::chrono::steady_clock;

// 0.05 minutes: the level ends after 105 tics, 3 seconds.
constexpr const char* TIME_LIMIT = "0.05";
constexpr double LEVEL_SECONDS = 3.0;
constexpr double INTERMISSION_SECONDS = 10.0;
// A server that fell behind runs the tics it owes faster than real time.
constexpr double TIC_CATCH_UP_SECONDS = 0.2;
// A busy machine delays tics: this much later still counts as on time.
constexpr double LATE_TICS_SECONDS = 1.5;
constexpr int LEVEL_END_WAIT_MS = 10000;
constexpr int NEXT_MAP_WAIT_MS = 15000;
constexpr int STATUS_POLL_MS = 200;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

template <typename T> int Count(const TestClient& client)
{
    int count = 0;
    for (const TcServerMessage& message : client.Messages())
        if (std::holds_alternative<T>(message)) ++count;
    return count;
}

// The actor type of players' bodies.
constexpr const char* PLAYER_TYPE = "0";

// How often the word stands in the first line of console output, after its time stamp.
int CountInFirstLine(const std::string& output, const std::string& word)
{
    const std::string line = output.substr(0, output.find('\n'));
    const size_t stamp = line.find("] ");
    std::istringstream words(stamp == std::string::npos ? line : line.substr(stamp + 2));
    int count = 0;
    for (std::string each; words >> each;)
        count += each == word ? 1 : 0;
    return count;
}

int CountLines(const std::string& output, const std::string& text)
{
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

std::string LatestLoadMap(const TestClient& client)
{
    std::string mapname;
    for (const TcServerMessage& message : client.Messages())
        if (const TcLoadMap* load = std::get_if<TcLoadMap>(&message)) mapname = load->mapname;
    return mapname;
}

// Reads every client's datagrams in turn, so none falls behind while the others are waited
// for, until the condition holds for each.
bool WaitForEach(const std::vector<TestClient*>& clients,
                 const std::function<bool(const TestClient&)>& condition, int timeoutMs)
{
    constexpr int SLICE_MS = 10;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        bool all = true;
        for (const TestClient* client : clients)
            all = all && condition(*client);
        if (all) return true;
        if (Clock::now() >= deadline) return false;
        for (TestClient* client : clients)
            client->Poll(SLICE_MS);
    }
}

class GameFlowTest : public GameSessionTest
{
protected:
    // monsterinfo lists the type of every actor in the world on one line.
    int Bodies() { return CountInFirstLine(Console("monsterinfo"), PLAYER_TYPE); }
};

TEST_F(GameFlowTest, AJoiningPlayerIsSpawned)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::unique_ptr<TestClient> watching = Join("watching", TC_CONNECT_SPECTATE);
    ASSERT_NE(watching, nullptr);
    EXPECT_EQ(InGamePlayers(), 0);
    EXPECT_EQ(Bodies(), 0) << "a spectator has no body";
    std::unique_ptr<TestClient> player = Join("player");
    ASSERT_NE(player, nullptr);
    // The body comes in the tic after the welcome.
    ASSERT_TRUE(WaitForDatagrams(*player, 2));
    EXPECT_EQ(InGamePlayers(), 1);
    EXPECT_EQ(Bodies(), 1);
}

TEST_F(GameFlowTest, TheTimeLimitEndsTheLevelAndTheNextMapFollows)
{
    const Clock::time_point started = Clock::now();
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "timelimit", TIME_LIMIT}));
    // The level runs by now: it started between the two.
    const Clock::time_point running = Clock::now();
    std::unique_ptr<TestClient> alpha = Join("alpha");
    std::unique_ptr<TestClient> beta = Join("beta");
    ASSERT_TRUE(alpha && beta);
    const std::vector<TestClient*> both = {alpha.get(), beta.get()};

    ASSERT_TRUE(WaitForEach(
        both, [](const TestClient& c) { return Count<TcExitLevel>(c) > 0; }, LEVEL_END_WAIT_MS));
    const Clock::time_point ended = Clock::now();
    EXPECT_GE(Seconds(started, ended), LEVEL_SECONDS - TIC_CATCH_UP_SECONDS);
    EXPECT_LE(Seconds(running, ended), LEVEL_SECONDS + LATE_TICS_SECONDS);
    for (const TestClient* client : both)
        EXPECT_EQ(CountPrints(*client, "Timelimit hit.\n"), 1);
    EXPECT_FALSE(m_Server->WaitForLine("Timelimit hit.").empty());
    EXPECT_EQ(InGamePlayers(), 2) << "server browsers are answered during the intermission";
    // The next level runs without a limit, so it is still running when it is looked at.
    Console("set timelimit 0");

    // Both loaded the level at the welcome; the next one comes after the intermission.
    ASSERT_TRUE(WaitForEach(
        both, [](const TestClient& c) { return Count<TcLoadMap>(c) == 2; }, NEXT_MAP_WAIT_MS));
    EXPECT_GE(Seconds(ended, Clock::now()), INTERMISSION_SECONDS - TIC_CATCH_UP_SECONDS);
    for (const TestClient* client : both)
    {
        // Deathmatch without a rotation plays its map again.
        EXPECT_EQ(LatestLoadMap(*client), m_Map);
        EXPECT_EQ(Count<TcExitLevel>(*client), 1) << "one level end";
        EXPECT_EQ(client->Find<TcDisconnect>(), nullptr);
    }
    EXPECT_TRUE(Eventually([&] { return InGamePlayers() == 2; }, STATUS_POLL_MS));
}

// A cooperative map in a deathmatch rotation: its players start at its player starts, and the
// console says so once a level.
TEST_F(GameFlowTest, ADeathmatchOnAMapWithoutDeathmatchStartsUsesItsPlayerStarts)
{
    WadImage image;
    MB_AddMap(image, "map MAP05\n"
                     "default floor=0 ceiling=128 light=176 floorflat=FLOORGRY ceilflat=CEILGREY "
                     "wall=WALLGREY\n"
                     "sector room rect=0,0,512,512\n"
                     "thing player1 128,128 angle=0\n"
                     "thing player2 384,384 angle=180\n");
    WW_WriteFile(image, Path("coop.wad"));
    ASSERT_NO_FATAL_FAILURE(StartServer({"-file", Path("coop.wad"), "+map", "MAP05"}));
    ASSERT_EQ(m_Map, "MAP05");
    std::unique_ptr<TestClient> alpha = Join("alpha");
    std::unique_ptr<TestClient> beta = Join("beta");
    ASSERT_TRUE(alpha && beta) << m_Server->Output();
    ASSERT_TRUE(WaitForDatagrams(*beta, 2));
    EXPECT_EQ(Bodies(), 2);
    const std::string warning =
        "MAP05 has no deathmatch starts: players start at its player starts";
    EXPECT_EQ(CountLines(m_Server->Output(), warning), 1) << m_Server->Output();

    // The map again: a new level, so one more warning when the players are put on it.
    Console("map MAP05");
    ASSERT_TRUE(WaitForEach(
        {alpha.get(), beta.get()}, [](const TestClient& c) { return Count<TcLoadMap>(c) == 2; },
        NEXT_MAP_WAIT_MS));
    EXPECT_TRUE(
        Eventually([&] { return CountLines(m_Server->Output(), warning) == 2; }, STATUS_POLL_MS));
    EXPECT_EQ(alpha->Find<TcDisconnect>(), nullptr);
    EXPECT_EQ(beta->Find<TcDisconnect>(), nullptr);
    EXPECT_EQ(InGamePlayers(), 2);
}

// What everybody is told when the time is up depends on the game.
TEST_F(GameFlowTest, TheTimeLimitsVerdict)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> settings;
        const char* verdict; // nullptr: none
    };
    const Case cases[] = {
        {"a team game without scores",
         {"+set", "teamplay", "1", "+map", "MAP03"},
         "No team won this game!\n"},
        {"a cooperative game", {"+set", "deathmatch", "0", "+map", "MAP02"}, nullptr},
    };
    const char* const verdicts[] = {"Timelimit hit.\n", "No team won this game!\n"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.settings;
        args.insert(args.end(), {"+set", "timelimit", TIME_LIMIT});
        ASSERT_NO_FATAL_FAILURE(StartServer(args));
        std::unique_ptr<TestClient> client = Join("player");
        ASSERT_NE(client, nullptr);
        ASSERT_NE(client->WaitForMessage<TcExitLevel>(LEVEL_END_WAIT_MS), nullptr);
        for (const char* verdict : verdicts)
            EXPECT_EQ(CountPrints(*client, verdict),
                      c.verdict != nullptr && verdict == std::string(c.verdict) ? 1 : 0)
                << verdict;
        StopServer();
    }
}
} // namespace
