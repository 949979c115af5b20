// Players who give up their body on the real server: watching, suicide, a team change and a
// download request, in every kind of game, followed by play and a newcomer. The server keeps
// running, nobody is dropped, and the players in the game go on seeing each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game_session.h"
#include "walking.h"

namespace
{
constexpr uint8_t BLUE = 0;
constexpr uint8_t RED = 1;
// A body may be given up only more than 350 tics after it spawned.
constexpr auto SUICIDE_WAIT = std::chrono::milliseconds(10500);
constexpr int PLAY_DATAGRAMS = 105;
constexpr int16_t STEP = 3200;
constexpr int16_t RUN = 12800;
// Running this long takes a body well clear of its start.
constexpr int LEAVE_DATAGRAMS = 24;
constexpr uint8_t BT_USE = 2;

enum class Game
{
    Deathmatch,
    TeamPlay,
    Cooperative
};

enum class Action
{
    Spectate,
    Suicide,
    TeamChange,
    Download
};

const char* GameName(Game game)
{
    switch (game)
    {
    case Game::Deathmatch:
        return "Deathmatch";
    case Game::TeamPlay:
        return "TeamPlay";
    case Game::Cooperative:
        return "Cooperative";
    }
    return "";
}

const char* ActionName(Action action)
{
    switch (action)
    {
    case Action::Spectate:
        return "Spectate";
    case Action::Suicide:
        return "Suicide";
    case Action::TeamChange:
        return "TeamChange";
    case Action::Download:
        return "Download";
    }
    return "";
}

std::vector<std::string> ServerArgs(Game game)
{
    switch (game)
    {
    case Game::Deathmatch:
        return {"+set", "deathmatch", "1", "+map", "MAP01"};
    case Game::TeamPlay:
        return {"+set", "teamplay", "1", "+map", "MAP03"};
    case Game::Cooperative:
        return {"+set", "deathmatch", "0", "+map", "MAP02"};
    }
    return {};
}

// Blue, red, blue, ... so every team game has an enemy; the newcomer joins red.
uint8_t TeamOf(size_t index)
{
    return index % 2 == 0 ? BLUE : RED;
}

// Way points in a row east of MAP01's column, all in sight of each other, and the ring point
// each is reached from: walkers that set out together take different ways round the column,
// and the way to each point passes clear of those taken before it.
struct Gathering
{
    int ring;
    Point point;
};
const Gathering GATHERINGS[] = {
    {7, {1100, 640}},
    {1, {1100, 880}},
    {0, {1100, 720}},
    {0, {1100, 800}},
};

std::string Places(const std::vector<TestClient*>& clients)
{
    std::string text = "stopped at";
    for (const TestClient* client : clients)
        text += " " + PlaceText(*client);
    return text;
}

using Param = std::tuple<Game, int, Action>;

class GivingUpABodyTest : public GameSessionTest, public ::testing::WithParamInterface<Param>
{
protected:
    Game TheGame() const { return std::get<0>(GetParam()); }
    int Clients() const { return std::get<1>(GetParam()); }
    Action TheAction() const { return std::get<2>(GetParam()); }

    void JoinPlayers()
    {
        for (int i = 0; i < Clients(); ++i)
        {
            const uint8_t team = TheGame() == Game::TeamPlay ? TeamOf(size_t(i)) : NO_TEAM;
            m_Clients.push_back(Join("player" + std::to_string(i), TC_CONNECT_PLAY, team));
            ASSERT_NE(m_Clients.back(), nullptr) << m_Server->Output();
            m_Teams.push_back(team);
        }
        for (auto& client : m_Clients)
            ASSERT_TRUE(client->WaitFor(HasBody, SESSION_WAIT_MS));
    }

    void GiveUpTheBody(TestClient& actor)
    {
        switch (TheAction())
        {
        case Action::Spectate:
            actor.WriteSpectate(1);
            break;
        case Action::Suicide:
            KeepUpUntil(m_Joined + SUICIDE_WAIT);
            actor.WriteSuicide();
            break;
        case Action::TeamChange:
            actor.WriteTeam(RED);
            if (TheGame() == Game::TeamPlay) m_Teams[0] = RED;
            break;
        case Action::Download:
            actor.WriteDownload("FREEVARK.WAD", "", 0);
            break;
        }
        if (Kills()) AskToBeReborn(actor);
        ASSERT_TRUE(actor.Send());
    }

    // The clients read and acknowledge what arrives while they wait, as real clients do, so no
    // backlog of acknowledgements floods the server afterwards.
    void KeepUpUntil(std::chrono::steady_clock::time_point until)
    {
        while (std::chrono::steady_clock::now() < until)
            for (const auto& client : m_Clients)
                client->Poll(5);
    }

    // A suicide kills the body, and so does a team change in a team game.
    bool Kills() const
    {
        return TheAction() == Action::Suicide ||
               (TheAction() == Action::TeamChange && TheGame() == Game::TeamPlay);
    }

    // The dead player asks to be reborn in the same datagram, so he plays on at once.
    void AskToBeReborn(TestClient& actor)
    {
        TcMoveCommand use;
        use.buttons = BT_USE;
        WriteMove(actor, use);
    }

    // The client's next move command, numbered after every one it sent before.
    void WriteMove(TestClient& client, const TcMoveCommand& move)
    {
        int32_t& tic = m_Tics[&client];
        tic = std::max(tic, client.World().last_client_tic) + 1;
        client.WriteMove(tic, move, move);
    }

