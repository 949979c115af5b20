// The status tool's one exchange: a status query sent to a server, and its reply read back;
// also how the tool reads the address it is given.
#pragma once

#include <optional>
#include <string>

#include "i_net.h"
#include "net_status.h"

// "HOST" or "HOST:PORT", a host name or a dotted address; the port defaults to the game's.
// Nothing when the port is not a number from 1 to 65535 or the host is not found.
std::optional<NetAddress> SQ_ParseServerAddress(const std::string& text);

// The server's reply to a query that carries a fresh echo, so a late reply to another query
// is never taken for it; nothing when none came in time or the server's port is closed.
std::optional<StatusReply> SQ_QueryStatus(const NetAddress& server, int timeoutMs);
