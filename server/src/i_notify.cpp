// The service manager's notifications: ready, the watchdog's pings, a status line and
// stopping. Without a notify socket from the manager none of them does anything.
#include "i_notify.h"

#include <algorithm>
#include <systemd/sd-daemon.h>

#include "version.h"

REGISTER_VERSION(i_notify_cpp);

namespace
{
std::string LastStatus;
bool StatusSent = false;
uint64_t LastPingMs = 0;
bool Pinged = false;

// The environment is kept: every later notification needs the socket again.
void Notify(const std::string& state)
{
    sd_notify(0, state.c_str());
}
} // namespace

void I_NotifyReady()
{
    Notify("READY=1");
}

void I_NotifyStatus(const std::string& text)
{
    if (StatusSent && text == LastStatus) return;
    StatusSent = true;
    LastStatus = text;
    Notify("STATUS=" + text);
}

void I_NotifyWatchdog(uint64_t nowMs)
{
    const uint64_t interval = I_WatchdogPingInterval();
    if (interval == 0 || (Pinged && nowMs - LastPingMs < interval)) return;
    Pinged = true;
    LastPingMs = nowMs;
    Notify("WATCHDOG=1");
}

void I_NotifyStopping()
{
    Notify("STOPPING=1");
}

uint64_t I_WatchdogPingInterval()
{
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0) return 0;
    return std::max<uint64_t>(1, usec / 2000);
}
