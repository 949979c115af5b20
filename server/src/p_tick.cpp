// The world tic: one tic of everything that moves while a level runs.
#include "p_tick.h"

#include "dthinker.h"
#include "g_level.h"
#include "p_spawn.h"
#include "version.h"

REGISTER_VERSION(p_tick_cpp);

// The sector-mover marks, the player thinks, the time limit and the texture animations join
// this tic as the movers, players, limits and animations arrive.
void P_Ticker()
{
    DThinker::RunThinkers();
    P_RespawnSpecials();
    ++LevelState.time;
}
