// Teams, spectators and player administration: which teams play, keeping players on them,
// players' own requests to change team, watch or give up their body, and the operator's
// commands about players.
#pragma once

#include <string>

struct player_t;

// Team 0 blue, 1 red, 2 gold; TEAM_NONE (4) is no team.
// "BLUE", "RED", "GOLD", else "NONE".
const char* SV_TeamName(int team);
bool SV_TeamEnabled(int team);
void SV_SetTeamEnabled(int team, bool enabled);
// Team play or capture the flag: players belong to teams.
bool SV_TeamsInPlay();

// Level start: the enabled teams from blueteam, redteam and goldteam under team play, or the
// home flags under capture the flag.
void SV_UpdateTeamFlags();
// The lowest enabled team; a recoverable error when none is.
int SV_FirstEnabledTeam();
// Forces a player on a disabled or invalid team to the first enabled one, then sets the
// team's colour.
void SV_ValidateTeam(player_t& player);
void SV_ForceTeam(player_t& player, int team);
// A player's own request; a team outside 0..2 or not enabled is ignored.
void SV_ChangeTeam(player_t& player, int team);
// Non-zero: watch the game; zero: rejoin after at least 71 tics of watching, or at once when
// the watching began on an earlier level.
void SV_Spectate(player_t& player, int flag);
// Kills the player's own body, at least 351 tics after it spawned.
void SV_Suicide(player_t& player);
// Kills the player's body as a suicide does, without the time condition, and leaves it behind:
// a player who watches or downloads has no body.
void SV_KillOwnBody(player_t& player);
// The player a command names by its number while it is connected; nullptr, with the reason
// printed, otherwise.
player_t* SV_AdministeredPlayer(const char* numberText);
// Tells everyone the player was kicked, the player the reason, and disconnects it.
void SV_KickPlayer(player_t& player, const std::string& reason);
