// Benchmark of the map builder: a generated grid of rooms with about 5000 lines, from the
// description text to all eleven lumps.
#include "map_builder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// side x side rooms of 128 units, each with its own floor height, so every inner wall is a
// two-sided line: 2 * side * (side + 1) lines in all.
std::string GridDescription(int side)
{
    std::string text = "map MAP01\ndefault floorflat=FLOOR1 ceilflat=CEIL1 wall=WALL1\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
        {
            const int x = i * 128 - 3200, y = j * 128 - 3200;
            text += "sector r" + std::to_string(i) + "_" + std::to_string(j) +
                    " rect=" + std::to_string(x) + "," + std::to_string(y) + "," +
                    std::to_string(x + 128) + "," + std::to_string(y + 128) +
                    " floor=" + std::to_string((i * 7 + j * 3) % 5 * 8) + "\n";
        }
    return text;
}

void BM_MapBuilder_Grid(benchmark::State& state)
{
    const std::string description = GridDescription(int(state.range(0)));
    size_t lineBytes = 0;
    for (auto _ : state)
    {
        const std::vector<WadLump> lumps = MB_BuildMap(description);
        lineBytes = lumps[2].data.size();
        benchmark::DoNotOptimize(lumps.data());
    }
    state.counters["lines"] = double(lineBytes / 14);
}
BENCHMARK(BM_MapBuilder_Grid)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
} // namespace
