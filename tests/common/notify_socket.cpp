// A service manager's notify socket for the tests: a datagram socket in a directory of the
// test's own, whose path goes into NOTIFY_SOCKET, and the notifications it receives.
#include "notify_socket.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Binds a Unix datagram socket to a path and reads from it one notification per datagram. WaitFor
// calls Receive repeatedly under a single deadline, and the destructor closes the socket and
// removes its path. A datagram longer than this limit is cut off by recv.
constexpr size_t MAX_NOTIFICATION = 4096;
}

NotifySocket::NotifySocket(const std::string& dir)
    : m_Fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)), m_Path(dir + "/notify.sock")
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes.
    if (m_Fd < 0 || m_Path.size() >= sizeof address.sun_path) abort();
    memcpy(address.sun_path, m_Path.c_str(), m_Path.size() + 1);
    if (bind(m_Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) abort();
}

NotifySocket::~NotifySocket()
{
    close(m_Fd);
    // Closing a bound Unix socket leaves its file behind, so the path is removed separately.
    unlink(m_Path.c_str());
}

std::optional<std::string> NotifySocket::Receive(int timeoutMs) const
{
    pollfd wait{m_Fd, POLLIN, 0};
    // Covers both a timeout (0) and a failed poll (-1).
    if (poll(&wait, 1, timeoutMs) != 1) return std::nullopt;
    char text[MAX_NOTIFICATION];
    const ssize_t got = recv(m_Fd, text, sizeof text, 0);
    if (got < 0) return std::nullopt;
    return std::string(text, static_cast<size_t>(got));
}

bool NotifySocket::WaitFor(const std::string& text, int timeoutMs) const
{
    using Clock = std::chrono::steady_clock;
    // One fixed deadline, so a stream of other notifications cannot prolong the wait; those that
    // do not match are discarded.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        const std::optional<std::string> got = Receive(static_cast<int>(left.count()));
        if (!got) return false;
        if (*got == text) return true;
    }
}
