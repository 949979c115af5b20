// What the helper threads may see of the server: a copy of its facts and counters that the
// main loop publishes under a lock once a second, and the record of tic times it is made from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "i_net.h"
#include "net_status.h"
#include "sv_connectionless.h"

// Upper bounds of the tic-time buckets, in seconds; 0.0286 is the budget of one tic.
constexpr std::array<double, 10> TIC_TIME_BOUNDS = {0.0005, 0.001,  0.002, 0.005, 0.01,
                                                    0.02,   0.0286, 0.05,  0.1,   0.25};

struct TicTimes
{
    // Tics per bucket, not summed up; the last one counts the tics above every bound.
    std::array<uint64_t, TIC_TIME_BOUNDS.size() + 1> buckets{};
    uint64_t count = 0;
    double seconds = 0;
};

struct ServerSnapshot
{
    // The facts of the status reply, read back from the bytes a browser would be sent.
    StatusReply status;
    std::vector<int64_t> secondsConnected; // one for each player of status.roster
    int64_t tics = 0;
    TicTimes ticTimes;
    size_t clients = 0; // every client record, in the game or not
    NetTraffic traffic{};
    ConnectionlessCounts queries{};
    uint64_t decodeErrors = 0;
};

// Around every game tic, on the main thread.
uint64_t SV_TicStarted();
void SV_TicEnded(uint64_t started);

// Main thread: the server as it is now, then the copy the other threads may read.
void SV_GatherSnapshot(ServerSnapshot& snapshot);
void SV_PublishSnapshot(const ServerSnapshot& snapshot);
// Any thread: the latest published copy; false before the first.
bool SV_LatestSnapshot(ServerSnapshot& snapshot);
