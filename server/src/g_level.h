// Level information, the choice of the next map and the map rotation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LevelLocals
{
    char mapname[9];
    char nextmap[9];
    char levelname[64];
    int time; // tics run in this level
};

extern LevelLocals LevelState;

// One row of the level-information table; names hold up to 8 characters.
struct LevelInfo
{
    char mapname[9];
    int32_t levelnum;
    char intermission[9]; // picture name
    char nextmap[9];
    char secretmap[9]; // a name beginning with "EndGame" ends the game
    int32_t partime;   // seconds
    char skypic[9];
    char music[9];
    uint32_t flags;
    int32_t cluster;
    std::string title{};               // filled from the string table at every data load
    std::vector<uint8_t> savedstate{}; // kept only by hub games
};

struct ClusterInfo
{
    int32_t cluster;
    char textmusic[9];
    char textflat[9];
    uint32_t flags;
    std::string exittext{}; // both texts filled from the string table at every data load
    std::string entertext{};
};

// Letter case ignored, 8 characters compared; the empty end row when no row has the name.
LevelInfo& G_FindLevelInfo(const char* mapname);
// The first row with that number; nullptr when there is none.
LevelInfo* G_FindLevelByNumber(int levelnum);
// The empty end row when no row has that number.
ClusterInfo& G_FindClusterInfo(int cluster);

void G_GoToNextMap();
void G_ClearLevelStates();

// "MAPnn" when the data set numbers its maps, else "ExMy".
std::string G_MapNameFor(int episode, int map);

// Fills the level titles and cluster texts from the string table.
void G_SetLevelStrings();
// The map to start at the next game tic.
void G_ScheduleMap(const char* name);
