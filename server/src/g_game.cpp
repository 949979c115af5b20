// The game ticker: one game tic, game state and the requests recorded between levels.
#include "g_game.h"

#include <cstdlib>

#include "c_dispatch.h"
#include "d_player.h"
#include "g_level.h"
#include "p_tick.h"
#include "sv_main.h"
#include "sv_packet.h"
#include "version.h"

REGISTER_VERSION(g_game_cpp);

int GameState = GS_STARTUP;
int GameAction = ga_nothing;
int teamscore[3] = {};
PendingRequests Requests;

namespace
{
// Each action clears itself; a failing one leaves by its error.
void RunGameActions()
{
    while (GameAction != ga_nothing)
    {
        if (GameAction == ga_loadlevel)
            G_DoLoadLevel(-1);
        else
            G_DoNewGame();
    }
}

// The record the next tic's sending starts with.
size_t SendRotation = 0;

// One datagram per client and tic; the first served moves on by one each tic, so nobody is
// always first. Records only leave the array at the end of the intake, so indices hold.
void SendClientPackets()
{
    const size_t count = players.size();
    if (count == 0) return;
    SendRotation %= count;
    for (size_t k = 0; k < count; ++k)
        SV_SendPacket(players[(SendRotation + k) % count]);
    SendRotation = (SendRotation + 1) % count;
}
} // namespace

// The server tic, the respawn of reborn players, the intermission countdown, the client
// updates and the bandwidth reset join this tic with the players, intermissions and
// replication they serve.
void G_RunTic()
{
    G_RunPendingDataReload();
    RunGameActions();
    if (GameState == GS_LEVEL) P_Ticker();
    SendClientPackets();
    SV_CheckTimeouts();
}

// Placeholder until levels can end.
void G_ExitLevel() {}

void G_ClearRequests()
{
    Requests = PendingRequests{};
}

BEGIN_COMMAND(impulse)
{
    if (argc > 1) Requests.impulse = atoi(argv[1]);
}

BEGIN_COMMAND(centerview)
{
    Requests.centerView = true;
}

BEGIN_COMMAND(pause)
{
    Requests.pause = true;
}
