// Client slots: intake of datagrams, connection and disconnection of clients.
#include "sv_main.h"

#include "c_cvars.h"
#include "d_player.h"
#include "g_game.h"
#include "i_net.h"
#include "sv_connectionless.h"
#include "version.h"

REGISTER_VERSION(sv_main_cpp);

namespace
{
// A flood must not hold off the tics: the rest waits for the next pass.
constexpr int MAX_PACKETS_PER_PASS = 1024;

// No sender is a client yet, so every datagram is a connection-less request; without a running
// level there is nothing to join or report.
void RouteDatagram()
{
    if (GameState != GS_LEVEL) return;
    SV_HandleConnectionless();
}
} // namespace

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

// Placeholder until client slots exist: the record is only marked as leaving.
void SV_ForceDisconnect(player_t& player)
{
    player.playerstate = PST_DISCONNECT;
}

// Placeholders until world replication exists.
void SV_SpawnMobj(AActor* /*mobj*/) {}
void SV_SendRemoveActor(int /*playernum*/, uint32_t /*netid*/) {}
void SV_SoundAtPoint(fixed_t /*x*/, fixed_t /*y*/, int /*channel*/, const char* /*name*/,
                     int /*attenuation*/)
{
}
void SV_SendPlayerInventory(player_t& /*player*/) {}
void SV_SendLoadMap(player_t& /*player*/, const char* /*mapname*/) {}
void SV_SendServerSettings(player_t& /*player*/) {}
void SV_ClientFullUpdate(player_t& /*player*/) {}
void SV_SendPlayerPosition(player_t& /*player*/) {}
void SV_UpdateTeamFlags() {}
void SV_CTFDisable() {}
void SV_CTFEnableTeam(int /*team*/, const mapthing2_t& /*socket*/) {}
