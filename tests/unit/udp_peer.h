// Test sockets for the server's networking: the server's own socket started on a free port,
// and a peer socket on 127.0.0.1 that talks to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "i_net.h"
#include "test_socket.h"

// The server's socket on a free port for the life of the object; the arguments are restored.
class ServerSocket
{
public:
    ServerSocket();
    ~ServerSocket();
    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;

    uint16_t Port() const { return m_Port; }

private:
    std::vector<std::string> m_SavedArgs;
    uint16_t m_Port = 0;
};

class UdpPeer
{
public:
    uint16_t Port() const { return m_Socket.Port(); }
    NetAddress Address() const;
    void SendTo(uint16_t port, const Bytes& bytes) const;
    std::optional<Bytes> Receive(int timeoutMs = 2000) const { return m_Socket.Receive(timeoutMs); }
    // Every datagram the server's socket sent here so far: the server sends a marker last,
    // and what arrives before it is the answer.
    std::vector<Bytes> ReceiveSent() const;

private:
    TestSocket m_Socket;
};

NetAddress LoopbackAddress(uint16_t port);
// Little-endian, as on the wire.
Bytes LongBytes(int32_t value);
Bytes Concat(const Bytes& a, const Bytes& b);
