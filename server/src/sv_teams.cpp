// Teams, spectators and player administration: which teams play, keeping players on them,
// players' own requests to change team, watch or give up their body, and the operator's
// commands about players.
#include "sv_teams.h"

#include "d_player.h"
#include "i_error.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "version.h"

REGISTER_VERSION(sv_teams_cpp);

namespace
{
bool TeamEnabled[NUMTEAMS];

bool IsTeam(int team)
{
    return team >= 0 && team < NUMTEAMS;
}
} // namespace

const char* SV_TeamName(int team)
{
    static const char* const NAMES[NUMTEAMS] = {"BLUE", "RED", "GOLD"};
    return IsTeam(team) ? NAMES[team] : "NONE";
}

bool SV_TeamEnabled(int team)
{
    return IsTeam(team) && TeamEnabled[team];
}

void SV_SetTeamEnabled(int team, bool enabled)
{
    if (IsTeam(team)) TeamEnabled[team] = enabled;
}

bool SV_TeamsInPlay()
{
    return teamplay.value != 0 || SV_CTFActive();
}

void SV_UpdateTeamFlags()
{
    if (SV_CTFActive())
    {
        SV_CTFSpawnHomeFlags();
        return;
    }
    if (teamplay.value == 0) return;
    TeamEnabled[0] = blueteam.value != 0;
    TeamEnabled[1] = redteam.value != 0;
    TeamEnabled[2] = goldteam.value != 0;
}

int SV_FirstEnabledTeam()
{
    for (int team = 0; team < NUMTEAMS; ++team)
        if (TeamEnabled[team]) return team;
    I_RaiseRecoverable("Teamplay is set and no teams are enabled!\n");
}
