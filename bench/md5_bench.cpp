// Benchmark of the MD5 digest: throughput over a buffer the size of a small data file.
#include "md5.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void BM_MD5_Sum(benchmark::State& state)
{
    std::vector<uint8_t> buffer(size_t(1) << 20);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = uint8_t(i * 131 + 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(MD5_Sum(buffer));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_MD5_Sum);
} // namespace
