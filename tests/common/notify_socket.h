// A service manager's notify socket for the tests: a datagram socket in a directory of the
// test's own, whose path goes into NOTIFY_SOCKET, and the notifications it receives.
#pragma once

#include <optional>
#include <string>

class NotifySocket
{
public:
    // The socket is created as dir/notify.sock. A socket that cannot be set up ends the test
    // program: no notification test could go on without it.
    explicit NotifySocket(const std::string& dir);
    ~NotifySocket();
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const std::string& Path() const { return m_Path; }
    // The next notification, or nothing when none came in time.
    std::optional<std::string> Receive(int timeoutMs) const;
    // Reads notifications until one equals the text; false when it did not come in time.
    bool WaitFor(const std::string& text, int timeoutMs) const;

private:
    int m_Fd = -1;
    std::string m_Path;
};
