// Master-server registration and the status replies to server browsers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "net_status.h"

struct MessageBuffer;
struct NetAddress;
struct PlayerStatus;
class cvar_t;

extern cvar_t usemasters;
extern cvar_t natport;
extern cvar_t website;

constexpr uint16_t DEFAULT_MASTER_PORT = 15000;
constexpr int HEARTBEAT_INTERVAL = 875;         // 25 seconds
constexpr int MASTER_RESOLVE_INTERVAL = 378000; // 3 hours

// Longer texts and lists are cut so that the reply always fits its datagram.
constexpr size_t MAX_STATUS_TEXT = 255;
constexpr size_t MAX_STATUS_FILES = 32;
constexpr size_t MAX_STATUS_FILE_NAME = 63;
constexpr size_t MAX_STATUS_PLAYERS = 128;

// Everything a status reply tells, gathered before it is written.
struct ServerStatus
{
    int32_t token;
    std::optional<int32_t> echo;
    const char* hostname;
    int32_t maxplayers;
    const char* mapname;
    std::span<const std::string> fileNames; // every loaded file: the reply skips the first
    std::span<const std::string> fileDigests;
    int32_t deathmatch;
    int32_t skill;
    int32_t teamplay;
    bool ctf;
    std::span<const PlayerStatus> players;
    const char* website;
    int32_t scorelimit;
    bool teamEnabled[3];
    int32_t teamScore[3];
    const char* email;
    int32_t timelimit;
    int32_t minutesLeft;
    int32_t fraglimit;
    uint8_t rules[STATUS_RULE_COUNT]; // in the order of STATUS_RULE_NAMES
    int64_t now; // seconds since the epoch, for the players' minutes on the server
};

void SV_MasterTicker();
void SV_SendHeartbeats();

// The state of the server for a reply to `to`, with a fresh token bound to it.
const ServerStatus& SV_GatherStatus(const NetAddress& to, std::optional<int32_t> echo);
void SV_WriteStatus(MessageBuffer& buffer, const ServerStatus& status);
// Returns the bytes sent, 0 when nothing was: a reply longer than maxBytes is not sent.
uint32_t SV_StatusReply(const NetAddress& to, std::optional<int32_t> echo,
                        uint32_t maxBytes = UINT32_MAX);

bool SV_AddMaster(const char* name);
bool SV_DelMaster(const char* name);
void SV_ListMasters();
// Writes one "addmaster" line per master server to the configuration file.
void SV_ArchiveMasters(FILE* file);
