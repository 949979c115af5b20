// The world the simulation benchmarks run in: a map of the data files built beside the
// benchmark program, loaded fresh, and left clean for the next benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

struct player_t;

// Unloads any level, reloads the resource file and the sample data set, builds the
// registries and the angle tables, and loads the map.
void BW_LoadSampleMap(const char* map);
// Destroys every actor and unloads the level, so no actor or sector node outlives it.
void BW_UnloadWorld();
// A player who joins the loaded map at a start there (angle in degrees), reborn with the
// starting inventory.
player_t& BW_SpawnPlayer(int16_t x, int16_t y, int16_t angle);

// Runs every thinker once an iteration, and reports thinkers a second and the share of one
// tic's 28.6 ms budget that an iteration took (budget_percent).
template <class Thinker>
void BW_TimeTics(benchmark::State& state, const std::vector<Thinker*>& thinkers)
{
    constexpr double TIC_BUDGET_SECONDS = 1.0 / 35;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (Thinker* thinker : thinkers)
            thinker->RunThink();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(state.iterations() * int64_t(thinkers.size()));
    state.counters["budget_percent"] =
        100 * elapsed.count() / double(state.iterations()) / TIC_BUDGET_SECONDS;
}
