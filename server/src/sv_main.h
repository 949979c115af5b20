// Client slots: intake of datagrams, connection and disconnection of clients.
#pragma once

#include <cstddef>
#include <cstdint>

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
