// Connection-less requests: tokens bound to the asker under a fake clock, the reply budgets,
// the dispatch by the leading number, and the bounded intake of datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <vector>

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
            // The tests give absolute tics and work out seconds from them at 35 tics each, so they
            // depend on a start at 0. If this fails, the body does not run.
            ASSERT_EQ(I_TicTime(), 0u);
            // Connect requests are answered only while a level runs.
            GameState = GS_LEVEL;
            body();
        });
}

// Builds an IPv4 address without parsing text, with the octets stored in the order they are
// written.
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

// A token is tied to the address and to the second of its issue, not to the port or the exact tic.
// The cases on either side of a second's edge pin down how long it lasts.
TEST(ChallengeTest, TokensConnectOnlyTheirAskerAndOnlyForAWhile)
{
    const NetAddress asker = Address(127, 0, 0, 1, 1000);
    struct Case
    {
        const char* name;
        // Both this and checked are absolute tics, so the age of a token is their difference.
        uint64_t issued;
        NetAddress checker;
        uint64_t checked;
        bool valid;
    };
    // Age is counted in whole seconds, tic / 35, and 10 is the most allowed. Issued at tic 34
    // (second 0), a token passes at 384 (second 10) and fails at 385 (second 11). Issued at tic 35
    // (second 1), it passes at 419 (second 11) and fails at 420 (second 12). Its life is therefore
    // between 350 and 384 tics, depending on where in the second it was issued.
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
            // The used token stays used for the whole address, so another port does not revive it.
            EXPECT_FALSE(SV_CheckChallenge(token, Address(127, 0, 0, 1, 3000)));
            // The first tic of the next second. The address gets a different token there, and
            // having used the earlier one does not count against it.
            FC_SetTic(35);
            const int32_t next = SV_IssueChallenge(asker);
            EXPECT_NE(next, token);
            EXPECT_TRUE(SV_CheckChallenge(next, asker)) << "a token of a later second";
        });
}

// Players behind one address (a household, a LAN party) ask in the same second: each reply
// carries a token of its own, also once the address is remembered as a returning player's.
TEST(ChallengeTest, EveryReplyToAnAddressInASecondHasATokenOfItsOwn)
{
    InChild(
        []
        {
            const NetAddress household = Address(127, 0, 0, 1, 1000);
            std::vector<int32_t> tokens;
            // As many tokens as one address can get replies in a second: 10 from the common budget
            // and, once it is remembered, 6 from the returning players' budget. All 16 must
            // differ, or two players of the household would share one and the second would be
            // turned away.
            for (uint32_t i = 0; i < STATUS_REPLIES_PER_ADDRESS; ++i)
                tokens.push_back(SV_IssueChallenge(household));
            SV_RememberReturningPlayer(household);
            for (uint32_t i = 0; i < RETURNING_REPLIES_PER_ADDRESS; ++i)
                tokens.push_back(SV_IssueChallenge(household));
            // Sorted because std::unique finds only neighbouring duplicates. It returns the end of
            // the range when there are none.
            std::vector<int32_t> distinct = tokens;
            std::sort(distinct.begin(), distinct.end());
            EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
            // The order of these three loops matters. The wrong address asks first, and its failed
            // checks must not use the tokens up; the second loop then spends each one from another
            // port, and the third finds them all spent.
            for (const int32_t token : tokens)
                EXPECT_FALSE(SV_CheckChallenge(token, Address(127, 0, 0, 2, 1000)));
            for (const int32_t token : tokens)
                EXPECT_TRUE(SV_CheckChallenge(token, Address(127, 0, 0, 1, 2000))) << token;
            for (const int32_t token : tokens)
                EXPECT_FALSE(SV_CheckChallenge(token, household)) << "used already";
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
            // A fixed seed gives the same 20000 guesses in each run, so a failure can be repeated.
            std::mt19937 random(12345);
            int accepted = 0;
            for (int i = 0; i < 20000; ++i)
            {
                const auto guess = static_cast<int32_t>(random());
                // A guess that happens to equal the real token would rightly be accepted, so it is
                // left out of the count.
                if (guess != real && SV_CheckChallenge(guess, sender)) ++accepted;
            }
            EXPECT_EQ(accepted, 0);
        });
}

// Used tokens are remembered so that they cannot be used again, and that memory holds 1024 for a
// second. Each address here spends one token, and number 1025 is refused although its token is
// genuine. The next second has room again.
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

