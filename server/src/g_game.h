// The game ticker: one game tic, game state and the requests recorded between levels.
#pragma once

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

void G_RunTic();
// Ends the current level as a level exit does.
void G_ExitLevel();

// Requests inherited from the game client; recorded, cleared at every level load.
struct PendingRequests
{
    int impulse;
    bool centerView;
    bool pause;
};
extern PendingRequests Requests;
void G_ClearRequests();
