// Who gets in, against the real server: players behind one address, bans and their file across a
// restart, the ban after failed remote-console logins, the limit of records per address, and a
// returning player's token while a flood of status queries spends the budget of strangers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game_session.h"
#include "md5.h"
#include "test_socket.h"

namespace
{
constexpr int32_t RATE = 8000;
constexpr const char* YOU_ARE_BANNED = "You are banned from this server.\n";

// Asks for a token and connects with it from the client's own address.
bool AskAndConnect(TestClient& client, const std::string& name)
{
    TcUserInfo info;
    info.netname = name;
    return client.QueryStatus(SESSION_WAIT_MS).has_value() &&
           client.Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, info, RATE);
}

bool Welcomed(TestClient& client)
{
    return client.WaitForMessage<TcLoadMap>(SESSION_WAIT_MS) != nullptr;
}

// The refusal a sender gets instead of a slot: its prints, then the disconnect.
std::vector<std::string> Refusal(TestClient& client)
{
    if (!WaitForDisconnect(client)) return {"(no disconnect)"};
    std::vector<std::string> told;
    for (const TcServerMessage& message : client.Messages())
        if (const TcPrint* print = std::get_if<TcPrint>(&message)) told.push_back(print->text);
    EXPECT_EQ(client.Find<TcYourPlayer>(), nullptr) << "a refused sender gets no player";
    return told;
}

class AccessTest : public GameSessionTest
{
protected:
    // A client on that loopback address, connected as a player; nullptr without a welcome.
    std::unique_ptr<TestClient> JoinFrom(const char* host, const std::string& name)
    {
        auto client = std::make_unique<TestClient>(m_Port, host);
        if (!AskAndConnect(*client, name) || !Welcomed(*client)) return nullptr;
        Console("");
        return client;
    }

    // A client on that loopback address that asked to play; what the server says comes next.
    std::unique_ptr<TestClient> TryFrom(const char* host)
    {
        auto client = std::make_unique<TestClient>(m_Port, host);
        EXPECT_TRUE(AskAndConnect(*client, "hopeful"));
        return client;
    }
};

// A household or a LAN party: several players behind one address ask and connect at once.
TEST_F(AccessTest, FourClientsBehindOneAddressAllGetIn)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    constexpr const char* HOUSEHOLD = "127.0.0.40";
    std::vector<std::unique_ptr<TestClient>> clients;
    std::set<int32_t> tokens;
    for (int i = 0; i < 4; ++i)
    {
        clients.push_back(std::make_unique<TestClient>(m_Port, HOUSEHOLD));
        ASSERT_TRUE(clients.back()->QueryStatus(SESSION_WAIT_MS).has_value());
        tokens.insert(clients.back()->Token());
    }
    EXPECT_EQ(tokens.size(), 4u) << "every reply carries a token of its own";
    for (size_t i = 0; i < clients.size(); ++i)
        ASSERT_TRUE(clients[i]->Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, TcUserInfo{}, RATE));
    for (auto& client : clients)
        EXPECT_TRUE(Welcomed(*client));
    EXPECT_EQ(InGamePlayers(), 4);

    // A token is still good once, and only for the address it was issued to.
    TestClient neighbour(m_Port, "127.0.0.41");
    neighbour.UseToken(*tokens.begin());
    TestClient again(m_Port, HOUSEHOLD);
    again.UseToken(*tokens.begin());
    for (TestClient* client : {&neighbour, &again})
    {
        ASSERT_TRUE(client->Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, TcUserInfo{}, RATE));
        // The server answers in arrival order, so a reply to the connect would come first.
        ASSERT_TRUE(client->QueryStatus(SESSION_WAIT_MS).has_value());
        EXPECT_TRUE(client->Datagrams().empty());
    }
    EXPECT_EQ(InGamePlayers(), 4);
}

