// Benchmark of the replication: a sample map with its things spawned and every record's player
// standing on it, one tic of updates per iteration, with and without the datagrams, and the
// full update of a client joining while switches pop back.
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <vector>

#include "bench_world.h"
#include "c_cvars.h"
#include "d_main.h"
#include "d_player.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "p_switch.h"
#include "sv_main.h"
#include "sv_packet.h"
#include "sv_world.h"

namespace
{
const char* const MAPS[] = {"MAP01", "MAP04"};

void SetSetting(cvar_t& var, const char* text)
{
    var.ForceSet(text);
    C_SetLatchedCvars();
}

// Players stand where the map's things stand (shifted a little), in turn.
void AddPlayers(int count, const std::vector<mapthing2_t>& places)
{
    for (int i = 0; i < count; ++i)
    {
        player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
        player.playerstate = PST_LIVE;
        const mapthing2_t& place = places[static_cast<size_t>(i) % places.size()];
        const fixed_t shift = (i / static_cast<int>(places.size())) * 24 * FRACUNIT;
        auto* body =
            new AActor(place.x * FRACUNIT + shift, place.y * FRACUNIT, ONFLOORZ, MT_PLAYER);
        body->player = &player;
        player.mo = body->self;
        SV_SpawnMobj(body);
    }
}

// Deathmatch on the map with its monsters and items; no player starts take a body.
void StartGame(const char* map, int records)
{
    SetSetting(maxplayers, "255");
    SetSetting(deathmatch, "1");
    SetSetting(sv_networkcompression, "0");
    BW_LoadSampleMap(map);
    std::vector<mapthing2_t> things = P_LoadThings(map);
    for (mapthing2_t& thing : things)
        P_SpawnMapThing(thing, 0);
    AddPlayers(records, things);
}

void ClearStreams()
{
    for (player_t& player : players)
    {
        SZ_Clear(player.client.reliable);
        SZ_Clear(player.client.unreliable);
    }
}

// Until every record knows what it should, the first tics introduce; measure after them.
void SettleIntroductions()
{
    for (int tic = 0; tic < 100; ++tic)
    {
        ++GameTic;
        SV_UpdateClients();
        ClearStreams();
    }
}

void RunTics(benchmark::State& state, bool send)
{
    StartGame(MAPS[state.range(0)], static_cast<int>(state.range(1)));
    SettleIntroductions();
    for (auto _ : state)
    {
        ++GameTic;
        SV_UpdateClients();
        if (send)
            for (player_t& player : players)
                SV_SendPacket(player);
        else
            ClearStreams();
    }
    state.SetLabel(MAPS[state.range(0)]);
    state.counters["records"] = static_cast<double>(players.size());
    state.counters["actors"] = static_cast<double>(P_NetIDsInUse());
    BW_UnloadWorld();
}

void BM_UpdateClients(benchmark::State& state)
{
    RunTics(state, false);
}

void BM_UpdateAndSend(benchmark::State& state)
{
    RunTics(state, true);
}

// Every line is asked for its button: a few buttons run among the map's thousands of lines and
// actors.
void BM_FullUpdate(benchmark::State& state)
{
    StartGame(MAPS[state.range(0)], static_cast<int>(state.range(1)));
    constexpr int BUTTONS = 8;
    for (int i = 0; i < BUTTONS; ++i)
        new DActiveButton(&lines[i * (numlines / BUTTONS)], DActiveButton::BUTTON_MIDDLE, 0,
                          BUTTONTIME, 0, 0);
    SettleIntroductions();
    player_t& joiner = players.front();
    for (auto _ : state)
    {
        SV_ClientFullUpdate(joiner);
        ClearStreams();
    }
    state.SetLabel(MAPS[state.range(0)]);
    state.counters["lines"] = static_cast<double>(numlines);
    state.counters["actors"] = static_cast<double>(P_NetIDsInUse());
    BW_UnloadWorld();
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int map = 0; map < static_cast<int>(std::size(MAPS)); ++map)
        for (int records : {8, 32, 64, 255})
            benchmark->Args({map, records});
    benchmark->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_UpdateClients)->Apply(Sizes);
BENCHMARK(BM_UpdateAndSend)->Apply(Sizes);
BENCHMARK(BM_FullUpdate)->Args({1, 64})->Unit(benchmark::kMicrosecond);
} // namespace
