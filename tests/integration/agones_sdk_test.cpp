// The real server with a stand-in for the fleet manager's SDK server on 127.0.0.1: Ready once
// the level runs, the player count as a label, Health while tics advance and none while the
// loop is held, then Shutdown at quit.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "game_session.h"
#include "scoped_environment.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int SDK_WAIT_MS = 10000;
constexpr int STALL_SECONDS = 8;

struct SdkCall
{
    std::string method;
    std::string path;
    std::string body;
    Clock::time_point when;
};

// Answers every call as the SDK server does and keeps them in order.
class FakeSdk
{
public:
    FakeSdk()
    {
        auto record = [this](const httplib::Request& request, httplib::Response& response)
        {
            {
                const std::lock_guard<std::mutex> hold(m_Lock);
                m_Calls.push_back({request.method, request.path, request.body, Clock::now()});
            }
            m_Arrived.notify_all();
            response.set_content("{}", "application/json");
        };
        for (const char* path : {"/ready", "/health", "/shutdown"})
            m_Server.Post(path, record);
        m_Server.Put("/metadata/label", record);
        m_Port = m_Server.bind_to_any_port("127.0.0.1");
        m_Thread = std::thread([this] { m_Server.listen_after_bind(); });
        // A stop before the listener runs would be lost.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(SDK_WAIT_MS);
        while (!m_Server.is_running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeSdk()
    {
        m_Server.stop();
        m_Thread.join();
    }

    int Port() const { return m_Port; }
    std::vector<SdkCall> Calls()
    {
        const std::lock_guard<std::mutex> hold(m_Lock);
        return m_Calls;
    }
    // Waits until the calls meet the condition; false when they did not in time.
    bool WaitFor(const std::function<bool(const std::vector<SdkCall>&)>& condition)
    {
        std::unique_lock<std::mutex> hold(m_Lock);
        return m_Arrived.wait_for(hold, std::chrono::milliseconds(SDK_WAIT_MS),
                                  [&] { return condition(m_Calls); });
    }

private:
    httplib::Server m_Server;
    int m_Port = 0;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Arrived;
    std::vector<SdkCall> m_Calls;
};

size_t Count(const std::vector<SdkCall>& calls, const std::string& path)
{
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                             [&](const SdkCall& c) { return c.path == path; }));
}

size_t CountBetween(const std::vector<SdkCall>& calls, const std::string& path,
                    Clock::time_point from, Clock::time_point to)
{
    return static_cast<size_t>(std::count_if(
        calls.begin(), calls.end(),
        [&](const SdkCall& c) { return c.path == path && c.when >= from && c.when < to; }));
}

bool Labelled(const std::vector<SdkCall>& calls, const std::string& players)
{
    const nlohmann::json wanted = {{"key", "players"}, {"value", players}};
    return std::any_of(calls.begin(), calls.end(),
                       [&](const SdkCall& c)
                       {
                           return c.method == "PUT" && c.path == "/metadata/label" &&
                                  nlohmann::json::parse(c.body, nullptr, false) == wanted;
                       });
}

using AgonesSdkTest = GameSessionTest;

TEST_F(AgonesSdkTest, ReadyHealthWhileTicsAdvanceLabelsAndShutdown)
{
    FakeSdk sdk;
    ASSERT_GT(sdk.Port(), 0);
    const ScopedEnvironment port("AGONES_SDK_HTTP_PORT", std::to_string(sdk.Port()));
    StartServer();

    ASSERT_TRUE(sdk.WaitFor([](const auto& calls) { return Count(calls, "/health") >= 2; }));
    std::vector<SdkCall> calls = sdk.Calls();
    EXPECT_EQ(calls.front().path, "/ready") << "nothing before Ready";
    EXPECT_EQ(Count(calls, "/ready"), 1u);
    EXPECT_TRUE(sdk.WaitFor([](const auto& c) { return Labelled(c, "0"); }));
    std::unique_ptr<TestClient> client = Join("player");
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(sdk.WaitFor([](const auto& c) { return Labelled(c, "1"); }));

    // The loop stands still: within one health interval the pings stop, and they come back
    // once it runs again.
    const size_t offset = m_Server->Output().size();
    m_Server->Send("stall " + std::to_string(STALL_SECONDS) + "\n");
    ASSERT_TRUE(WaitForConsole("Stalling the main loop", offset));
    const Clock::time_point stalled = Clock::now();
    const Clock::time_point quiet = stalled + std::chrono::seconds(3);
    const Clock::time_point resumed = stalled + std::chrono::seconds(STALL_SECONDS);
    ASSERT_TRUE(
        sdk.WaitFor([&](const auto& c)
                    { return CountBetween(c, "/health", resumed, Clock::time_point::max()) > 0; }));
    EXPECT_EQ(CountBetween(sdk.Calls(), "/health", quiet, resumed - std::chrono::milliseconds(500)),
              0u);

    StopServer();
    calls = sdk.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().path, "/shutdown");
    EXPECT_EQ(Count(calls, "/shutdown"), 1u);
}
} // namespace
