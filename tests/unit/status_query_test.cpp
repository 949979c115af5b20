// The status tool's exchange against a scripted server on 127.0.0.1: the addresses it takes,
// the echo that tells its reply from stray datagrams, and a closed port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "status_query.h"
#include "sv_master.h"
#include "udp_peer.h"

namespace
{
// Runs the status query over real loopback datagrams. A scripted server binds its socket on
// construction, and Answer starts a thread that waits for one query, stores it and sends back
// whatever the script returns. EchoOf takes the echo number out of the query and Reply builds a
// status with a chosen echo, so a script can mix right and wrong replies.
constexpr int WAIT_MS = 5000;

TEST(ServerAddressTest, HostsAndPortsAreReadStrictly)
{
    struct Case
    {
        const char* text;
        bool valid;
        int port;
    };
    // Without a port the default applies. With a colon, the port must be plain digits from 1 to
    // 65535, so a sign, a space, trailing letters or nothing at all is refused.
    const Case cases[] = {
        {"127.0.0.1", true, DEFAULT_PORT}, {"127.0.0.1:20000", true, 20000},
        {"localhost:65535", true, 65535},  {"127.0.0.1:0", false, 0},
        {"127.0.0.1:65536", false, 0},     {"127.0.0.1:12ab", false, 0},
        {"127.0.0.1:", false, 0},          {":10666", false, 0},
        {"a:b:10666", false, 0},           {"", false, 0},
        {"127.0.0.1:+5", false, 0},        {"127.0.0.1: 5", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::optional<NetAddress> address = SQ_ParseServerAddress(c.text);
        // Has to be an assertion, because the address is dereferenced below whenever the case is
        // valid.
        ASSERT_EQ(address.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(ntohs(address->port), c.port);
        EXPECT_EQ(address->ip[0], 127);
        EXPECT_EQ(address->ip[3], 1);
    }
}

// A server socket on 127.0.0.1 that answers one query with the datagrams a script makes.
class ScriptedServer
{
public:
    ScriptedServer() : m_Fd(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        EXPECT_EQ(bind(m_Fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        // The port was left at 0, so the system picked a free one at the bind, and this reads back
        // which.
        getsockname(m_Fd, reinterpret_cast<sockaddr*>(&local), &length);
        m_Address = LoopbackAddress(ntohs(local.sin_port));
    }
    ~ScriptedServer()
    {
        // The thread uses the socket and the members, so it must finish before the socket is
        // closed. A server that was never given a script has no thread to join.
        if (m_Thread.joinable()) m_Thread.join();
        close(m_Fd);
    }

    const NetAddress& Address() const { return m_Address; }
    const Bytes& Query() const { return m_Query; }

    // answers: the query's bytes in, the datagrams to send back out.
    void Answer(std::function<std::vector<Bytes>(const Bytes&)> answers)
    {
        // The script is captured by copy because the thread outlives this call. It also holds
        // this, so the server must stay where it is until the join.
        m_Thread = std::thread(
            [this, answers]
            {
                pollfd wait{m_Fd, POLLIN, 0};
                // The time limit lets the thread end when no query comes, so the destructor's join
                // cannot hang on it.
                if (poll(&wait, 1, WAIT_MS) != 1) return;
                Bytes query(MAX_DATAGRAM);
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t got = recvfrom(m_Fd, query.data(), query.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &length);
                // A failed receive returns -1, which would become a huge size if it were cast
                // without the clamp.
                query.resize(static_cast<size_t>(std::max<ssize_t>(got, 0)));
                // Stored before the first datagram goes out, so the query is already there when a
                // caller has its reply.
                m_Query = query;
                for (const Bytes& datagram : answers(query))
                    sendto(m_Fd, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&from), length);
            });
    }

private:
    int m_Fd;
    NetAddress m_Address;
    std::thread m_Thread;
    Bytes m_Query;
};

Bytes Reply(const char* hostname, std::optional<int32_t> echo)
{
    ServerStatus status{};
    status.hostname = hostname;
    status.mapname = "MAP01";
    status.echo = echo;
    MessageBuffer reply(MAX_DATAGRAM);
    SV_WriteStatus(reply, status);
    return Bytes(reply.data, reply.data + reply.length);
}

int32_t EchoOf(const Bytes& query)
{
    // The echo is the last four of eight bytes, lowest first: 1, 2, 0, 0 gives 513. The top byte
    // is widened to unsigned so that its shift does not run into a sign bit.
    return query.size() == 8 ? static_cast<int32_t>(query[4] | query[5] << 8 | query[6] << 16 |
                                                    uint32_t{query[7]} << 24)
                             : 0;
}

TEST(StatusQueryTest, OnlyTheReplyThatEchoesTheQueryCounts)
{
    ScriptedServer server;
    server.Answer(
        [](const Bytes& query) -> std::vector<Bytes>
        {
            const int32_t echo = EchoOf(query);
            // The right reply comes last, so a client that took the first datagram, or one with a
            // wrong or absent echo, would return another hostname or fail.
            return {Bytes{1, 2, 3}, Reply("stale", echo + 1), Reply("noecho", std::nullopt),
                    Reply("answered", echo)};
        });
    const std::optional<StatusReply> reply = SQ_QueryStatus(server.Address(), WAIT_MS);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->hostname, "answered");
    ASSERT_EQ(server.Query().size(), 8u);
    EXPECT_EQ(Bytes(server.Query().begin(), server.Query().begin() + 4), LongBytes(STATUS_QUERY));
}

TEST(StatusQueryTest, NoReplyOrAClosedPortIsAFailure)
{
    ScriptedServer silent;
    silent.Answer([](const Bytes&) { return std::vector<Bytes>{}; });
    // Silence costs the whole wait, so a short one is used here.
    EXPECT_FALSE(SQ_QueryStatus(silent.Address(), 300).has_value());

    NetAddress closed;
    {
        // The inner scope closes the socket before the query, leaving an address whose port was
        // just given up.
        const ScriptedServer gone;
        closed = gone.Address();
    }
    EXPECT_FALSE(SQ_QueryStatus(closed, WAIT_MS).has_value());
}
} // namespace
