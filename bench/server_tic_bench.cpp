// The whole server under a crowd of bot clients in one process: each tic every bot's move is
// parsed, then one game tic runs and really sends; CPU per tic, traffic per client and memory,
// with the bots running about, and with them fighting with every weapon as well: hurting,
// killing and being reborn; and running about while the match journal records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_world.h"
#include "c_cvars.h"
#include "d_items.h"
#include "d_main.h"
#include "d_player.h"
#include "dobject.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "huffman.h"
#include "i_net.h"
#include "i_system.h"
#include "m_argv.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "sv_connectionless.h"
#include "sv_cvars.h"
#include "sv_journal.h"
#include "sv_main.h"
#include "sv_master.h"
#include "sv_packet.h"
#include "sv_rproto.h"
#include "sv_sight.h"
#include "tc_bots.h"
#include "tc_datagram.h"
#include "test_client.h"
#include "z_zone.h"

namespace
{
const char* const MAPS[] = {"MAP01", "MAP04"};
constexpr double TIC_BUDGET_MS = 1000.0 / TICS_PER_SECOND;
// What the handshake announces unless a client asks otherwise, and a rate no datagram reaches.
constexpr int32_t DEFAULT_RATE = 8000;
constexpr int32_t UNLIMITED_RATE = 1000000;
constexpr uint8_t BT_USE = 2;
// A dead bot waits this long before it asks to be reborn, so those reborn before it have run
// off the starts: a birth kills whatever stands on its start.
constexpr int32_t REBIRTH_WAIT_TICS = 2 * TICS_PER_SECOND;
// One bot joins every this many tics, so the deathmatch starts are free again when it comes.
constexpr int JOIN_INTERVAL_TICS = 2;
// After the last join, until every record knows the world around it.
constexpr int SETTLE_TICS = 3 * TICS_PER_SECOND;
// Ten seconds of play are measured.
constexpr int MEASURED_TICS = 10 * TICS_PER_SECOND;
// The plain datagram keeps its 4-byte sequence number in front of the messages.
constexpr uint32_t SEQUENCE_BYTES = 4;

void SetSetting(cvar_t& var, const std::string& text)
{
    var.ForceSet(text.c_str());
    C_SetLatchedCvars();
}

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    close(fd);
    return ntohs(local.sin_port);
}

