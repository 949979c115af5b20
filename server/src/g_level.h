// Level information, the choice of the next map and the map rotation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LevelLocals
{
    char mapname[9];
    char nextmap[9];
    char secretmap[9];
    char levelname[64];
    int32_t levelnum;
    int32_t partime;
    char skypic[9];
    char music[9];
    uint32_t flags;
    int32_t cluster;
    int32_t time;       // tics run in this level
    uint64_t starttime; // the tic clock when the level was loaded

    int32_t total_monsters, total_items, total_secrets;
    int32_t found_items, found_secrets;
};

// Level flags the server reads.
enum : uint32_t
{
    LEVEL_NOSOUNDCLIPPING = 0x8,
    // The death of the last boss of a kind acts on the level: which kind, and what it does.
    LEVEL_MAP07SPECIAL = 0x10,
    LEVEL_BRUISERSPECIAL = 0x20,
    LEVEL_CYBORGSPECIAL = 0x40,
    LEVEL_SPIDERSPECIAL = 0x80,
    LEVEL_SPECLOWERFLOOR = 0x100,
    LEVEL_SPECOPENDOOR = 0x200,
    LEVEL_SPECACTIONSMASK = 0x300,
    LEVEL_MONSTERSTELEFRAG = 0x400,
    LEVEL_NOINTERMISSIONTEXT = 0x40000000,
    LEVEL_VISITED = 0x80000000,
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

// Schedules the next map: the rotation's next entry, else the same map in deathmatch and the
// level's next map in a cooperative game (the first map at the game's end or when there is
// none); then runs the end-of-map script.
void G_GoToNextMap();
void G_ClearLevelStates();
// Starts the scheduled map: clients told, a new game initialised, the start script run.
void G_DoNewGame();
// A new game on that map; "Could not find map %s\n" when it is not a map.
void G_InitNew(const char* mapname);
// Loads the level's map; position -1 reuses the last one.
void G_DoLoadLevel(int position);
void G_SetLevelInfo();

// Set by the map commands and a switch between cooperative and deathmatch rules: players then
// start the next map with a fresh inventory.
extern bool FreshStart;

// "MAPnn" when the data set numbers its maps, else "ExMy".
std::string G_MapNameFor(int episode, int map);

// Fills the level titles and cluster texts from the string table.
void G_SetLevelStrings();
// The map to start at the next game tic.
void G_ScheduleMap(const char* name);
// Runs the data-file change that `wad` or a rotation entry asked for, at the start of a tic.
void G_RunPendingDataReload();
// The map that the words of a map command name: the first word as a map name, else "MAPnn"
// from one number or "ExMy" from two; "" when that is no map.
std::string G_MapNameFromWords(int argc, const char* const* argv);
