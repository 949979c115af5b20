// The status tool's one exchange: a status query sent to a server, and its reply read back;
// also how the tool reads the address it is given.
#include "status_query.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "version.h"

// Turns a typed server address into a NetAddress and runs one timed query over UDP. SQ_QueryStatus
// opens a QuerySocket, sends eight bytes laid out by AppendLong, then keeps receiving until a
// datagram decodes as a reply with its own echo. The socket lives for that one call, so queries
// share no state here.
REGISTER_VERSION(status_query_cpp);

namespace
{
using Clock = std::chrono::steady_clock;

// The socket is connected, so only the server's datagrams arrive, and a closed port shows as
// a refused receive at once.
class QuerySocket
{
public:
    // A failed socket or connect leaves m_Fd at -1. Send and Receive test for that, so the caller
    // sees the failure as a query with no reply.
    explicit QuerySocket(const NetAddress& server) : m_Fd(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        memcpy(&to.sin_addr.s_addr, server.ip, sizeof server.ip);
        // Copied without conversion, so server.port must already be in network byte order.
        to.sin_port = server.port;
        if (m_Fd >= 0 && connect(m_Fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        {
            close(m_Fd);
            m_Fd = -1;
        }
    }
    ~QuerySocket()
    {
        if (m_Fd >= 0) close(m_Fd);
    }
    // A copy would close the same descriptor twice.
    QuerySocket(const QuerySocket&) = delete;
    QuerySocket& operator=(const QuerySocket&) = delete;

    bool Send(const std::vector<uint8_t>& bytes) const
    {
        return m_Fd >= 0 &&
               send(m_Fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    }
    // The next datagram; nothing on a time-out or an error.
    std::optional<std::vector<uint8_t>> Receive(int timeoutMs) const
    {
        pollfd wait{m_Fd, POLLIN, 0};
        // A refused port also wakes poll; recv then fails, which ends the wait early.
        if (m_Fd < 0 || poll(&wait, 1, timeoutMs) != 1) return std::nullopt;
        std::vector<uint8_t> bytes(MAX_DATAGRAM);
        const ssize_t got = recv(m_Fd, bytes.data(), bytes.size(), 0);
        if (got < 0) return std::nullopt;
        bytes.resize(static_cast<size_t>(got));
        return bytes;
    }

private:
    int m_Fd;
};

// Least significant byte first: 0x01020304 is appended as 04 03 02 01.
void AppendLong(std::vector<uint8_t>& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// Clamped at 0 because poll takes a negative time-out as no limit and could block forever.
int MillisLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

std::optional<NetAddress> SQ_ParseServerAddress(const std::string& text)
{
    // Splitting at the last colon leaves "a:1" as the host of "a:1:2", which the colon check below
    // refuses. With no colon, substr takes the whole text and the default port stands.
    const size_t colon = text.rfind(':');
    uint16_t port = DEFAULT_PORT;
    if (colon != std::string::npos && !NET_ParsePort(text.substr(colon + 1), port))
        return std::nullopt;
    const std::string host = text.substr(0, colon);
    NetAddress address;
    if (host.empty() || host.find(':') != std::string::npos ||
        !NET_StringToAddress(host.c_str(), address))
        return std::nullopt;
    NET_SetAddressPort(address, port);
    return address;
}

std::optional<StatusReply> SQ_QueryStatus(const NetAddress& server, int timeoutMs)
{
    const QuerySocket socket(server);
    const int32_t echo = static_cast<int32_t>(std::random_device{}());
    std::vector<uint8_t> query;
    AppendLong(query, STATUS_QUERY);
    AppendLong(query, echo);
    if (!socket.Send(query)) return std::nullopt;
    // One deadline covers the whole loop, so unrelated datagrams cannot prolong it: with 1000 ms,
    // one arriving after 300 leaves 700.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (const std::optional<std::vector<uint8_t>> bytes = socket.Receive(MillisLeft(deadline)))
    {
        std::optional<StatusReply> reply = NET_ReadStatusReply(*bytes, true);
        if (reply && reply->echo == echo) return reply;
    }
    return std::nullopt;
}
