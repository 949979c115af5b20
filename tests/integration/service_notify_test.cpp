// The real server under a stand-in service manager: its notify socket hears READY=1 once the
// level runs, the status line with the map and the players, watchdog pings while tics
// advance, and STOPPING=1 at quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_session.h"
#include "notify_socket.h"
#include "scoped_environment.h"

namespace
{
constexpr int NOTIFY_WAIT_MS = 10000;
constexpr int WATCHDOG_PINGS = 3;

using ServiceNotifyTest = GameSessionTest;

TEST_F(ServiceNotifyTest, ReadyThenWatchdogPingsThenStopping)
{
    const NotifySocket manager(m_Dir);
    const ScopedEnvironment socket("NOTIFY_SOCKET", manager.Path());
    // One second: the server pings every half second.
    const ScopedEnvironment watchdog("WATCHDOG_USEC", "1000000");
    StartServer();

    std::vector<std::string> heard;
    auto hear = [&](const std::string& wanted)
    {
        while (const std::optional<std::string> got = manager.Receive(NOTIFY_WAIT_MS))
        {
            heard.push_back(*got);
            if (*got == wanted) return true;
        }
        return false;
    };
    ASSERT_TRUE(hear("READY=1"));
    EXPECT_EQ(heard.front(), "READY=1") << "nothing comes before the level runs";
    ASSERT_TRUE(hear("STATUS=" + m_Map + ", 0 of 16 players"));
    for (int ping = 0; ping < WATCHDOG_PINGS; ++ping)
        ASSERT_TRUE(hear("WATCHDOG=1")) << ping;

    std::unique_ptr<TestClient> client = Join("player");
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(hear("STATUS=" + m_Map + ", 1 of 16 players"));

    m_Server->Send("quit\n");
    EXPECT_TRUE(hear("STOPPING=1"));
    EXPECT_EQ(m_Server->WaitForExit(), 0);
    m_Server.reset();
    EXPECT_EQ(manager.Receive(0), std::nullopt) << "STOPPING=1 is the last word";
}
} // namespace
