// The snapshot as monitoring reads it: the Prometheus text format for /metrics and a JSON
// object for /status.
#pragma once

#include <string>

struct ServerSnapshot;

std::string SV_MetricsText(const ServerSnapshot& snapshot);
// The facts of the status reply, with each player's seconds on the server.
std::string SV_StatusJsonText(const ServerSnapshot& snapshot);
