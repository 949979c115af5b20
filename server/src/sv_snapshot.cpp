// What the helper threads may see of the server: a copy of its facts and counters that the
// main loop publishes under a lock once a second, and the record of tic times it is made from.
#include "sv_snapshot.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "d_main.h"
#include "d_player.h"
#include "sv_main.h"
#include "sv_master.h"
#include "sv_rproto.h"
#include "version.h"

REGISTER_VERSION(sv_snapshot_cpp);

namespace
{
// Main thread only.
TicTimes RecordedTicTimes;

struct Published
{
    std::mutex lock;
    ServerSnapshot snapshot;
    bool ready = false;
};

// Built on first use and never destroyed: a helper thread may still read it while static
// destructors run.
Published& Shared()
{
    static auto* shared = new Published;
    return *shared;
}

MessageBuffer& ReplyBuffer()
{
    static auto* buffer = new MessageBuffer(MAX_DATAGRAM);
    return *buffer;
}

size_t BucketOf(double seconds)
{
    const auto bound = std::lower_bound(TIC_TIME_BOUNDS.begin(), TIC_TIME_BOUNDS.end(), seconds);
    return static_cast<size_t>(bound - TIC_TIME_BOUNDS.begin());
}

// The reply's facts as a browser reads them, so both always tell the same.
void GatherStatus(ServerSnapshot& snapshot)
{
    const ServerStatus& status = SV_GatherStatus(NetAddress{}, std::nullopt);
    MessageBuffer& buffer = ReplyBuffer();
    SZ_Clear(buffer);
    SV_WriteStatus(buffer, status);
    snapshot.status =
        NET_ReadStatusReply({buffer.data, buffer.length}, false).value_or(StatusReply{});
    snapshot.secondsConnected.resize(snapshot.status.roster.size());
    for (size_t i = 0; i < snapshot.secondsConnected.size(); ++i)
        snapshot.secondsConnected[i] =
            std::max<int64_t>(0, status.now - status.players[i].jointime);
}
} // namespace

uint64_t SV_TicStarted()
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint64_t>(now.count());
}

void SV_TicEnded(uint64_t started)
{
    const double seconds = static_cast<double>(SV_TicStarted() - started) / 1e9;
    ++RecordedTicTimes.buckets[BucketOf(seconds)];
    ++RecordedTicTimes.count;
    RecordedTicTimes.seconds += seconds;
}

void SV_GatherSnapshot(ServerSnapshot& snapshot)
{
    GatherStatus(snapshot);
    snapshot.tics = GameTic;
    snapshot.ticTimes = RecordedTicTimes;
    snapshot.clients = players.size();
    snapshot.traffic = NET_Traffic();
    snapshot.queries = SV_ConnectionlessCounts();
    snapshot.decodeErrors = SV_DecodeErrors();
}

void SV_PublishSnapshot(const ServerSnapshot& snapshot)
{
    Published& shared = Shared();
    const std::lock_guard<std::mutex> hold(shared.lock);
    shared.snapshot = snapshot;
    shared.ready = true;
}

bool SV_LatestSnapshot(ServerSnapshot& snapshot)
{
    Published& shared = Shared();
    const std::lock_guard<std::mutex> hold(shared.lock);
    if (shared.ready) snapshot = shared.snapshot;
    return shared.ready;
}
