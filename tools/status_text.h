// The status reply for a person: the server's name, map, players with frags and pings, limits,
// rules and files, as lines of text.
#pragma once

#include <string>

#include "net_status.h"

// address: how the server was asked for, shown in the heading.
std::string SQ_StatusText(const StatusReply& reply, const std::string& address);
