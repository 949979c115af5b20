// Benchmark of the player think on the sample set's large hall: one player running through the
// aisles, the think alone and the think with the body's own move through the collision code.
#include <benchmark/benchmark.h>

#include "bench_world.h"
#include "d_player.h"
#include "g_level.h"
#include "p_mobj.h"
#include "p_user.h"

namespace
{
// Player 1's start of the hall, in an aisle facing north.
constexpr int16_t START_X = 192, START_Y = 192, START_ANGLE = 90;

// One player running on the large map.
player_t& StartRunner()
{
    BW_LoadSampleMap("MAP04");
    player_t& player = BW_SpawnPlayer(START_X, START_Y, START_ANGLE);
    player.cmd.forwardmove = 25600;
    return player;
}

// The think alone; the momentum it adds is taken away again, so the player runs on the spot.
void BM_PlayerThink(benchmark::State& state)
{
    player_t& player = StartRunner();
    AActor* body = player.mo.get();
    for (auto _ : state)
    {
        body->momx = body->momy = 0;
        P_PlayerThink(player);
        ++LevelState.time;
        benchmark::DoNotOptimize(player.viewz);
    }
    state.SetItemsProcessed(state.iterations());
    BW_UnloadWorld();
}
BENCHMARK(BM_PlayerThink);

// One command's tic: the think, then the body's move; a blocked runner turns left.
void BM_PlayerTic(benchmark::State& state)
{
    player_t& player = StartRunner();
    AActor* body = player.mo.get();
    int64_t turns = 0;
    for (auto _ : state)
    {
        const fixed_t x = body->x, y = body->y;
        P_PlayerThink(player);
        body->RunThink();
        ++LevelState.time;
        if (body->x == x && body->y == y)
        {
            body->angle += ANG90;
            ++turns;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["turns"] = double(turns) / double(state.iterations());
    BW_UnloadWorld();
}
BENCHMARK(BM_PlayerTic);
} // namespace