    // Every body runs ahead from where it was born, so whoever is born later finds the starts
    // free: a birth kills what stands on its start.
    void LeaveStarts(const std::vector<TestClient*>& clients)
    {
        std::map<const TestClient*, int16_t> facing;
        for (TestClient* client : clients)
            facing[client] = int16_t(OwnBody(*client)->angle >> 16);
        for (int datagram = 0; datagram < LEAVE_DATAGRAMS; ++datagram)
            for (TestClient* client : clients)
            {
                TcMoveCommand move;
                move.forwardmove = RUN;
                move.yaw = facing[client];
                WriteMove(*client, move);
                client->Send();
                client->Poll(30);
            }
    }

    bool KeepsPlaying() const
    {
        return TheAction() == Action::Suicide || TheAction() == Action::TeamChange;
    }

    // The clients whose players are in the game after the action.
    std::vector<TestClient*> InGame()
    {
        std::vector<TestClient*> playing;
        for (size_t i = 0; i < m_Clients.size(); ++i)
            if (i != 0 || KeepsPlaying()) playing.push_back(m_Clients[i].get());
        return playing;
    }

    // Deathmatch players gather in sight of each other; elsewhere they step to and fro.
    void Play(const std::vector<TestClient*>& playing, size_t firstWalker)
    {
        if (TheGame() == Game::Deathmatch)
        {
            std::vector<Walker> walkers;
            std::vector<TestClient*> walking;
            for (size_t i = firstWalker; i < playing.size(); ++i)
            {
                const Gathering& gathering = GATHERINGS[i];
                std::vector<Point> route = RingRoute(*Where(*playing[i]), gathering.ring);
                route.push_back(gathering.point);
                walkers.emplace_back(*playing[i], route);
                walking.push_back(playing[i]);
            }
            ASSERT_TRUE(WalkAll(walkers, walking)) << Places(walking);
            Settle(playing);
            return;
        }
        LeaveStarts(playing);
        for (int datagram = 0; datagram < PLAY_DATAGRAMS; ++datagram)
            for (TestClient* client : playing)
                StepToAndFro(*client, datagram);
    }

    void StepToAndFro(TestClient& client, int datagram)
    {
        TcMoveCommand move;
        move.forwardmove = (datagram / 8) % 2 == 0 ? STEP : int16_t(-STEP);
        move.yaw = int16_t(datagram * 512);
        WriteMove(client, move);
        client.Send();
        client.Poll(30);
    }

    bool ShouldKnowEachOther(size_t a, size_t b) const
    {
        if (TheGame() != Game::TeamPlay) return true;
        return m_Teams[a] == m_Teams[b];
    }

    std::vector<std::unique_ptr<TestClient>> m_Clients;
    std::vector<uint8_t> m_Teams;
    std::map<const TestClient*, int32_t> m_Tics;
    std::chrono::steady_clock::time_point m_Joined;
};

TEST_P(GivingUpABodyTest, TheServerRunsOnAndThePlayersStillSeeEachOther)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(ServerArgs(TheGame())));
    ASSERT_NO_FATAL_FAILURE(JoinPlayers());
    m_Joined = std::chrono::steady_clock::now();
    std::vector<TestClient*> joined;
    for (const auto& client : m_Clients)
        joined.push_back(client.get());
    LeaveStarts(joined);
    TestClient& actor = *m_Clients[0];
    ASSERT_NO_FATAL_FAILURE(GiveUpTheBody(actor));
    ASSERT_TRUE(Sync(actor, m_Clients[1].get())) << m_Server->Output();

    std::vector<TestClient*> playing = InGame();
    ASSERT_NO_FATAL_FAILURE(Play(playing, 0));
    const uint8_t newcomerTeam = TheGame() == Game::TeamPlay ? RED : NO_TEAM;
    m_Clients.push_back(Join("newcomer", TC_CONNECT_PLAY, newcomerTeam));
    ASSERT_NE(m_Clients.back(), nullptr) << m_Server->Output();
    m_Teams.push_back(newcomerTeam);
    ASSERT_TRUE(m_Clients.back()->WaitFor(HasBody, SESSION_WAIT_MS));
    playing.push_back(m_Clients.back().get());
    ASSERT_NO_FATAL_FAILURE(Play(playing, playing.size() - 1));

    EXPECT_EQ(InGamePlayers(), int(playing.size())) << m_Server->Output();
    for (const auto& client : m_Clients)
    {
        EXPECT_TRUE(WaitForDatagrams(*client, 2)) << "a client was dropped";
        EXPECT_FALSE(client->World().told_to_disconnect);
        EXPECT_TRUE(client->Errors().empty()) << client->Errors().front();
        EXPECT_EQ(client->World().anomaly_count, 0u) << client->World().anomalies.front();
    }
    // Player indices into m_Clients, for the team of each.
    std::vector<size_t> indices;
    for (size_t i = 0; i < m_Clients.size(); ++i)
        if (i != 0 || KeepsPlaying()) indices.push_back(i);
    for (size_t a : indices)
        for (size_t b : indices)
            if (a != b && ShouldKnowEachOther(a, b))
            {
                EXPECT_TRUE(KnowsBodyOf(*m_Clients[a], PlayerNumber(*m_Clients[b])))
                    << a << " does not see " << b;
            }
}

std::string CaseName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(GameName(std::get<0>(info.param))) + "With" +
           std::to_string(std::get<1>(info.param)) + "Players" +
           ActionName(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    EveryGame, GivingUpABodyTest,
    ::testing::Combine(::testing::Values(Game::Deathmatch, Game::TeamPlay, Game::Cooperative),
                       ::testing::Values(2, 3),
                       ::testing::Values(Action::Spectate, Action::Suicide, Action::TeamChange,
                                         Action::Download)),
    CaseName);
} // namespace
