// Fuzz target of the client message intake: each input is one datagram from a connected client
// without a body (no level is loaded, so moves stop before the think). The record is made
// again whenever an input removed it. No socket is open, so whatever is sent goes nowhere.
#include <cstddef>
#include <cstdint>

#include "d_main.h"
#include "d_player.h"
#include "fuzz_server.h"
#include "g_game.h"
#include "i_net.h"
#include "sv_main.h"
#include "sv_rproto.h"
#include "w_wad.h"

namespace
{
const NetAddress CLIENT_ADDRESS{{127, 0, 0, 1}, 0x3930};

player_t& ConnectedClient()
{
    if (!players.empty() && players.front().playerstate != PST_DISCONNECT) return players.front();
    players.clear();
    player_t& player = *FZ_AddClient(CLIENT_ADDRESS, TEAM_NONE, "fuzz");
    player.playerstate = PST_SPECTATE;
    return player;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpServer();
    GameState = GS_LEVEL;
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
    FZ_AdvanceMilliseconds(97);
    GameTic += 3;
    player_t& player = ConnectedClient();
    SZ_Clear(player.client.reliable);
    SZ_Clear(player.client.unreliable);
    NetFrom = CLIENT_ADDRESS;
    MSG_LoadNetMessage(data, static_cast<uint32_t>(size));
    SV_ParseCommands(player);
    return 0;
}
