// Datagram assembly: sequence numbers, resend of lost reliable data, the bandwidth rule,
// compression and its decoding by the test client, and clients whose reliable data cannot fit.
#include <gtest/gtest.h>

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <random>

#include "c_cvars.h"
#include "c_output.h"
#include "d_main.h"
#include "d_player.h"
#include "huffman.h"
#include "i_net.h"
#include "i_system.h"
#include "msg_lzo.h"
#include "sv_client.h"
#include "sv_messages.h"
#include "sv_packet.h"
#include "tc_datagram.h"
#include "test_client.h"
#include "test_support.h"
#include "udp_peer.h"

namespace
{
constexpr const char* NEED_FULL_UPDATE = "need full update\n";

Bytes Filled(size_t n, uint8_t value)
{
    return Bytes(n, value);
}

Bytes Random(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

Bytes ShortBytes(int value)
{
    return {uint8_t(value), uint8_t(value >> 8)};
}

Bytes ResendBytes(int32_t sequence, const Bytes& reliable)
{
    Bytes message{svc_resend};
    message = Concat(message, LongBytes(sequence));
    message = Concat(message, ShortBytes(int(reliable.size())));
    return Concat(message, reliable);
}

int32_t LongAt(const Bytes& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                   uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
}

void Write(MessageBuffer& stream, const Bytes& bytes)
{
    SZ_Write(stream, bytes.data(), uint32_t(bytes.size()));
}

Bytes Contents(const MessageBuffer& buffer)
{
    return Bytes(buffer.data, buffer.data + buffer.length);
}

// Each test gets its own player number, so notices printed by one never silence another.
uint8_t NextPlayerNumber()
{
    static uint8_t number = 0;
    return number++;
}

class SvPacketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(lzo_init(), LZO_E_OK);
        m_SavedTic = GameTic;
        NewClient();
    }

    // A freshly connected client on tic 0; cases of a table each start with one.
    void NewClient()
    {
        GameTic = 0;
        m_Player = std::make_unique<player_t>();
        m_Player->number = NextPlayerNumber();
        Client().address = m_Peer.Address();
        Client().rate = INT32_MAX;
    }

    void TearDown() override
    {
        GameTic = m_SavedTic;
        sv_networkcompression.Set("0");
        developer.Set("0");
    }

    client_t& Client() { return m_Player->client; }

    Bytes Send(const Bytes& reliable = {}, const Bytes& unreliable = {})
    {
        Write(Client().reliable, reliable);
        Write(Client().unreliable, unreliable);
        EXPECT_TRUE(SV_SendPacket(*m_Player));
        std::optional<Bytes> datagram = m_Peer.Receive();
        EXPECT_TRUE(datagram.has_value());
        return datagram.value_or(Bytes{});
    }

    // The next count datagrams, each with its own reliable bytes; the first `acked` of them
    // are acknowledged as they arrive.
    std::vector<Bytes> SendNumbered(int count, size_t size, int acked = 0)
    {
        std::vector<Bytes> reliables;
        for (int i = 0; i < count; ++i)
        {
            const int32_t sequence = Client().next_sequence;
            reliables.push_back(Filled(size, uint8_t(sequence)));
            Send(reliables.back());
            if (i < acked) SV_AcknowledgePacket(*m_Player, sequence);
        }
        return reliables;
    }

    ServerSocket m_Server;
    UdpPeer m_Peer;
    std::unique_ptr<player_t> m_Player;
    int m_SavedTic = 0;
};

TEST_F(SvPacketTest, DatagramsCarryGrowingSequenceThenReliableThenUnreliable)
{
    for (int32_t sequence = 0; sequence < 3; ++sequence)
    {
        const Bytes reliable = Filled(3 + sequence, 0x10);
        const Bytes unreliable = Filled(2, 0x20);
        const Bytes expected = Concat(Concat(LongBytes(sequence), reliable), unreliable);
        EXPECT_EQ(Send(reliable, unreliable), expected) << "sequence " << sequence;
        EXPECT_EQ(Client().reliable.length, 0u);
        EXPECT_EQ(Client().unreliable.length, 0u);
    }
    EXPECT_EQ(Send(), LongBytes(3));
}

