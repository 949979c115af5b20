// What the process tells the world outside about itself: once the first level runs, and then
// once a second, the snapshot for the HTTP endpoints, the service manager's notifications and
// the fleet SDK's state. One exit handler stops all of it.
#include "sv_operations.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "c_dispatch.h"
#include "c_output.h"
#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "i_exit.h"
#include "i_notify.h"
#include "i_system.h"
#include "sv_agones.h"
#include "sv_cvars.h"
#include "sv_http.h"
#include "sv_snapshot.h"
#include "version.h"

REGISTER_VERSION(sv_operations_cpp);

namespace
{
constexpr uint64_t PUBLISH_INTERVAL_MS = 1000;
constexpr int MAX_STALL_SECONDS = 60;

bool LevelRan = false;
bool PublishedOnce = false;
uint64_t LastPublishMs = 0;
// The main loop's own copy; its storage is kept from one second to the next.
ServerSnapshot Gathered;

int PlayersInGame()
{
    return static_cast<int>(std::count_if(players.begin(), players.end(), P_IsInGame));
}

std::string StatusLine(int inGame)
{
    char line[64];
    snprintf(line, sizeof line, "%.8s, %d of %d players", LevelState.mapname, inGame,
             static_cast<int>(maxplayers.value));
    return line;
}

void Publish()
{
    const int inGame = PlayersInGame();
    if (SV_HttpRunning())
    {
        SV_GatherSnapshot(Gathered);
        SV_PublishSnapshot(Gathered);
    }
    I_NotifyStatus(StatusLine(inGame));
    SV_AgonesUpdate(LevelRan, inGame);
}

void StopOperations()
{
    I_NotifyStopping();
    SV_StopAgones();
    SV_StopHttp();
}
} // namespace

void SV_StartOperations()
{
    SV_StartHttp();
    SV_StartAgones();
    I_AddExitHandler(StopOperations);
}

void SV_OperationsFrame()
{
    const uint64_t now = I_MilliTime();
    if (!LevelRan && GameState == GS_LEVEL)
    {
        LevelRan = true;
        PublishedOnce = false;
        I_NotifyReady();
    }
    I_NotifyWatchdog(now);
    if (PublishedOnce && now - LastPublishMs < PUBLISH_INTERVAL_MS) return;
    PublishedOnce = true;
    LastPublishMs = now;
    Publish();
}

// Holds the main loop, so an operator can see the watchdog and the fleet's health check
// notice a loop that stopped.
BEGIN_COMMAND(stall)
{
    if (argc < 2)
    {
        C_Print(PRINT_NORMAL, "usage: stall <seconds>\n");
        return;
    }
    const int seconds = std::clamp(atoi(argv[1]), 0, MAX_STALL_SECONDS);
    C_Print(PRINT_NORMAL, "Stalling the main loop for %d seconds\n", seconds);
    I_Sleep(static_cast<unsigned>(seconds) * 1000);
}
