// The fleet SDK client without a fleet: nothing runs without the port variable, a variable
// that is no port is reported, and requests an SDK server cannot take come back to the main
// loop as console lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/socket.h>
#include <thread>

#include "child_checks.h"
#include "sv_agones.h"
#include "test_socket.h"
#include "test_support.h"

namespace
{
constexpr int WAIT_MS = 5000;

TEST(AgonesTest, OnlyAPortInTheEnvironmentStartsIt)
{
    struct Case
    {
        const char* value;
        bool reported;
    };
    const Case cases[] = {
        {nullptr, false}, {"", false}, {"sdk", true}, {"0", true}, {"65536", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "unset");
        ExpectChildPasses(
            [&]
            {
                if (c.value)
                    setenv("AGONES_SDK_HTTP_PORT", c.value, 1);
                else
                    unsetenv("AGONES_SDK_HTTP_PORT");
                ConsoleCapture console;
                SV_StartAgones();
                EXPECT_FALSE(SV_AgonesRunning());
                EXPECT_EQ(console.Contains("AGONES_SDK_HTTP_PORT is not a port number"), c.reported)
                    << console.Text();
            });
    }
}

TEST(AgonesTest, FailedRequestsAreReportedByTheMainLoop)
{
    ExpectChildPasses(
        []
        {
            ConsoleCapture console;
            // Nothing listens there, so every connection is refused.
            SV_StartAgonesOn(FreeLoopbackPort(SOCK_STREAM));
            ASSERT_TRUE(SV_AgonesRunning());
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
            while (!(console.Contains("Agones SDK failed: POST /ready: ") &&
                     console.Contains("Agones SDK failed: PUT /metadata/label: ")) &&
                   std::chrono::steady_clock::now() < deadline)
            {
                SV_AgonesUpdate(true, 3);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_TRUE(console.Contains("Agones SDK failed: POST /ready: ")) << console.Text();
            EXPECT_TRUE(console.Contains("Agones SDK failed: PUT /metadata/label: "))
                << console.Text();
            SV_StopAgones();
            EXPECT_FALSE(SV_AgonesRunning());
        });
}
} // namespace