TEST_F(SvPacketTest, GapInAcknowledgementsResendsEachLostReliablePart)
{
    const std::vector<Bytes> reliables = SendNumbered(4, 5);
    SV_AcknowledgePacket(*m_Player, 0);
    SV_AcknowledgePacket(*m_Player, 3);
    const Bytes expected =
        Concat(Concat(LongBytes(4), ResendBytes(1, reliables[1])), ResendBytes(2, reliables[2]));
    EXPECT_EQ(Send(), expected);
    EXPECT_EQ(Client().acked_sequence, 3);
}

// What the store still holds of the gap is resent, from its oldest datagram on.
TEST_F(SvPacketTest, GapOlderThanTheSlotsNeedsFullUpdate)
{
    SendNumbered(11, 2, 11);
    const std::vector<Bytes> reliables = SendNumbered(290, 2);
    ConsoleCapture console;
    SV_AcknowledgePacket(*m_Player, 300);
    EXPECT_EQ(console.Text(), NEED_FULL_UPDATE);
    EXPECT_EQ(Client().acked_sequence, 300);
    const Bytes datagram = Send();
    const Bytes oldestKept = ResendBytes(45, reliables[45 - 11]);
    ASSERT_GE(datagram.size(), 4 + oldestKept.size());
    EXPECT_EQ(Bytes(datagram.begin() + 4, datagram.begin() + 4 + long(oldestKept.size())),
              oldestKept);
}

TEST_F(SvPacketTest, NeedFullUpdateIsPrintedAtMostOncePerSecond)
{
    // 300 datagrams leave slots for 44 to 299 only: each acknowledgement below loses one older.
    SendNumbered(300, 0);
    ConsoleCapture console;
    const struct
    {
        int tic;
        int32_t ack;
        bool printed;
    } cases[] = {
        {100, 1, true}, {134, 3, false}, {135, 5, true}, {140, 7, false}, {170, 9, true},
    };
    for (const auto& c : cases)
    {
        console.Clear();
        GameTic = c.tic;
        SV_AcknowledgePacket(*m_Player, c.ack);
        EXPECT_EQ(console.Text(), c.printed ? NEED_FULL_UPDATE : "") << "tic " << c.tic;
        EXPECT_EQ(Client().acked_sequence, c.ack);
    }
}

