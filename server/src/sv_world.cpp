// World replication: what each client knows of the world's actors, the per-tic corrections,
// the full update of a joining client and the events the game sends to those who see them.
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
void SV_UpdateClients() {}
bool SV_IsPlayerAllowedToSee(const player_t& /*player*/, const AActor* /*actor*/)
{
    return false;
}
void SV_CheckActorVisibility(player_t& /*player*/, AActor* /*actor*/) {}
void SV_ActorTarget(AActor* /*actor*/) {}
void SV_LineTriggered(line_t* /*line*/, AActor* /*actor*/, int /*side*/, int /*kind*/) {}
void SV_SwitchChanged(line_t* /*line*/) {}
void SV_SpawnMobj(AActor* /*mobj*/) {}
void SV_SendRemoveActor(int /*playernum*/, uint32_t /*netid*/) {}
void SV_SendPlayerInventory(player_t& /*player*/) {}
void SV_ClientFullUpdate(player_t& /*player*/) {}
void SV_SendPlayerPosition(player_t& /*player*/) {}
