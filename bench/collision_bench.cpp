// Benchmark of the move check on the sample set's large hall (about 1450 sectors): actors
// walk 8 units a step in one of eight directions and turn when a move fails.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_world.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"

namespace
{
constexpr int32_t WALKER_TYPE = 1;
constexpr fixed_t STEP = 8 * FRACUNIT;
constexpr fixed_t DIRECTIONS[8][2] = {{STEP, 0},  {STEP, STEP},   {0, STEP},  {-STEP, STEP},
                                      {-STEP, 0}, {-STEP, -STEP}, {0, -STEP}, {STEP, -STEP}};

struct Walker
{
    AActor* actor;
    int direction;
};

// Fixed pseudo-random places inside the blockmap where an actor fits.
std::vector<Walker> SpreadWalkers(int count)
{
    uint32_t seed = 12345;
    auto next = [&seed](int range)
    {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    std::vector<Walker> walkers;
    const int width = bmapwidth * 128, height = bmapheight * 128;
    while (int(walkers.size()) < count)
    {
        const fixed_t x = bmaporgx + next(width) * FRACUNIT;
        const fixed_t y = bmaporgy + next(height) * FRACUNIT;
        auto* actor = new AActor(x, y, ONFLOORZ, WALKER_TYPE);
        if (!P_CheckPosition(actor, x, y) || tmceilingz - tmfloorz < actor->height ||
            tmfloorz != actor->z)
        {
            actor->Destroy();
            continue;
        }
        walkers.push_back({actor, next(8)});
    }
    return walkers;
}

// Argument: the number of walkers on the map.
void BM_TryMove(benchmark::State& state)
{
    BW_LoadSampleMap("MAP04");
    std::vector<Walker> walkers = SpreadWalkers(int(state.range(0)));
    size_t index = 0;
    int64_t moved = 0;
    for (auto _ : state)
    {
        Walker& walker = walkers[index];
        index = index + 1 == walkers.size() ? 0 : index + 1;
        AActor* actor = walker.actor;
        const fixed_t* step = DIRECTIONS[walker.direction];
        const bool ok = P_TryMove(actor, actor->x + step[0], actor->y + step[1]);
        if (ok)
        {
            actor->z = actor->floorz;
            ++moved;
        }
        else
        {
            walker.direction = (walker.direction + 3) & 7;
        }
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["moved"] = double(moved) / double(state.iterations());
    BW_UnloadWorld();
}
BENCHMARK(BM_TryMove)->Arg(64)->Arg(512);
} // namespace
