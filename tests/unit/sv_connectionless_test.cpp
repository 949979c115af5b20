// Connection-less requests: tokens bound to the asker under a fake clock, the reply budgets,
// the dispatch by the leading number, and the bounded intake of datagrams.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>

#include "c_dispatch.h"
#include "child_checks.h"
#include "fake_clock.h"
#include "g_game.h"
#include "i_net.h"
#include "i_system.h"
#include "sv_connectionless.h"
#include "sv_main.h"
#include "sv_master.h"
#include "test_support.h"
#include "udp_peer.h"

namespace
{
// Budgets, used tokens and the clock are process-wide, so every case gets a child of its own
// with the fake clock at tic 0.
void InChild(const std::function<void()>& body)
{
    ExpectChildPasses(
        [&]
        {
            FC_Start();
            ASSERT_EQ(I_TicTime(), 0u);
            // Connect requests are answered only while a level runs.
            GameState = GS_LEVEL;
            body();
        });
}

NetAddress Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
{
    NetAddress address;
    const uint8_t ip[4] = {a, b, c, d};
    memcpy(address.ip, ip, sizeof ip);
    NET_SetAddressPort(address, port);
    return address;
}

// Spread over a second octet too, so any count up to 65536 has addresses of its own.
NetAddress Numbered(uint32_t n)
{
    return Address(10, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                   static_cast<uint8_t>(n), 5000);
}

TEST(ChallengeTest, TokensConnectOnlyTheirAskerAndOnlyForAWhile)
{
    const NetAddress asker = Address(127, 0, 0, 1, 1000);
    struct Case
    {
        const char* name;
        uint64_t issued;
        NetAddress checker;
        uint64_t checked;
        bool valid;
    };
    const Case cases[] = {
        {"at once", 0, asker, 0, true},
        {"from another port of the same address", 0, Address(127, 0, 0, 1, 2000), 0, true},
        {"from another address", 0, Address(127, 0, 0, 2, 1000), 0, false},
        {"349 tics later", 100, asker, 100 + 349, true},
        {"11 seconds later", 100, asker, 100 + 385, false},
        {"350 tics after the end of a second", 34, asker, 34 + 350, true},
        {"351 tics after the end of a second", 34, asker, 34 + 351, false},
        {"384 tics after the start of a second", 35, asker, 35 + 384, true},
        {"385 tics after the start of a second", 35, asker, 35 + 385, false},
        {"16 seconds later, when the second bits agree again", 100, asker, 100 + 16 * 35, false},
        {"an hour into the run", 35 * 3600, asker, 35 * 3600 + 200, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InChild(
            [&]
            {
                FC_SetTic(c.issued);
                const int32_t token = SV_IssueChallenge(asker);
                FC_SetTic(c.checked);
                EXPECT_EQ(SV_CheckChallenge(token, c.checker), c.valid);
            });
    }
}

TEST(ChallengeTest, ATokenIsGoodForOneConnect)
{
    InChild(
        []
        {
            const NetAddress asker = Address(127, 0, 0, 1, 1000);
            const int32_t token = SV_IssueChallenge(asker);
            EXPECT_TRUE(SV_CheckChallenge(token, asker));
            EXPECT_FALSE(SV_CheckChallenge(token, asker)) << "used twice";
            EXPECT_FALSE(SV_CheckChallenge(token, Address(127, 0, 0, 1, 3000)));
            FC_SetTic(35);
            const int32_t next = SV_IssueChallenge(asker);
            EXPECT_NE(next, token);
            EXPECT_TRUE(SV_CheckChallenge(next, asker)) << "a token of a later second";
        });
}

TEST(ChallengeTest, GuessedTokensDoNotConnect)
{
    InChild(
        []
        {
            FC_SetTic(35 * 20);
            const NetAddress sender = Address(127, 0, 0, 1, 1000);
            const int32_t real = SV_IssueChallenge(sender);
            std::mt19937 random(12345);
            int accepted = 0;
            for (int i = 0; i < 20000; ++i)
            {
                const auto guess = static_cast<int32_t>(random());
                if (guess != real && SV_CheckChallenge(guess, sender)) ++accepted;
            }
            EXPECT_EQ(accepted, 0);
        });
}

TEST(ChallengeTest, UsedTokensAreBoundedAndAFullSecondRefuses)
{
    InChild(
        []
        {
            constexpr uint32_t room = 1024;
            for (uint32_t n = 0; n < room; ++n)
                ASSERT_TRUE(SV_CheckChallenge(SV_IssueChallenge(Numbered(n)), Numbered(n))) << n;
            EXPECT_FALSE(SV_CheckChallenge(SV_IssueChallenge(Numbered(room)), Numbered(room)))
                << "no room left to remember it, so it is refused rather than reusable";
            FC_SetTic(35);
            EXPECT_TRUE(SV_CheckChallenge(SV_IssueChallenge(Numbered(room)), Numbered(room)));
        });
}

TEST(ReplyBudgetTest, TenASecondPerAddress)
{
    InChild(
        []
        {
            const NetAddress sender = Address(127, 0, 0, 1, 1000);
            for (uint32_t i = 0; i < STATUS_REPLIES_PER_ADDRESS; ++i)
                EXPECT_TRUE(SV_SpendReplyBudget(sender)) << i;
            EXPECT_FALSE(SV_SpendReplyBudget(sender));
            EXPECT_FALSE(SV_SpendReplyBudget(Address(127, 0, 0, 1, 1001)))
                << "another port of the same address shares its budget";
            EXPECT_TRUE(SV_SpendReplyBudget(Address(127, 0, 0, 2, 1000)));
            FC_SetTic(34);
            EXPECT_FALSE(SV_SpendReplyBudget(sender));
            FC_SetTic(35);
            EXPECT_TRUE(SV_SpendReplyBudget(sender)) << "a new second";
            EXPECT_EQ(SV_ConnectionlessCounts().repliesDropped, 3u);
        });
}

TEST(ReplyBudgetTest, FiveHundredASecondInTotal)
{
    InChild(
        []
        {
            for (uint32_t n = 0; n < STATUS_REPLIES_IN_TOTAL; ++n)
                ASSERT_TRUE(SV_SpendReplyBudget(Numbered(n))) << n;
            EXPECT_FALSE(SV_SpendReplyBudget(Numbered(STATUS_REPLIES_IN_TOTAL)));
            FC_SetTic(35);
            EXPECT_TRUE(SV_SpendReplyBudget(Numbered(STATUS_REPLIES_IN_TOTAL)));
            EXPECT_EQ(SV_ConnectionlessCounts().repliesDropped, 1u);
        });
}

// The server's socket and a peer on 127.0.0.1 whose datagrams go through the real intake.
struct Exchange
{
    ServerSocket server;
    UdpPeer peer;

    std::vector<Bytes> Ask(const Bytes& datagram)
    {
        peer.SendTo(server.Port(), datagram);
        EXPECT_TRUE(NET_WaitForPacket(2000));
        SV_ReceivePackets();
        return peer.ReceiveSent();
    }
};

const Bytes QUERY = LongBytes(STATUS_QUERY);

TEST(ConnectionlessDispatchTest, TheLeadingNumberDecides)
{
    InChild(
        []
        {
            Exchange exchange;
            const std::vector<Bytes> plain = exchange.Ask(QUERY);
            ASSERT_EQ(plain.size(), 1u);
            const Bytes& reply = plain[0];
            ASSERT_GE(reply.size(), 8u);
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), LongBytes(SERVER_CHALLENGE));
            EXPECT_TRUE(
                SV_CheckChallenge(static_cast<int32_t>(reply[4] | reply[5] << 8 | reply[6] << 16 |
                                                       static_cast<uint32_t>(reply[7]) << 24),
                                  exchange.peer.Address()));

            Bytes echoed = reply;
            const Bytes four = {0x12, 0x34, 0x56, 0x78};
            echoed.insert(echoed.begin() + 8, four.begin(), four.end());
            struct Case
            {
                const char* name;
                Bytes datagram;
                std::vector<Bytes> replies;
            };
            const Case cases[] = {
                {"four bytes after the number are echoed", Concat(QUERY, four), {echoed}},
                {"two bytes after it are not", Concat(QUERY, {1, 2}), {reply}},
                {"nor are eight", Concat(QUERY, Concat(four, four)), {reply}},
                {"a datagram shorter than a number", {0xA3, 0xDB, 0x0B}, {}},
                {"an empty datagram", {}, {}},
                {"an unknown number", LongBytes(STATUS_QUERY + 1), {}},
                {"a connect request with a token never issued",
                 Concat(LongBytes(SERVER_CHALLENGE), four),
                 {}},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                EXPECT_EQ(exchange.Ask(c.datagram), c.replies);
            }
        });
}

