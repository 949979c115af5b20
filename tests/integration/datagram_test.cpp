// Datagrams from the real server, end to end: bursts of reliable messages with and without
// compression, datagrams lost on the way and resent, and the bandwidth a client asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "game_session.h"

namespace
{
// Every change of a setting the clients see sends them all the settings at once, reliably: a
// burst of changes of the frag limit is a burst of numbered reliable messages.
constexpr int BURST = 120;
constexpr int CHANGES_PER_LINE = 40;
// The datagrams after the last one read that count as lost: a second of them, so the burst
// typed at once falls among them.
constexpr int32_t LOSS_WINDOW = 35;
constexpr size_t DATAGRAMS_AFTERWARDS = 10;
constexpr uint8_t COMPRESSION_MARK = 200;

std::string Burst()
{
    std::string lines;
    for (int value = 1; value <= BURST; ++value)
        lines +=
            "set fraglimit " + std::to_string(value) + (value % CHANGES_PER_LINE == 0 ? "\n" : ";");
    return lines;
}

std::vector<int> BurstValues()
{
    std::vector<int> values(BURST);
    std::iota(values.begin(), values.end(), 1);
    return values;
}

// The frag limits of the burst in the order read, with the sequence of the datagram each was
// first sent in.
struct Received
{
    std::vector<int> values;
    std::vector<int32_t> sequences;
};

Received BurstReceived(const TestClient& client)
{
    Received received;
    const std::vector<TcServerMessage>& messages = client.Messages();
    for (size_t i = 0; i < messages.size(); ++i)
        if (const TcServerSettings* settings = std::get_if<TcServerSettings>(&messages[i]);
            settings && settings->fraglimit > 0)
        {
            received.values.push_back(settings->fraglimit);
            received.sequences.push_back(client.MessageSequences().at(i));
        }
    return received;
}

bool HasWholeBurst(const TestClient& client)
{
    const std::vector<int> values = BurstReceived(client).values;
    return std::set<int>(values.begin(), values.end()).size() == BURST;
}

// Reads until every value of the burst came, then a few datagrams more, so any copy shows.
void ReadBurst(TestClient& client)
{
    EXPECT_TRUE(client.WaitFor(HasWholeBurst, SESSION_WAIT_MS));
    EXPECT_TRUE(WaitForDatagrams(client, DATAGRAMS_AFTERWARDS));
}

bool MarkedCompressed(const TcDatagram& datagram)
{
    return datagram.bytes.size() > 4 && datagram.bytes[4] == COMPRESSION_MARK;
}

// Messages the server writes only to the stream that waits for bandwidth.
bool OnlyUnreliable(const TcServerMessage& message)
{
    return std::holds_alternative<TcPlayerMove>(message) ||
           std::holds_alternative<TcOwnPosition>(message) ||
           std::holds_alternative<TcActorMomentum>(message) ||
           std::holds_alternative<TcSectorHeights>(message) ||
           std::holds_alternative<TcMovingSector>(message) ||
           std::holds_alternative<TcActorSound>(message) ||
           std::holds_alternative<TcPointSound>(message) ||
           std::holds_alternative<TcExitLevel>(message);
}

struct CompressionCase
{
    const char* name;
    const char* setting;
    bool compressed;
};

const CompressionCase COMPRESSION_CASES[] = {
    {"uncompressed", "0", false},
    {"compressed", "1", true},
};

class DatagramTest : public GameSessionTest
{
protected:
    // A player with a bandwidth of its own; hosts from 127.0.1.1 on, apart from Join's.
    std::unique_ptr<TestClient> JoinAtRate(const std::string& name, int32_t rate)
    {
        const std::string host = "127.0.1." + std::to_string(++m_RateHosts);
        auto client = std::make_unique<TestClient>(m_Port, host.c_str());
        TcUserInfo info;
        info.netname = name;
        if (!client->Ok() || !client->QueryStatus(SESSION_WAIT_MS) ||
            !client->Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, info, rate) ||
            !client->WaitForMessage<TcLoadMap>(SESSION_WAIT_MS))
            return nullptr;
        return client;
    }

