// The test client's view of the world: who it is, the map, the players and the actors it was
// told about, sector heights, team scores, the teams' flags and how the server last told it to
// go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tc_messages.h"

struct TcPlayerView
{
    uint8_t number = 0;
    TcPlayerInfo info; // the latest svc_playerinfo; empty until one came
    int16_t score = 0;
    int16_t deathcount = 0;
    int16_t points = 0;
    int32_t ping = 0;
    uint16_t netid = 0; // the player's body, 0 while it has none
};

struct TcActorView
{
    uint16_t netid = 0;
    int16_t actortype = -1; // -1 for a player's body, whose type the message does not carry
    uint8_t player = 0;     // the owner's number, 0 for none
    int32_t x = 0, y = 0, z = 0;
    uint32_t angle = 0;
    int32_t momx = 0, momy = 0, momz = 0;
    uint8_t rndindex = 0;
    int16_t state = 0;
    uint8_t frame = 0;
    int16_t health = 0;
    bool killed = false;
    bool corpse = false;
    uint8_t corpse_tics = 0;
};

// Where a team's flag is, as the capture-the-flag messages told it.
struct TcFlagView
{
    static constexpr uint8_t home = 0, dropped = 1, carried = 2;
    uint8_t state = home;
    uint8_t carrier = 0; // player number, 0 for none
    bool operator==(const TcFlagView&) const = default;
};

struct TcSectorView
{
    bool known = false;
    int16_t floorheight = 0; // whole map units
    int16_t ceilingheight = 0;
    int16_t floorpic = 0;
    int16_t ceilingpic = 0;
    // From the latest svc_movingsector: the exact heights and a lift's status and count.
    uint32_t moving_reports = 0;
    int32_t floorz = 0, ceilingz = 0;
    uint8_t platstatus = 0;
    int32_t platcount = 0;
};

// Every message goes through Apply. Messages about players or actors the view does not know
// change nothing and are noted as anomalies, so a test can tell the server contradicted itself.
struct TcWorld
{
    static constexpr size_t max_anomaly_texts = 32;

    uint8_t own_player = 0;
    std::string connect_digest;
    std::string mapname;
    int32_t last_client_tic = 0;       // from the latest svc_ownposition
    std::vector<TcPlayerView> players; // in order of first appearance
    std::vector<TcActorView> actors;   // sorted by netid
    std::vector<TcSectorView> sectors; // indexed by sector, grown as heights arrive
    int32_t team_scores[TC_TEAMS] = {};
    TcFlagView flags[TC_TEAMS];
    bool level_ended = false;
    bool told_to_disconnect = false;
    bool told_to_reconnect = false;
    // The first few anomalies in words, and how many there were in all.
    std::vector<std::string> anomalies;
    size_t anomaly_count = 0;

    void Apply(const TcServerMessage& message);

    const TcPlayerView* Player(uint8_t number) const;
    TcPlayerView* Player(uint8_t number);
    const TcActorView* Actor(uint16_t netid) const;
    TcActorView* Actor(uint16_t netid);
    const TcPlayerView* OwnPlayer() const { return Player(own_player); }
};
