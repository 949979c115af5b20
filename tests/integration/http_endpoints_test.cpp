// The real server's HTTP endpoints on 127.0.0.1: /metrics as strict Prometheus text whose
// counters move when a client plays, /status listing the client, and requests that are
// malformed, huge or slow answered with errors or left waiting while the server keeps ticking.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "game_session.h"
#include "prometheus_text.h"

namespace
{
constexpr int HTTP_WAIT_MS = 5000;
// The endpoints show a snapshot the server takes once a second.
constexpr int SNAPSHOT_POLL_MS = 100;

// A TCP connection to the endpoints that writes whatever bytes a case needs.
class RawConnection
{
public:
    explicit RawConnection(int port) : m_Fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        m_Connected = connect(m_Fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawConnection() { close(m_Fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return m_Connected; }
    // Writes as much as the server takes; it may answer and close before it read all.
    void Write(const std::string& bytes) const
    {
        for (size_t sent = 0; sent < bytes.size();)
        {
            const ssize_t n = send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    // The status line of the answer, "" when none came in time.
    std::string StatusLine(int timeoutMs) const
    {
        std::string got;
        pollfd wait{m_Fd, POLLIN, 0};
        while (got.find("\r\n") == std::string::npos && poll(&wait, 1, timeoutMs) == 1)
        {
            char chunk[512];
            const ssize_t n = recv(m_Fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            got.append(chunk, static_cast<size_t>(n));
        }
        return got.substr(0, got.find("\r\n"));
    }

private:
    int m_Fd;
    bool m_Connected = false;
};

class HttpEndpointsTest : public GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        m_HttpPort = FreeLoopbackPort(SOCK_STREAM);
        StartServer({"+set", "sv_httpport", std::to_string(m_HttpPort)});
    }

    // The body of a 200 answer, once the first snapshot is out; "" when none came.
    std::string Get(const char* path)
    {
        httplib::Client client("127.0.0.1", m_HttpPort);
        client.set_read_timeout(HTTP_WAIT_MS / 1000);
        std::string body;
        Eventually(
            [&]
            {
                const httplib::Result result = client.Get(path);
                if (result && result->status == 200) body = result->body;
                return !body.empty();
            },
            SNAPSHOT_POLL_MS);
        return body;
    }

    PrometheusText Metrics()
    {
        const std::string text = Get("/metrics");
        std::string error;
        std::optional<PrometheusText> parsed = ParsePrometheusText(text, error);
        EXPECT_TRUE(parsed.has_value()) << error << "\n" << text;
        return parsed.value_or(PrometheusText{});
    }

    double Sample(const std::string& key)
    {
        const PrometheusText metrics = Metrics();
        const auto found = metrics.samples.find(key);
        return found == metrics.samples.end() ? -1 : found->second;
    }

    // Waits until the sample passes the value; false when it did not in time.
    bool SampleExceeds(const std::string& key, double value)
    {
        return Eventually([&] { return Sample(key) > value; }, SNAPSHOT_POLL_MS);
    }

    int m_HttpPort = 0;
};

TEST_F(HttpEndpointsTest, MetricsMoveWhenAClientPlaysAndStatusListsIt)
{
    const PrometheusText before = Metrics();
    ASSERT_FALSE(before.samples.empty());
    EXPECT_EQ(before.samples.at("tovrik_players"), 0);
    EXPECT_EQ(before.samples.at("tovrik_map_info{map=\"" + m_Map + "\"}"), 1);

    std::unique_ptr<TestClient> client = Join("metered");
    ASSERT_NE(client, nullptr);
    TcMoveCommand forward;
    forward.forwardmove = 200;
    for (int32_t tic = 1; tic <= 5; ++tic)
    {
        client->WriteMove(tic, forward, forward);
        ASSERT_TRUE(client->Send());
    }
    ASSERT_TRUE(Sync(*client));

    for (const char* counter :
         {"tovrik_tics_total", "tovrik_datagrams_received_total", "tovrik_received_bytes_total",
          "tovrik_datagrams_sent_total", "tovrik_sent_bytes_total",
          "tovrik_status_replies_sent_total", "tovrik_tic_duration_seconds_count"})
        EXPECT_TRUE(SampleExceeds(counter, before.samples.at(counter))) << counter;
    EXPECT_TRUE(SampleExceeds("tovrik_players", 0));
    EXPECT_EQ(Sample("tovrik_clients"), 1);

    const nlohmann::json status = nlohmann::json::parse(Get("/status"), nullptr, false);
    ASSERT_TRUE(status.is_object());
    EXPECT_EQ(status["map"], m_Map);
    ASSERT_EQ(status["players"].size(), 1u);
    const nlohmann::json& player = status["players"][0];
    EXPECT_EQ(player["name"], "metered");
    EXPECT_TRUE(player["ping"].is_number());
    EXPECT_GE(player["seconds"].get<int>(), 0);
}

TEST_F(HttpEndpointsTest, BadAndSlowRequestsGetErrorsWhileTheServerKeepsTicking)
{
    ASSERT_FALSE(Metrics().samples.empty());
    // Held open and never finished: it takes one worker until it times out, and nothing else.
    const RawConnection slow(m_HttpPort);
    ASSERT_TRUE(slow.Connected());
    slow.Write("GET /metr");

    struct Case
    {
        const char* name;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"no request line", "\x01\x02\x03 garbage\r\n\r\n", "HTTP/1.1 400"},
        {"no version", "GET /metrics\r\n\r\n", "HTTP/1.1 400"},
        {"huge path", "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414"},
        {"huge header",
         "GET /metrics HTTP/1.1\r\nX-Filler: " + std::string(100000, 'b') + "\r\n\r\n",
         "HTTP/1.1 400"},
        {"huge body",
         "POST /status HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n" + std::string(4096, 'c'),
         "HTTP/1.1 413"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RawConnection connection(m_HttpPort);
        ASSERT_TRUE(connection.Connected());
        connection.Write(c.request);
        EXPECT_EQ(connection.StatusLine(HTTP_WAIT_MS).substr(0, 12), c.status);
    }

    const double tics = Sample("tovrik_tics_total");
    EXPECT_TRUE(SampleExceeds("tovrik_tics_total", tics));
    EXPECT_GE(InGamePlayers(), 0) << "the game port still answers";
}
} // namespace