// A reply of the given size when the budgets allow one that large; the bytes sent.
uint32_t Reply(const NetAddress& to, uint32_t size = 100)
{
    // Stands in for the sender: it states the size it would send, or 0 if that exceeds the bytes
    // on offer, and no datagram leaves. A result of 0 therefore means either that the budget
    // refused the reply or that it was too large.
    return SV_SendWithinBudget(to, [&](uint32_t maxBytes) { return size <= maxBytes ? size : 0; });
}

// How many of the addresses from first on, one reply each, got their reply.
uint32_t RepliesToStrangers(uint32_t first, uint32_t count, uint32_t size = 100)
{
    // Each address asks once, so what is being tested is the total rather than the allowance of a
    // single address.
    uint32_t granted = 0;
    for (uint32_t n = first; n < first + count; ++n)
        if (Reply(Numbered(n), size) != 0) ++granted;
    return granted;
}

TEST(ReplyBudgetTest, TenASecondPerAddress)
{
    InChild(
        []
        {
            const NetAddress sender = Address(127, 0, 0, 1, 1000);
            for (uint32_t i = 0; i < STATUS_REPLIES_PER_ADDRESS; ++i)
                EXPECT_NE(Reply(sender), 0u) << i;
            EXPECT_EQ(Reply(sender), 0u);
            EXPECT_EQ(Reply(Address(127, 0, 0, 1, 1001)), 0u)
                << "another port of the same address shares its budget";
            EXPECT_NE(Reply(Address(127, 0, 0, 2, 1000)), 0u);
            // Tic 34 is the last of second 0 and tic 35 the first of second 1, so the budget
            // refills with the second and not gradually. The three drops counted below are the
            // eleventh request, the one from the other port and the one at tic 34.
            FC_SetTic(34);
            EXPECT_EQ(Reply(sender), 0u);
            FC_SetTic(35);
            EXPECT_NE(Reply(sender), 0u) << "a new second";
            EXPECT_EQ(SV_ConnectionlessCounts().repliesDropped, 3u);
            EXPECT_EQ(SV_ConnectionlessCounts().droppedForAddress, 3u);
        });
}

// From half the total on, in that second and the next, an address gets one reply a second.
TEST(ReplyBudgetTest, AddressesGetFewerWhileTheTotalIsUnderPressure)
{
    InChild(
        []
        {
            const NetAddress sender = Address(127, 0, 0, 1, 1000);
            ASSERT_NE(Reply(sender), 0u);
            // One reply to the sender and 249 to strangers make 250, half of the 500. The sender
            // has had only 1 of its 10 replies, so the refusal that follows comes from the
            // pressure on the total.
            ASSERT_EQ(RepliesToStrangers(0, STATUS_REPLIES_IN_TOTAL / 2 - 1),
                      STATUS_REPLIES_IN_TOTAL / 2 - 1);
            EXPECT_EQ(Reply(sender), 0u) << "half the total is spent";
            FC_SetTic(35);
            EXPECT_NE(Reply(sender), 0u);
            EXPECT_EQ(Reply(sender), 0u) << "the second before was under pressure";
            // Second 3. Nothing was asked in second 2, so the address has its full ten replies
            // again.
            FC_SetTic(3 * 35);
            for (uint32_t i = 0; i < STATUS_REPLIES_PER_ADDRESS; ++i)
                EXPECT_NE(Reply(sender), 0u) << "after a quiet second, " << i;
        });
}

TEST(ReplyBudgetTest, FiveHundredASecondInTotal)
{
    InChild(
        []
        {
            // 2000 addresses ask once each, 500 are answered and 1500 are dropped. Some of those
            // drops are booked under the address instead of the total, which is why the total's
            // own count is checked with a margin of 100.
            EXPECT_EQ(RepliesToStrangers(0, 4 * STATUS_REPLIES_IN_TOTAL), STATUS_REPLIES_IN_TOTAL);
            const ConnectionlessCounts& counts = SV_ConnectionlessCounts();
            EXPECT_EQ(counts.repliesDropped, 3 * STATUS_REPLIES_IN_TOTAL);
            // Under pressure, an address whose slot another one took this second is refused.
            EXPECT_GE(counts.droppedForTotal, 3 * STATUS_REPLIES_IN_TOTAL - 100);
            FC_SetTic(35);
            EXPECT_NE(Reply(Numbered(0)), 0u);
        });
}

