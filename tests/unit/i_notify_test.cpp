// The service manager's notifications through a notify socket of the test's own: each kind
// once, the status line only when it changed, and the watchdog pinged at half its interval.
#include <gtest/gtest.h>

#include <cstdlib>

#include "child_checks.h"
#include "i_notify.h"
#include "notify_socket.h"
#include "test_support.h"

namespace
{
constexpr int WAIT_MS = 2000;
// Nothing more is expected: a short look is enough, since the sends are synchronous.
constexpr int NOTHING_MS = 50;

TEST(NotifyTest, EachNotificationReachesTheSocketAndRepeatsAreHeldBack)
{
    ExpectChildPasses(
        []
        {
            const TempDir dir;
            const NotifySocket manager(dir.Path());
            setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
            I_NotifyReady();
            EXPECT_EQ(manager.Receive(WAIT_MS), "READY=1");
            I_NotifyStatus("MAP01, 0 of 8 players");
            I_NotifyStatus("MAP01, 0 of 8 players");
            I_NotifyStatus("MAP01, 1 of 8 players");
            EXPECT_EQ(manager.Receive(WAIT_MS), "STATUS=MAP01, 0 of 8 players");
            EXPECT_EQ(manager.Receive(WAIT_MS), "STATUS=MAP01, 1 of 8 players");
            I_NotifyStopping();
            EXPECT_EQ(manager.Receive(WAIT_MS), "STOPPING=1");
            EXPECT_EQ(manager.Receive(NOTHING_MS), std::nullopt);
        });
}

TEST(NotifyTest, TheWatchdogIsPingedAtHalfItsInterval)
{
    struct Case
    {
        const char* usec;
        uint64_t interval;
    };
    const Case cases[] = {{nullptr, 0}, {"garbage", 0}, {"1000000", 500}, {"30000000", 15000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usec ? c.usec : "unset");
        ExpectChildPasses(
            [&]
            {
                const TempDir dir;
                const NotifySocket manager(dir.Path());
                setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
                if (c.usec) setenv("WATCHDOG_USEC", c.usec, 1);
                EXPECT_EQ(I_WatchdogPingInterval(), c.interval);
                const uint64_t start = 100000;
                const uint64_t times[] = {start, start + c.interval - 1, start + c.interval,
                                          start + 2 * c.interval + 1};
                int pings = 0;
                for (const uint64_t now : times)
                {
                    I_NotifyWatchdog(now);
                    if (manager.Receive(NOTHING_MS) == "WATCHDOG=1") ++pings;
                }
                EXPECT_EQ(pings, c.interval == 0 ? 0 : 3);
            });
    }
}
} // namespace