TEST_F(AccessTest, ABannedAddressIsToldWhyAndGetsNoSlot)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_NE(Console("ban 127.0.0.42 30 cheating")
                  .find("Banned 127.0.0.42 for 30 minutes: "
                        "cheating"),
              std::string::npos);
    std::unique_ptr<TestClient> banned = TryFrom("127.0.0.42");
    EXPECT_EQ(Refusal(*banned), (std::vector<std::string>{YOU_ARE_BANNED, "Reason: cheating\n",
                                                          "The ban ends in 30 minutes.\n"}));
    EXPECT_EQ(InGamePlayers(), 0);
    EXPECT_TRUE(WaitForConsole("127.0.0.42:" + std::to_string(banned->LocalPort()) +
                                   " : connect refused, banned as 127.0.0.42: cheating",
                               0));

    Console("unban 127.0.0.42");
    EXPECT_NE(JoinFrom("127.0.0.42", "forgiven"), nullptr);
}

TEST_F(AccessTest, BansAreKeptInTheBanFileAcrossARestart)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::unique_ptr<TestClient> cheater = JoinFrom("127.0.0.43", "cheater");
    ASSERT_NE(cheater, nullptr);
    Console("ban 127.0.0.44/30 0 a whole range\nkickban " + std::to_string(PlayerNumber(*cheater)) +
            " 90 aimbot");
    EXPECT_TRUE(WaitForDisconnect(*cheater));
    EXPECT_TRUE(HasPrint(*cheater, "aimbot"));
    const std::string file = Read(Path("tovsrv.bans"));
    EXPECT_NE(file.find("\n127.0.0.44/30 0 a whole range\n127.0.0.43 "), std::string::npos) << file;
    StopServer();

    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_NE(m_Server->Output().find("2 bans read from \"" + Path("tovsrv.bans") + "\""),
              std::string::npos)
        << m_Server->Output();
    const std::string list = Console("banlist");
    EXPECT_NE(LineWith(list, "127.0.0.44/30").find("permanent"), std::string::npos) << list;
    EXPECT_NE(LineWith(list, "127.0.0.43").find("aimbot"), std::string::npos) << list;
    for (const char* host : {"127.0.0.43", "127.0.0.47"})
    {
        SCOPED_TRACE(host);
        std::unique_ptr<TestClient> client = TryFrom(host);
        const std::vector<std::string> told = Refusal(*client);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.front(), YOU_ARE_BANNED);
    }
    EXPECT_NE(JoinFrom("127.0.0.48", "outside the range"), nullptr);
}

TEST_F(AccessTest, FiveFailedRemoteConsoleLoginsBanTheAddress)
{
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "rcon_password", "letmein42"}));
    std::unique_ptr<TestClient> guesser = JoinFrom("127.0.0.49", "guesser");
    ASSERT_NE(guesser, nullptr);
    const std::string digest = guesser->Find<TcYourPlayer>()->connect_digest;
    for (int i = 0; i < 5; ++i)
        guesser->WriteRconLogin(MD5_HexOfText("guess" + std::to_string(i) + digest));
    ASSERT_TRUE(guesser->Send());
    EXPECT_TRUE(WaitForDisconnect(*guesser));
    EXPECT_TRUE(WaitForConsole(
        "Banned 127.0.0.49 for 10 minutes: Too many failed remote console logins", 0));

    // A new connection would bring five new guesses.
    std::unique_ptr<TestClient> again = TryFrom("127.0.0.49");
    EXPECT_EQ(
        Refusal(*again),
        (std::vector<std::string>{YOU_ARE_BANNED, "Reason: Too many failed remote console logins\n",
                                  "The ban ends in 10 minutes.\n"}));
    EXPECT_NE(JoinFrom("127.0.0.50", "bystander"), nullptr);
}

// One host cannot fill the server from ever new ports.
TEST_F(AccessTest, OneAddressHoldsAtMostTheLimitOfRecords)
{
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "sv_maxclientsperip", "2"}));
    constexpr const char* HOST = "127.0.0.51";
    std::unique_ptr<TestClient> first = JoinFrom(HOST, "first");
    std::unique_ptr<TestClient> second = JoinFrom(HOST, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::unique_ptr<TestClient> third = TryFrom(HOST);
    EXPECT_EQ(Refusal(*third),
              std::vector<std::string>{"Too many connections from your address.\n"});
    EXPECT_NE(JoinFrom("127.0.0.52", "elsewhere"), nullptr);
    EXPECT_EQ(InGamePlayers(), 3);

    first->WriteLeave();
    ASSERT_TRUE(first->Send());
    ASSERT_TRUE(Eventually([&] { return InGamePlayers() == 2; }, 100));
    EXPECT_NE(JoinFrom(HOST, "third"), nullptr) << "a place of the address came free";
}