// The tic's sight lines may be traced on several threads: CPU is counted for them all, and
// the time the tic took beside it.
double ClockMs(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// What the bots received while measured: wire bytes, and the bytes once decompressed.
struct Traffic
{
    uint64_t datagrams = 0;
    uint64_t wireBytes = 0;
    uint64_t plainBytes = 0;
    uint64_t compressed = 0;
    size_t largest = 0;
    uint64_t errors = 0;
};

// One bot: its own address on 127/8 (tokens are bound to the address, not the port), the
// receiving end of its compressor, and the datagram it sends this tic.
struct Bot
{
    int socket = -1;
    NetAddress address;
    HuffmanCompressor huffman;
    // Every datagram read since the last move, acknowledged in the order it came, as a real
    // client does: the server takes a skipped sequence for a lost datagram.
    std::vector<int32_t> unacknowledged;
    MessageBuffer datagram{MAX_DATAGRAM};
    int32_t diedAt = -1; // the tic its player was first seen dead, -1 while alive
};

// A token is used up by its address within its second, so every bot of the program's runs has
// an address of its own.
size_t NextAddress = 0;

// The crowd speaks to the server in-process: its datagrams are handed to the intake as the
// receive path would, and the server's datagrams come back over loopback to its sockets.
class BotCrowd
{
public:
    // Every bot's socket and buffers exist before the first joins.
    explicit BotCrowd(size_t size) : m_Bots(size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            Huffman_Init(m_Bots[i].huffman);
            m_Ready = m_Ready && OpenSocket(m_Bots[i], NextAddress++);
        }
    }
    ~BotCrowd()
    {
        for (const Bot& bot : m_Bots)
            if (bot.socket >= 0) close(bot.socket);
    }
    BotCrowd(const BotCrowd&) = delete;
    BotCrowd& operator=(const BotCrowd&) = delete;

    bool Ready() const { return m_Ready; }

    // The connect request of a real client, with a token issued to its address.
    bool Join()
    {
        Bot& bot = m_Bots[m_Joined++];
        const size_t before = players.size();
        MessageBuffer& out = bot.datagram;
        SZ_Clear(out);
        MSG_WriteLong(out, SERVER_CHALLENGE);
        MSG_WriteLong(out, SV_IssueChallenge(bot.address));
        MSG_WriteShort(out, PROTOCOL_VERSION);
        MSG_WriteByte(out, TC_CONNECT_PLAY);
        MSG_WriteByte(out, clc_userinfo);
        const TcUserInfo info;
        MSG_WriteString(out, ("bot" + std::to_string(m_Joined)).c_str());
        MSG_WriteByte(out, info.team);
        MSG_WriteLong(out, info.gender);
        MSG_WriteLong(out, info.color);
        MSG_WriteString(out, info.skin.c_str());
        MSG_WriteLong(out, info.aimdist);
        MSG_WriteLong(out, m_Rate);
        MSG_LoadNetMessage(out.data, out.length);
        NetFrom = bot.address;
        SV_HandleConnectionless();
        return players.size() == before + 1 && players.back().playerstate == PST_LIVE;
    }
    size_t Joined() const { return m_Joined; }
    void SetRate(int32_t rate) { m_Rate = rate; }
    void SetFiring(bool firing) { m_Firing = firing; }

    // Everything that arrived, decoded as the client would, each sequence kept for its
    // acknowledgement.
    void Drain(Traffic& traffic)
    {
        static uint8_t bytes[MAX_DATAGRAM];
        for (size_t i = 0; i < m_Joined; ++i)
        {
            Bot& bot = m_Bots[i];
            ssize_t length;
            while ((length = recv(bot.socket, bytes, sizeof bytes, 0)) >= 0)
                Take(bot, bytes, static_cast<uint32_t>(length), traffic);
        }
    }

    // A real client's datagram: the acknowledgement of what it got, then its move; a bot whose
    // player has lain dead a while asks to be reborn, as a player does.
    void WriteMoves(int32_t tic)
    {
        for (size_t i = 0; i < m_Joined; ++i)
        {
            MessageBuffer& out = m_Bots[i].datagram;
            SZ_Clear(out);
            for (const int32_t sequence : m_Bots[i].unacknowledged)
            {
                MSG_WriteByte(out, clc_ack);
                MSG_WriteLong(out, sequence);
            }
            m_Bots[i].unacknowledged.clear();
            TcMoveCommand move = TC_BotMove(i, tic, m_Firing);
            if (WantsRebirth(m_Bots[i], tic)) move.buttons |= BT_USE;
            TC_WriteMove(out, tic, TC_BotMove(i, tic - 1, m_Firing), move);
        }
    }

    // Bots that joined and whose record the server dropped or marked as leaving.
    size_t Dropped() const
    {
        size_t dropped = 0;
        for (size_t i = 0; i < m_Joined; ++i)
        {
            NetFrom = m_Bots[i].address;
            const player_t& player = SV_FindClientByAddress();
            if (!SV_IsValidPlayer(player) || player.playerstate == PST_DISCONNECT) ++dropped;
        }
        return dropped;
    }

    // What the intake does with a datagram from a known address.
    void DeliverMoves()
    {
        for (size_t i = 0; i < m_Joined; ++i)
        {
            const Bot& bot = m_Bots[i];
            MSG_LoadNetMessage(bot.datagram.data, bot.datagram.length);
            NetFrom = bot.address;
            SV_JournalDatagram();
            player_t& player = SV_FindClientByAddress();
            if (!SV_IsValidPlayer(player) || player.playerstate == PST_DISCONNECT) continue;
            player.client.last_heard_tic = GameTic;
            SV_ParseCommands(player);
        }
    }

private:
    static bool WantsRebirth(Bot& bot, int32_t tic)
    {
        NetFrom = bot.address;
        if (SV_FindClientByAddress().playerstate != PST_DEAD)
        {
            bot.diedAt = -1;
            return false;
        }
        if (bot.diedAt < 0) bot.diedAt = tic;
        return tic - bot.diedAt >= REBIRTH_WAIT_TICS;
    }

    static bool OpenSocket(Bot& bot, size_t index)
    {
        bot.socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, TC_BotAddress(index).c_str(), &local.sin_addr);
        if (bot.socket < 0 ||
            bind(bot.socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            return false;
        fcntl(bot.socket, F_SETFL, O_NONBLOCK);
        socklen_t length = sizeof local;
        getsockname(bot.socket, reinterpret_cast<sockaddr*>(&local), &length);
        std::copy_n(reinterpret_cast<const uint8_t*>(&local.sin_addr.s_addr), 4, bot.address.ip);
        bot.address.port = local.sin_port;
        return true;
    }

    static void Take(Bot& bot, const uint8_t* bytes, uint32_t length, Traffic& traffic)
    {
        ++traffic.datagrams;
        traffic.wireBytes += length;
        traffic.largest = std::max<size_t>(traffic.largest, length);
        MSG_LoadNetMessage(bytes, length);
        const TCDatagram datagram = TC_ReadDatagram(bot.huffman);
        if (datagram.error != TCDatagramError::None)
        {
            ++traffic.errors;
            return;
        }
        if (datagram.flags != 0) ++traffic.compressed;
        traffic.plainBytes += SEQUENCE_BYTES + NetMessage.length - MsgReadCount;
        bot.unacknowledged.push_back(datagram.sequence);
    }

    std::vector<Bot> m_Bots;
    size_t m_Joined = 0;
    int32_t m_Rate = DEFAULT_RATE;
    bool m_Firing = false;
    bool m_Ready = true;
};

// One pass of the main loop with tics due: the datagrams taken, then the tic.
void ServerTic(BotCrowd& crowd)
{
    crowd.DeliverMoves();
    DObject::BeginFrame();
    SV_JournalTicStarted();
    G_RunTic();
    ++GameTic;
    SV_JournalTicEnded();
    DObject::DeleteDestroyed();
    SV_JournalPassEnded();
}

// How the crowd plays: running about, firing every weapon as well, or running among the map's
// monsters in a cooperative game.
enum class Play
{
    Running,
    Firing,
    AmongMonsters,
};

// The data set loaded as start-up loads it, the server's socket open and the map running; the
// monsters are there only in the cooperative game, on the hard skill.
void StartServer(const char* map, bool compression, Play play)
{
    BW_UnloadWorld();
    const std::string directory = I_ProgramDirectory();
    Args.SetArgs({"tovsrv", "-port", std::to_string(FreePort()), "-waddir", directory});
    SV_InitNetwork();
    const bool monsters = play == Play::AmongMonsters;
    SetSetting(maxplayers, "255");
    SetSetting(deathmatch, monsters ? "0" : "1");
    SetSetting(nomonsters, monsters ? "0" : "1");
    if (monsters) SetSetting(skill, "4");
    SetSetting(sv_networkcompression, compression ? "1" : "0");
    Z_InitZone();
    D_InitItems();
    D_LoadDataFiles({});
    GameTic = 0;
    G_ScheduleMap(map);
    G_RunTic();
    ++GameTic;
}

void StopServer()
{
    SV_DisconnectAllClients();
    BW_UnloadWorld();
    GameState = GS_STARTUP;
    NET_CloseSocket();
}

// The bytes a record owns: its fields and the buffers it allocates. Who knows an actor is a
// fixed set of bits inside the actor, whatever the number of clients.
void CountMemory(benchmark::State& state)
{
    const client_t& client = players.front().client;
    state.counters["player_t_B"] = sizeof(player_t);
    state.counters["owned_B"] =
        static_cast<double>(sizeof(player_t) + client.reliable.capacity +
                            client.unreliable.capacity + client.resend_store.capacity);
}

void CountTraffic(benchmark::State& state, const Traffic& traffic, size_t clients)
{
    const double seconds = static_cast<double>(MEASURED_TICS) / TICS_PER_SECOND;
    const double datagrams = std::max<double>(1, static_cast<double>(traffic.datagrams));
    state.counters["dgram_mean_B"] = static_cast<double>(traffic.wireBytes) / datagrams;
    state.counters["dgram_max_B"] = static_cast<double>(traffic.largest);
    state.counters["B_per_client_s"] =
        static_cast<double>(traffic.wireBytes) / static_cast<double>(clients) / seconds;
    state.counters["plain_B_per_client_s"] =
        static_cast<double>(traffic.plainBytes) / static_cast<double>(clients) / seconds;
    state.counters["wire_per_plain"] =
        static_cast<double>(traffic.wireBytes) / std::max<double>(1, traffic.plainBytes);
    state.counters["compressed_share"] = static_cast<double>(traffic.compressed) / datagrams;
    state.counters["decode_errors"] = static_cast<double>(traffic.errors);
}

// A tic of play before the measurement: what arrived is read, the bots answer, the tic runs.
void PlayTic(BotCrowd& crowd, int32_t& tic)
{
    Traffic ignored;
    crowd.Drain(ignored);
    crowd.WriteMoves(tic++);
    ServerTic(crowd);
}

// Bots join one at a time, so each finds a deathmatch start free, and play on until the world
// is introduced to all of them.
bool FillServer(BotCrowd& crowd, size_t clients, int32_t& tic)
{
    while (crowd.Joined() < clients)
    {
        if (tic % JOIN_INTERVAL_TICS == 0 && !crowd.Join()) return false;
        PlayTic(crowd, tic);
    }
    for (int settle = 0; settle < SETTLE_TICS; ++settle)
        PlayTic(crowd, tic);
    return true;
}

// The settings a run changes come back as they were for the benchmarks after it.
class SavedSettings
{
public:
    SavedSettings(std::initializer_list<cvar_t*> vars)
    {
        for (cvar_t* var : vars)
            m_Saved.emplace_back(var, var->string);
    }
    ~SavedSettings()
    {
        for (auto& [var, text] : m_Saved)
            SetSetting(*var, text);
    }
    SavedSettings(const SavedSettings&) = delete;
    SavedSettings& operator=(const SavedSettings&) = delete;

private:
    std::vector<std::pair<cvar_t*, std::string>> m_Saved;
};

// What the firing crowd did while measured: bodies seen in the firing pose after each tic,
// hits asked for, and the deaths they caused.
int64_t Firings, Hits;

int64_t Deaths()
{
    int64_t deaths = 0;
    for (const player_t& player : players)
        deaths += player.deathcount;
    return deaths;
}
void CountFiringBodies()
{
    for (const player_t& player : players)
    {
        const AActor* body = player.mo.get();
        if (body == nullptr || body->state == nullptr) continue;
        const auto state = static_cast<int32_t>(body->state - states);
        if (state == S_PLAY_ATK1 || state == S_PLAY_ATK2) ++Firings;
    }
}
void CountHit(AActor*, AActor*, AActor*, int, int, int)
{
    ++Hits;
}

// Every player gets every weapon with full ammunition, each bot takes up one of its own, and
// the ammunition lasts, so the crowd keeps firing all of them while measured.
void ArmEveryone()
{
    for (size_t i = 0; i < players.size(); ++i)
    {
        player_t& player = players[i];
        std::fill(std::begin(player.weaponowned), std::end(player.weaponowned), 1);
        std::copy(std::begin(player.maxammo), std::end(player.maxammo), player.ammo);
        player.pendingweapon = static_cast<int32_t>(i % NUMWEAPONS);
    }
}

bool IsLivingMonster(const DThinker* thinker)
{
    if (!thinker->IsKindOf(&AActor::StaticType)) return false;
    const auto* actor = static_cast<const AActor*>(thinker);
    return (actor->flags & MF_COUNTKILL) && actor->health > 0;
}

// Every monster of the map hunts a bot, the bots taken in turn, as if it had seen him.
void WakeEveryMonster()
{
    std::vector<AActor*> bodies;
    for (const player_t& player : players)
        if (AActor* body = player.mo.get()) bodies.push_back(body);
    if (bodies.empty()) return;
    size_t next = 0;
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!IsLivingMonster(thinker)) continue;
        auto* monster = static_cast<AActor*>(thinker);
        monster->target = bodies[next++ % bodies.size()]->self;
        P_SetMobjState(monster, monster->info->seestate);
    }
}

