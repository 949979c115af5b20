// Fuzz target of the client message intake: each input is one datagram from a connected client
// without a body (no level is loaded, so moves stop before the think). The record is made
// again whenever an input removed it. No socket is open, so whatever is sent goes nowhere.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "c_cvars.h"
#include "c_output.h"
#include "d_main.h"
#include "d_player.h"
#include "g_game.h"
#include "i_net.h"
#include "i_system.h"
#include "sv_main.h"
#include "sv_rproto.h"
#include "w_wad.h"

namespace
{
const NetAddress CLIENT_ADDRESS{{127, 0, 0, 1}, 0x3930};

uint32_t FakeMs = 0;
uint32_t ReadFakeMs()
{
    return FakeMs;
}

void Discard(const char*) {}

player_t& ConnectedClient()
{
    if (!players.empty() && players.front().playerstate != PST_DISCONNECT) return players.front();
    players.clear();
    player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
    player.client.address = CLIENT_ADDRESS;
    player.client.version = PROTOCOL_VERSION;
    player.client.connect_digest = "0123456789ABCDEF0123456789ABCDEF";
    player.playerstate = PST_SPECTATE;
    strcpy(player.userinfo.netname, "fuzz");
    return player;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    C_SetRemoteConsoleCopy(Discard);
    I_SetMilliCounter(ReadFakeMs);
    GameState = GS_LEVEL;
    maxplayers.ForceSet("16");
    emptyreset.ForceSet("0");
    waddownload.ForceSet("1");
    rcon_password.ForceSet("fuzz");
    C_SetLatchedCvars();
    // One loaded file that a request can name, so accepted downloads are reached too.
    WadFiles = {"/proc/self/exe"};
    WadNames = {"FUZZ.WAD"};
    WadDigests = {"0123456789ABCDEF0123456789ABCDEF"};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= MAX_DATAGRAM) return 0;
    // Time passes between datagrams, so the budgets open again now and then.
    FakeMs += 97;
    GameTic += 3;
    player_t& player = ConnectedClient();
    SZ_Clear(player.client.reliable);
    SZ_Clear(player.client.unreliable);
    NetFrom = CLIENT_ADDRESS;
    MSG_LoadNetMessage(data, static_cast<uint32_t>(size));
    SV_ParseCommands(player);
    return 0;
}
