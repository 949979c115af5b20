// Test sockets for the server's networking: the server's own socket started on a free port,
// and a peer socket on 127.0.0.1 that talks to it.
#include "udp_peer.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "c_cvars.h"
#include "m_argv.h"

namespace
{
// ReceiveSent compares a whole datagram with these bytes, so a test that has the server send
// exactly this payload would end the collection early.
const Bytes MARKER = {'e', 'n', 'd', ' ', 'o', 'f', ' ', 't', 'e', 's', 't'};

// The probe is destroyed on return, so the number is not reserved: it is merely the port the probe
// had a moment ago.
int FreePort()
{
    UdpPeer probe;
    return probe.Port();
}
} // namespace

ServerSocket::ServerSocket() : m_SavedArgs(Args.All())
{
    Args.SetArgs({"tovsrv", "-port", std::to_string(FreePort())});
    SV_InitNetwork();
    // Read back from the server's setting instead of kept from FreePort, so Port() reports what
    // the server itself holds after SV_InitNetwork.
    m_Port = static_cast<uint16_t>(atoi(port.cstring()));
}

ServerSocket::~ServerSocket()
{
    NET_CloseSocket();
    Args.SetArgs(m_SavedArgs);
}

NetAddress UdpPeer::Address() const
{
    return LoopbackAddress(Port());
}

void UdpPeer::SendTo(uint16_t port, const Bytes& bytes) const
{
    // A fatal assertion leaves just this function; the calling test runs on after the failure is
    // recorded.
    ASSERT_TRUE(m_Socket.SendTo(port, bytes));
}

std::vector<Bytes> UdpPeer::ReceiveSent() const
{
    MessageBuffer marker(64);
    MSG_WriteChunk(marker, MARKER.data(), static_cast<uint32_t>(MARKER.size()));
    // Sent through the server's own send path, so the marker queues up behind the answers already
    // sent to this peer.
    NET_SendPacket(marker, Address());
    std::vector<Bytes> sent;
    for (std::optional<Bytes> got = Receive(); got.has_value(); got = Receive())
    {
        // The marker itself is not part of the result.
        if (*got == MARKER) return sent;
        sent.push_back(*got);
    }
    ADD_FAILURE() << "the marker never came";
    return sent;
}

NetAddress LoopbackAddress(uint16_t port)
{
    NetAddress address;
    address.ip[0] = 127;
    address.ip[3] = 1;
    NET_SetAddressPort(address, port);
    return address;
}

Bytes LongBytes(int32_t value)
{
    // Shifting the unsigned copy gives plain bit patterns for negative values: -2 becomes FE FF FF
    // FF.
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

Bytes Concat(const Bytes& a, const Bytes& b)
{
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}
