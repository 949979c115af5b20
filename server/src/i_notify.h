// The service manager's notifications: ready, the watchdog's pings, a status line and
// stopping. Without a notify socket from the manager none of them does anything.
#pragma once

#include <cstdint>
#include <string>

void I_NotifyReady();
// Sent only when it differs from the last one.
void I_NotifyStatus(const std::string& text);
// Pings at half the watchdog interval the manager asked for; nowMs is the millisecond clock.
void I_NotifyWatchdog(uint64_t nowMs);
void I_NotifyStopping();
// Half the manager's watchdog interval in milliseconds, 0 when it asked for none.
uint64_t I_WatchdogPingInterval();
