// The console's copy for the remote consoles of logged-in administrators, bounded per datagram
// so that a long listing cannot overflow an administrator's reliable stream.
#pragma once

#include <cstddef>

#include "i_net.h"

struct player_t;

// What the echo may fill of a client's reliable stream before a datagram goes: half of what
// one datagram carries, the rest staying free for the game and for resends.
constexpr size_t RCON_ECHO_ROOM = MAX_DATAGRAM / 2;

// Every printed line goes to the remote consoles of the authorised clients, as far as it fits.
void SV_CopyToRemoteConsoles(const char* line);
// Run just before the client's datagram is assembled: the lines that did not fit are counted
// in one line, and the next datagram has the room again.
void SV_EndRemoteConsoleEcho(player_t& player);