// Status queries from 600 loopback addresses, ten times the total budget a second, for a
// bounded number of rounds.
class StatusFlood
{
public:
    static constexpr int ADDRESSES = 600;
    static constexpr int ROUNDS = 40;
    // Paced in small groups, so the flood spends the budget rather than the socket's buffer.
    static constexpr int GROUP = 60;
    static constexpr auto GROUP_PAUSE = std::chrono::milliseconds(10);

    explicit StatusFlood(int port) : m_Port(static_cast<uint16_t>(port))
    {
        for (int i = 0; i < ADDRESSES; ++i)
        {
            const std::string host =
                "127.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
            m_Sockets.push_back(std::make_unique<TestSocket>(host.c_str()));
        }
    }

    void Start()
    {
        m_Thread = std::thread(
            [this]
            {
                const Bytes query = {0xA3, 0xDB, 0x0B, 0x00};
                for (int round = 0; round < ROUNDS; ++round)
                {
                    for (size_t i = 0; i < m_Sockets.size(); ++i)
                    {
                        m_Sockets[i]->SendTo(m_Port, query);
                        if ((i + 1) % GROUP == 0) std::this_thread::sleep_for(GROUP_PAUSE);
                    }
                    m_Rounds = round + 1;
                }
            });
    }
    int Rounds() const { return m_Rounds; }
    void Finish() { m_Thread.join(); }

    // Every reply the flood got: their count and bytes.
    std::pair<size_t, size_t> Replies() const
    {
        size_t replies = 0, bytes = 0;
        for (const auto& socket : m_Sockets)
            for (std::optional<Bytes> reply = socket->Receive(0); reply; reply = socket->Receive(0))
            {
                ++replies;
                bytes += reply->size();
            }
        return {replies, bytes};
    }

private:
    uint16_t m_Port;
    std::vector<std::unique_ptr<TestSocket>> m_Sockets;
    std::thread m_Thread;
    std::atomic<int> m_Rounds{0};
};

TEST_F(AccessTest, AReturningPlayerGetsATokenDuringAStatusFlood)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    constexpr const char* HOME = "127.0.0.53";
    std::unique_ptr<TestClient> before = JoinFrom(HOME, "regular");
    ASSERT_NE(before, nullptr);
    before->WriteLeave();
    ASSERT_TRUE(before->Send());
    ASSERT_TRUE(Eventually([&] { return InGamePlayers() == 0; }, 100));

    StatusFlood flood(m_Port);
    const auto started = std::chrono::steady_clock::now();
    flood.Start();
    ASSERT_TRUE(Eventually([&] { return flood.Rounds() >= 10; }, 10)) << "the flood runs";
    TestClient returning(m_Port, HOME);
    int queries = 0;
    bool answered = false;
    while (!answered && queries < 3)
    {
        ++queries;
        answered = returning.QueryStatus(1000).has_value();
    }
    EXPECT_TRUE(answered) << "no token in " << queries << " queries";
    flood.Finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (answered)
    {
        ASSERT_TRUE(returning.Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, TcUserInfo{}, RATE));
        EXPECT_TRUE(Welcomed(returning));
    }

    // The budget counts per second of the server's clock, which the flood may straddle.
    const auto [replies, bytes] = flood.Replies();
    const double budgetSeconds = seconds + 2;
    EXPECT_LE(replies, 500 * budgetSeconds);
    EXPECT_LE(bytes, (1 << 20) * budgetSeconds);
    EXPECT_LT(replies, size_t{StatusFlood::ADDRESSES} * StatusFlood::ROUNDS / 4)
        << "most of the flood was dropped";
    const std::string stats = Console("querystats");
    const std::string dropped = LineWith(stats, "Dropped: ");
    unsigned long forAddress = 0, forTotal = 0;
    ASSERT_EQ(sscanf(dropped.substr(dropped.find("Dropped: ")).c_str(),
                     "Dropped: %lu over an address's budget, %lu over the total", &forAddress,
                     &forTotal),
              2)
        << stats;
    EXPECT_GT(forTotal, 0u) << "the flood spent the total";
    EXPECT_NE(stats.find("Returning players: 1 remembered"), std::string::npos) << stats;
}
} // namespace