TEST(ConnectionlessDispatchTest, RepliesOverTheBudgetAreDroppedAndCounted)
{
    InChild(
        []
        {
            Exchange exchange;
            size_t replies = 0, bytes = 0;
            for (int i = 0; i < 12; ++i)
                for (const Bytes& reply : exchange.Ask(QUERY))
                {
                    ++replies;
                    bytes += reply.size();
                }
            EXPECT_EQ(replies, STATUS_REPLIES_PER_ADDRESS);
            const ConnectionlessCounts& counts = SV_ConnectionlessCounts();
            EXPECT_EQ(counts.repliesSent, replies);
            EXPECT_EQ(counts.bytesSent, bytes);
            EXPECT_EQ(counts.repliesDropped, 2u);
            ConsoleCapture console;
            C_RunText("querystats", false);
            EXPECT_EQ(console.Text(), "Status replies: 10 sent (" + std::to_string(bytes) +
                                          " bytes), 2 dropped over budget\n");
        });
}

int SocketBoundTo(uint16_t port)
{
    for (int fd = 0; fd < 1024; ++fd)
    {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == port)
            return fd;
    }
    return -1;
}

long ReceiveBufferLimit()
{
    std::ifstream limit("/proc/sys/net/core/rmem_max");
    long bytes = 0;
    limit >> bytes;
    return bytes;
}

