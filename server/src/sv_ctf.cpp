// Capture the flag: the flags of the teams, where they are and who carries them.
#include "sv_ctf.h"

#include "sv_teams.h"
#include "version.h"

REGISTER_VERSION(sv_ctf_cpp);

// The team plays whether or not capture the flag becomes active.
void SV_CTFEnableTeam(int team, const mapthing2_t& /*socket*/)
{
    SV_SetTeamEnabled(team, true);
}

// Placeholders until capture the flag is built: it never becomes active, so there are no
// flags to place, drop or spawn by.
bool SV_CTFActive()
{
    return false;
}
void SV_CTFDisable() {}
void SV_CTFSpawnHomeFlags() {}
void SV_FlagDrop(player_t& /*player*/) {}
mapthing2_t* SV_SelectTeamSpot(player_t& /*player*/, int /*count*/)
{
    return nullptr;
}
