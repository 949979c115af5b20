// Determinism of a whole server tic: four clients' scripted moves, running and firing, parsed as
// datagrams, the game ticker and replication, run twice from the same start, give the same world,
// the same damage requests and the same bytes on the wire on every tic.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "c_cvars.h"
#include "child_checks.h"
#include "d_main.h"
#include "d_modwerks.h"
#include "d_player.h"
#include "damage_calls.h"
#include "dobject.h"
#include "dstrings.h"
#include "dthinker.h"
#include "fake_clock.h"
#include "g_game.h"
#include "g_level.h"
#include "g_worldhash.h"
#include "gi.h"
#include "i_net.h"
#include "info.h"
#include "level_fixtures.h"
#include "p_mobj.h"
#include "sv_main.h"
#include "sv_packet.h"
#include "sv_rproto.h"
#include "tc_bots.h"
#include "test_support.h"
#include "udp_peer.h"
#include "w_wad.h"

namespace
{
constexpr int TICS = 200;
constexpr size_t CLIENTS = 4;

// What one tic left behind: the world's hash, a hash of the damage its shots asked for, and a
// hash of each client's datagrams.
struct TicRecord
{
    uint64_t world = 0;
    uint64_t damage = 0;
    std::array<uint64_t, CLIENTS> wire{};
    std::array<size_t, CLIENTS> datagrams{};
};

// The bot whose moves client i replays; a changed script shifts every client to another bot.
size_t BotOf(size_t client, size_t shift)
{
    return client + shift;
}

void SetRule(cvar_t& var, const char* value)
{
    var.ForceSet(value);
    C_SetLatchedCvars();
}

// Client i's command for client tic tic, parsed as the intake parses a datagram of it.
void SendMove(player_t& player, size_t bot, int32_t tic)
{
    MessageBuffer datagram{MAX_DATAGRAM};
    TC_WriteMove(datagram, tic, TC_BotMove(bot, tic - 1, true), TC_BotMove(bot, tic, true));
    MSG_LoadNetMessage(datagram.data, datagram.length);
    NetFrom = player.client.address;
    player.client.last_heard_tic = GameTic;
    SV_ParseCommands(player);
}

// Join times are wall-clock seconds and the full update tells each client how long ago its
// players joined: the records join at the start of a second, and a run whose level load took the
// clock into the next one (a busy machine) is played again. The second is the one time() reads,
// which may lag the precise clock by a few milliseconds.
void AwaitTheNextSecond()
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const time_t before = time(nullptr);
    std::this_thread::sleep_for(seconds(1) - (now - duration_cast<seconds>(now)));
    while (time(nullptr) == before)
        std::this_thread::sleep_for(milliseconds(1));
}
constexpr int RUN_ATTEMPTS = 5;

// Half the players take up the energy-ball gun, whose spray finds whoever is near its path,
// the others the rocket launcher, whose blasts reach round corners: the shots then hurt and
// kill, and the scores, deaths and rebirths are part of every tic.
void ArmWithSplash()
{
    for (size_t i = 0; i < players.size(); ++i)
    {
        player_t& player = players[i];
        player.weaponowned[wp_bfg] = player.weaponowned[wp_missile] = 1;
        std::copy(std::begin(player.maxammo), std::end(player.maxammo), player.ammo);
        player.pendingweapon = i % 2 == 0 ? wp_bfg : wp_missile;
    }
}

// Four records in a deathmatch on MAP01, each with a peer socket of its own to receive its
// datagrams; false when the world was not sent within the second they joined.
bool StartGame(const std::array<std::unique_ptr<UdpPeer>, CLIENTS>& peers)
{
    D_InitStringTable();
    GameMode = GAME_COMMERCIAL;
    GI_Select(GameMode);
    FC_Start();
    GameTic = 0;
    GameState = GS_LEVEL;
    GameAction = ga_nothing;
    SetRule(maxplayers, "16");
    SetRule(deathmatch, "1");
    SetRule(teamplay, "0");
    SetRule(timelimit, "0");
    SetRule(fraglimit, "0");
    SetRule(sv_networkcompression, "1");
    players.clear();
    players.reserve(CLIENTS);
    AwaitTheNextSecond();
    const time_t joined = time(nullptr);
    for (size_t i = 0; i < CLIENTS; ++i)
    {
        player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
        player.client.address = peers[i]->Address();
        player.client.version = PROTOCOL_VERSION;
        player.client.rate = 8000;
        player.playerstate = PST_REBORN;
        player.jointime = joined;
        snprintf(player.userinfo.netname, sizeof player.userinfo.netname, "bot%zu", i);
    }
    G_ScheduleMap("MAP01");
    G_DoNewGame();
    return time(nullptr) == joined;
}

// Everything the peer has been sent so far, folded into its hash.
size_t Drain(const UdpPeer& peer, WorldHash& hash)
{
    size_t count = 0;
    while (const std::optional<Bytes> datagram = peer.Receive(0))
    {
        hash.AddBytes(*datagram);
        ++count;
    }
    return count;
}

struct Place
{
    double x = 0, y = 0;
};

// In map units; the origin for a player without a body.
Place Where(const player_t& player)
{
    const AActor* body = player.mo.get();
    if (body == nullptr) return {};
    return {double(body->x) / FRACUNIT, double(body->y) / FRACUNIT};
}