    // A server with the compression of the case, and one player reading it. The frag limit is
    // kept in the configuration the next case's server reads: it starts at 0.
    std::unique_ptr<TestClient> StartWithReader(const CompressionCase& c)
    {
        StartServer({"+set", "sv_networkcompression", c.setting, "+set", "fraglimit", "0"});
        return HasFatalFailure() ? nullptr : Join("reader");
    }

private:
    int m_RateHosts = 0;
};

TEST_F(DatagramTest, ABurstOfReliableMessagesArrivesWholeOnceAndInOrder)
{
    for (const CompressionCase& c : COMPRESSION_CASES)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestClient> client = StartWithReader(c);
        ASSERT_TRUE(client);
        m_Server->Send(Burst());
        ReadBurst(*client);
        const Received received = BurstReceived(*client);
        EXPECT_EQ(received.values, BurstValues());
        EXPECT_TRUE(client->Errors().empty()) << client->Errors().front();
        EXPECT_TRUE(client->DroppedSequences().empty());

        std::map<int32_t, bool> compressed;
        for (const TcDatagram& datagram : client->Datagrams())
            compressed[datagram.sequence] = MarkedCompressed(datagram);
        for (const int32_t sequence : received.sequences)
            EXPECT_EQ(compressed.at(sequence), c.compressed) << "datagram " << sequence;
        StopServer();
    }
}

TEST_F(DatagramTest, LostDatagramsAreResentWhenTheAcknowledgementsShowAGap)
{
    for (const CompressionCase& c : COMPRESSION_CASES)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestClient> client = StartWithReader(c);
        ASSERT_TRUE(client);
        client->Poll(100);
        const int32_t last = client->Datagrams().back().sequence;
        client->DropIncoming(
            [last](const TcDatagram& datagram)
            { return datagram.sequence > last && datagram.sequence <= last + LOSS_WINDOW; });
        client->ClearReceived();
        m_Server->Send(Burst());
        ReadBurst(*client);

        Received received = BurstReceived(*client);
        std::sort(received.values.begin(), received.values.end());
        EXPECT_EQ(received.values, BurstValues()) << "every value once";
        const std::vector<int32_t>& dropped = client->DroppedSequences();
        ASSERT_FALSE(dropped.empty());
        for (const int32_t sequence : received.sequences)
            EXPECT_NE(std::find(dropped.begin(), dropped.end(), sequence), dropped.end())
                << "datagram " << sequence << " was not lost, the burst was not resent";
        EXPECT_NE(client->Find<TcResend>(), nullptr);
        EXPECT_TRUE(client->Errors().empty()) << client->Errors().front();
        StopServer();
    }
}

// A rate of 0 leaves nothing for the unreliable stream, whatever was sent in the second so far.
// The end of a level goes out on that stream in the same tic as a reliable announcement: one is
// held back, the other arrives.
TEST_F(DatagramTest, ALowRateHoldsBackUnreliableMessagesButNotReliableOnes)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::unique_ptr<TestClient> thrifty = JoinAtRate("thrifty", 0);
    std::unique_ptr<TestClient> open = JoinAtRate("open", 100000);
    ASSERT_TRUE(thrifty && open);
    Console("set timelimit 0.01");
    for (TestClient* client : {thrifty.get(), open.get()})
        ASSERT_TRUE(WaitForPrint(*client, "Timelimit hit.\n")) << m_Server->Output();
    EXPECT_TRUE(
        open->WaitFor([](const TestClient& c) { return c.World().level_ended; }, SESSION_WAIT_MS));
    EXPECT_TRUE(WaitForDatagrams(*thrifty, DATAGRAMS_AFTERWARDS));
    EXPECT_FALSE(thrifty->World().level_ended);
    EXPECT_EQ(std::count_if(thrifty->Messages().begin(), thrifty->Messages().end(), OnlyUnreliable),
              0);
    EXPECT_TRUE(thrifty->Errors().empty()) << thrifty->Errors().front();
    EXPECT_EQ(open->World().anomaly_count, 0u) << ::testing::PrintToString(open->World().anomalies);
}
} // namespace