// The living monsters, and those of them out of their spawn state with a target: chasing or
// attacking.
void CountMonsters(benchmark::State& state)
{
    int living = 0, hunting = 0;
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!IsLivingMonster(thinker)) continue;
        const auto* monster = static_cast<const AActor*>(thinker);
        ++living;
        if (monster->target.get() != nullptr &&
            monster->state != &states[monster->info->spawnstate])
            ++hunting;
    }
    state.counters["monsters"] = living;
    state.counters["monsters_hunting"] = hunting;
}

// The journal of the measured tics goes to a file of its own; its size per player and minute.
class MeasuredJournal
{
public:
    explicit MeasuredJournal(bool on) : m_On(on)
    {
        if (m_On) SV_JournalStart(m_Path);
    }
    ~MeasuredJournal()
    {
        if (m_On) std::filesystem::remove(m_Path);
    }
    MeasuredJournal(const MeasuredJournal&) = delete;
    MeasuredJournal& operator=(const MeasuredJournal&) = delete;

    void Count(benchmark::State& state, size_t clients)
    {
        if (!m_On) return;
        SV_JournalStop();
        const double minutes = static_cast<double>(MEASURED_TICS) / TICS_PER_SECOND / 60;
        const double bytes = static_cast<double>(std::filesystem::file_size(m_Path));
        state.counters["journal_kB_per_player_min"] =
            bytes / 1024 / static_cast<double>(clients) / minutes;
    }

private:
    bool m_On;
    std::string m_Path = (std::filesystem::temp_directory_path() / "tovrik_bench.jnl").string();
};

