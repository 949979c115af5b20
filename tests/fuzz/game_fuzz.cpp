// Fuzz target of connected clients in a running game: each input starts a level of the sample
// data set in one kind of game with three players in it, each with a body old enough to give
// up, then feeds their datagrams and runs tics in the order the input says. No socket is open,
// so whatever the server sends goes nowhere.
//
// Input: one byte choosing the game (bits 0-1: deathmatch, team play, cooperative), then
// records of a byte and a length byte: the low two bits of the first pick a client (0-2), 3
// runs as many tics as the length says (at most 63); a client's record is followed by that
// many bytes of its datagram.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "c_cvars.h"
#include "c_output.h"
#include "d_items.h"
#include "d_main.h"
#include "d_player.h"
#include "dobject.h"
#include "dstrings.h"
#include "g_game.h"
#include "g_level.h"
#include "i_error.h"
#include "i_net.h"
#include "i_system.h"
#include "sv_main.h"
#include "sv_rproto.h"
#include "sv_teams.h"
#include "w_wad.h"

namespace
{
constexpr size_t CLIENTS = 3;
constexpr int RUN_TICS = 3;
constexpr uint8_t MAX_TICS_PER_RECORD = 63;
// A body spawned this long before the level's start may be given up at once.
constexpr int32_t LONG_AGO = -1000;

struct Game
{
    const char* map;
    const char* deathmatch;
    const char* teamplay;
};
constexpr Game GAMES[] = {
    {"MAP01", "1", "0"},
    {"MAP03", "1", "1"},
    {"MAP02", "0", "0"},
    {"MAP01", "1", "0"},
};

uint32_t FakeMs = 0;
uint32_t ReadFakeMs()
{
    return FakeMs;
}

void Discard(const char*) {}

NetAddress ClientAddress(size_t slot)
{
    return NetAddress{{127, 0, 0, uint8_t(10 + slot)}, uint16_t(0x3930 + slot)};
}

void SetSetting(cvar_t& var, const char* text)
{
    var.ForceSet(text);
    C_SetLatchedCvars();
}

player_t* FindClient(size_t slot)
{
    const NetAddress address = ClientAddress(slot);
    for (player_t& player : players)
        if (NET_CompareAddress(player.client.address, address) &&
            player.playerstate != PST_DISCONNECT)
            return &player;
    return nullptr;
}

// A client whose record the last input removed comes back, as a reconnecting one would.
void AddClient(size_t slot, int team)
{
    const int index = SV_AllocateClient();
    if (index < 0) return;
    player_t& player = players[static_cast<size_t>(index)];
    player.client.address = ClientAddress(slot);
    player.client.version = PROTOCOL_VERSION;
    player.client.connect_digest = "0123456789ABCDEF0123456789ABCDEF";
    player.client.last_heard_tic = GameTic;
    player.playerstate = PST_REBORN;
    player.userinfo.team = team;
    snprintf(player.userinfo.netname, sizeof player.userinfo.netname, "fuzz%zu", slot);
}

void RunTic()
{
    DObject::BeginFrame();
    G_RunTic();
    DObject::DeleteDestroyed();
    ++GameTic;
    FakeMs += 28;
}

void StartGame(const Game& game)
{
    SV_DisconnectAllClients();
    players.clear();
    SetSetting(deathmatch, game.deathmatch);
    SetSetting(teamplay, game.teamplay);
    G_ScheduleMap(game.map);
    RunTic();
    for (size_t slot = 0; slot < CLIENTS; ++slot)
        AddClient(slot, game.teamplay[0] == '1' ? int(slot % 2) : TEAM_NONE);
    RunTic();
    for (player_t& player : players)
        player.respawn_time = LONG_AGO;
}

void Deliver(size_t slot, const uint8_t* data, size_t size)
{
    player_t* player = FindClient(slot);
    if (player == nullptr) return;
    player->client.last_heard_tic = GameTic;
    NetFrom = player->client.address;
    MSG_LoadNetMessage(data, static_cast<uint32_t>(size));
    SV_ParseCommands(*player);
}

void RunRecords(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at + 2 <= size)
    {
        const size_t slot = data[at] & 3;
        const size_t length = data[at + 1];
        at += 2;
        if (slot == CLIENTS)
        {
            for (size_t tic = 0; tic < (length & MAX_TICS_PER_RECORD); ++tic)
                RunTic();
            continue;
        }
        const size_t taken = std::min(length, size - at);
        Deliver(slot, data + at, taken);
        at += taken;
        // The intake takes away the records of clients it dropped, as the receive loop does.
        SV_ReceivePackets();
    }
    for (int tic = 0; tic < RUN_TICS; ++tic)
        RunTic();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    C_SetRemoteConsoleCopy(Discard);
    I_SetMilliCounter(ReadFakeMs);
    maxplayers.ForceSet("16");
    emptyreset.ForceSet("0");
    waddownload.ForceSet("1");
    rcon_password.ForceSet("fuzz");
    C_SetLatchedCvars();
    D_InitStringTable();
    D_InitItems();
    // As a server started without data options: the files beside the program.
    ProgramDir = I_ProgramDirectory();
    try
    {
        D_LoadDataFiles({});
    }
    catch (const CVarkError& error)
    {
        fprintf(stderr, "%s\n", error.GetMessage().c_str());
        return 1;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    try
    {
        StartGame(GAMES[data[0] & 3]);
        RunRecords(data + 1, size - 1);
    }
    catch (const CRecoverableError&)
    {
        // The server abandons the level and starts the next one; so does the next input.
    }
    return 0;
}
