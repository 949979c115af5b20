// The real main loop under a flood of 20,000 random connection-less datagrams a second from
// 127.0.0.1: replies and bytes the budget lets out, and how late the tics start meanwhile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "c_console.h"
#include "c_cvars.h"
#include "d_main.h"
#include "g_game.h"
#include "i_net.h"
#include "i_system.h"
#include "m_argv.h"
#include "sv_connectionless.h"
#include "sv_master.h"

namespace
{
// Together these make a run of 20,000 * 5 = 100,000 datagrams, 25,000 through each of the four
// sockets.
constexpr int DATAGRAMS_PER_SECOND = 20000;
constexpr int FLOOD_SECONDS = 5;
constexpr int FLOOD_SOCKETS = 4;

// Counts from an arbitrary start and isn't moved by changes to the wall clock, so only differences
// between two calls mean something. The fraction is kept: 2 s and 500,000 ns give 2000.5.
double MonotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The main thread only: the flood's own sending is not the server's work.
double CpuSeconds()
{
    // RUSAGE_THREAD counts the calling thread alone, so both readings of a difference must come
    // from the same thread.
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The port is left 0, so bind lets the kernel pick a free one. The caller owns the descriptor and
// closes it.
int LoopbackSocket()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    return fd;
}

int FreePort()
{
    const int fd = LoopbackSocket();
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // bind chose the port, so it has to be read back; the socket is then closed so that the number
    // can be bound again.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    close(fd);
    return ntohs(local.sin_port);
}

// Lowest byte first, whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
void AppendLong(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Four in ten are status queries of 4, 6 or 8 bytes, two in ten connect requests with a
// guessed token, the rest random bytes.
std::vector<uint8_t> RandomDatagram(std::mt19937& random)
{
    std::vector<uint8_t> bytes;
    const uint32_t kind = random() % 10;
    // 0 to 128 bytes, which stands for the purely random kind; that one can therefore be an empty
    // datagram. The other kinds cut it down below.
    size_t extra = random() % 129;
    if (kind < 4)
    {
        AppendLong(bytes, STATUS_QUERY);
        extra = 2 * (random() % 3);
    }
    else if (kind < 6)
    {
        AppendLong(bytes, SERVER_CHALLENGE);
        AppendLong(bytes, random());
        // At most 60 more bytes after the two longs, so these requests are 8 to 68 bytes long.
        extra %= 61;
    }
    for (size_t i = 0; i < extra; ++i)
        bytes.push_back(static_cast<uint8_t>(random()));
    return bytes;
}

// Sends at a steady rate from its own thread: the datagrams due each millisecond, then sleeps.
class Flood
{
public:
    explicit Flood(int serverPort) : m_Port(serverPort)
    {
        for (int& fd : m_Sockets)
            fd = LoopbackSocket();
        // Started last, because Run uses the sockets and counters from its first step.
        m_Thread = std::thread([this] { Run(); });
    }
    ~Flood()
    {
        // The thread must have ended before its sockets are closed.
        Join();
        for (int fd : m_Sockets)
            close(fd);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    void Join()
    {
        // A joined thread is no longer joinable, so the destructor can call this again after the
        // benchmark has.
        if (m_Thread.joinable()) m_Thread.join();
    }
    // Only once joined.
    int Sent() const { return m_Sent; }
    int Queries() const { return m_Queries; }

private:
    void Run()
    {
        // A fixed seed gives the same sequence of datagrams in every run.
        std::mt19937 random(20000);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(static_cast<uint16_t>(m_Port));
        const int total = DATAGRAMS_PER_SECOND * FLOOD_SECONDS;
        const double start = MonotonicMs();
        while (m_Sent < total)
        {
            // The count due comes from the time since the start, not from the number of sleeps, so
            // a late wake-up is made good in the next burst: at 3.5 ms, 70 datagrams are due in
            // all. The cap at total ends the loop exactly there.
            const int due = std::min(
                total, static_cast<int>((MonotonicMs() - start) * DATAGRAMS_PER_SECOND / 1000));
            for (; m_Sent < due; ++m_Sent)
            {
                const std::vector<uint8_t> bytes = RandomDatagram(random);
                // Judged by the first two bytes only, so a random datagram that happens to begin
                // with them counts too.
                if (bytes.size() >= 4 && bytes[0] == 0xA3 && bytes[1] == 0xDB) ++m_Queries;
                // Taking the sockets in turn spreads the flood over four source ports.
                sendto(m_Sockets[m_Sent % FLOOD_SOCKETS], bytes.data(), bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&server), sizeof server);
            }
            I_Sleep(1);
        }
    }

    int m_Port;
    int m_Sockets[FLOOD_SOCKETS];
    // Plain ints, written by the flood's thread without a lock; the join is what lets another
    // thread read them.
    int m_Sent = 0;
    int m_Queries = 0;
    std::thread m_Thread;
};

// Points the server at a free loopback port, then runs its frames on this thread while a Flood
// sends from another. The results are differences between readings taken before and after, and the
// arguments and console input are put back at the end.
void BM_ConnectionlessFlood(benchmark::State& state)
{
    const std::vector<std::string> savedArgs = Args.All();
    Args.SetArgs({"tovsrv", "-port", std::to_string(FreePort())});
    SV_InitNetwork();
    const int devNull = open("/dev/null", O_RDONLY);
    I_SetConsoleInput(devNull);
    // Strangers are answered only while a level runs; an empty one costs the tic nothing.
    GameState = GS_LEVEL;
    for (auto _ : state)
    {
        // A copy, so that it keeps the starting values while the server goes on counting.
        const ConnectionlessCounts before = SV_ConnectionlessCounts();
        // Starts level with the clock, so tics that passed during the setup aren't taken as due.
        LastRunTic = LoopClock.currentTic();
        double lateSum = 0, lateWorst = 0, passWorst = 0;
        int tics = 0;
        const double cpuStart = CpuSeconds();
        const double wallStart = MonotonicMs();
        {
            Flood flood(atoi(port.cstring()));
            // The extra 100 ms lets the server handle the last datagrams after the flood ends.
            while (MonotonicMs() - wallStart < FLOOD_SECONDS * 1000.0 + 100)
            {
                const uint64_t due = LoopClock.currentTic();
                const double passStart = MonotonicMs();
                // A pass is counted once, even if the clock has moved on several tics. The due
                // tic's start is rounded up to a whole millisecond at 35 tics a second: tic 1
                // starts at 1034 / 35 = 29 ms, tic 35 at 1000 ms.
                if (due != LastRunTic)
                {
                    // Late against the first millisecond of the due tic.
                    const double late = static_cast<double>(I_MilliTime()) -
                                        static_cast<double>((due * 1000 + 34) / 35);
                    lateSum += late;
                    lateWorst = std::max(lateWorst, late);
                    ++tics;
                }
                SV_RunFrame();
                passWorst = std::max(passWorst, MonotonicMs() - passStart);
            }
            // Must come before Sent and Queries are read.
            flood.Join();
            state.counters["datagrams_sent"] = flood.Sent();
            state.counters["queries_sent"] = flood.Queries();
        }
        const double seconds = (MonotonicMs() - wallStart) / 1000;
        const ConnectionlessCounts& after = SV_ConnectionlessCounts();
        const double replies = static_cast<double>(after.repliesSent - before.repliesSent);
        const double dropped = static_cast<double>(after.repliesDropped - before.repliesDropped);
        // Each reply counted is either sent or dropped, so the sum can be set against
        // queries_sent.
        state.counters["queries_seen"] = replies + dropped;
        state.counters["replies_per_s"] = replies / seconds;
        state.counters["reply_bytes_per_s"] =
            static_cast<double>(after.bytesSent - before.bytesSent) / seconds;
        state.counters["tics_per_s"] = tics / seconds;
        state.counters["late_mean_ms"] = tics > 0 ? lateSum / tics : 0;
        state.counters["late_worst_ms"] = lateWorst;
        state.counters["pass_worst_ms"] = passWorst;
        // 100 is one core kept fully busy: 0.5 s of processor time in 5 s gives 10.
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpuStart) / seconds;
    }
    // Switched back before devNull is closed, so the console isn't left with a closed descriptor.
    I_SetConsoleInput(STDIN_FILENO);
    close(devNull);
    NET_CloseSocket();
    Args.SetArgs(savedArgs);
}
// One iteration is already a run of over five seconds, and the counters are overwritten by each.
// Real time is used because processor time would leave out the waiting.
BENCHMARK(BM_ConnectionlessFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
