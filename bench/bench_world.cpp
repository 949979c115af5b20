// The world the simulation benchmarks run in: a map of the data files built beside the
// benchmark program, loaded fresh, and left clean for the next benchmark.
#include "bench_world.h"

#include <string>

#include "d_player.h"
#include "g_level.h"
#include "i_system.h"
#include "p_level.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "r_data.h"
#include "w_wad.h"
#include "z_zone.h"

void BW_LoadSampleMap(const char* map)
{
    BW_UnloadWorld();
    W_CloseFiles();
    Z_InitZone();
    const std::string directory = I_ProgramDirectory();
    W_InitFiles({directory + "/tovrik.wad", directory + "/freevark.wad"});
    R_Init();
    P_LoadLevelData(map);
}

void BW_UnloadWorld()
{
    players.clear();
    P_UnloadLevel();
    LevelState = {};
}

player_t& BW_SpawnPlayer(int16_t x, int16_t y, int16_t angle)
{
    player_t& player = players.emplace_back();
    player.playerstate = PST_REBORN;
    mapthing2_t start{};
    start.type = 1;
    start.x = x;
    start.y = y;
    start.angle = angle;
    P_SpawnPlayer(player, start);
    return player;
}