// 1100 small datagrams must all wait in the server's socket at once.
constexpr int RECEIVE_BUFFER = 4 << 20;

// Root may go past net.core.rmem_max; anyone else needs the limit to be large enough.
bool CanEnlargeReceiveBuffer()
{
    return geteuid() == 0 || ReceiveBufferLimit() >= RECEIVE_BUFFER;
}

TEST(ConnectionlessIntakeTest, OnePassReadsAtMost1024Datagrams)
{
    if (!CanEnlargeReceiveBuffer()) GTEST_SKIP() << "net.core.rmem_max is too small";
    InChild(
        []
        {
            Exchange exchange;
            const int fd = SocketBoundTo(exchange.server.Port());
            ASSERT_GE(fd, 0);
            const int option = geteuid() == 0 ? SO_RCVBUFFORCE : SO_RCVBUF;
            ASSERT_EQ(setsockopt(fd, SOL_SOCKET, option, &RECEIVE_BUFFER, sizeof(int)), 0);
            for (int i = 0; i < 1100; ++i)
                exchange.peer.SendTo(exchange.server.Port(), QUERY);
            const ConnectionlessCounts& counts = SV_ConnectionlessCounts();
            SV_ReceivePackets();
            EXPECT_EQ(counts.repliesSent + counts.repliesDropped, 1024u);
            EXPECT_TRUE(NET_WaitForPacket(0)) << "the rest waits for the next pass";
            SV_ReceivePackets();
            EXPECT_EQ(counts.repliesSent + counts.repliesDropped, 1100u);
            EXPECT_EQ(counts.repliesSent, STATUS_REPLIES_PER_ADDRESS);
        });
}
} // namespace
