// Benchmark of the line-of-sight test on the sample set's large hall (about 1450 sectors):
// checks per second between actors spread over the map, some hidden by pillars, some seen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench_world.h"
#include "p_mobj.h"
#include "p_sight.h"

namespace
{
// The hall's grid: cells of 128 units every 192, aisles between them; cell (i, j) is a closed
// pillar when (5i + j) % 7 is 0.
constexpr int CELLS = 32;
constexpr int PITCH = 192;
constexpr int ACTORS = 96;

bool IsPillar(int i, int j)
{
    return (i * 5 + j) % 7 == 0;
}

// Fixed pseudo-random places: aisle crossings and the middles of platforms, never a pillar.
std::vector<AActor*> SpreadActors()
{
    std::vector<AActor*> actors;
    uint32_t seed = 12345;
    auto next = [&seed](int range)
    {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(range));
    };
    while (actors.size() < ACTORS)
    {
        const int i = next(CELLS), j = next(CELLS);
        const bool aisle = next(2) == 0;
        if (!aisle && IsPillar(i, j)) continue;
        const int offset = aisle ? 0 : PITCH / 2;
        const int x = i * PITCH + offset + (aisle && i == 0 ? 16 : 0);
        const int y = j * PITCH + offset + (aisle && j == 0 ? 16 : 0);
        actors.push_back(new AActor(x * FRACUNIT, y * FRACUNIT, ONFLOORZ, MT_PLAYER));
    }
    return actors;
}

// Ordered pairs of distinct actors, the nearer ones only when maxDistance is not 0.
std::vector<std::pair<const AActor*, const AActor*>> Pairs(int maxDistance)
{
    const std::vector<AActor*> actors = SpreadActors();
    std::vector<std::pair<const AActor*, const AActor*>> pairs;
    for (const AActor* a : actors)
        for (const AActor* b : actors)
        {
            const int64_t dx = std::llabs(int64_t(a->x) - b->x) >> FRACBITS;
            const int64_t dy = std::llabs(int64_t(a->y) - b->y) >> FRACBITS;
            if (a == b ||
                (maxDistance != 0 && dx * dx + dy * dy > int64_t(maxDistance) * maxDistance))
                continue;
            pairs.emplace_back(a, b);
        }
    return pairs;
}

// Argument: the longest distance between the actors of a pair in map units, 0 for any.
void BM_CheckSight(benchmark::State& state)
{
    BW_LoadSampleMap("MAP04");
    const auto pairs = Pairs(int(state.range(0)));
    size_t next = 0;
    int64_t seen = 0;
    for (auto _ : state)
    {
        const auto& [viewer, target] = pairs[next];
        next = next + 1 == pairs.size() ? 0 : next + 1;
        const bool sees = P_CheckSight(viewer, target);
        seen += sees;
        benchmark::DoNotOptimize(sees);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pairs"] = double(pairs.size());
    state.counters["seen"] = double(seen) / double(state.iterations());
    BW_UnloadWorld();
}
BENCHMARK(BM_CheckSight)->Arg(0)->Arg(1024);
} // namespace
