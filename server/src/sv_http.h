// The HTTP endpoints for monitoring, on threads of their own: GET /metrics and GET /status,
// answered from the latest published snapshot and never from the world itself.
#pragma once

#include <string>

class cvar_t;

// 0 leaves the endpoints off.
extern cvar_t sv_httpport;
extern cvar_t sv_httpaddress;

// Starts the endpoints when sv_httpport is set; a failure is reported and leaves them off.
void SV_StartHttp();
// Port 0 takes any free one. Returns the port bound, 0 when none could be.
int SV_StartHttpOn(const std::string& address, int port);
void SV_StopHttp();
bool SV_HttpRunning();
