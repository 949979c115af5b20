// The game ticker: one game tic, game state and the requests recorded between levels.
#include "g_game.h"

#include <cstdlib>

#include "c_dispatch.h"
#include "version.h"

REGISTER_VERSION(g_game_cpp);

int GameState = GS_STARTUP;
int teamscore[3] = {};
PendingRequests Requests;

// Placeholder until the world can be simulated.
void G_RunTic() {}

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
