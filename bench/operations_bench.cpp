// What the operations hooks cost the main loop and the endpoints: timing one tic, gathering
// and publishing the once-a-second snapshot, one pass's hook, and one /metrics request, set
// against the 28.6 ms budget of one tic.
#include <benchmark/benchmark.h>

#include <cstring>
#include <httplib.h>
#include <string>

#include "d_player.h"
#include "sv_http.h"
#include "sv_metrics.h"
#include "sv_operations.h"
#include "sv_snapshot.h"

namespace
{
// In-game records with names, as the status reply and the snapshot list them.
class Roster
{
public:
    explicit Roster(int64_t count)
    {
        for (int64_t i = 0; i < count; ++i)
        {
            player_t& player = players.emplace_back();
            player.number = static_cast<uint8_t>(i + 1);
            player.playerstate = PST_LIVE;
            const std::string name = "Player " + std::to_string(i);
            snprintf(player.userinfo.netname, sizeof player.userinfo.netname, "%s", name.c_str());
        }
    }
    ~Roster() { players.clear(); }
    Roster(const Roster&) = delete;
    Roster& operator=(const Roster&) = delete;
};

void BM_TicTiming(benchmark::State& state)
{
    for (auto _ : state)
        SV_TicEnded(SV_TicStarted());
}
BENCHMARK(BM_TicTiming);

void BM_SnapshotGatherAndPublish(benchmark::State& state)
{
    const Roster roster(state.range(0));
    ServerSnapshot snapshot;
    for (auto _ : state)
    {
        SV_GatherSnapshot(snapshot);
        SV_PublishSnapshot(snapshot);
    }
    state.counters["players"] = static_cast<double>(snapshot.status.roster.size());
}
BENCHMARK(BM_SnapshotGatherAndPublish)->Arg(0)->Arg(16)->Arg(64);

// The hook of a pass that ran tics, in the passes between two snapshots: the watchdog check.
void BM_OperationsFramePass(benchmark::State& state)
{
    for (auto _ : state)
        SV_OperationsFrame();
}
BENCHMARK(BM_OperationsFramePass);

void BM_MetricsText(benchmark::State& state)
{
    ServerSnapshot snapshot;
    SV_GatherSnapshot(snapshot);
    size_t bytes = 0;
    for (auto _ : state)
        bytes = SV_MetricsText(snapshot).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MetricsText);

// One GET /metrics through the endpoints' threads over 127.0.0.1, on a kept connection
// (arg 1) or a new one each time (arg 0).
void BM_MetricsRequest(benchmark::State& state)
{
    const Roster roster(16);
    ServerSnapshot snapshot;
    SV_GatherSnapshot(snapshot);
    SV_PublishSnapshot(snapshot);
    const int port = SV_StartHttpOn("127.0.0.1", 0);
    if (port == 0)
    {
        state.SkipWithError("the endpoints could not bind");
        return;
    }
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(state.range(0) != 0);
    for (auto _ : state)
    {
        const httplib::Result result = client.Get("/metrics");
        if (!result || result->status != 200)
        {
            state.SkipWithError("a request failed");
            break;
        }
    }
    SV_StopHttp();
}
BENCHMARK(BM_MetricsRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
