// The world tic: one tic of everything that moves while a level runs.
#include "p_tick.h"

#include "d_player.h"
#include "dthinker.h"
#include "g_level.h"
#include "p_spawn.h"
#include "p_user.h"
#include "version.h"

REGISTER_VERSION(p_tick_cpp);

namespace
{
// Without the fix each player thinks as its move commands arrive instead.
void RunPlayerThinks()
{
    if (sv_speedhackfix.value == 0) return;
    for (player_t& player : players)
        if (P_IsInGame(player)) P_PlayerThink(player);
}
} // namespace

// The sector-mover marks, the time limit and the texture animations join this tic as the
// movers, limits and animations arrive.
void P_Ticker()
{
    RunPlayerThinks();
    DThinker::RunThinkers();
    P_RespawnSpecials();
    ++LevelState.time;
}
