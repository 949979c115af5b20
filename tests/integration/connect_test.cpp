// The connect handshake against the real server on the sample data set, seen from test clients:
// the welcome of each connection type, refusals, and the tokens that must not let anyone in.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server_process.h"
#include "test_client.h"

namespace
{
constexpr int WAIT_MS = 5000;
constexpr int32_t RATE = 8000;
constexpr int DEFAULT_MAXPLAYERS = 16;
constexpr const char* OTHER_HOST = "127.0.0.2";
constexpr const char* OCCUPANT_HOST = "127.0.0.3";

enum class TokenSource
{
    Own,          // fresh from this client's own status query
    Spent,        // already used once by this client's socket
    OtherClients, // issued to a socket on another address
};

enum class Outcome
{
    Playing,            // welcome, own player, settings and the map
    WelcomedWithoutMap, // welcome, own player and settings only
    Refused,            // the protocol refusal and a disconnect
    ServerFull,         // one five-byte datagram
    Ignored,            // no reply at all
};

struct HandshakeCase
{
    const char* name;
    int maxplayers;
    int occupants; // clients connected before the one under test
    int version;
    int connectionType;
    TokenSource token;
    Outcome outcome;
};

bool IsDigest(const std::string& text)
{
    if (text.size() != 32) return false;
    for (const char c : text)
        if (!isxdigit(static_cast<unsigned char>(c)) || islower(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool Has(const TestClient& client, const TcPrint& print)
{
    for (const TcServerMessage& message : client.Messages())
        if (const TcPrint* found = std::get_if<TcPrint>(&message); found && *found == print)
            return true;
    return false;
}

class ConnectTest : public ServerTest
{
protected:
    void TearDown() override
    {
        Stop();
        ServerTest::TearDown();
    }

    // Starts a server with the player limit in force and learns its port and map.
    void Start(int maxplayers)
    {
        m_Server = std::make_unique<ServerProcess>(WithConfig({}));
        const std::string bound = m_Server->WaitForLine("Bound to local port ");
        ASSERT_FALSE(bound.empty()) << m_Server->Output() << m_Server->Errors();
        m_Port = atoi(bound.substr(bound.rfind(' ') + 1).c_str());
        // Datagrams that come before the first level runs are dropped.
        m_Server->Send("echo main loop running\n");
        ASSERT_FALSE(m_Server->WaitForLine("main loop running").empty()) << m_Server->Output();
        TestClient browser(m_Port);
        std::optional<TcStatus> status = browser.QueryStatus(WAIT_MS);
        ASSERT_TRUE(status.has_value()) << m_Server->Output();
        m_Map = status->mapname;
        if (maxplayers == DEFAULT_MAXPLAYERS) return;
        // The limit is latched: it takes effect when the map is loaded again.
        m_Server->Send("set maxplayers " + std::to_string(maxplayers) + "\nmap " + m_Map + "\n");
        ASSERT_TRUE(browser.WaitFor(
            [&](const TestClient&)
            {
                status = browser.QueryStatus(200);
                return status && status->maxplayers == maxplayers;
            },
            WAIT_MS))
            << m_Server->Output();
    }

    void Stop()
    {
        if (!m_Server) return;
        m_Server->Send("quit\n");
        EXPECT_EQ(m_Server->WaitForExit(), 0) << m_Server->Errors();
        m_Server.reset();
    }

    std::unique_ptr<TestClient> Occupant()
    {
        // Tokens issued to one address in the same second are alike, and each is good once.
        auto client = std::make_unique<TestClient>(m_Port, OCCUPANT_HOST);
        EXPECT_TRUE(client->QueryStatus(WAIT_MS).has_value());
        EXPECT_TRUE(client->Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, TcUserInfo{}, RATE));
        EXPECT_NE(client->WaitForMessage<TcLoadMap>(WAIT_MS), nullptr);
        return client;
    }

    // Gives the client the token the case names; false when the server gave none.
    bool ArrangeToken(TestClient& client, TokenSource source)
    {
        if (source == TokenSource::OtherClients)
        {
            // The server ties a token to the asker's address, not to its port.
            TestClient other(m_Port, OTHER_HOST);
            const std::optional<TcStatus> status = other.QueryStatus(WAIT_MS);
            if (status) client.UseToken(status->token);
            return status.has_value();
        }
        if (!client.QueryStatus(WAIT_MS)) return false;
        if (source == TokenSource::Spent)
        {
            // Only a full server spends a token without making the sender a client.
            client.Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, TcUserInfo{}, RATE);
            if (!client.WaitForMessage<TcServerFull>(WAIT_MS)) return false;
            client.ClearReceived();
        }
        return true;
    }

    void ExpectOutcome(TestClient& client, Outcome outcome)
    {
        switch (outcome)
        {
        case Outcome::Playing:
            ASSERT_NE(client.WaitForMessage<TcLoadMap>(WAIT_MS), nullptr) << "no svc_loadmap";
            EXPECT_EQ(client.Find<TcLoadMap>()->mapname, m_Map);
            ExpectWelcome(client);
            break;
        case Outcome::WelcomedWithoutMap:
            // The whole welcome travels in one datagram, the map would be in it too.
            ASSERT_NE(client.WaitForMessage<TcServerSettings>(WAIT_MS), nullptr)
                << "no svc_serversettings";
            EXPECT_EQ(client.Find<TcLoadMap>(), nullptr);
            ExpectWelcome(client);
            break;
        case Outcome::Refused:
            ASSERT_NE(client.WaitForMessage<TcDisconnect>(WAIT_MS), nullptr);
            EXPECT_TRUE(Has(client, TcPrint{PRINT_LEVEL, "Incompatible protocol version"}));
            EXPECT_EQ(client.Find<TcYourPlayer>(), nullptr);
            break;
        case Outcome::ServerFull:
            ASSERT_TRUE(client.WaitFor([](const TestClient& c) { return !c.Datagrams().empty(); },
                                       WAIT_MS));
            EXPECT_EQ(client.Datagrams().front().bytes, (std::vector<uint8_t>{0, 0, 0, 0, 1}));
            break;
        case Outcome::Ignored:
            // The server answers in arrival order, so a reply to the connect would come first.
            ASSERT_TRUE(client.QueryStatus(WAIT_MS).has_value());
            EXPECT_TRUE(client.Datagrams().empty());
            break;
        }
        EXPECT_TRUE(client.Errors().empty()) << client.Errors().front();
    }

    static void ExpectWelcome(const TestClient& client)
    {
        ASSERT_FALSE(client.Messages().empty());
        EXPECT_EQ(client.Messages().front(),
                  TcServerMessage(TcPrint{PRINT_LEVEL, "Tovrik Deathmatch Server\n"}));
        const TcYourPlayer* own = client.Find<TcYourPlayer>();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->player, 1);
        EXPECT_TRUE(IsDigest(own->connect_digest)) << own->connect_digest;
        EXPECT_NE(client.Find<TcServerSettings>(), nullptr);
    }

    static constexpr uint8_t PRINT_LEVEL = 2;

    std::unique_ptr<ServerProcess> m_Server;
    int m_Port = 0;
    std::string m_Map;
};

TEST_F(ConnectTest, Handshakes)
{
    const HandshakeCase cases[] = {
        {"a play connect", 16, 0, 64, TC_CONNECT_PLAY, TokenSource::Own, Outcome::Playing},
        {"the oldest version spoken", 16, 0, 62, TC_CONNECT_PLAY, TokenSource::Own,
         Outcome::Playing},
        {"a spectator", 16, 0, 64, TC_CONNECT_SPECTATE, TokenSource::Own,
         Outcome::WelcomedWithoutMap},
        {"a download connection", 16, 0, 64, TC_CONNECT_DOWNLOAD, TokenSource::Own,
         Outcome::WelcomedWithoutMap},
        {"a protocol too old", 16, 0, 61, TC_CONNECT_PLAY, TokenSource::Own, Outcome::Refused},
        {"a protocol too new", 16, 0, 65, TC_CONNECT_PLAY, TokenSource::Own, Outcome::Refused},
        {"a token used twice", 0, 0, 64, TC_CONNECT_PLAY, TokenSource::Spent, Outcome::Ignored},
        {"another client's token", 16, 0, 64, TC_CONNECT_PLAY, TokenSource::OtherClients,
         Outcome::Ignored},
        {"a full server", 1, 1, 64, TC_CONNECT_PLAY, TokenSource::Own, Outcome::ServerFull},
    };
    for (const HandshakeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start(c.maxplayers));
        std::vector<std::unique_ptr<TestClient>> occupants;
        for (int i = 0; i < c.occupants; ++i)
            occupants.push_back(Occupant());
        TestClient client(m_Port);
        ASSERT_TRUE(client.Ok());
        ASSERT_TRUE(ArrangeToken(client, c.token));
        ASSERT_TRUE(client.Connect(c.version, c.connectionType, TcUserInfo{}, RATE));
        ExpectOutcome(client, c.outcome);
        Stop();
    }
}
} // namespace