// Resends that do not fit the datagram wait for the next ones, oldest first: no datagram grows
// past the target with a second resend, nothing is lost, and the client is never dropped.
TEST_F(SvPacketTest, ResendsThatDoNotFitWaitForTheNextDatagrams)
{
    const struct
    {
        size_t size;
        size_t perDatagram;
    } cases[] = {{300, 4}, {700, 1}, {1500, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        NewClient();
        const std::vector<Bytes> reliables = SendNumbered(9, c.size, 1);
        SV_AcknowledgePacket(*m_Player, 8);
        std::vector<int32_t> resent;
        for (int datagrams = 0; resent.size() < 7 && datagrams < 10; ++datagrams)
        {
            const Bytes datagram = Send();
            EXPECT_TRUE(datagram.size() <= DATAGRAM_TARGET || c.size + 11 > DATAGRAM_TARGET);
            size_t inThis = 0;
            for (size_t at = 4; at < datagram.size(); ++inThis)
            {
                ASSERT_EQ(datagram[at], svc_resend);
                const int32_t sequence = LongAt(datagram, at + 1);
                const Bytes expected = ResendBytes(sequence, reliables[size_t(sequence)]);
                ASSERT_LE(at + expected.size(), datagram.size());
                EXPECT_EQ(Bytes(datagram.begin() + long(at),
                                datagram.begin() + long(at + expected.size())),
                          expected);
                resent.push_back(sequence);
                at += expected.size();
            }
            EXPECT_LE(inThis, c.perDatagram);
        }
        EXPECT_EQ(resent, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    }
}

// A link that loses most datagrams for a while, read by the test client: the datagrams that
// carry resends are lost too, again and again.
class LossyLink
{
public:
    LossyLink(player_t& player, uint16_t serverPort) : m_Player(player), m_Reader(serverPort)
    {
        player.client.address = LoopbackAddress(uint16_t(m_Reader.LocalPort()));
        m_Reader.DropIncoming([this](const TcDatagram& datagram) { return Lose(datagram); });
    }

    bool Ok() const { return m_Reader.Ok(); }
    void StopLosing() { m_Losing = false; }
    const TestClient& Reader() const { return m_Reader; }
    size_t Largest() const { return m_Largest; }
    // The most datagrams any one message went in.
    int MostTransmissions() const { return m_MostTransmissions; }

    // Writes numbered reliable messages of varied lengths.
    void WriteMessages(int count)
    {
        for (; count > 0; --count)
        {
            const std::string text =
                "r" + std::to_string(m_Written++) + ":" + std::string(m_Random() % 200, 'x');
            SVC_WritePrint(m_Player.client.reliable, PRINT_NORMAL, text.c_str());
        }
    }
    int Written() const { return m_Written; }
    uint32_t Draw(uint32_t below) { return m_Random() % below; }

    // Everything sent was acknowledged and nothing waits.
    bool Settled() const
    {
        const client_t& client = m_Player.client;
        return client.reliable.length == 0 && client.resend_pending.empty() &&
               client.acked_sequence + 1 == client.next_sequence;
    }

    // One tic's datagram, read (or lost) by the client, which acknowledges what it read.
    ::testing::AssertionResult Tic()
    {
        if (!SV_SendPacket(m_Player)) return ::testing::AssertionFailure() << "client dropped";
        if (m_Reader.Poll(2000) == 0) return ::testing::AssertionFailure() << "nothing arrived";
        for (; m_Acknowledged < m_Reader.Datagrams().size(); ++m_Acknowledged)
            SV_AcknowledgePacket(m_Player, m_Reader.Datagrams()[m_Acknowledged].sequence);
        return ::testing::AssertionSuccess();
    }

    // The numbers of the messages read, ordered by the datagram each was first sent in.
    std::vector<int> NumbersBySentDatagram() const
    {
        std::vector<std::pair<int32_t, int>> read;
        const std::vector<TcServerMessage>& messages = m_Reader.Messages();
        for (size_t i = 0; i < messages.size(); ++i)
            if (const TcPrint* print = std::get_if<TcPrint>(&messages[i]))
                read.emplace_back(m_Reader.MessageSequences()[i], std::stoi(print->text.substr(1)));
        std::stable_sort(read.begin(), read.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<int> numbers;
        for (const auto& [sequence, number] : read)
            numbers.push_back(number);
        return numbers;
    }

private:
    bool Lose(const TcDatagram& datagram)
    {
        m_Largest = std::max(m_Largest, datagram.bytes.size());
        CountTransmissions(datagram.bytes);
        return m_Losing && Draw(10) < 6;
    }

    // Every numbered message the datagram holds, at whatever depth of resends.
    void CountTransmissions(const Bytes& bytes)
    {
        const Bytes start{svc_print, PRINT_NORMAL, 'r'};
        for (auto at = bytes.begin();
             (at = std::search(at, bytes.end(), start.begin(), start.end())) != bytes.end();)
        {
            at += long(start.size());
            int number = 0;
            for (; at != bytes.end() && std::isdigit(*at); ++at)
                number = number * 10 + (*at - '0');
            m_MostTransmissions = std::max(m_MostTransmissions, ++m_Transmissions[number]);
        }
    }

    player_t& m_Player;
    TestClient m_Reader;
    std::mt19937 m_Random{5};
    bool m_Losing = true;
    size_t m_Largest = 0;
    std::map<int, int> m_Transmissions;
    int m_MostTransmissions = 0;
    int m_Written = 0;
    size_t m_Acknowledged = 0;
};

// Each lost datagram's own messages go again in one svc_resend and the resends it carried go
// as they were, so a resend of a resend is no larger than the first: no datagram outgrows the
// target, and the client reads every reliable message once, with the datagram it was first sent
// in, in the order written.
TEST_F(SvPacketTest, ResendsOfResendsStayWithinTheTargetAndAreReadOnceInOrder)
{
    LossyLink link(*m_Player, m_Server.Port());
    ASSERT_TRUE(link.Ok());
    // A few messages a tic and now and then a burst, so that many datagrams go full.
    for (int tic = 0; tic < 300; ++tic)
    {
        link.WriteMessages(int(link.Draw(4)) + (tic % 25 == 0 ? 40 : 0));
        ASSERT_TRUE(link.Tic()) << "tic " << tic;
    }
    link.StopLosing();
    for (int tic = 0; tic < 300 && !link.Settled(); ++tic)
        ASSERT_TRUE(link.Tic());
    ASSERT_TRUE(link.Settled());
    EXPECT_GE(link.MostTransmissions(), 4) << "resends of resends of resends";
    EXPECT_LE(link.Largest(), DATAGRAM_TARGET);
    EXPECT_TRUE(link.Reader().Errors().empty()) << link.Reader().Errors().front();
    std::vector<int> expected(size_t(link.Written()));
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(link.NumbersBySentDatagram(), expected);
}

TEST_F(SvPacketTest, StoreRestartEmptiesOnlyTheSlotsItOverwrites)
{
    // Sequence 0 holds 100 bytes and 1 to 51 hold 8000 each; 52 restarts the store at its
    // beginning and overwrites the bytes of 0 and 1, but not those of 2.
    const struct
    {
        int32_t ackedBefore;
        int32_t ackAfter;
        int32_t resent; // -1: nothing can be resent
    } cases[] = {{0, 2, -1}, {1, 3, 2}};
    for (const auto& c : cases)
    {
        NewClient();
        std::vector<Bytes> reliables = SendNumbered(1, 100, 1);
        for (const Bytes& reliable : SendNumbered(52, 8000, c.ackedBefore))
            reliables.push_back(reliable);
        ASSERT_EQ(Client().resend_store.length, 8000u);
        ConsoleCapture console;
        SV_AcknowledgePacket(*m_Player, c.ackAfter);
        const Bytes resend = c.resent < 0 ? Bytes{} : ResendBytes(c.resent, reliables[c.resent]);
        EXPECT_EQ(Send(), Concat(LongBytes(53), resend)) << "first ack " << c.ackedBefore;
        EXPECT_EQ(console.Text(), c.resent < 0 ? NEED_FULL_UPDATE : "");
    }
}

TEST_F(SvPacketTest, AcknowledgementsOlderThanTheLastOrNeverSentAreIgnored)
{
    const std::vector<Bytes> reliables = SendNumbered(5, 3, 3);
    ConsoleCapture console;
    for (int32_t ack : {1, -1, 5, 1000, INT32_MAX, INT32_MIN})
    {
        SV_AcknowledgePacket(*m_Player, ack);
        EXPECT_EQ(Client().acked_sequence, 2) << "ack " << ack;
        EXPECT_EQ(Client().reliable.length, 0u) << "ack " << ack;
    }
    EXPECT_EQ(console.Text(), "");
    SV_AcknowledgePacket(*m_Player, 4);
    EXPECT_EQ(Send(), Concat(LongBytes(5), ResendBytes(3, reliables[3])));
}

// By the nth tic of a second a client may have been sent n 35ths of its rate; the datagram
// stays within its target size.
TEST_F(SvPacketTest, UnreliableStreamGoesOnlyWithinTheRateAndTheDatagramTarget)
{
    const struct
    {
        int tic;
        int32_t rate;
        size_t reliableSize;
        bool sent;
    } cases[] = {
        // 1000 bytes sent; 4162 bytes a second allow 1189 by tic 10, 4161 only 1188.
        {10, 500, 0, false},
        {10, 3500, 0, false},
        {10, 4161, 0, false},
        {10, 4162, 0, true},
        // The last tic of a second may fill the whole rate, the first of the next one 35th.
        {35, 1188, 0, false},
        {35, 1189, 0, true},
        {36, 41615, 0, true},
        {36, 41614, 0, false},
        // 4 + 1207 + 189 bytes make a datagram of the target size.
        {10, INT32_MAX, 1207, true},
        {10, INT32_MAX, 1208, false},
    };
    for (const auto& c : cases)
    {
        NewClient();
        GameTic = c.tic;
        Client().rate = c.rate;
        Client().reliable_bytes = 600;
        Client().unreliable_bytes = 400;
        const Bytes reliable = Filled(c.reliableSize, 1);
        const Bytes unreliable = Filled(189, 2);
        const Bytes plain = Concat(LongBytes(0), reliable);
        EXPECT_EQ(Send(reliable, unreliable), c.sent ? Concat(plain, unreliable) : plain)
            << "tic " << c.tic << ", rate " << c.rate << ", reliable " << c.reliableSize;
        EXPECT_EQ(Client().unreliable_bytes, c.sent ? 589 : 400);
        EXPECT_EQ(Client().reliable_bytes, int32_t(600 + c.reliableSize));
        // Withheld bytes that are no message of their own do not wait.
        EXPECT_EQ(Client().unreliable.length, 0u);
    }
}

// Unreliable messages the rate holds back: events wait, in their order, ahead of the next
// tic's messages; corrections, which their next due tic repeats, go.
TEST_F(SvPacketTest, HeldBackEventsWaitAndCorrectionsGo)
{
    MessageBuffer expected(CLIENT_STREAM_SIZE);
    auto writeTic = [](MessageBuffer& stream, int tic)
    {
        SVC_WriteActorSound(stream, 7, 0, 0, 1, tic, 1, 255);
        SVC_WriteActorPosition(stream, 8, 0, tic, 0, 0);
        SVC_WritePlayerMove(stream, 2, tic, 0, 0, 0, 0, 0, 0, 0);
        SVC_WritePointSound(stream, tic, 0, 1, 2, 1, 128);
    };
    GameTic = 1;
    Client().rate = 0;
    writeTic(Client().unreliable, 1);
    EXPECT_EQ(Send(), LongBytes(0));
    SVC_WriteActorSound(expected, 7, 0, 0, 1, 1, 1, 255);
    SVC_WritePointSound(expected, 1, 0, 1, 2, 1, 128);
    EXPECT_EQ(Contents(Client().unreliable), Contents(expected));

    GameTic = 2;
    Client().rate = INT32_MAX;
    writeTic(Client().unreliable, 2);
    writeTic(expected, 2);
    EXPECT_EQ(Send(), Concat(LongBytes(1), Contents(expected)));
    EXPECT_EQ(Client().unreliable.length, 0u);

    // A rate that never keeps up leaves at most a datagram's worth waiting, the oldest.
    Client().rate = 0;
    for (int tic = 3; tic < 3 + 2 * TICS_PER_SECOND; ++tic)
    {
        GameTic = tic;
        for (int i = 0; i < 20; ++i)
            SVC_WritePointSound(Client().unreliable, tic, i, 1, 2, 1, 128);
        Send();
        ASSERT_FALSE(Client().unreliable.overflowed);
        ASSERT_LE(Client().unreliable.length, DATAGRAM_TARGET);
    }
    MessageBuffer oldest(CLIENT_STREAM_SIZE);
    SVC_WritePointSound(oldest, 3, 0, 1, 2, 1, 128);
    EXPECT_EQ(Bytes(Client().unreliable.data, Client().unreliable.data + oldest.length),
              Contents(oldest));
}

TEST_F(SvPacketTest, ReliableStreamThatCannotFitOneDatagramDropsTheClient)
{
    const struct
    {
        size_t size;
        bool overflow;
        bool dropped;
    } cases[] = {{8187, false, false}, {8188, false, true}, {8191, false, true}, {10, true, true}};
    for (const auto& c : cases)
    {
        NewClient();
        Write(Client().reliable, Filled(c.size, 7));
        Client().reliable.overflowed = c.overflow;
        Write(Client().unreliable, Filled(10, 8));
        EXPECT_EQ(SV_SendPacket(*m_Player), !c.dropped) << "size " << c.size;
        EXPECT_EQ(m_Player->playerstate == PST_DISCONNECT, c.dropped);
        EXPECT_EQ(Client().reliable.length, 0u);
        EXPECT_EQ(Client().unreliable.length, 0u);
        // The client may be told it is dropped, but never sent a cut or emptied datagram.
        std::optional<Bytes> datagram = m_Peer.Receive(c.dropped ? 200 : 2000);
        while (datagram && c.dropped)
        {
            EXPECT_LT(datagram->size(), 100u);
            datagram = m_Peer.Receive(200);
        }
        if (!c.dropped)
        {
            EXPECT_EQ(datagram, Concat(LongBytes(0), Filled(c.size, 7)));
        }
    }
}
// The datagram as the test client reads it: false with the error when it does not decode.
::testing::AssertionResult Decode(HuffmanCompressor& compressor, const Bytes& datagram,
                                  TCDatagram& result, Bytes& plain)
{
    std::memcpy(NetMessage.data, datagram.data(), datagram.size());
    NetMessage.length = uint32_t(datagram.size());
    result = TC_ReadDatagram(compressor);
    if (result.error != TCDatagramError::None)
        return ::testing::AssertionFailure() << TC_DatagramErrorText(result.error);
    plain.assign(NetMessage.data + MsgReadCount, NetMessage.data + NetMessage.length);
    return ::testing::AssertionSuccess();
}

// Bytes of few values, as a table that has seen them codes them in far fewer than 8 bits.
Bytes Skewed(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random() % 4);
    return bytes;
}

TEST_F(SvPacketTest, CompressionFlagsFollowSizeAndWhatEachCoderGains)
{
    enum Table
    {
        FRESH,
        TRAINED
    };
    const struct
    {
        const char* name;
        Bytes payload;
        Table table;
        uint8_t switchBit;
        uint8_t flags; // 0: sent unmarked, as it was
    } cases[] = {
        {"short repetitive", Filled(250, 5), FRESH, 0, 0},
        {"long repetitive", Filled(1000, 5), FRESH, 0, DATAGRAM_LZO | DATAGRAM_SAMPLE},
        {"long repetitive, codec[0] in use", Filled(1000, 5), FRESH, 1,
         DATAGRAM_LZO | DATAGRAM_TABLE0 | DATAGRAM_SAMPLE},
        {"random", Random(1000, 1), FRESH, 0, 0},
        {"short skewed", Skewed(200, 2), TRAINED, 0, DATAGRAM_HUFFMAN | DATAGRAM_SAMPLE},
        {"short skewed, codec[0] in use", Skewed(200, 2), TRAINED, 1,
         DATAGRAM_HUFFMAN | DATAGRAM_TABLE0 | DATAGRAM_SAMPLE},
    };
    for (const auto& c : cases)
    {
        NewClient();
        sv_networkcompression.Set("1");
        HuffmanCompressor& compressor = SV_Compressor(Client());
        compressor.switch_bit = c.switchBit;
        if (c.table == TRAINED)
        {
            const Bytes training = Skewed(5000, 3);
            HuffmanCodec_Count(Huffman_InUse(compressor), training.data(), training.size());
        }
        HuffmanCompressor peer = compressor;
        const Bytes datagram = Send(c.payload);
        const Bytes plain = Concat(LongBytes(0), c.payload);
        if (c.flags == 0)
        {
            EXPECT_EQ(datagram, plain) << c.name;
            continue;
        }
        ASSERT_GE(datagram.size(), 6u) << c.name;
        EXPECT_LT(datagram.size(), plain.size()) << c.name;
        EXPECT_EQ(datagram[4], COMPRESSED_DATAGRAM) << c.name;
        EXPECT_EQ(datagram[5], c.flags) << c.name;
        EXPECT_EQ(compressor.sample_sequence, 0) << c.name;
        TCDatagram read;
        Bytes decoded;
        EXPECT_TRUE(Decode(peer, datagram, read, decoded)) << c.name;
        EXPECT_EQ(decoded, c.payload) << c.name;
    }
}

// One line per datagram and stage is far too much for the log file and the remote consoles.
TEST_F(SvPacketTest, CompressionStagesGoToStandardOutputOnlyAndOnlyForDevelopers)
{
    sv_networkcompression.Set("1");
    TempDir dir;
    ASSERT_TRUE(C_OpenLog(dir.File("server.log").c_str()));
    for (const char* setting : {"0", "1"})
    {
        SCOPED_TRACE(setting);
        developer.Set(setting);
        ConsoleCapture console;
        testing::internal::CaptureStdout();
        Send(Filled(1000, 5));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(console.Text(), "") << "nothing for the remote consoles";
        const bool developing = developer.value != 0;
        EXPECT_EQ(printed.find("] SV_CompressPacket stage 2: 0 1004\n") != std::string::npos,
                  developing)
            << printed;
        EXPECT_EQ(printed.find("] SV_CompressPacket 8 ") != std::string::npos, developing)
            << printed;
    }
    C_CloseLog();
    EXPECT_EQ(ReadFile(dir.File("server.log")), "");
}

// Reliable and unreliable messages shaped like a game's: type bytes, net ids, positions that
// drift, and some text, in amounts that vary from tic to tic.
class TrafficGenerator
{
public:
    explicit TrafficGenerator(uint32_t seed) : m_Random(seed) {}

    void Fill(MessageBuffer& reliable, MessageBuffer& unreliable)
    {
        for (int n = Draw(4); n > 0; --n)
            Actor(reliable, 9);
        if (Draw(10) == 0) MSG_WriteString(reliable, "Player joined the game");
        for (int n = Draw(60); n > 0; --n)
            Actor(unreliable, 5);
    }

private:
    int Draw(int below) { return int(m_Random() % uint32_t(below)); }

    void Actor(MessageBuffer& stream, int type)
    {
        const int id = Draw(64);
        m_Position[id] += Draw(33) - 16;
        MSG_WriteMarker(stream, type);
        MSG_WriteShort(stream, id);
        for (int axis = 0; axis < 3; ++axis)
            MSG_WriteLong(stream, (m_Position[id] + axis * 512) << 16);
        MSG_WriteByte(stream, Draw(8));
    }

    std::mt19937 m_Random;
    int32_t m_Position[64] = {};
};

// The tables are most of a client record's memory; a client without compression never has them.
TEST_F(SvPacketTest, CompressionTablesAreMadeOnlyForClientsThatCompress)
{
    for (const char* compression : {"0", "1"})
    {
        NewClient();
        sv_networkcompression.Set(compression);
        TrafficGenerator traffic(3);
        for (int32_t sequence = 0; sequence < 50; ++sequence)
        {
            traffic.Fill(Client().reliable, Client().unreliable);
            Send();
            SV_AcknowledgePacket(*m_Player, sequence);
        }
        EXPECT_EQ(Client().huffman != nullptr, compression[0] == '1') << compression;
    }
}

TEST_F(SvPacketTest, TestClientDecodesLongCompressedTrafficWithSamplesAndSwitches)
{
    const struct
    {
        const char* name;
        int dropEvery; // 0: every acknowledgement arrives
    } cases[] = {{"all acknowledged", 0}, {"some acknowledgements lost", 10}};
    for (const auto& c : cases)
    {
        NewClient();
        sv_networkcompression.Set("1");
        TrafficGenerator traffic(7);
        HuffmanCompressor peer;
        Huffman_Init(peer);
        int samples = 0, switches = 0, huffman = 0, lzo = 0;
        uint8_t table = 0;
        for (int32_t sequence = 0; sequence < 3000; ++sequence)
        {
            traffic.Fill(Client().reliable, Client().unreliable);
            const Bytes expected =
                Concat(Contents(Client().reliable), Contents(Client().unreliable));
            const Bytes datagram = Send();
            TCDatagram read;
            Bytes decoded;
            ASSERT_TRUE(Decode(peer, datagram, read, decoded)) << c.name << ", " << sequence;
            ASSERT_EQ(read.sequence, sequence) << c.name;
            ASSERT_EQ(decoded, expected) << c.name << ", sequence " << sequence;
            samples += (read.flags & DATAGRAM_SAMPLE) != 0;
            huffman += (read.flags & DATAGRAM_HUFFMAN) != 0;
            lzo += (read.flags & DATAGRAM_LZO) != 0;
            if (read.flags != 0 && (read.flags & DATAGRAM_TABLE0) != table)
            {
                table = read.flags & DATAGRAM_TABLE0;
                ++switches;
            }
            if (c.dropEvery == 0 || sequence % c.dropEvery != c.dropEvery - 1)
                SV_AcknowledgePacket(*m_Player, sequence);
        }
        EXPECT_GT(samples, 1) << c.name;
        EXPECT_GT(switches, 1) << c.name;
        EXPECT_GT(huffman, 1000) << c.name;
        EXPECT_GT(lzo, 0) << c.name;
    }
}
TEST(TestClientDatagram, ReportsDatagramsItCannotDecode)
{
    const Bytes sequence = LongBytes(5);
    const struct
    {
        const char* name;
        Bytes datagram;
        TCDatagramError error;
    } cases[] = {
        {"shorter than a sequence", {1, 2, 3}, TCDatagramError::Truncated},
        {"marker without flags", Concat(sequence, {COMPRESSED_DATAGRAM}),
         TCDatagramError::Truncated},
        {"unknown flag", Concat(sequence, {COMPRESSED_DATAGRAM, 0x18, 1}),
         TCDatagramError::UnknownFlags},
        {"no method", Concat(sequence, {COMPRESSED_DATAGRAM, DATAGRAM_SAMPLE, 1}),
         TCDatagramError::UnknownFlags},
        {"switch to an unsampled table",
         Concat(sequence, {COMPRESSED_DATAGRAM, DATAGRAM_HUFFMAN | DATAGRAM_TABLE0, 1}),
         TCDatagramError::TablesOutOfStep},
        {"corrupt LZO",
         Concat(sequence, Concat({COMPRESSED_DATAGRAM, DATAGRAM_LZO}, Random(40, 9))),
         TCDatagramError::Lzo},
    };
    for (const auto& c : cases)
    {
        HuffmanCompressor compressor;
        Huffman_Init(compressor);
        ConsoleCapture console;
        TCDatagram read;
        Bytes plain;
        EXPECT_FALSE(Decode(compressor, c.datagram, read, plain)) << c.name;
        EXPECT_EQ(read.error, c.error) << c.name;
        EXPECT_EQ(MSG_BytesLeft(), 0u) << c.name;
        EXPECT_EQ(console.Contains("Error: minilzo packet decompression failed with error "),
                  c.error == TCDatagramError::Lzo)
            << c.name << ": " << console.Text();
    }
}

TEST(TestClientDatagram, LeavesAnUncompressedDatagramsMessagesAtTheCursor)
{
    HuffmanCompressor compressor;
    Huffman_Init(compressor);
    const Bytes messages{svc_print, PRINT_NORMAL, 'h', 'i', 0};
    TCDatagram read;
    Bytes plain;
    ASSERT_TRUE(Decode(compressor, Concat(LongBytes(-7), messages), read, plain));
    EXPECT_EQ(read.sequence, -7);
    EXPECT_EQ(read.flags, 0);
    EXPECT_EQ(plain, messages);
}
} // namespace
