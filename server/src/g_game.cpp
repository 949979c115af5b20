// The game ticker: one game tic, game state and the requests recorded between levels.
#include "g_game.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c_dispatch.h"
#include "c_output.h"
#include "d_player.h"
#include "g_level.h"
#include "g_respawn.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "sv_main.h"
#include "sv_packet.h"
#include "version.h"

REGISTER_VERSION(g_game_cpp);

int GameState = GS_STARTUP;
int GameAction = ga_nothing;
int teamscore[3] = {};
int IntermissionCountdown = 0;
PendingRequests Requests;

namespace
{
// Kept for the settings' sake: no server code reads it.
cvar_t chasedemo("chasedemo", "0", 0);

// Every character of the text shown between levels lengthens the intermission by this much.
constexpr int64_t TICS_PER_TEXT_CHARACTER = 2;

// A record's index, not a reference: records may be added while the tic runs.
void RespawnRebornPlayers()
{
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i].playerstate == PST_REBORN) G_RespawnPlayer(players[i]);
}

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

void RunWorldOrIntermission()
{
    if (GameState == GS_LEVEL)
    {
        P_Ticker();
        SV_LimitCorpses();
    }
    else if (GameState == GS_INTERMISSION && --IntermissionCountdown == 0)
        G_GoToNextMap();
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

// The story text shown between the clusters of a cooperative game, or at the game's end.
const std::string* IntermissionText()
{
    if (LevelState.flags & LEVEL_NOINTERMISSIONTEXT) return nullptr;
    const ClusterInfo& current = G_FindClusterInfo(LevelState.cluster);
    if (strncmp(LevelState.nextmap, "EndGame", 7) == 0) return &current.exittext;
    const ClusterInfo& next = G_FindClusterInfo(G_FindLevelInfo(LevelState.nextmap).cluster);
    if (next.cluster == LevelState.cluster || deathmatch.value != 0) return nullptr;
    return next.entertext.empty() ? &current.exittext : &next.entertext;
}

// A patched text of any length still gives a countdown that fits.
int IntermissionLength()
{
    const std::string* text = IntermissionText();
    const int64_t extra =
        text == nullptr ? 0 : static_cast<int64_t>(text->size()) * TICS_PER_TEXT_CHARACTER;
    return static_cast<int>(std::min<int64_t>(INTERMISSION_TICS + extra, INT32_MAX));
}

// A limit of 0 is no limit: nobody has reached it.
bool SomeoneHasFragLimit()
{
    if (fraglimit.value == 0) return false;
    return std::any_of(players.begin(), players.end(),
                       [](const player_t& player) { return player.fragcount == fraglimit.value; });
}
} // namespace

// The server's tic runs capture-the-flag, the frag-limit countdown and downloads; replication
// fills the clients' streams before they are sent.
void G_RunTic()
{
    G_RunPendingDataReload();
    SV_ServerTic();
    RespawnRebornPlayers();
    RunGameActions();
    RunWorldOrIntermission();
    SV_UpdateClients();
    SendClientPackets();
    SV_ResetBandwidth();
    SV_CheckTimeouts();
}

void G_ExitLevel()
{
    if (GameState == GS_INTERMISSION) return;
    SV_ExitLevel();
    GameState = GS_INTERMISSION;
    SV_ClearLevelEndCountdown();
    IntermissionCountdown = IntermissionLength();
}

void G_SecretExitLevel()
{
    G_ExitLevel();
}

bool G_CheckIfExitIsGood(AActor* actor)
{
    if (actor == nullptr) return false;
    if (deathmatch.value != 0 && allowexit.value == 0 &&
        (fragexitswitch.value == 0 || !SomeoneHasFragLimit()))
        return false;
    if (actor->player != nullptr)
        C_Print(PRINT_NORMAL, "%s exited the level.\n", SV_ConsoleName(*actor->player).c_str());
    return true;
}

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
