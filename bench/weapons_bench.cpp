// Benchmark of hitscan volleys on the sample set's large hall: a player fires the shotgun or the
// super shotgun into a crowd of 32 zombies standing on the platforms in front of him, hardy
// enough to outlast every volley, so each one meets the same crowd.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_world.h"
#include "d_player.h"
#include "dobject.h"
#include "dthinker.h"
#include "info.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "p_pspr.h"

namespace
{
// Player 1's start of the hall, in an aisle facing north; the crowd stands 8 wide and 4 deep
// on the platforms 100 to 250 units ahead.
constexpr int16_t START_X = 192, START_Y = 192, START_ANGLE = 90;
constexpr int32_t MT_POSSESSED = 1;
constexpr int CROWD_COLUMNS = 8, CROWD_ROWS = 4;
constexpr int CROWD_LEFT = 80, CROWD_NEAR = 300, CROWD_SPACING = 48;
constexpr int32_t CROWD_HEALTH = 1 << 30;
// The firing states of the two shotguns, whose actions fire the volley.
constexpr int32_t S_SGUN_FIRE = 22, S_DSGUN_FIRE = 36;

player_t& StartShooter()
{
    BW_LoadSampleMap("MAP04");
    player_t& player = BW_SpawnPlayer(START_X, START_Y, START_ANGLE);
    for (int row = 0; row < CROWD_ROWS; ++row)
        for (int column = 0; column < CROWD_COLUMNS; ++column)
        {
            auto* zombie =
                new AActor((CROWD_LEFT + column * CROWD_SPACING) * FRACUNIT,
                           (CROWD_NEAR + row * CROWD_SPACING) * FRACUNIT, ONFLOORZ, MT_POSSESSED);
            zombie->health = CROWD_HEALTH;
        }
    return player;
}

int64_t Hits;
void CountHit(AActor*, AActor*, AActor*, int, int, int)
{
    ++Hits;
}

// The puffs and blood a volley left, removed so every volley meets the same world.
void RemoveHitEffects()
{
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!thinker->IsKindOf(&AActor::StaticType)) continue;
        auto* actor = static_cast<AActor*>(thinker);
        if (actor->type == MT_PUFF || actor->type == MT_BLOOD) actor->Destroy();
    }
    DObject::DeleteDestroyed();
}

// Argument: the firing state.
void BM_ShotgunVolley(benchmark::State& state)
{
    const auto firing = static_cast<int32_t>(state.range(0));
    player_t& player = StartShooter();
    player.readyweapon = firing == S_SGUN_FIRE ? wp_shotgun : wp_supershotgun;
    Hits = 0;
    P_DamageMobjObserver = CountHit;
    for (auto _ : state)
    {
        player.ammo[am_shell] = 50;
        P_SetPsprite(player, ps_weapon, firing);
        state.PauseTiming();
        RemoveHitEffects();
        state.ResumeTiming();
    }
    P_DamageMobjObserver = nullptr;
    state.counters["hits_per_volley"] = double(Hits) / double(state.iterations());
    state.SetLabel(firing == S_SGUN_FIRE ? "shotgun, 7 pellets" : "super shotgun, 20 pellets");
    BW_UnloadWorld();
}
BENCHMARK(BM_ShotgunVolley)->Arg(S_SGUN_FIRE)->Arg(S_DSGUN_FIRE)->Unit(benchmark::kMicrosecond);
} // namespace
