// Capture the flag: the flags of the teams, where they are and who carries them.
#pragma once

#include <cstdint>

class cvar_t;
struct mapthing2_t;
struct player_t;

// Where a team's flag is.
enum : int32_t
{
    FLAG_HOME = 0,
    FLAG_DROPPED = 1,
    FLAG_CARRIED = 2,
};

extern cvar_t ctf_manualreturn;
extern cvar_t ctf_flagtimeout;

bool SV_CTFActive();
// Switched off before every new map, with every flag home and no team enabled: the map's flag
// things switch it on again and enable their teams.
void SV_CTFDisable();
// A flag thing of the map: its team plays, and with usectf the game becomes capture the flag
// (team scores from 0) with the thing's place as the flag's home.
void SV_CTFEnableTeam(int team, const mapthing2_t& socket);
// A home flag for every enabled team; run at level start while active.
void SV_CTFSpawnHomeFlags();
// Dropped flags return home when their time is up; every tic while active.
void SV_CTFTicker();
// Where every flag is and who carries it, for a client that joins or enters a new level.
void SV_CTFFullState(player_t& player);
// The player touched the flag of the team; true when the flag actor is to be removed.
bool SV_FlagTouch(player_t& player, int team);
// Drops every flag the player carries where its body is.
void SV_FlagDrop(player_t& player);
// A free start of the player's team among count of them; nullptr for none.
mapthing2_t* SV_SelectTeamSpot(player_t& player, int count);
