// Benchmark of point pushers on the sample set's large hall: sources of a wide reach among
// players standing in the aisles, every pusher thinking once per tic, set against the 28.6 ms
// budget of one tic.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_world.h"
#include "d_player.h"
#include "p_mobj.h"
#include "p_pusher.h"
#include "p_setup.h"

namespace
{
// MAP04's hall: 32 x 32 cells of 192 units, aisles on the cell corners.
constexpr int CELL = 192;
constexpr int CELLS = 32;
constexpr int PLAYERS = 16;
// Reach 2 x magnitude: 1024 units, 16 x 16 blocks of the blockmap around each source.
constexpr int MAGNITUDE = 512;

int16_t Aisle(int index)
{
    return int16_t(CELL * (1 + index % (CELLS - 1)));
}

// Argument: the number of pushers. One iteration is one tic of every pusher.
void BM_PointPushersTic(benchmark::State& state)
{
    BW_LoadSampleMap("MAP04");
    sectors[0].special |= PUSH_MASK;
    players.reserve(PLAYERS);
    for (int i = 0; i < PLAYERS; ++i)
        BW_SpawnPlayer(Aisle(7 * i + 3), Aisle(5 * i + 11), 0);
    std::vector<DPusher*> pushers;
    for (int i = 0; i < state.range(0); ++i)
    {
        auto* source = new AActor(Aisle(3 * i) << FRACBITS, Aisle(11 * i + 5) << FRACBITS, ONFLOORZ,
                                  i % 2 == 0 ? MT_PULL : MT_PUSH);
        pushers.push_back(new DPusher(DPusher::p_push, nullptr, MAGNITUDE, 0, source,
                                      int32_t(source->subsector->sector - sectors)));
        source->subsector->sector->special |= PUSH_MASK;
    }
    BW_TimeTics(state, pushers);
    BW_UnloadWorld();
}
BENCHMARK(BM_PointPushersTic)->Arg(8)->Arg(64);
} // namespace
