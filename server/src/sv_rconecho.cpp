// The console's copy for the remote consoles of logged-in administrators, bounded per datagram
// so that a long listing cannot overflow an administrator's reliable stream.
#include "sv_rconecho.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "c_output.h"
#include "d_player.h"
#include "sv_messages.h"
#include "version.h"

REGISTER_VERSION(sv_rconecho_cpp);

namespace
{
// The message type, the print level and the text's terminating zero.
constexpr size_t PRINT_OVERHEAD = 3;
// The line that counts what was not sent always finds its room.
constexpr size_t NOTICE_ROOM = 64;

void Echo(client_t& client, const char* line)
{
    const size_t size = strlen(line) + PRINT_OVERHEAD;
    // Once a line is dropped the rest of this datagram's lines go too, so the administrator
    // never sees a listing with holes in it.
    if (client.rcon_echo_dropped == 0 &&
        client.reliable.length + size + NOTICE_ROOM <= RCON_ECHO_ROOM)
        SVC_WritePrint(client.reliable, PRINT_HIGH, line);
    else
        ++client.rcon_echo_dropped;
}
} // namespace

void SV_CopyToRemoteConsoles(const char* line)
{
    for (player_t& player : players)
        if (player.client.rcon_authorised) Echo(player.client, line);
}

void SV_EndRemoteConsoleEcho(player_t& player)
{
    client_t& client = player.client;
    if (client.rcon_echo_dropped == 0) return;
    char notice[NOTICE_ROOM];
    snprintf(notice, sizeof notice, "%s %u line%s not sent\n", C_Timestamp().c_str(),
             client.rcon_echo_dropped, client.rcon_echo_dropped == 1 ? "" : "s");
    SVC_WritePrint(client.reliable, PRINT_HIGH, notice);
    client.rcon_echo_dropped = 0;
}
