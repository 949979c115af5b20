// Benchmark of sector movers on the sample set's large hall: half perpetual lifts carrying an
// actor each, half crushers holding above one, every mover thinking once per tic, set against
// the 28.6 ms budget of one tic.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_world.h"
#include "dsectoreffect.h"
#include "dthinker.h"
#include "p_ceiling.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_setup.h"
#include "p_spec.h"

namespace
{
constexpr int32_t STANDER_TYPE = MT_PLAYER;
// Tags no sample map uses.
constexpr int FIRST_TAG = 1000;

// A raised platform of the hall with an actor standing at its centre.
bool StandOn(sector_t& sector)
{
    if (sector.floorheight <= 0 || sector.ceilingheight <= sector.floorheight) return false;
    const fixed_t x = sector.soundorg[0], y = sector.soundorg[1];
    if (R_PointInSubsector(x, y)->sector != &sector) return false;
    auto* actor = new AActor(x, y, ONFLOORZ, STANDER_TYPE);
    actor->flags |= MF_SOLID | MF_SHOOTABLE;
    return true;
}

// Every other mover a lift, the rest crushers; each on a sector of a tag of its own.
std::vector<DMover*> StartMovers(int count)
{
    std::vector<int> chosen;
    for (int32_t i = 0; i < numsectors && int(chosen.size()) < count; ++i)
        if (StandOn(sectors[i])) chosen.push_back(i);
    for (size_t n = 0; n < chosen.size(); ++n)
        sectors[chosen[n]].tag = int16_t(FIRST_TAG + n);
    P_BuildTagChains();
    std::vector<DMover*> movers;
    for (size_t n = 0; n < chosen.size(); ++n)
    {
        const int tag = FIRST_TAG + int(n);
        if (n % 2 == 0)
            EV_DoPlat(tag, nullptr, DPlat::platPerpetualRaise, 0, 2 * FRACUNIT, 8, 0, 0);
        else
            EV_DoCeiling(DCeiling::ceilCrushAndRaise, nullptr, tag, 4 * FRACUNIT, 4 * FRACUNIT, 0,
                         false, 0, 0);
        sector_t& sector = sectors[chosen[n]];
        DSectorEffect* mover = n % 2 == 0 ? sector.floordata : sector.ceilingdata;
        movers.push_back(static_cast<DMover*>(mover));
    }
    return movers;
}

// Argument: the number of movers. One iteration is one tic of every mover.
void BM_MoversTic(benchmark::State& state)
{
    BW_LoadSampleMap("MAP04");
    const std::vector<DMover*> movers = StartMovers(int(state.range(0)));
    if (int(movers.size()) != state.range(0))
    {
        state.SkipWithError("not enough raised platforms");
        BW_UnloadWorld();
        return;
    }
    // Let the crushers come down onto their actors first.
    for (int tic = 0; tic < 64; ++tic)
        for (DMover* mover : movers)
            mover->RunThink();
    BW_TimeTics(state, movers);
    BW_UnloadWorld();
}
BENCHMARK(BM_MoversTic)->Arg(50)->Arg(200);
} // namespace