TEST(ReplyBudgetTest, BytesAreBoundedPerAddressAndInTotal)
{
    InChild(
        []
        {
            const NetAddress sender = Address(127, 0, 0, 1, 1000);
            // Takes the grant directly to see its size. Granting and charging are separate steps,
            // as the size of a reply is known only once it has been built.
            const std::optional<ReplyGrant> first = SV_SpendReplyBudget(sender);
            ASSERT_TRUE(first.has_value());
            EXPECT_EQ(first->maxBytes, STATUS_BYTES_PER_ADDRESS);
            SV_ChargeReplyBytes(*first, 6000);
            EXPECT_EQ(Reply(sender, 6000), 6000u);
            const std::optional<ReplyGrant> third = SV_SpendReplyBudget(sender);
            ASSERT_TRUE(third.has_value());
            EXPECT_EQ(third->maxBytes, STATUS_BYTES_PER_ADDRESS - 12000);
            // Charging 0 gives up the third grant without spending bytes. After 12000 bytes, 4384
            // are left of 16384: a reply of 4385 does not fit and one of 4384 fits exactly. The
            // sender makes six requests in all, below its limit of ten, so bytes and not the
            // number of replies decide here.
            SV_ChargeReplyBytes(*third, 0);
            EXPECT_EQ(Reply(sender, 4385), 0u) << "larger than what is left";
            EXPECT_EQ(Reply(sender, 4384), 4384u);
            EXPECT_EQ(Reply(sender, 1), 0u) << "nothing is left";

            // Strangers' large replies, one each, until the total's bytes are spent.
            uint64_t sent = 0;
            for (uint32_t n = 0; n < 400; ++n)
                sent += Reply(Numbered(n), 8000);
            // The sender's own bytes count towards the total as well. The second check shows that
            // the strangers were stopped by the bytes: one more reply of 8000 would have gone
            // over.
            EXPECT_LE(sent + STATUS_BYTES_PER_ADDRESS, STATUS_BYTES_IN_TOTAL);
            EXPECT_GT(sent + STATUS_BYTES_PER_ADDRESS + 8000, STATUS_BYTES_IN_TOTAL);
        });
}

TEST(ReplyBudgetTest, AReplyLargerThanItsGrantIsNotSent)
{
    InChild(
        []
        {
            ServerSocket server;
            UdpPeer peer;
            MessageBuffer reply(MAX_DATAGRAM);
            // A reply of 100 bytes against a limit one byte too small and one that fits exactly.
            // Only the first is dropped, hence the single count in droppedForBytes at the end.
            for (const uint32_t maxBytes : {99u, 100u})
            {
                SCOPED_TRACE(maxBytes);
                SZ_Clear(reply);
                MSG_WriteChunk(reply, std::vector<uint8_t>(100, 7).data(), 100);
                const uint32_t sent = SV_SendReplyIfFits(reply, peer.Address(), maxBytes);
                EXPECT_EQ(reply.length, 0u) << "emptied either way";
                EXPECT_EQ(sent, maxBytes == 100 ? 100u : 0u);
                EXPECT_EQ(peer.ReceiveSent().size(), maxBytes == 100 ? 1u : 0u);
            }
            EXPECT_EQ(SV_ConnectionlessCounts().droppedForBytes, 1u);
        });
}

// Remembered players have a budget of their own that strangers cannot spend: at most 6 replies
// a second each and 50 among them.
TEST(ReturningPlayerTest, AFloodOfStrangersLeavesThemTheirOwnBudget)
{
    InChild(
        []
        {
            std::vector<NetAddress> returning;
            for (uint8_t i = 0; i < 10; ++i)
            {
                returning.push_back(Address(127, 0, 1, i, 1000));
                SV_RememberReturningPlayer(returning.back());
            }
            // Strangers use up the whole common budget first, so the replies granted below can
            // come only from the returning players' own.
            ASSERT_EQ(RepliesToStrangers(0, 4 * STATUS_REPLIES_IN_TOTAL), STATUS_REPLIES_IN_TOTAL);
            EXPECT_EQ(RepliesToStrangers(5000, 1), 0u);
            uint32_t granted = 0;
            // Seven rounds over ten addresses make 70 requests. The shared limit of 50 is reached
            // after five rounds, when each address has had 5 replies, so the limit of 6 for each
            // address is not reached here and is tested in the next second.
            for (uint32_t round = 0; round < RETURNING_REPLIES_PER_ADDRESS + 1; ++round)
                for (const NetAddress& address : returning)
                    if (Reply(address) != 0) ++granted;
            EXPECT_EQ(granted, RETURNING_REPLIES_IN_TOTAL);
            EXPECT_EQ(SV_ConnectionlessCounts().returningReplies, RETURNING_REPLIES_IN_TOTAL);
            FC_SetTic(35);
            for (uint32_t i = 0; i < RETURNING_REPLIES_PER_ADDRESS; ++i)
                EXPECT_NE(Reply(returning[0]), 0u) << "a new second, " << i;
            EXPECT_EQ(Reply(returning[0]), 0u) << "its own limit";
        });
}

