// The idle main loop against the real clock: how evenly tics start and how little CPU an
// idle server uses while it sleeps in the network wait, with and without the HTTP endpoints.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <httplib.h>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "c_console.h"
#include "d_main.h"
#include "i_system.h"
#include "sv_http.h"

namespace
{
double CpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double MonotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The first millisecond at which the tic clock reads tic.
double DueMs(uint64_t tic)
{
    return static_cast<double>((tic * 1000 + TICS_PER_SECOND - 1) / TICS_PER_SECOND);
}

struct Spread
{
    double sum = 0, sumSquares = 0, worst = 0;
    int count = 0;

    void Add(double x)
    {
        sum += x;
        sumSquares += x * x;
        worst = std::max(worst, std::fabs(x));
        ++count;
    }
    double Mean() const { return sum / count; }
    double Deviation() const
    {
        return std::sqrt(std::max(0.0, sumSquares / count - Mean() * Mean()));
    }
};

// The HTTP endpoints on a free port, asked for /metrics ten times a second from another
// thread while they live.
class ScrapedEndpoints
{
public:
    ScrapedEndpoints() : m_Port(SV_StartHttpOn("127.0.0.1", 0))
    {
        m_Scraper = std::thread(
            [this]
            {
                httplib::Client client("127.0.0.1", m_Port);
                while (!m_Stop)
                {
                    client.Get("/metrics");
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
    }
    ~ScrapedEndpoints()
    {
        m_Stop = true;
        m_Scraper.join();
        SV_StopHttp();
    }
    ScrapedEndpoints(const ScrapedEndpoints&) = delete;
    ScrapedEndpoints& operator=(const ScrapedEndpoints&) = delete;

private:
    int m_Port;
    std::atomic<bool> m_Stop{false};
    std::thread m_Scraper;
};

// Runs the loop for ten seconds (350 tics): how late each tic started against its due time,
// the intervals between tics, and the CPU used meanwhile; with arg 1 the HTTP endpoints run
// and are scraped meanwhile.
void BM_IdleLoopTicTiming(benchmark::State& state)
{
    const std::unique_ptr<ScrapedEndpoints> endpoints =
        state.range(0) != 0 ? std::make_unique<ScrapedEndpoints>() : nullptr;
    const int devNull = open("/dev/null", O_RDONLY);
    I_SetConsoleInput(devNull);
    for (auto _ : state)
    {
        LastRunTic = LoopClock.currentTic();
        Spread lateness, intervals;
        double lastStart = 0;
        const double cpuStart = CpuSeconds();
        const double wallStart = MonotonicMs();
        while (lateness.count < 350)
        {
            const uint64_t due = LoopClock.currentTic();
            const double startMs = static_cast<double>(I_MilliTime());
            const double monotonic = MonotonicMs();
            if (due != LastRunTic)
            {
                lateness.Add(startMs - DueMs(due));
                if (lastStart != 0) intervals.Add(monotonic - lastStart);
                lastStart = monotonic;
            }
            SV_RunFrame();
        }
        const double wall = MonotonicMs() - wallStart;
        const double cpu = CpuSeconds() - cpuStart;

        state.counters["late_mean_ms"] = lateness.Mean();
        state.counters["late_worst_ms"] = lateness.worst;
        state.counters["interval_mean_ms"] = intervals.Mean();
        state.counters["interval_stddev_ms"] = intervals.Deviation();
        state.counters["cpu_percent"] = 100.0 * cpu * 1000.0 / wall;
    }
    I_SetConsoleInput(STDIN_FILENO);
    close(devNull);
}
BENCHMARK(BM_IdleLoopTicTiming)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
