// Game information: the properties of the identified game data set, chosen from four built-in
// records by the game mode and copied into `gameinfo`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum : uint32_t
{
    GI_MAPxx = 0x01,       // maps are named MAPnn rather than ExMy
    GI_SHAREWARE = 0x04,   // carried by the shareware set only
    GI_LATERELEASE = 0x20, // carried by the retail and commercial sets; read by clients only
    GI_COMMERCIAL = 0x40,  // carried by the commercial set only; read by clients only
    GI_PLAINDEATH = 0x80,  // a dying player always makes the plain death sound
};

// The eight pieces of the frame drawn around a reduced view, and how far they reach in.
struct gameborder_t
{
    uint8_t offset;
    const char* top;
    const char* bottom;
    const char* left;
    const char* right;
    const char* topleft;
    const char* topright;
    const char* bottomleft;
    const char* bottomright;
};

constexpr int NUM_QUITMESSAGES = 8;
using QuitMessageList = std::array<std::string, NUM_QUITMESSAGES>;

// Lump names are at most 8 characters, the chat sound at most 16. The server reads only
// `flags` and `switchset`; the rest describes the set to the clients' presentation.
struct gameinfo_t
{
    uint32_t flags;
    const char* titlepage;
    const char* creditpage1;
    const char* creditpage2;
    const char* titlemusic;
    float titletime;
    float advisorytime;
    float pagetime;
    const char* chatsound;
    const char* finalemusic;
    const char* finaleflat;
    const char* finalepage1;
    const char* finalepage2;
    const char* finalepage3;
    const char* borderflat;
    const gameborder_t* border;
    const QuitMessageList* quitmessages;
    int switchset; // 1..3: the highest switch-set level whose texture pairs are active
};

// The record of the identified set. Until the data is identified it is the shareware record,
// which is also the one for undetermined data.
extern gameinfo_t gameinfo;

// Copies the record for a game mode into `gameinfo`: 0 shareware, 1 registered, 2 commercial,
// 3 retail; 4 (undetermined) and any other number give the shareware record.
void GI_Select(int mode);

// The list every record refers to; its first entry follows the string table's "QUITMSG".
void GI_SetFirstQuitMessage(const char* text);
