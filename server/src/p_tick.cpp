// The world tic: one tic of everything that moves while a level runs.
#include "p_tick.h"

#include <cstdint>
#include <optional>

#include "c_output.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "p_anim.h"
#include "p_spawn.h"
#include "p_user.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "sv_teams.h"
#include "version.h"

REGISTER_VERSION(p_tick_cpp);

cvar_t var_pushers("var_pushers", "1", 0);

namespace
{
constexpr float TICS_PER_MINUTE = 35 * 60;

// Without the fix each player thinks as its move commands arrive instead.
void RunPlayerThinks()
{
    if (sv_speedhackfix.value == 0) return;
    for (player_t& player : players)
        if (P_IsInGame(player)) P_PlayerThink(player);
}

// The level time the limit ends the level at; none when it is off or beyond any level time.
std::optional<int32_t> TimeLimitTics()
{
    const float tics = timelimit.value * TICS_PER_MINUTE;
    if (timelimit.value == 0 || !(tics < float(INT32_MAX))) return std::nullopt;
    if (tics < float(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(tics);
}

void AnnounceWinningTeam()
{
    const int team = P_LeadingTeam();
    if (team == TEAM_NONE)
        SV_PrintToAll(PRINT_NORMAL, "No team won this game!\n");
    else
        SV_PrintToAll(PRINT_NORMAL, "%s team wins with a total of %d %s!\n", SV_TeamName(team),
                      teamscore[team], "frags");
}
} // namespace

// Sectors are marked moved by the movers themselves as they start, so one that ends within its
// first tic is marked too.
void P_Ticker()
{
    RunPlayerThinks();
    DThinker::RunThinkers();
    P_TimeLimitCheck();
    P_UpdateSpecials();
    P_RespawnSpecials();
    ++LevelState.time;
}

// A level that already ended this tic announces nothing more.
void P_TimeLimitCheck()
{
    const std::optional<int32_t> limit = TimeLimitTics();
    if (GameState != GS_LEVEL || !limit.has_value() || LevelState.time < *limit) return;
    if (teamplay.value == 0)
    {
        if (deathmatch.value != 0 && !SV_CTFActive())
            SV_PrintToAll(PRINT_NORMAL, "Timelimit hit.\n");
    }
    else if (!SV_CTFActive())
        AnnounceWinningTeam();
    G_ExitLevel();
}

int P_LeadingTeam()
{
    int leader = TEAM_NONE;
    int best = 0;
    for (int team = 0; team < NUMTEAMS; ++team)
    {
        if (teamscore[team] > best)
        {
            best = teamscore[team];
            leader = team;
        }
    }
    return leader;
}
