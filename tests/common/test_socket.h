// A UDP socket of the tests, bound to a free port of a loopback address: sends datagrams to
// ports of 127.0.0.1 and waits, with a time-out, for those that come back; and free ports.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

using Bytes = std::vector<uint8_t>;

class TestSocket
{
public:
    // Other addresses of 127/8 stand for other hosts. A socket that cannot be set up ends the
    // test program: no test could go on without it.
    explicit TestSocket(const char* localAddress = "127.0.0.1");
    ~TestSocket();
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;

    uint16_t Port() const { return m_Port; }
    // False when the datagram did not go out whole.
    bool SendTo(uint16_t port, const Bytes& bytes) const;
    // The next datagram, whole, or nothing when none came in time.
    std::optional<Bytes> Receive(int timeoutMs) const;

private:
    int m_Fd = -1;
    uint16_t m_Port = 0;
};

// A port of 127.0.0.1 nothing is bound to right now, for a socket of that type (SOCK_DGRAM,
// SOCK_STREAM), so parallel tests do not share one.
int FreeLoopbackPort(int type);
