// Client slots: intake of datagrams, connection and disconnection of clients.
#include "sv_main.h"

#include "c_cvars.h"
#include "g_game.h"
#include "i_net.h"
#include "sv_connectionless.h"
#include "version.h"

REGISTER_VERSION(sv_main_cpp);

namespace
{
// A flood must not hold off the tics: the rest waits for the next pass.
constexpr int MAX_PACKETS_PER_PASS = 1024;

void ClampSkill(cvar_t& var)
{
    if (var.value < 1)
        var.Set("1");
    else if (var.value > 5)
        var.Set("5");
}

// No sender is a client yet, so every datagram is a connection-less request.
void RouteDatagram()
{
    if (GameState == GS_INTERMISSION) return;
    SV_HandleConnectionless();
}
} // namespace

cvar_t timelimit("timelimit", "0", CVF_ARCHIVE | CVF_SERVERINFO);
cvar_t skill("skill", "5", CVF_ARCHIVE | CVF_SERVERINFO | CVF_LATCH, ClampSkill);

void SV_ReceivePackets()
{
    for (int i = 0; i < MAX_PACKETS_PER_PASS && NET_GetPacket(); ++i)
        RouteDatagram();
}

// Placeholders until clients can connect: nobody to tell, to admit or to report.
void SV_DisconnectAllClients() {}
void SV_ReconnectAllClients() {}
void SV_ConnectClient() {}
size_t SV_InGamePlayers(PlayerStatus* /*out*/, size_t /*capacity*/)
{
    return 0;
}
// Placeholders until teams and capture the flag exist.
bool SV_TeamEnabled(int /*team*/)
{
    return false;
}
bool SV_CTFActive()
{
    return false;
}
