// Benchmarks of the fixed-point arithmetic and the direction between two points: time per
// call over a ring of varied operands, so neither branch prediction nor folding flatters them.
#include "m_fixed.h"
#include "tables.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr size_t RING = 1024;

// Operands spread over every octant and over map-sized magnitudes.
std::vector<fixed_t> Operands()
{
    std::vector<fixed_t> values(RING);
    uint32_t state = 12345;
    for (fixed_t& value : values)
    {
        state = state * 1664525u + 1013904223u;
        value = static_cast<fixed_t>(state) >> 4;
    }
    return values;
}

void BM_R_PointToAngle(benchmark::State& state)
{
    R_InitTables();
    const std::vector<fixed_t> v = Operands();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(R_PointToAngle(v[i], v[i + 1], v[i + 2], v[i + 3]));
        i = (i + 4) % RING;
    }
}
BENCHMARK(BM_R_PointToAngle);

// Halving the numerators keeps most quotients past the guard, on the division path.
fixed_t FixedDivPastGuard(fixed_t a, fixed_t b)
{
    return FixedDiv(a >> 8, b);
}

template <fixed_t (*Operation)(fixed_t, fixed_t)> void BM_Fixed(benchmark::State& state)
{
    const std::vector<fixed_t> v = Operands();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Operation(v[i], v[i + 1]));
        i = (i + 2) % RING;
    }
}
BENCHMARK(BM_Fixed<FixedMul>);
BENCHMARK(BM_Fixed<FixedDivPastGuard>);
} // namespace
