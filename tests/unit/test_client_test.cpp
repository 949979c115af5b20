// The test client against a scripted server socket: datagrams lost on purpose are not
// acknowledged, and what svc_resend brings back is read once, nested resends included.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "c_output.h"
#include "i_net.h"
#include "sv_messages.h"
#include "test_client.h"
#include "udp_peer.h"

namespace
{
constexpr int WAIT_MS = 2000;

class Datagram
{
public:
    explicit Datagram(int32_t sequence) : m_Buffer(MAX_DATAGRAM)
    {
        MSG_WriteLong(m_Buffer, sequence);
    }
    Datagram& Print(const char* text)
    {
        SVC_WritePrint(m_Buffer, PRINT_NORMAL, text);
        return *this;
    }
    // Resends the messages of another datagram, its sequence number left out.
    Datagram& Resend(int32_t sequence, const Datagram& lost)
    {
        SVC_WriteResend(m_Buffer, sequence, lost.m_Buffer, 4,
                        static_cast<uint16_t>(lost.m_Buffer.length - 4));
        return *this;
    }
    Datagram& Raw(const Bytes& bytes)
    {
        MSG_WriteChunk(m_Buffer, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return *this;
    }
    Datagram& Info(int player, const char* netname)
    {
        SVC_WritePlayerInfo(m_Buffer, player, netname, 4, 0, 0, "base", 0);
        return *this;
    }
    Bytes Contents() const { return Bytes(m_Buffer.data, m_Buffer.data + m_Buffer.length); }

private:
    MessageBuffer m_Buffer;
};

using Origins = std::vector<std::pair<std::string, int32_t>>;

// Each printed text with the sequence of the datagram the server first sent it in.
Origins Printed(const TestClient& client)
{
    Origins printed;
    const std::vector<TcServerMessage>& messages = client.Messages();
    EXPECT_EQ(client.MessageSequences().size(), messages.size());
    for (size_t i = 0; i < messages.size() && i < client.MessageSequences().size(); ++i)
        if (const TcPrint* print = std::get_if<TcPrint>(&messages[i]))
            printed.emplace_back(print->text, client.MessageSequences()[i]);
    return printed;
}

// The sequence a client datagram acknowledges: the test client answers each datagram it reads
// with clc_ack alone, as these carry no ping requests.
int32_t Acknowledged(const Bytes& datagram)
{
    if (datagram.size() != 5 || datagram[0] != static_cast<uint8_t>(TcClc::clc_ack)) return -1;
    return static_cast<int32_t>(uint32_t{datagram[1]} | uint32_t{datagram[2]} << 8 |
                                uint32_t{datagram[3]} << 16 | uint32_t{datagram[4]} << 24);
}

class TestClientTest : public ::testing::Test
{
protected:
    // Sends the datagram to the client, lets it read, and returns what it acknowledged.
    std::optional<int32_t> Deliver(const Datagram& datagram)
    {
        m_Server.SendTo(static_cast<uint16_t>(m_Client.LocalPort()), datagram.Contents());
        EXPECT_EQ(m_Client.Poll(WAIT_MS), 1);
        const std::optional<Bytes> answer = m_Server.Receive(100);
        if (!answer) return std::nullopt;
        return Acknowledged(*answer);
    }

    UdpPeer m_Server;
    TestClient m_Client{m_Server.Port()};
};

TEST_F(TestClientTest, LostDatagramsComeBackThroughResendsOnce)
{
    ASSERT_TRUE(m_Client.Ok());
    m_Client.DropIncoming([](const TcDatagram& d) { return d.sequence == 1 || d.sequence == 2; });
    Datagram first(0), second(1), third(2), fourth(3), fifth(4);
    first.Print("a");
    second.Print("b").Info(7, "seven");
    third.Print("c").Resend(1, second);
    // The resend of 2 holds a resend of 1 again, and 1 is also resent on its own.
    fourth.Print("d").Resend(2, third).Resend(1, second);
    fifth.Resend(0, first).Resend(3, fourth);

    EXPECT_EQ(Deliver(first), 0);
    EXPECT_EQ(Deliver(second), std::nullopt) << "a lost datagram is not acknowledged";
    EXPECT_EQ(Deliver(third), std::nullopt);
    EXPECT_EQ(Deliver(fourth), 3);
    EXPECT_EQ(Deliver(fifth), 4);

    EXPECT_EQ(Printed(m_Client), (Origins{{"a", 0}, {"d", 3}, {"c", 2}, {"b", 1}}));
    EXPECT_EQ(m_Client.DroppedSequences(), (std::vector<int32_t>{1, 2}));
    ASSERT_NE(m_Client.World().Player(7), nullptr) << "resent messages reach the view";
    EXPECT_EQ(m_Client.World().Player(7)->info.netname, "seven");
    EXPECT_TRUE(m_Client.Errors().empty()) << m_Client.Errors().front();
}

TEST_F(TestClientTest, AnEmptyResendIsNothingAndOneThatDoesNotParseIsAnError)
{
    ASSERT_TRUE(m_Client.Ok());
    Datagram empty(7), broken(8), carrier(9);
    broken.Print("kept").Raw({0xFF});
    // Most datagrams carry nothing reliable: their resends are empty.
    carrier.Resend(7, empty).Resend(8, broken);
    EXPECT_EQ(Deliver(carrier), 9);
    EXPECT_EQ(Printed(m_Client), (Origins{{"kept", 8}}));
    ASSERT_EQ(m_Client.Errors().size(), 1u);
    EXPECT_EQ(m_Client.Errors().front(),
              "in svc_resend of 8: unknown message type 255 at offset 7");
}
} // namespace
