// The status reply as JSON, for scripts and monitoring: one object with every field of the
// reply under a name of its own.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "net_status.h"

nlohmann::json NET_StatusJson(const StatusReply& reply);
// Texts from a server are bytes, not always UTF-8: what is not valid comes out replaced.
std::string NET_JsonText(const nlohmann::json& value);