// Arguments: the map, the clients, compression, the rate; firing bots are armed first, and
// among monsters every monster is woken.
void RunServerTics(benchmark::State& state, Play play, bool journal = false)
{
    const bool firing = play == Play::Firing;
    const char* map = MAPS[state.range(0)];
    const auto clients = static_cast<size_t>(state.range(1));
    const std::vector<std::string> savedArgs = Args.All();
    const SavedSettings saved{
        &maxplayers, &deathmatch, &nomonsters, &skill, &sv_networkcompression, &infiniteammo};
    StartServer(map, state.range(2) != 0, play);
    SetSetting(infiniteammo, firing ? "1" : "0");
    {
        BotCrowd crowd(clients);
        crowd.SetRate(static_cast<int32_t>(state.range(3)));
        crowd.SetFiring(firing);
        int32_t tic = 1;
        if (!crowd.Ready() || !FillServer(crowd, clients, tic))
            state.SkipWithError("a bot could not join");
        else
            CountMemory(state);
        if (firing)
        {
            ArmEveryone();
            // Long enough for every bot to take up its weapon.
            for (int settle = 0; settle < TICS_PER_SECOND; ++settle)
                PlayTic(crowd, tic);
        }
        if (play == Play::AmongMonsters) WakeEveryMonster();
        Traffic traffic;
        double cpuSum = 0, cpuWorst = 0, wallSum = 0, wallWorst = 0;
        Firings = Hits = 0;
        const int64_t deathsBefore = Deaths();
        P_DamageMobjObserver = CountHit;
        MeasuredJournal recorded(journal);
        for (auto _ : state)
        {
            state.PauseTiming();
            crowd.Drain(traffic);
            crowd.WriteMoves(tic++);
            state.ResumeTiming();
            const double start = ClockMs(CLOCK_PROCESS_CPUTIME_ID);
            const double began = ClockMs(CLOCK_MONOTONIC);
            ServerTic(crowd);
            const double spent = ClockMs(CLOCK_PROCESS_CPUTIME_ID) - start;
            const double took = ClockMs(CLOCK_MONOTONIC) - began;
            cpuSum += spent;
            cpuWorst = std::max(cpuWorst, spent);
            wallSum += took;
            wallWorst = std::max(wallWorst, took);
            CountFiringBodies();
        }
        P_DamageMobjObserver = nullptr;
        recorded.Count(state, clients);
        crowd.Drain(traffic);
        const double cpuMean = cpuSum / MEASURED_TICS;
        state.counters["firing_bodies_per_tic"] = static_cast<double>(Firings) / MEASURED_TICS;
        state.counters["hits_per_tic"] = static_cast<double>(Hits) / MEASURED_TICS;
        state.counters["deaths_per_tic"] =
            static_cast<double>(Deaths() - deathsBefore) / MEASURED_TICS;
        state.counters["clients"] = static_cast<double>(players.size());
        state.counters["dropped_clients"] = static_cast<double>(crowd.Dropped());
        state.counters["actors"] = static_cast<double>(P_NetIDsInUse());
        state.counters["cpu_ms"] = cpuMean;
        state.counters["worst_ms"] = cpuWorst;
        state.counters["wall_ms"] = wallSum / MEASURED_TICS;
        state.counters["worst_wall_ms"] = wallWorst;
        state.counters["budget_share"] = wallSum / MEASURED_TICS / TIC_BUDGET_MS;
        if (play == Play::AmongMonsters) CountMonsters(state);
        CountTraffic(state, traffic, clients);
        state.SetLabel(map);
        StopServer();
    }
    Args.SetArgs(savedArgs);
}

