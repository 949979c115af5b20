// A UDP socket of the tests, bound to a free port of a loopback address: sends datagrams to
// ports of 127.0.0.1 and waits, with a time-out, for those that come back; and free ports.
#include "test_socket.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The largest payload a UDP datagram can carry.
constexpr size_t LARGEST_DATAGRAM = 65507;

sockaddr_in LocalPort(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}
} // namespace

TestSocket::TestSocket(const char* localAddress) : m_Fd(socket(AF_INET, SOCK_DGRAM, 0))
{
    sockaddr_in local = LocalPort(0);
    socklen_t length = sizeof local;
    if (m_Fd < 0 || inet_pton(AF_INET, localAddress, &local.sin_addr) != 1 ||
        bind(m_Fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(m_Fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        abort();
    m_Port = ntohs(local.sin_port);
}

TestSocket::~TestSocket()
{
    close(m_Fd);
}

bool TestSocket::SendTo(uint16_t port, const Bytes& bytes) const
{
    const sockaddr_in target = LocalPort(port);
    return sendto(m_Fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                  sizeof target) == static_cast<ssize_t>(bytes.size());
}

std::optional<Bytes> TestSocket::Receive(int timeoutMs) const
{
    pollfd wait{m_Fd, POLLIN, 0};
    if (poll(&wait, 1, timeoutMs) != 1) return std::nullopt;
    Bytes bytes(LARGEST_DATAGRAM);
    const ssize_t got = recv(m_Fd, bytes.data(), bytes.size(), 0);
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}

int FreeLoopbackPort(int type)
{
    const int probe = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        abort();
    close(probe);
    return ntohs(address.sin_port);
}