// Which of two addresses still counts as a returning player once strangers spent the total.
TEST(ReturningPlayerTest, TheSetIsBoundedAndForgetsAfterADay)
{
    const NetAddress first = Address(127, 0, 2, 1, 1000);
    const NetAddress second = Address(127, 0, 2, 2, 1000);
    // Fills the set up to two places, one tic apart, so that the oldest entry is always well
    // defined. With the first address it is one short of full. The number goes into the last octet
    // alone, so the addresses stay distinct only while RETURNING_PLAYERS is at most 258.
    const auto others = [](uint64_t fromTic)
    {
        for (uint32_t n = 0; n + 2 < RETURNING_PLAYERS; ++n)
        {
            FC_SetTic(fromTic + n);
            SV_RememberReturningPlayer(Address(127, 0, 3, static_cast<uint8_t>(n), 1000));
        }
    };
    struct Case
    {
        const char* name;
        std::function<void()> remember;
        uint64_t askedAtTic;
        bool firstReturns;
        bool secondReturns;
    };
    const Case cases[] = {
        {"both remembered",
         [&]
         {
             SV_RememberReturningPlayer(first);
             SV_RememberReturningPlayer(second);
         },
         35, true, true},
        {"a day later",
         [&]
         {
             SV_RememberReturningPlayer(first);
             FC_SetTic(35 * 2);
             SV_RememberReturningPlayer(second);
         },
         35 * (RETURNING_SECONDS + 1), false, true},
        {"one too many: the one that played longest ago goes",
         [&]
         {
             SV_RememberReturningPlayer(first);
             others(35);
             FC_SetTic(35 * 1000);
             SV_RememberReturningPlayer(Address(127, 0, 4, 1, 1000));
             SV_RememberReturningPlayer(second);
         },
         35 * 1000, false, true},
        {"playing again keeps its place",
         [&]
         {
             SV_RememberReturningPlayer(first);
             others(35);
             FC_SetTic(35 * 1000);
             SV_RememberReturningPlayer(first);
             SV_RememberReturningPlayer(Address(127, 0, 4, 1, 1000));
             SV_RememberReturningPlayer(second);
         },
         35 * 1000, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InChild(
            [&]
            {
                c.remember();
                FC_SetTic(c.askedAtTic);
                // With the common budget spent, an answer is possible only for a remembered
                // address. That turns Reply into a test of membership.
                ASSERT_EQ(RepliesToStrangers(0, 4 * STATUS_REPLIES_IN_TOTAL),
                          STATUS_REPLIES_IN_TOTAL);
                EXPECT_EQ(Reply(first) != 0, c.firstReturns);
                EXPECT_EQ(Reply(second) != 0, c.secondReturns);
            });
    }
}

// The server's socket and a peer on 127.0.0.1 whose datagrams go through the real intake.
struct Exchange
{
    ServerSocket server;
    UdpPeer peer;

    // Sends one datagram, lets the server make one pass over its socket and returns what came
    // back. It waits for arrival first, because a pass that ran too early would find nothing and
    // look like a dropped request.
    std::vector<Bytes> Ask(const Bytes& datagram)
    {
        peer.SendTo(server.Port(), datagram);
        EXPECT_TRUE(NET_WaitForPacket(2000));
        SV_ReceivePackets();
        return peer.ReceiveSent();
    }
};

const Bytes QUERY = LongBytes(STATUS_QUERY);

// Every reply carries a token of its own; the rest of the replies is compared.
std::vector<Bytes> WithoutTokens(std::vector<Bytes> replies)
{
    // Works on a copy, as the vector is passed by value. The token is in bytes 4 to 7; a reply too
    // short to hold one is left as it is and compared whole.
    for (Bytes& reply : replies)
        if (reply.size() >= 8) std::fill(reply.begin() + 4, reply.begin() + 8, 0);
    return replies;
}

TEST(ConnectionlessDispatchTest, TheLeadingNumberDecides)
{
    InChild(
        []
        {
            Exchange exchange;
            // The plain query gives the reply the other cases are measured against. The clock
            // stands still, so all of them share one second's budget, and the four queries that
            // are answered stay below ten.
            const std::vector<Bytes> plain = exchange.Ask(QUERY);
            ASSERT_EQ(plain.size(), 1u);
            const Bytes& reply = plain[0];
            ASSERT_GE(reply.size(), 8u);
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), LongBytes(SERVER_CHALLENGE));
            // The token is sent with its lowest byte first. The top byte is made unsigned before
            // the shift, because a uint8_t is promoted to int and a value from 0x80 on would shift
            // into the sign bit.
            EXPECT_TRUE(
                SV_CheckChallenge(static_cast<int32_t>(reply[4] | reply[5] << 8 | reply[6] << 16 |
                                                       static_cast<uint32_t>(reply[7]) << 24),
                                  exchange.peer.Address()));

            Bytes echoed = reply;
            const Bytes four = {0x12, 0x34, 0x56, 0x78};
            // Echoed bytes stand directly after the token, at offset 8. Exactly four are echoed;
            // two or eight leave the reply as it was.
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
                EXPECT_EQ(WithoutTokens(exchange.Ask(c.datagram)), WithoutTokens(c.replies));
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
            // Twelve queries from one address in one second: ten are answered and two dropped. The
            // bytes are added up from what the peer received, so the server's own count is checked
            // against the real traffic.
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
            EXPECT_EQ(console.Text(),
                      "Status replies: 10 sent (" + std::to_string(bytes) +
                          " bytes), 2 dropped over budget\n"
                          "Dropped: 2 over an address's budget, 0 over the total, 0 larger than "
                          "the bytes left\n"
                          "Returning players: 0 remembered, 0 replies from their own budget\n");
        });
}

