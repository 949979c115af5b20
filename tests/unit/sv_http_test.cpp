// The HTTP endpoints in this process on a free port of 127.0.0.1: nothing to tell before the
// first snapshot, then both endpoints from it; other paths and methods get errors, a taken
// port is reported, and stopping ends the threads.
#include <gtest/gtest.h>

#include <httplib.h>

#include "c_cvars.h"
#include "child_checks.h"
#include "sv_http.h"
#include "sv_snapshot.h"
#include "test_support.h"

namespace
{
// Starts the endpoints on the loopback address and queries them with httplib, or checks that a bad
// port leaves them off. This first test follows one run from start to stop, and its order matters:
// the 503 has to be seen before SV_PublishSnapshot gives the endpoints something to answer with.
// The other two expect SV_HttpRunning to stay false and look for the reason on the console. Each
// start happens inside ExpectChildPasses.
TEST(HttpEndpointsTest, AnswersFromTheLatestSnapshotOnly)
{
    ExpectChildPasses(
        []
        {
            // Port 0 asks the system for a free port. The return value is the port really bound,
            // which the client needs, and 0 stands for failure.
            const int port = SV_StartHttpOn("127.0.0.1", 0);
            ASSERT_GT(port, 0);
            ASSERT_TRUE(SV_HttpRunning());
            httplib::Client client("127.0.0.1", port);
            const httplib::Result early = client.Get("/metrics");
            // A Result is false when no response came at all, so it is checked before its status
            // is read.
            ASSERT_TRUE(early);
            EXPECT_EQ(early->status, 503);

            ServerSnapshot snapshot;
            snapshot.status.mapname = "MAP09";
            snapshot.tics = 1234;
            SV_PublishSnapshot(snapshot);
            const httplib::Result metrics = client.Get("/metrics");
            ASSERT_TRUE(metrics);
            EXPECT_EQ(metrics->status, 200);
            // Position 0 makes this a prefix check: more parameters may follow the version.
            EXPECT_EQ(metrics->get_header_value("Content-Type").rfind("text/plain; version=0.0.4"),
                      0u);
            EXPECT_NE(metrics->body.find("tovrik_tics_total 1234\n"), std::string::npos);
            const httplib::Result status = client.Get("/status");
            ASSERT_TRUE(status);
            EXPECT_EQ(status->status, 200);
            EXPECT_EQ(status->get_header_value("Content-Type"), "application/json");
            EXPECT_NE(status->body.find("\"map\":\"MAP09\""), std::string::npos);

            struct Case
            {
                const char* method;
                const char* path;
                int status;
            };
            // Paths must match in full, and a known path with another method gets 404 rather than
            // 405.
            const Case cases[] = {{"GET", "/", 404},
                                  {"GET", "/metrics/more", 404},
                                  {"POST", "/metrics", 404},
                                  {"DELETE", "/status", 404}};
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(c.method) + " " + c.path);
                // Building the request by hand lets one loop send different methods.
                httplib::Request request;
                request.method = c.method;
                request.path = c.path;
                const httplib::Result result = client.send(request);
                ASSERT_TRUE(result);
                EXPECT_EQ(result->status, c.status);
            }
            SV_StopHttp();
            EXPECT_FALSE(SV_HttpRunning());
            EXPECT_FALSE(client.Get("/metrics")) << "nothing listens any more";
        });
}

TEST(HttpEndpointsTest, ATakenPortIsReportedAndLeavesThemOff)
{
    ExpectChildPasses(
        []
        {
            httplib::Server other;
            // Binding here first takes the port, so the start below must fail and return 0.
            const int taken = other.bind_to_any_port("127.0.0.1");
            ASSERT_GT(taken, 0);
            ConsoleCapture console;
            EXPECT_EQ(SV_StartHttpOn("127.0.0.1", taken), 0);
            EXPECT_FALSE(SV_HttpRunning());
            EXPECT_TRUE(console.Contains("HTTP endpoints could not bind 127.0.0.1:" +
                                         std::to_string(taken)))
                << console.Text();
        });
}
TEST(HttpEndpointsTest, OnlyAPortNumberStartsThem)
{
    struct Case
    {
        const char* setting;
        bool reported;
    };
    // "0" turns the endpoints off without a word, while the others are reported. 70000 is above
    // the highest port, 65535, and "80.5" must not be read as 80.
    const Case cases[] = {
        {"0", false}, {"http", true}, {"70000", true}, {"-80", true}, {"80.5", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        ExpectChildPasses(
            [&]
            {
                ConsoleCapture console;
                sv_httpport.ForceSet(c.setting);
                SV_StartHttp();
                EXPECT_FALSE(SV_HttpRunning());
                EXPECT_EQ(console.Contains("is not a port number: HTTP endpoints are off"),
                          c.reported)
                    << console.Text();
            });
    }
}
} // namespace