void BM_ServerTic(benchmark::State& state)
{
    RunServerTics(state, Play::Running);
}

// The full server of BM_ServerTic with its sight lines traced on so many threads.
void BM_ServerTicSightThreads(benchmark::State& state)
{
    const SavedSettings saved{&sv_sightthreads};
    SetSetting(sv_sightthreads, std::to_string(state.range(4)));
    RunServerTics(state, Play::Running);
}

void BM_ServerTicFiring(benchmark::State& state)
{
    RunServerTics(state, Play::Firing);
}

void BM_ServerTicMonsters(benchmark::State& state)
{
    RunServerTics(state, Play::AmongMonsters);
}

void BM_ServerTicJournaled(benchmark::State& state)
{
    RunServerTics(state, Play::Running, true);
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int map = 0; map < static_cast<int>(std::size(MAPS)); ++map)
        for (int clients : {8, 32, 64, 255})
        {
            for (int compression : {0, 1})
                benchmark->Args({map, clients, compression, DEFAULT_RATE});
            benchmark->Args({map, clients, 0, UNLIMITED_RATE});
        }
    benchmark->ArgNames({"map", "clients", "compression", "rate"});
    benchmark->Iterations(MEASURED_TICS)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ServerTic)->Apply(Sizes);

void SightThreadSizes(benchmark::internal::Benchmark* benchmark)
{
    constexpr int LARGE_MAP = 1;
    for (int clients : {64, 255})
        for (int threads : {1, 2, 4})
            benchmark->Args({LARGE_MAP, clients, 0, DEFAULT_RATE, threads});
    benchmark->ArgNames({"map", "clients", "compression", "rate", "threads"});
    benchmark->Iterations(MEASURED_TICS)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ServerTicSightThreads)->Apply(SightThreadSizes);

