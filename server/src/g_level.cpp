// Level information, the choice of the next map and the map rotation.
#include "g_level.h"

#include <cstdio>
#include <string>
#include <vector>

#include "c_dispatch.h"
#include "d_main.h"
#include "gi.h"
#include "version.h"

REGISTER_VERSION(g_level_cpp);

LevelLocals LevelState;

// Placeholders until maps can be loaded: nothing to schedule, no saved level states.
void G_GoToNextMap() {}
void G_ClearLevelStates() {}

std::string G_MapNameFor(int episode, int map)
{
    char name[16];
    if (gameinfo.flags & GI_MAPxx)
        snprintf(name, sizeof name, "MAP%02d", map);
    else
        snprintf(name, sizeof name, "E%cM%c", '0' + episode, '0' + map);
    return name;
}

// Placeholder until level information exists.
void G_SetLevelStrings() {}

// Placeholder until maps can be scheduled.
void G_ScheduleMap(const char* /*name*/) {}

// Changes the data files: the first argument is the candidate main data file; without
// arguments the standard data set is searched again.
BEGIN_COMMAND(wad)
{
    D_LoadDataFiles(std::vector<std::string>(argv + 1, argv + argc));
    G_ScheduleMap(StartMap);
}
