// Level information, the choice of the next map and the map rotation.
#pragma once

#include <string>

struct LevelLocals
{
    char mapname[9];
    char nextmap[9];
    int time; // tics run in this level
};

extern LevelLocals LevelState;

void G_GoToNextMap();
void G_ClearLevelStates();

// "MAPnn" when the data set numbers its maps, else "ExMy".
std::string G_MapNameFor(int episode, int map);

// Fills the level titles and cluster texts from the string table.
void G_SetLevelStrings();
// The map to start at the next game tic.
void G_ScheduleMap(const char* name);
