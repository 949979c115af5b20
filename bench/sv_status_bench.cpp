// Benchmark of one status reply: gathering the server's state, writing the reply, the whole
// reply with its send to 127.0.0.1, and the budgets and token that come with every reply, set
// against the 28.6 ms budget of one tic.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "i_net.h"
#include "i_system.h"
#include "m_argv.h"
#include "sv_connectionless.h"
#include "sv_main.h"
#include "sv_master.h"

namespace
{
// A browser's socket on 127.0.0.1; what it is sent is left to the kernel to drop.
class Listener
{
public:
    Listener() : m_Fd(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        getsockname(m_Fd, reinterpret_cast<sockaddr*>(&local), &length);
        m_Address.ip[0] = 127;
        m_Address.ip[3] = 1;
        m_Address.port = local.sin_port;
    }
    ~Listener() { close(m_Fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    const NetAddress& Address() const { return m_Address; }
    int Port() const { return ntohs(m_Address.port); }

private:
    int m_Fd;
    NetAddress m_Address;
};

void BM_StatusGather(benchmark::State& state)
{
    const Listener browser;
    for (auto _ : state)
        benchmark::DoNotOptimize(SV_GatherStatus(browser.Address(), std::nullopt).token);
}
BENCHMARK(BM_StatusGather);

// A busy server: the given number of players and three files.
void BM_StatusWrite(benchmark::State& state)
{
    const std::vector<std::string> names{"TOVRIK.WAD", "GAME.WAD", "ADDON.WAD"};
    const std::vector<std::string> digests(3, std::string(32, 'F'));
    std::vector<PlayerStatus> players(static_cast<size_t>(state.range(0)),
                                      PlayerStatus{"Player Name 15c", 12, 80, 1, 30, 7, 0});
    ServerStatus status{};
    status.hostname = "A Tovrik Server With A Long Name";
    status.mapname = "MAP01";
    status.fileNames = names;
    status.fileDigests = digests;
    status.players = players;
    status.website = "http://example.org/server";
    status.email = "operator@example.org";
    status.teamplay = 1;
    MessageBuffer reply(MAX_DATAGRAM);
    for (auto _ : state)
    {
        SZ_Clear(reply);
        SV_WriteStatus(reply, status);
        benchmark::DoNotOptimize(reply.data);
    }
    state.counters["bytes"] = reply.length;
}
BENCHMARK(BM_StatusWrite)->Arg(0)->Arg(16)->Arg(static_cast<int64_t>(MAX_STATUS_PLAYERS));

void BM_StatusReplySent(benchmark::State& state)
{
    const std::vector<std::string> saved = Args.All();
    const Listener browser;
    // The port of a socket just closed is free for the server.
    Args.SetArgs({"tovsrv", "-port", std::to_string(Listener().Port())});
    SV_InitNetwork();
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes += SV_StatusReply(browser.Address(), std::nullopt);
    state.counters["bytes_per_reply"] = static_cast<double>(bytes) / state.iterations();
    NET_CloseSocket();
    Args.SetArgs(saved);
}
BENCHMARK(BM_StatusReplySent);

uint32_t BenchMs = 0;
uint32_t ReadBenchMs()
{
    return BenchMs;
}

// A second passes between replies, so the budgets grant every one; with the returning players'
// set full, a stranger's reply looks through all of it.
void BM_ReplyBudgetAndToken(benchmark::State& state)
{
    I_ResetClock();
    I_SetMilliCounter(ReadBenchMs);
    for (int64_t i = 0; i < state.range(0); ++i)
        SV_RememberReturningPlayer(NetAddress{{10, 1, uint8_t(i >> 8), uint8_t(i)}, 0});
    const NetAddress stranger{{127, 0, 0, 1}, 0};
    for (auto _ : state)
    {
        BenchMs += 1000;
        const std::optional<ReplyGrant> grant = SV_SpendReplyBudget(stranger);
        benchmark::DoNotOptimize(SV_IssueChallenge(stranger));
        SV_ChargeReplyBytes(*grant, 300);
    }
    I_SetMilliCounter(nullptr);
    I_ResetClock();
}
BENCHMARK(BM_ReplyBudgetAndToken)->Arg(0)->Arg(static_cast<int64_t>(RETURNING_PLAYERS));
} // namespace
