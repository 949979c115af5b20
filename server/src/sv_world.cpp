// World replication: what each client is told about the world it plays in, and when.
#include "sv_world.h"

#include "d_main.h"
#include "d_player.h"
#include "sv_messages.h"
#include "version.h"

REGISTER_VERSION(sv_world_cpp);

namespace
{
constexpr int BANDWIDTH_PERIOD_TICS = 35;
} // namespace

void SV_ResetBandwidth()
{
    if (GameTic % BANDWIDTH_PERIOD_TICS != 0) return;
    for (player_t& player : players)
        player.client.reliable_bytes = player.client.unreliable_bytes = 0;
}

void SV_ExitLevel()
{
    for (player_t& player : players)
        SVC_WriteExitLevel(player.client.unreliable);
}

// Placeholders until replication exists: clients learn nothing of the world yet.
void SV_ServerTic() {}
void SV_UpdateClients() {}
void SV_LimitCorpses() {}
void SV_SpawnMobj(AActor* /*mobj*/) {}
void SV_SendRemoveActor(int /*playernum*/, uint32_t /*netid*/) {}
void SV_SoundAtPoint(fixed_t /*x*/, fixed_t /*y*/, int /*channel*/, const char* /*name*/,
                     int /*attenuation*/)
{
}
void SV_SendPlayerInventory(player_t& /*player*/) {}
void SV_ClientFullUpdate(player_t& /*player*/) {}
void SV_SendPlayerPosition(player_t& /*player*/) {}
