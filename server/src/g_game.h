// The game ticker: one game tic, game state and the requests recorded between levels.
#pragma once

class AActor;

enum gamestate_t
{
    GS_LEVEL = 0,
    GS_INTERMISSION = 1,
    GS_STARTUP = 6,
};

extern int GameState;

enum gameaction_t
{
    ga_nothing = 0,
    ga_loadlevel = 1,
    ga_newgame = 2,
};
extern int GameAction;
// Team scores indexed by team: 0 blue, 1 red, 2 gold.
extern int teamscore[3];

// The intermission lasts at least this long: 10 seconds.
constexpr int INTERMISSION_TICS = 350;
// Tics left of the intermission.
extern int IntermissionCountdown;

void G_RunTic();
// Ends the current level: clients told, then the intermission. A second exit in the same
// level end changes nothing.
void G_ExitLevel();
// Does what G_ExitLevel does: the next map comes from the rotation either way.
void G_SecretExitLevel();
// Whether the actor that triggered an exit may end the level; announces a player who does.
bool G_CheckIfExitIsGood(AActor* actor);

// Requests inherited from the game client; recorded, cleared at every level load.
struct PendingRequests
{
    int impulse;
    bool centerView;
    bool pause;
};
extern PendingRequests Requests;
void G_ClearRequests();