double Distance(Place a, Place b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The damage requests of the tic, by who was hit where, how hard and by what; then forgotten.
uint64_t HashDamage()
{
    WorldHash hash;
    for (const DamageCall& call : DamageCalls)
        for (const int64_t value :
             {int64_t(call.target->type), int64_t(call.target->x), int64_t(call.target->y),
              int64_t(call.damage), int64_t(call.mod), int64_t(call.source == call.inflictor)})
            hash.Add(value);
    DamageCalls.clear();
    return hash.Value();
}

std::vector<TicRecord> PlayScript(size_t shift)
{
    const ServerSocket server;
    std::array<std::unique_ptr<UdpPeer>, CLIENTS> peers;
    for (auto& peer : peers)
        peer = std::make_unique<UdpPeer>();
    // No record: the run is to be played again.
    if (!StartGame(peers)) return {};
    DC_StartRecording();
    std::array<WorldHash, CLIENTS> wire;
    for (size_t i = 0; i < CLIENTS; ++i)
        Drain(*peers[i], wire[i]);
    std::vector<TicRecord> record;
    std::array<double, CLIENTS> farthest{};
    int32_t leastHealth = miscinfo.initialhealth;
    std::array<Place, CLIENTS> start;
    for (int tic = 1; tic <= TICS; ++tic)
    {
        for (size_t i = 0; i < CLIENTS; ++i)
            SendMove(players[i], BotOf(i, shift), tic);
        G_RunTic();
        ++GameTic;
        DObject::DeleteDestroyed();
        if (tic == 1)
        {
            for (size_t i = 0; i < CLIENTS; ++i)
                start[i] = Where(players[i]);
            // Reborn on the first tic with the starting inventory.
            ArmWithSplash();
        }
        TicRecord& now = record.emplace_back();
        now.world = WH_HashWorld();
        now.damage = HashDamage();
        for (size_t i = 0; i < CLIENTS; ++i)
        {
            now.datagrams[i] = Drain(*peers[i], wire[i]);
            now.wire[i] = wire[i].Value();
            farthest[i] = std::max(farthest[i], Distance(Where(players[i]), start[i]));
            leastHealth = std::min(leastHealth, players[i].health);
        }
    }
    DC_StopRecording();
    // The script walked every player away from its start, firing, and the shots hurt.
    for (size_t i = 0; i < CLIENTS; ++i)
    {
        EXPECT_GT(farthest[i], 64.0) << "client " << i;
        EXPECT_LT(players[i].ammo[players[i].readyweapon == wp_bfg ? am_cell : am_misl],
                  players[i].maxammo[players[i].readyweapon == wp_bfg ? am_cell : am_misl])
            << "client " << i;
    }
    EXPECT_LT(leastHealth, miscinfo.initialhealth) << "nobody was hurt";
    return record;
}

void WriteRecord(const std::string& path, const std::vector<TicRecord>& record)
{
    std::ofstream out(path);
    for (const TicRecord& tic : record)
    {
        out << tic.world << ' ' << tic.damage;
        for (size_t i = 0; i < CLIENTS; ++i)
            out << ' ' << tic.wire[i] << ' ' << tic.datagrams[i];
        out << '\n';
    }
}

std::vector<TicRecord> ReadRecord(const std::string& path)
{
    std::vector<TicRecord> record;
    std::istringstream in(ReadFile(path));
    TicRecord tic;
    while (in >> tic.world >> tic.damage)
    {
        for (size_t i = 0; i < CLIENTS; ++i)
            in >> tic.wire[i] >> tic.datagrams[i];
        record.push_back(tic);
    }
    return record;
}

class ReplicationDeterminismTest : public ::testing::Test
{
protected:
    void SetUp() override { LF_LoadSampleData(m_Dir); }

    // Each run starts from the same process state in a child of its own: the pool of network
    // identifiers and the send rotation are process-wide and would differ in a second run.
    std::vector<TicRecord> Run(size_t shift)
    {
        std::vector<TicRecord> record;
        for (int attempt = 0; attempt < RUN_ATTEMPTS && record.empty(); ++attempt)
        {
            const std::string path = m_Dir.File("run" + std::to_string(m_Runs++));
            ExpectChildPasses([&] { WriteRecord(path, PlayScript(shift)); });
            record = ReadRecord(path);
        }
        return record;
    }

    TempDir m_Dir;
    int m_Runs = 0;
};

TEST_F(ReplicationDeterminismTest, TheSameScriptGivesTheSameWorldAndTheSameBytes)
{
    const std::vector<TicRecord> first = Run(0);
    const std::vector<TicRecord> second = Run(0);
    ASSERT_EQ(first.size(), size_t(TICS));
    ASSERT_EQ(second.size(), size_t(TICS));
    for (size_t tic = 0; tic < first.size(); ++tic)
    {
        SCOPED_TRACE(tic);
        ASSERT_EQ(first[tic].world, second[tic].world) << "the worlds part";
        ASSERT_EQ(first[tic].damage, second[tic].damage) << "the shots part";
        for (size_t i = 0; i < CLIENTS; ++i)
        {
            ASSERT_EQ(first[tic].datagrams[i], 1u) << "client " << i << ": one datagram a tic";
            ASSERT_EQ(first[tic].wire[i], second[tic].wire[i]) << "client " << i << "'s bytes part";
        }
    }
    // The script moved the world on every tic.
    std::set<uint64_t> distinct;
    for (const TicRecord& tic : first)
        distinct.insert(tic.world);
    EXPECT_EQ(distinct.size(), first.size());
}

TEST_F(ReplicationDeterminismTest, AChangedScriptGivesAnotherWorld)
{
    const std::vector<TicRecord> original = Run(0);
    const std::vector<TicRecord> changed = Run(1);
    ASSERT_EQ(original.size(), changed.size());
    ASSERT_FALSE(original.empty());
    EXPECT_NE(original.back().world, changed.back().world);
    EXPECT_NE(original.back().wire[0], changed.back().wire[0]);
}
} // namespace
