// Benchmark of map loading: the sample set's MAP04 and a generated map of about 20,000 lines,
// from the lumps to the grouped in-memory map, with the zone memory the loaded map holds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "c_output.h"
#include "data_directory.h"
#include "i_error.h"
#include "map_builder.h"
#include "p_setup.h"
#include "r_data.h"
#include "w_wad.h"
#include "z_zone.h"

namespace
{
const std::string SOURCE_DIR =
    std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/..";

// The generator's description with the map renamed, read from its standard output.
std::string GeneratedDescription(int cells, const char* name)
{
    const std::string command =
        "sh " + SOURCE_DIR + "/tools/gen-benchmark-map.sh " + std::to_string(cells);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) abort();
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, n);
    pclose(pipe);
    const size_t marker = text.find("map MAP04");
    if (marker == std::string::npos) abort();
    return text.replace(marker, 9, std::string("map ") + name);
}

void Discard(const char*) {}

// The sample data set with MAP05, a 63 x 63 hall of the generator, loaded once: about 16,000
// lines, nearly all two-sided, as many as the format's 32767 sides allow.
void LoadDataOnce()
{
    static bool loaded = false;
    if (loaded) return;
    C_SetRemoteConsoleCopy(Discard);
    WadImage image = DD_ReadDirectory(SOURCE_DIR + "/data/sample", WadKind::Iwad);
    MB_AddMap(image, GeneratedDescription(63, "MAP05"));
    char directory[] = "/tmp/level_load_bench.XXXXXX";
    if (mkdtemp(directory) == nullptr) abort();
    const std::string path = std::string(directory) + "/sample.wad";
    WW_WriteFile(image, path);
    Z_InitZone();
    W_InitFiles({path});
    unlink(path.c_str());
    rmdir(directory);
    R_Init();
    loaded = true;
}

unsigned ZoneInUse()
{
    const ZoneStats stats = Z_ZoneStats();
    return stats.lockedBytes + stats.purgeableBytes;
}

void BM_LoadLevel(benchmark::State& state, const char* map)
{
    unsigned held = 0;
    try
    {
        LoadDataOnce();
        P_FreeLevelData();
        const unsigned before = ZoneInUse();
        for (auto _ : state)
        {
            P_LoadLevelData(map);
            held = ZoneInUse() - before;
            benchmark::DoNotOptimize(lines);
        }
    }
    catch (const CVarkError& error)
    {
        state.SkipWithError(error.GetMessage().c_str());
        return;
    }
    state.counters["lines"] = double(numlines);
    state.counters["sectors"] = double(numsectors);
    // Loading only adds level blocks, so what the map holds is the load's peak.
    state.counters["zone_kib"] = double(held) / 1024.0;
    P_FreeLevelData();
}
BENCHMARK_CAPTURE(BM_LoadLevel, sample_map04, "MAP04")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadLevel, generated_map05, "MAP05")->Unit(benchmark::kMillisecond);
} // namespace
