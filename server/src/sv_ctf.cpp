// Capture the flag: the flags of the teams, where they are and who carries them.
#include "sv_ctf.h"

#include <vector>

#include "d_player.h"
#include "g_respawn.h"
#include "m_random.h"
#include "p_spawn.h"
#include "sv_teams.h"
#include "version.h"

REGISTER_VERSION(sv_ctf_cpp);

namespace
{
// The start lists begin with room for 16 and double as a map fills them; a spawn tries as
// many random picks as the blue list has room for.
constexpr size_t FIRST_START_CAPACITY = 16;

size_t TeamSpotPicks()
{
    size_t capacity = FIRST_START_CAPACITY;
    while (blueteamstarts.size() > capacity)
        capacity *= 2;
    return capacity;
}

std::vector<mapthing2_t>* StartsOfTeam(int team)
{
    switch (team)
    {
    case 0:
        return &blueteamstarts;
    case 1:
        return &redteamstarts;
    case 2:
        return &goldteamstarts;
    default:
        return nullptr;
    }
}
} // namespace

// When every pick is taken the team's first start is used: the first blue start would put a
// red or gold player among the blues, or past the end of an empty blue list.
mapthing2_t* SV_SelectTeamSpot(player_t& player, int count)
{
    std::vector<mapthing2_t>* starts = StartsOfTeam(player.userinfo.team);
    if (starts == nullptr || count <= 0 || static_cast<size_t>(count) > starts->size())
        return nullptr;
    for (size_t pick = 0, picks = TeamSpotPicks(); pick < picks; ++pick)
    {
        mapthing2_t& spot = (*starts)[static_cast<size_t>(M_Random() % count)];
        if (G_StartSpotFree(player, spot)) return &spot;
    }
    return &starts->front();
}

// The team plays whether or not capture the flag becomes active.
void SV_CTFEnableTeam(int team, const mapthing2_t& /*socket*/)
{
    SV_SetTeamEnabled(team, true);
}

// Placeholders until capture the flag is built: it never becomes active, so there are no
// flags to place or drop.
bool SV_CTFActive()
{
    return false;
}
void SV_CTFDisable() {}
void SV_CTFSpawnHomeFlags() {}
void SV_CTFFullState(player_t& /*player*/) {}
bool SV_FlagTouch(player_t& /*player*/, int /*team*/)
{
    return false;
}
void SV_FlagDrop(player_t& /*player*/) {}
