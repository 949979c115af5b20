// Client slots: intake of datagrams, connection and disconnection of clients.
#pragma once

#include <cstddef>
#include <cstdint>

#include "c_cvars.h"
// The game-rule variables many modules read come with the client slots.
#include "m_fixed.h"
#include "sv_cvars.h"

class AActor;
struct mapthing2_t;
struct player_t;

// The protocol version this server speaks.
constexpr int PROTOCOL_VERSION = 64;

// What server browsers are told about one player in the game.
struct PlayerStatus
{
    const char* netname;
    int fragcount;
    int ping;
    int team;
    int killcount;
    int deathcount;
    int64_t jointime; // seconds since the epoch
};

// Tells the client it is dropped, sends that at once and removes the record at the end of the
// intake.
void SV_ForceDisconnect(player_t& player);

// Reads at most a bounded batch of waiting datagrams and routes each one.
void SV_ReceivePackets();
void SV_DisconnectAllClients();
void SV_ReconnectAllClients();
// Answers a connect request; NetMessage is read on from just after the request's number.
void SV_ConnectClient();

// The players in the game (states 4 to 6) in array order, at most capacity of them; returns
// how many were filled in.
size_t SV_InGamePlayers(PlayerStatus* out, size_t capacity);
// Team 0 blue, 1 red, 2 gold.
bool SV_TeamEnabled(int team);
bool SV_CTFActive();

// What the clients are told about the world. Placeholders until replication exists: with no
// client connected there is nobody to tell.
void SV_SpawnMobj(AActor* mobj);
void SV_SendRemoveActor(int playernum, uint32_t netid);
void SV_SoundAtPoint(fixed_t x, fixed_t y, int channel, const char* name, int attenuation);
void SV_SendPlayerInventory(player_t& player);
void SV_SendLoadMap(player_t& player, const char* mapname);
void SV_SendServerSettings(player_t& player);
void SV_ClientFullUpdate(player_t& player);
// Tells the player where its own body is and which way it faces.
void SV_SendPlayerPosition(player_t& player);
void SV_UpdateTeamFlags();
void SV_CTFDisable();
// A flag socket of the map switches capture the flag on for that team.
void SV_CTFEnableTeam(int team, const mapthing2_t& socket);
