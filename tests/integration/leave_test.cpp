// Every way a client leaves the real server, seen from the clients: its own request, the
// server shutting down or restarting, and a lowered player limit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_session.h"

namespace
{
bool SawPlayerLeft(const TestClient& client, int number)
{
    for (const TcServerMessage& message : client.Messages())
        if (const TcPlayerLeft* left = std::get_if<TcPlayerLeft>(&message);
            left && left->player == number)
            return true;
    return false;
}

// What the server told a client about going.
enum class Told
{
    Nothing,
    Disconnect,
    Reconnect,
    Both,
};

Told WhatWasTold(const TestClient& client)
{
    const TcWorld& world = client.World();
    if (world.told_to_reconnect) return world.told_to_disconnect ? Told::Both : Told::Reconnect;
    return world.told_to_disconnect ? Told::Disconnect : Told::Nothing;
}

// Reads on a little after the first word, so a second, contradicting one shows too.
void WaitToBeTold(TestClient& client)
{
    constexpr int READ_ON_MS = 100;
    client.WaitFor([](const TestClient& c) { return WhatWasTold(c) != Told::Nothing; },
                   SESSION_WAIT_MS);
    client.Poll(READ_ON_MS);
}

class LeaveTest : public GameSessionTest
{
};

TEST_F(LeaveTest, AClientThatLeavesIsAnnouncedAndHearsNoMore)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::unique_ptr<TestClient> leaver = Join("leaver");
    std::unique_ptr<TestClient> stayer = Join("stayer");
    ASSERT_TRUE(leaver && stayer);
    const int number = PlayerNumber(*leaver);
    ASSERT_NE(stayer->World().Player(static_cast<uint8_t>(number)), nullptr);
    const size_t offset = m_Server->Output().size();

    leaver->WriteLeave();
    ASSERT_TRUE(leaver->Send());
    ASSERT_TRUE(WaitForPrint(*stayer, "client leaver disconnected\n")) << m_Server->Output();
    EXPECT_TRUE(SawPlayerLeft(*stayer, number));
    EXPECT_EQ(stayer->World().Player(static_cast<uint8_t>(number)), nullptr);
    EXPECT_TRUE(WaitForConsole("client leaver disconnected", offset)) << OutputSince(offset);
    EXPECT_EQ(InGamePlayers(), 1);

    // The record went in the intake that read the request, before the stayer was told.
    leaver->Poll(0);
    leaver->ClearReceived();
    EXPECT_EQ(leaver->Poll(300), 0);
    EXPECT_EQ(WhatWasTold(*leaver), Told::Nothing);
    EXPECT_TRUE(stayer->Errors().empty()) << stayer->Errors().front();
    EXPECT_EQ(stayer->World().mapname, m_Map);
    EXPECT_EQ(stayer->World().anomaly_count, 0u) << stayer->World().anomalies.front();
}

TEST_F(LeaveTest, TheServerSendsItsClientsAway)
{
    struct Case
    {
        const char* name;
        const char* console; // the map's name follows when the line ends in a blank
        bool exits;
        Told older, newer;
    };
    const Case cases[] = {
        {"quit", "quit", true, Told::Disconnect, Told::Disconnect},
        {"rquit", "rquit", true, Told::Reconnect, Told::Reconnect},
        // The limit is latched: the map loaded again makes it count. Last, as the limit is
        // kept in the configuration the next server of this test would read.
        {"a lower player limit drops the newest", "set maxplayers 1\nmap ", false, Told::Nothing,
         Told::Disconnect},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartServer());
        std::unique_ptr<TestClient> older = Join("older");
        std::unique_ptr<TestClient> newer = Join("newer");
        ASSERT_TRUE(older && newer);
        std::string line = c.console;
        if (line.back() == ' ') line += m_Map;
        m_Server->Send(line + "\n");
        if (c.exits)
        {
            EXPECT_EQ(m_Server->WaitForExit(), 0) << m_Server->Errors();
            m_Server.reset();
        }
        WaitToBeTold(*newer);
        EXPECT_EQ(WhatWasTold(*newer), c.newer);
        if (c.older != Told::Nothing) WaitToBeTold(*older);
        if (!c.exits)
        {
            ASSERT_TRUE(WaitForPrint(*older, "client newer disconnected\n"));
            EXPECT_TRUE(SawPlayerLeft(*older, PlayerNumber(*newer)));
            EXPECT_EQ(InGamePlayers(), 1);
        }
        EXPECT_EQ(WhatWasTold(*older), c.older);
        EXPECT_TRUE(older->Errors().empty()) << older->Errors().front();
        StopServer();
    }
}
} // namespace
