// Benchmarks of the zone's common patterns: a level load's many small level blocks freed by
// tag (against the system heap), thinker churn, and a lump cache purging its oldest entries.
#include "z_zone.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// Sizes of a level's small structures: vertices, lines, sides, sectors, thinkers.
std::vector<size_t> LevelSizes(size_t count)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<size_t> size(16, 256);
    std::vector<size_t> sizes(count);
    for (size_t& s : sizes)
        s = size(random);
    return sizes;
}

// Blocks that live for the whole run, as the lump directory and tables do.
void AllocateStaticBlocks()
{
    for (int i = 0; i < 200; ++i)
        Z_Malloc(4096, PU_STATIC, nullptr);
}

void BM_ZoneLevelLoad(benchmark::State& state)
{
    Z_InitZone();
    AllocateStaticBlocks();
    const std::vector<size_t> sizes = LevelSizes(state.range(0));
    for (auto _ : state)
    {
        for (const size_t size : sizes)
            benchmark::DoNotOptimize(Z_Malloc(size, PU_LEVEL, nullptr));
        Z_FreeTags(PU_LEVEL, PU_PURGELEVEL - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}
BENCHMARK(BM_ZoneLevelLoad)->Arg(1000)->Arg(50000);

// The same level load on the system heap, for comparison.
void BM_SystemHeapLevelLoad(benchmark::State& state)
{
    const std::vector<size_t> sizes = LevelSizes(state.range(0));
    std::vector<void*> blocks(sizes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
            benchmark::DoNotOptimize(blocks[i] = std::malloc(sizes[i]));
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}
BENCHMARK(BM_SystemHeapLevelLoad)->Arg(1000)->Arg(50000);

// Missiles and effects spawned and destroyed in random order while a level runs.
void BM_ZoneThinkerChurn(benchmark::State& state)
{
    Z_InitZone();
    AllocateStaticBlocks();
    std::mt19937 random(2);
    std::vector<void*> live(2000);
    for (void*& block : live)
        block = Z_Malloc(200, PU_LEVSPEC, nullptr);
    std::uniform_int_distribution<size_t> pick(0, live.size() - 1);
    for (auto _ : state)
    {
        void*& block = live[pick(random)];
        Z_Free(block);
        block = Z_Malloc(200, PU_LEVSPEC, nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ZoneThinkerChurn);

// Lumps of 1 to 16 KiB cached in a zone that holds only part of them, so new entries purge
// old ones; a cached entry in use is locked and released again, as the lump cache does.
void BM_ZoneCacheChurn(benchmark::State& state)
{
    constexpr size_t WINDOW = 1 << 20;
    Z_InitZone();
    Z_Malloc(Z_ZoneStats().largestFree - WINDOW, PU_STATIC, nullptr);
    std::mt19937 random(3);
    std::vector<void*> cache(1024, nullptr);
    std::vector<size_t> sizes(cache.size());
    std::uniform_int_distribution<size_t> size(1024, 16384);
    for (size_t& s : sizes)
        s = size(random);
    std::uniform_int_distribution<size_t> pick(0, cache.size() - 1);
    int64_t misses = 0;
    for (auto _ : state)
    {
        const size_t lump = pick(random);
        if (cache[lump] == nullptr)
        {
            Z_Malloc(sizes[lump], PU_CACHE, &cache[lump]);
            ++misses;
        }
        Z_ChangeTag(cache[lump], PU_STATIC);
        Z_ChangeTag(cache[lump], PU_CACHE);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["misses"] = benchmark::Counter(double(misses) / double(state.iterations()));
}
BENCHMARK(BM_ZoneCacheChurn);
} // namespace
