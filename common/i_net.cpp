// The UDP transport: the server's socket, the wait for datagrams and network start-up.
#include "i_net.h"

#include <cerrno>
#include <poll.h>

#include "c_output.h"
#include "i_system.h"
#include "version.h"

REGISTER_VERSION(i_net_cpp);

namespace
{
int Socket = -1;
}

void SV_InitNetwork()
{
    // The socket itself comes with the network layer; the clock's origin is fixed here.
    I_MilliTime();
}

bool NET_WaitForPacket(unsigned milliseconds)
{
    // Without a socket poll still sleeps for the time-out, so the main loop never spins.
    pollfd wait{Socket, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(milliseconds));
    if (ready < 0)
    {
        if (errno != EINTR) C_Print(PRINT_NORMAL, "select returned SOCKET_ERROR: %d\n", errno);
        return false;
    }
    return ready > 0 && (wait.revents & POLLIN) != 0;
}

// Placeholder until the socket exists.
void NET_CloseSocket() {}
