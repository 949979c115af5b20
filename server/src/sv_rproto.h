// Client message intake: the messages a connected client sends, parsed from its datagrams, and
// the user information a client announces when it connects and whenever it changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct player_t;

// Client message types.
enum : int
{
    clc_leave = 2,
    clc_chat = 3,
    clc_move = 4,
    clc_userinfo = 5,
    clc_pong = 6,
    clc_rate = 7,
    clc_ack = 8,
    clc_rcon = 9,
    clc_rconlogin = 10,
    clc_team = 11,
    clc_spectate = 13,
    clc_download = 14,
    clc_suicide = 15,
    clc_cheatflags = 16,
    clc_skiprest = 163,
    clc_status = 212,
};

// A move request faster than this is a cheat.
constexpr int MAX_MOVE_SPEED = 12800;
constexpr size_t MAX_CHAT_LENGTH = 128;
constexpr int32_t MIN_CLIENT_RATE = 500;
constexpr int32_t MAX_CLIENT_RATE = 8000;
constexpr int32_t MAX_PING = 999;
constexpr int MAX_FAILED_RCON_LOGINS = 5;

// What one client may send per second of game tics; the rest is dropped.
constexpr int32_t CHAT_LINES_PER_SECOND = 4;
constexpr int32_t USERINFO_CHANGES_PER_SECOND = 2;
constexpr int32_t TEAM_CHANGES_PER_SECOND = 1;

// Parses the datagram in NetMessage sent by this player.
void SV_ParseCommands(player_t& player);
// Client datagrams that held an unknown message or ended inside one, since start-up.
uint64_t SV_DecodeErrors();
// Reads netname, team, gender, color, skin and aimdist from NetMessage, keeps the team valid
// and tells every record about the player; false, with nothing changed, when the message ends
// too soon.
bool SV_ReadUserInfo(player_t& player);
// The rate a client asks for, in the range the server serves; the handshake and clc_rate
// both take it so.
int32_t SV_ClampRate(int32_t rate);
// Compares two hashes in a time that does not depend on where they differ.
bool SV_HashesMatch(std::string_view expected, std::string_view received);
