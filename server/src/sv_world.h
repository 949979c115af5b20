// World replication: what each client is told about the world it plays in, and when.
#pragma once

#include <cstdint>

#include "m_fixed.h"

class AActor;
struct player_t;

// Capture-the-flag tic, frag limit and download pump; first thing every tic.
void SV_ServerTic();
// The per-client updates, after the world has moved.
void SV_UpdateClients();
// Every 35th tic the bandwidth counters of every client start again.
void SV_ResetBandwidth();
// Removes the oldest bodies beyond maxcorpses.
void SV_LimitCorpses();
// Every record is told that the level ended.
void SV_ExitLevel();

void SV_SpawnMobj(AActor* mobj);
void SV_SendRemoveActor(int playernum, uint32_t netid);
void SV_SoundAtPoint(fixed_t x, fixed_t y, int channel, const char* name, int attenuation);
void SV_SendPlayerInventory(player_t& player);
void SV_ClientFullUpdate(player_t& player);
// Tells the player where its own body is and which way it faces.
void SV_SendPlayerPosition(player_t& player);
