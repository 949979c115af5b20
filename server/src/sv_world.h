// World replication: what each client knows of the world's actors, the per-tic corrections,
// the full update of a joining client and the events the game sends to those who see them.
#pragma once

#include <cstdint>

#include "m_fixed.h"
// The rest of what clients are told: sounds, limits, downloads and the periodic updates.
#include "sv_download.h"
#include "sv_limits.h"
#include "sv_sight.h"
#include "sv_sound.h"
#include "sv_update.h"

class AActor;
struct line_t;
struct MessageBuffer;
struct player_t;

// The state byte of a switch message: the switch is flipped.
constexpr int SWITCH_ON = 1;

// Every 35th tic the bandwidth counters of every client start again.
void SV_ResetBandwidth();
// Every record is told that the level ended.
void SV_ExitLevel();

// Whether the client was told about the actor and not told to forget it.
bool SV_IsPlayerAllowedToSee(const player_t& player, const AActor* actor);
// Introduces the actor to the client when it should know it, or makes it forget it; true when
// it changed what the client knows.
bool SV_CheckActorVisibility(player_t& player, AActor* actor);
// Each record with a body takes its pending introductions, then walks on through the world's
// actors, until it has made more than 16 changes.
void SV_RunVisibilityPass();
// The same turn for one record alone, its walk from the first actor: a joining client's view
// costs the others nothing.
void SV_RunVisibilityFor(player_t& player);
// A new actor: introduced to every client at once for a player's body, else queued.
void SV_SpawnMobj(AActor* mobj);
void SV_SendRemoveActor(int playernum, uint32_t netid);
// A corpse brought back to life: every client that knows it as a corpse learns it anew.
void SV_ActorRevived(AActor& actor);
// Every client that knows the missile is told where it burst and that it did.
void SV_SendMissileExplode(const AActor& missile);
void SV_SendPlayerInventory(player_t& player);
// Tells the player where its own body is and which way it faces.
void SV_SendPlayerPosition(player_t& player);
// Where a player's body is, how it moves and which way it faces.
void SV_WritePlayerMove(MessageBuffer& stream, const player_t& about);
// The player's name, team, looks and time on the server.
void SV_WritePlayerInfo(MessageBuffer& stream, const player_t& about);
// The same to every record's reliable stream.
void SV_SendPlayerInfoToAll(const player_t& about);
void SV_ActorTarget(AActor* actor);
void SV_LineTriggered(line_t* line, AActor* actor, int side, int kind);
void SV_SwitchChanged(line_t* line);
