// Client slots: intake of datagrams, connection and disconnection of clients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "c_cvars.h"
// The game-rule variables many modules read come with the client slots.
#include "m_fixed.h"
#include "sv_cvars.h"
#include "sv_world.h"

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

// The oldest protocol version this server admits.
constexpr int OLDEST_PROTOCOL_VERSION = 62;
// A client silent for this long is dropped: 65 seconds.
constexpr int32_t CLIENT_TIMEOUT_TICS = 2275;
constexpr int HIGHEST_PLAYER_NUMBER = 255;

// Reads at most a bounded batch of waiting datagrams and routes each one, then removes the
// records of the players who left.
void SV_ReceivePackets();
// The intake's two steps, for a replay that feeds datagrams from a journal: routes NetMessage
// from NetFrom to its client or to the connection-less handler; removes the records of the
// players who left and returns how many went.
void SV_RouteDatagram();
size_t SV_RemoveDepartedPlayers();
// The first record whose address is NetFrom's, else the null player.
player_t& SV_FindClientByAddress();
// The record with that number, else the null player, which is never in the array. The game's
// lookup, kept with the array it searches.
player_t& G_PlayerByNumber(int number);
bool SV_IsValidPlayer(const player_t& player);

// Appends a fresh record with a new player number; its index, or -1 when the server is full.
int SV_AllocateClient();
// Tells everyone the player left and marks the record; the intake removes it later.
void SV_RemoveClient(player_t& player);
// Tells the client it is dropped, sends that at once and removes the record at the end of the
// intake.
void SV_ForceDisconnect(player_t& player);
// Drops the clients silent for exactly CLIENT_TIMEOUT_TICS game tics.
void SV_CheckTimeouts();
// Every client is told to go (or to come back) and the array is emptied.
void SV_DisconnectAllClients();
void SV_ReconnectAllClients();
// Drops the newest records until the array fits maxplayers; run when maxplayers changes.
void SV_ApplyPlayerLimit();
// Answers a connect request; NetMessage is read on from just after the request's number.
void SV_HandleConnect();
// The player's name, never read past its record.
std::string SV_PlayerName(const player_t& player);
// The same with its control characters made visible, for lines only the console shows.
std::string SV_ConsoleName(const player_t& player);
// Whole seconds since the player connected.
int SV_SecondsSinceJoin(const player_t& player);

// Prints on the console and sends the text to every record.
void SV_PrintToAll(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints on the console and, in team play, sends the text to every team mate of that player.
void SV_PrintToTeam(int level, int playernum, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The map the client is to load, and the settings it plays by, into its reliable stream.
void SV_SendLoadMap(player_t& player, const char* mapname);
void SV_SendServerSettings(player_t& player);
// The player's score to every record.
void SV_UpdateFrags(player_t& player);

// The players in the game (states 4 to 6) in array order, at most capacity of them; returns
// how many were filled in.
size_t SV_InGamePlayers(PlayerStatus* out, size_t capacity);