// A crowd of 64 fighting on each map, killing each other and reborn, sent plainly and
// compressed.
void FiringSizes(benchmark::internal::Benchmark* benchmark)
{
    constexpr int CLIENTS = 64;
    for (int map = 0; map < static_cast<int>(std::size(MAPS)); ++map)
        for (int compression : {0, 1})
            benchmark->Args({map, CLIENTS, compression, DEFAULT_RATE});
    benchmark->ArgNames({"map", "clients", "compression", "rate"});
    benchmark->Iterations(MEASURED_TICS)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ServerTicFiring)->Apply(FiringSizes);
// The same 64 running about as BM_ServerTic's, with the journal recording.
BENCHMARK(BM_ServerTicJournaled)->Apply(FiringSizes);

// A cooperative crowd of 8 and of 64 running about the large map while every one of its
// monsters hunts them, sent plainly and compressed.
void MonsterSizes(benchmark::internal::Benchmark* benchmark)
{
    constexpr int LARGE_MAP = 1;
    for (int clients : {8, 64})
        for (int compression : {0, 1})
            benchmark->Args({LARGE_MAP, clients, compression, DEFAULT_RATE});
    benchmark->ArgNames({"map", "clients", "compression", "rate"});
    benchmark->Iterations(MEASURED_TICS)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ServerTicMonsters)->Apply(MonsterSizes);
} // namespace
