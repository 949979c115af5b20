// The status reply as a server browser reads it: every field of the datagram, in wire order,
// into one plain structure; a reply that ends early is no reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Heads the heartbeat, the status reply and a client's connect request.
constexpr int32_t SERVER_CHALLENGE = 5560020;
// Heads a server browser's status query.
constexpr int32_t STATUS_QUERY = 777123;

constexpr size_t STATUS_RULE_COUNT = 14;
// The game rules a status reply lists, in its order.
constexpr std::array<const char*, STATUS_RULE_COUNT> STATUS_RULE_NAMES = {
    "itemsrespawn", "weaponstay",      "friendlyfire", "allowexit",      "infiniteammo",
    "nomonsters",   "monstersrespawn", "fastmonsters", "allowjump",      "freelook",
    "waddownload",  "emptyreset",      "cleanmaps",    "fragexitswitch",
};
constexpr int STATUS_TEAMS = 3;
// The team byte of a player when neither team play nor capture the flag is on.
constexpr int STATUS_NO_TEAM = 4;

struct StatusFile
{
    std::string name;
    std::string md5;
};

struct StatusPlayer
{
    std::string netname;
    int frags = 0;
    int32_t ping = 0;
    int team = STATUS_NO_TEAM;
    int kills = 0;
    int deaths = 0;
    int minutes = 0; // on the server
};

struct StatusTeam
{
    bool enabled = false;
    int32_t score = 0;
};

struct StatusReply
{
    int32_t token = 0;
    std::optional<int32_t> echo;
    std::string hostname;
    int players = 0; // in the game
    int maxplayers = 0;
    std::string mapname;
    std::vector<StatusFile> files; // from the second loaded file on
    int deathmatch = 0;
    int skill = 0;
    int teamplay = 0;
    bool ctf = false;
    std::vector<StatusPlayer> roster;
    std::string website;
    // Only in replies of team games (team play or capture the flag).
    int32_t scorelimit = 0;
    std::array<StatusTeam, STATUS_TEAMS> teams{};
    int protocol = 0;
    std::string email;
    int timelimit = 0;
    int minutesLeft = 0;
    int fraglimit = 0;
    std::array<uint8_t, STATUS_RULE_COUNT> rules{};

    bool TeamGame() const { return ctf || teamplay != 0; }
};

// echoed: the query carried the four bytes the reply sends back after its token. Bytes after
// the last field are left alone, for replies of later versions.
std::optional<StatusReply> NET_ReadStatusReply(std::span<const uint8_t> bytes, bool echoed);