// Finds the descriptor of the server's socket by its port, to set options on it. Closed
// descriptors and those that are no sockets make getsockname fail and are passed over. Gives -1
// when nothing below 1024 matches.
int SocketBoundTo(uint16_t port)
{
    for (int fd = 0; fd < 1024; ++fd)
    {
        sockaddr_in local{};
        // Set again for each descriptor, since getsockname overwrites it with the length of the
        // address it found.
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == port)
            return fd;
    }
    return -1;
}

long ReceiveBufferLimit()
{
    // If the file cannot be opened, bytes stays 0, and without root the intake test is then
    // skipped rather than failed.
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
    // Asked beforehand because Linux does not fail a SO_RCVBUF request above the limit but quietly
    // cuts it down, and the test would then lose datagrams for no visible reason.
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
            // SO_RCVBUFFORCE ignores the system limit but needs privileges, so it is used for root
            // only.
            const int option = geteuid() == 0 ? SO_RCVBUFFORCE : SO_RCVBUF;
            ASSERT_EQ(setsockopt(fd, SOL_SOCKET, option, &RECEIVE_BUFFER, sizeof(int)), 0);
            // All 1100 are queued before the server reads at all, which makes the size of one pass
            // visible.
            for (int i = 0; i < 1100; ++i)
                exchange.peer.SendTo(exchange.server.Port(), QUERY);
            const ConnectionlessCounts& counts = SV_ConnectionlessCounts();
            SV_ReceivePackets();
            // Each query ends up as either sent or dropped, so the sum is the number of datagrams
            // read: 10 + 1014 = 1024 after the first pass. The second pass takes the other 76, and
            // as the second has not changed, the address still has only its ten replies.
            EXPECT_EQ(counts.repliesSent + counts.repliesDropped, 1024u);
            EXPECT_TRUE(NET_WaitForPacket(0)) << "the rest waits for the next pass";
            SV_ReceivePackets();
            EXPECT_EQ(counts.repliesSent + counts.repliesDropped, 1100u);
            EXPECT_EQ(counts.repliesSent, STATUS_REPLIES_PER_ADDRESS);
        });
}
} // namespace
