// Level information, the choice of the next map and the map rotation.
#include "g_level.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "d_main.h"
#include "d_modwerks.h"
#include "d_player.h"
#include "dstrings.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_respawn.h"
#include "gi.h"
#include "i_error.h"
#include "info.h"
#include "m_random.h"
#include "p_level.h"
#include "p_mobj.h"
#include "r_data.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "sv_packet.h"
#include "sv_teams.h"
#include "version.h"
#include "w_wad.h"
#include "z_zone.h"

REGISTER_VERSION(g_level_cpp);

LevelLocals LevelState;
bool FreshStart;

namespace
{
constexpr size_t NAME_LENGTH = 8;
constexpr int EPISODES = 4;
constexpr int EPISODE_MAPS = 9;
constexpr int NUMBERED_MAPS = 32;

// Episodic rows first, in episode and map order, then MAP01..MAP32, then the empty end row.
// map, number, intermission picture, next, secret, par, sky, music, flags, cluster
LevelInfo LevelInfos[] = {
    {"E1M1", 1, "TI_E1M1", "E1M2", "E1M9", 30, "SKY1", "D_E1T1", 0, 1},
    {"E1M2", 2, "TI_E1M2", "E1M3", "E1M9", 60, "SKY1", "D_E1T2", 0, 1},
    {"E1M3", 3, "TI_E1M3", "E1M4", "E1M9", 90, "SKY1", "D_E1T3", 0, 1},
    {"E1M4", 4, "TI_E1M4", "E1M5", "E1M9", 120, "SKY1", "D_E1T4", 0, 1},
    {"E1M5", 5, "TI_E1M5", "E1M6", "E1M9", 150, "SKY1", "D_E1T5", 0, 1},
    {"E1M6", 6, "TI_E1M6", "E1M7", "E1M9", 180, "SKY1", "D_E1T6", 0, 1},
    {"E1M7", 7, "TI_E1M7", "E1M8", "E1M9", 210, "SKY1", "D_E1T7", 0, 1},
    {"E1M8", 8, "TI_E1M8", "EndGame1", "EndGame1", 240, "SKY1", "D_E1T8", 0x129, 1},
    {"E1M9", 9, "TI_E1M9", "E1M4", "E1M4", 270, "SKY1", "D_E1T9", 0, 1},
    {"E2M1", 1, "TI_E2M1", "E2M2", "E2M9", 30, "SKY2", "D_E2T1", 0, 2},
    {"E2M2", 2, "TI_E2M2", "E2M3", "E2M9", 60, "SKY2", "D_E2T2", 0, 2},
    {"E2M3", 3, "TI_E2M3", "E2M4", "E2M9", 90, "SKY2", "D_E2T3", 0, 2},
    {"E2M4", 4, "TI_E2M4", "E2M5", "E2M9", 120, "SKY2", "D_E2T4", 0, 2},
    {"E2M5", 5, "TI_E2M5", "E2M6", "E2M9", 150, "SKY2", "D_E2T5", 0, 2},
    {"E2M6", 6, "TI_E2M6", "E2M7", "E2M9", 180, "SKY2", "D_E2T6", 0, 2},
    {"E2M7", 7, "TI_E2M7", "E2M8", "E2M9", 210, "SKY2", "D_E2T7", 0, 2},
    {"E2M8", 8, "TI_E2M8", "EndGame2", "EndGame2", 240, "SKY2", "D_E2T8", 0x49, 2},
    {"E2M9", 9, "TI_E2M9", "E2M6", "E2M6", 270, "SKY2", "D_E2T9", 0, 2},
    {"E3M1", 1, "TI_E3M1", "E3M2", "E3M9", 30, "SKY3", "D_E3T1", 0, 3},
    {"E3M2", 2, "TI_E3M2", "E3M3", "E3M9", 60, "SKY3", "D_E3T2", 0, 3},
    {"E3M3", 3, "TI_E3M3", "E3M4", "E3M9", 90, "SKY3", "D_E3T3", 0, 3},
    {"E3M4", 4, "TI_E3M4", "E3M5", "E3M9", 120, "SKY3", "D_E3T4", 0, 3},
    {"E3M5", 5, "TI_E3M5", "E3M6", "E3M9", 150, "SKY3", "D_E3T5", 0, 3},
    {"E3M6", 6, "TI_E3M6", "E3M7", "E3M9", 180, "SKY3", "D_E3T6", 0, 3},
    {"E3M7", 7, "TI_E3M7", "E3M8", "E3M9", 210, "SKY3", "D_E3T7", 0, 3},
    {"E3M8", 8, "TI_E3M8", "EndGame3", "EndGame3", 240, "SKY3", "D_E3T8", 0x89, 3},
    {"E3M9", 9, "TI_E3M9", "E3M7", "E3M7", 270, "SKY3", "D_E3T9", 0, 3},
    {"E4M1", 1, "TI_E4M1", "E4M2", "E4M9", 30, "SKY4", "D_E4T1", 0, 4},
    {"E4M2", 2, "TI_E4M2", "E4M3", "E4M9", 60, "SKY4", "D_E4T2", 0, 4},
    {"E4M3", 3, "TI_E4M3", "E4M4", "E4M9", 90, "SKY4", "D_E4T3", 0, 4},
    {"E4M4", 4, "TI_E4M4", "E4M5", "E4M9", 120, "SKY4", "D_E4T4", 0, 4},
    {"E4M5", 5, "TI_E4M5", "E4M6", "E4M9", 150, "SKY4", "D_E4T5", 0, 4},
    {"E4M6", 6, "TI_E4M6", "E4M7", "E4M9", 180, "SKY4", "D_E4T6", 0x240, 4},
    {"E4M7", 7, "TI_E4M7", "E4M8", "E4M9", 210, "SKY4", "D_E4T7", 0, 4},
    {"E4M8", 8, "TI_E4M8", "EndGame4", "EndGame4", 240, "SKY4", "D_E4T8", 0x189, 4},
    {"E4M9", 9, "TI_E4M9", "E4M3", "E4M3", 270, "SKY4", "D_E4T9", 0, 4},
    {"MAP01", 1, "TI_MAP01", "MAP02", "MAP02", 30, "SKY1", "D_TRK01", 0, 5},
    {"MAP02", 2, "TI_MAP02", "MAP03", "MAP03", 60, "SKY1", "D_TRK02", 0, 5},
    {"MAP03", 3, "TI_MAP03", "MAP04", "MAP04", 90, "SKY1", "D_TRK03", 0, 5},
    {"MAP04", 4, "TI_MAP04", "MAP05", "MAP05", 120, "SKY1", "D_TRK04", 0, 5},
    {"MAP05", 5, "TI_MAP05", "MAP06", "MAP06", 150, "SKY1", "D_TRK05", 0, 5},
    {"MAP06", 6, "TI_MAP06", "MAP07", "MAP07", 180, "SKY1", "D_TRK06", 0, 5},
    {"MAP07", 7, "TI_MAP07", "MAP08", "MAP08", 210, "SKY1", "D_TRK07", 0x10, 6},
    {"MAP08", 8, "TI_MAP08", "MAP09", "MAP09", 240, "SKY1", "D_TRK08", 0, 6},
    {"MAP09", 9, "TI_MAP09", "MAP10", "MAP10", 270, "SKY1", "D_TRK09", 0, 6},
    {"MAP10", 10, "TI_MAP10", "MAP11", "MAP11", 300, "SKY1", "D_TRK10", 0, 6},
    {"MAP11", 11, "TI_MAP11", "MAP12", "MAP12", 330, "SKY1", "D_TRK11", 0, 6},
    {"MAP12", 12, "TI_MAP12", "MAP13", "MAP13", 360, "SKY2", "D_TRK12", 0, 7},
    {"MAP13", 13, "TI_MAP13", "MAP14", "MAP14", 390, "SKY2", "D_TRK13", 0, 7},
    {"MAP14", 14, "TI_MAP14", "MAP15", "MAP15", 420, "SKY2", "D_TRK14", 0, 7},
    {"MAP15", 15, "TI_MAP15", "MAP16", "MAP16", 450, "SKY2", "D_TRK15", 0, 7},
    {"MAP16", 16, "TI_MAP16", "MAP17", "MAP17", 480, "SKY2", "D_TRK16", 0, 7},
    {"MAP17", 17, "TI_MAP17", "MAP18", "MAP18", 510, "SKY2", "D_TRK17", 0, 7},
    {"MAP18", 18, "TI_MAP18", "MAP19", "MAP19", 540, "SKY2", "D_TRK18", 0, 7},
    {"MAP19", 19, "TI_MAP19", "MAP20", "MAP20", 570, "SKY2", "D_TRK19", 0, 7},
    {"MAP20", 20, "TI_MAP20", "MAP21", "MAP31", 600, "SKY2", "D_TRK20", 0, 7},
    {"MAP21", 21, "TI_MAP21", "MAP22", "MAP22", 630, "SKY3", "D_TRK21", 0, 8},
    {"MAP22", 22, "TI_MAP22", "MAP23", "MAP23", 660, "SKY3", "D_TRK22", 0, 8},
    {"MAP23", 23, "TI_MAP23", "MAP24", "MAP24", 690, "SKY3", "D_TRK23", 0, 8},
    {"MAP24", 24, "TI_MAP24", "MAP25", "MAP25", 720, "SKY3", "D_TRK24", 0, 8},
    {"MAP25", 25, "TI_MAP25", "MAP26", "MAP26", 750, "SKY3", "D_TRK25", 0, 8},
    {"MAP26", 26, "TI_MAP26", "MAP27", "MAP27", 780, "SKY3", "D_TRK26", 0, 8},
    {"MAP27", 27, "TI_MAP27", "MAP28", "MAP28", 810, "SKY3", "D_TRK27", 0, 8},
    {"MAP28", 28, "TI_MAP28", "MAP29", "MAP29", 840, "SKY3", "D_TRK28", 0, 8},
    {"MAP29", 29, "TI_MAP29", "MAP30", "MAP30", 870, "SKY3", "D_TRK29", 0, 8},
    {"MAP30", 30, "TI_MAP30", "EndGameC", "EndGameC", 900, "SKY3", "D_TRK30", 0x400, 8},
    {"MAP31", 31, "TI_MAP31", "MAP16", "MAP32", 930, "SKY4", "D_TRK31", 0, 9},
    {"MAP32", 32, "TI_MAP32", "MAP16", "MAP16", 960, "SKY4", "D_TRK32", 0, 10},
    {"", 0, "", "", "", 0, "", "", 0, 0},
};
constexpr size_t LEVEL_ROWS = std::size(LevelInfos) - 1;
constexpr size_t FIRST_NUMBERED_ROW = EPISODES * EPISODE_MAPS;
static_assert(LEVEL_ROWS == FIRST_NUMBERED_ROW + NUMBERED_MAPS);

// cluster, text music, text background flat, flags
ClusterInfo ClusterInfos[] = {
    {1, "D_STORY1", "FLOORGRY", 0},
    {2, "D_STORY1", "FLOORRED", 0},
    {3, "D_STORY1", "FLOORBLU", 0},
    {4, "D_STORY1", "CEILGREY", 0},
    {5, "D_STORY2", "FLOORGRY", 0},
    {6, "D_STORY2", "FLOORRED", 0},
    {7, "D_STORY2", "FLOORBLU", 0},
    {8, "D_STORY2", "CEILGREY", 0},
    {9, "D_STORY2", "TELEPAD", 0},
    {10, "D_STORY2", "SLIME1", 0},
    {0, "", "", 0},
};
constexpr size_t CLUSTER_ROWS = std::size(ClusterInfos) - 1;

// Where the six story texts of a numbered data set go: the first four close the four
// numbered clusters, the last two open the two secret ones.
struct StoryText
{
    int cluster;
    std::string ClusterInfo::*text;
};
const StoryText NUMBERED_STORIES[] = {
    {5, &ClusterInfo::exittext}, {6, &ClusterInfo::exittext},  {7, &ClusterInfo::exittext},
    {8, &ClusterInfo::exittext}, {9, &ClusterInfo::entertext}, {10, &ClusterInfo::entertext},
};

// The first entry of each mission's blocks of titles and story texts.
struct MissionStrings
{
    int mission;
    int firstTitle;
    int firstStory;
};
const MissionStrings MISSION_STRINGS[] = {
    {MISSION_CAMO, QHUSTR_1, Q1TEXT},
    {MISSION_REDBRK, BHUSTR_1, B1TEXT},
};
constexpr MissionStrings BASE_STRINGS = {MISSION_BASE, HUSTR_1, C1TEXT};

const MissionStrings& StringsForMission(int mission)
{
    for (const MissionStrings& strings : MISSION_STRINGS)
        if (strings.mission == mission) return strings;
    return BASE_STRINGS;
}

// The text after the first "<number>:", leading blanks skipped; the whole entry without it.
std::string TitleAfterNumber(std::string_view entry, int number)
{
    const std::string prefix = std::to_string(number) + ":";
    const size_t at = entry.find(prefix);
    if (at == std::string_view::npos) return std::string(entry);
    std::string_view rest = entry.substr(at + prefix.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    return std::string(rest);
}

void SetEpisodicStrings()
{
    for (int episode = 0; episode < EPISODES; ++episode)
    {
        for (int map = 0; map < EPISODE_MAPS; ++map)
        {
            const int row = episode * EPISODE_MAPS + map;
            LevelInfos[row].title = TitleAfterNumber(GStrings(HUSTR_E1M1 + row), map + 1);
        }
        G_FindClusterInfo(episode + 1).exittext = GStrings(E1TEXT + episode);
    }
}

void SetNumberedStrings()
{
    const MissionStrings& strings = StringsForMission(GameMission);
    for (int map = 0; map < NUMBERED_MAPS; ++map)
        LevelInfos[FIRST_NUMBERED_ROW + map].title =
            TitleAfterNumber(GStrings(strings.firstTitle + map), map + 1);
    int story = strings.firstStory;
    for (const StoryText& text : NUMBERED_STORIES)
        G_FindClusterInfo(text.cluster).*text.text = GStrings(story++);
}

void RefreshLevelName()
{
    const LevelInfo& row = G_FindLevelInfo(LevelState.mapname);
    if (&row == &LevelInfos[LEVEL_ROWS]) return;
    snprintf(LevelState.levelname, sizeof LevelState.levelname, "%s", row.title.c_str());
}

// Lends the rows to text patches, which change par times and music.
std::vector<PatchLevelRow> PatchRows()
{
    std::vector<PatchLevelRow> rows;
    rows.reserve(LEVEL_ROWS);
    for (size_t i = 0; i < LEVEL_ROWS; ++i)
        rows.push_back({LevelInfos[i].mapname, LevelInfos[i].music, &LevelInfos[i].partime});
    return rows;
}

// Patches are applied before the level strings are first set, so the rows are lent at start.
[[maybe_unused]] const bool PatchRowsLent = (D_SetPatchLevelRows(PatchRows), true);
} // namespace

LevelInfo& G_FindLevelInfo(const char* mapname)
{
    if (mapname == nullptr) return LevelInfos[LEVEL_ROWS];
    for (size_t i = 0; i < LEVEL_ROWS; ++i)
        if (strncasecmp(LevelInfos[i].mapname, mapname, NAME_LENGTH) == 0) return LevelInfos[i];
    return LevelInfos[LEVEL_ROWS];
}

LevelInfo* G_FindLevelByNumber(int levelnum)
{
    for (size_t i = 0; i < LEVEL_ROWS; ++i)
        if (LevelInfos[i].levelnum == levelnum) return &LevelInfos[i];
    return nullptr;
}

ClusterInfo& G_FindClusterInfo(int cluster)
{
    for (size_t i = 0; i < CLUSTER_ROWS; ++i)
        if (ClusterInfos[i].cluster == cluster) return ClusterInfos[i];
    return ClusterInfos[CLUSTER_ROWS];
}

void G_ClearLevelStates()
{
    for (LevelInfo& row : LevelInfos)
        row.savedstate.clear();
}

std::string G_MapNameFor(int episode, int map)
{
    char name[16];
    if (gameinfo.flags & GI_MAPxx)
        snprintf(name, sizeof name, "MAP%02d", map);
    else
        snprintf(name, sizeof name, "E%cM%c", '0' + episode, '0' + map);
    return name;
}

void G_SetLevelStrings()
{
    SetEpisodicStrings();
    SetNumberedStrings();
    RefreshLevelName();
}

namespace
{
// The map G_ScheduleMap named, started by the next game tic.
char ScheduledMap[NAME_LENGTH + 1];
// The hub position of the last level load.
int LastPosition = 0;
// Whether the fast-monster changes are applied to the state and actor tables.
bool FastMonstersOn = false;

cvar_t nextmap("nextmap", "", 0);
cvar_t curmap("curmap", "", CVF_WRITEPROTECT);
cvar_t startmapscript("startmapscript", "", CVF_ARCHIVE);
cvar_t endmapscript("endmapscript", "", CVF_ARCHIVE);

// The first entry without a file gets "-": no data-file change, but still shown.
const char* const NO_FILE = "-";

struct RotationEntry
{
    std::string map;
    std::string file; // empty for none
};
// Played in a circle: after the last entry the first.
std::vector<RotationEntry> Rotation;
size_t CurrentEntry = 0; // the next entry to play, when there is one

// A data-file change waits for the start of the next tic: it empties the player array, which
// the datagram or command that asked for it may still be using.
struct DataReload
{
    bool pending = false;
    std::vector<std::string> files;
    bool scheduleStartMap = false; // the new data's first map; else the map already scheduled
};
DataReload PendingReload;

void RequestDataReload(std::vector<std::string> files, bool scheduleStartMap)
{
    PendingReload = {true, std::move(files), scheduleStartMap};
}

void CopyName(char (&to)[NAME_LENGTH + 1], const char* name)
{
    snprintf(to, sizeof to, "%.8s", name);
}

// Map scripts may set only variables; the text is copied, since it may set its own variable.
void RunMapScript(const cvar_t& script)
{
    const std::string text = script.string;
    if (!text.empty()) C_RunText(text.c_str(), true);
}

template <typename Action> void ForEachPlayerInGame(Action action)
{
    for (player_t& player : players)
        if (P_IsInGame(player)) action(player);
}

// Replays the map in deathmatch; else the level's next map, and the data set's first map
// where the game ends or there is no next map yet (as at start-up).
std::string MapWithoutRotation()
{
    std::string name = deathmatch.value == 0 ? LevelState.nextmap : LevelState.mapname;
    if (name.rfind("EndGame", 0) == 0 || !D_MapExists(name)) name = G_MapNameFor(1, 1);
    return name;
}

bool ChangesDataFiles(const RotationEntry& entry)
{
    return !entry.file.empty() && entry.file != NO_FILE;
}

// An entry whose data file is not on the search path is passed over: loading it would swap
// the data set for the standard one, on which the later entries' maps are missing.
bool Playable(const RotationEntry& entry)
{
    if (!ChangesDataFiles(entry) || !D_FindDataFile(entry.file, ".WAD").empty()) return true;
    C_Print(PRINT_NORMAL, "Skipping map %s: could not find WAD %s\n", entry.map.c_str(),
            entry.file.c_str());
    return false;
}

// The next playable entry, once round the circle at most; false when none is.
bool PlayNextRotationEntry()
{
    for (size_t tried = 0; tried < Rotation.size(); ++tried)
    {
        const RotationEntry& entry = Rotation[CurrentEntry];
        CurrentEntry = (CurrentEntry + 1) % Rotation.size();
        if (!Playable(entry)) continue;
        if (ChangesDataFiles(entry)) RequestDataReload({entry.file}, false);
        G_ScheduleMap(entry.map.c_str());
        return true;
    }
    return false;
}

void ClearVisitedFlags()
{
    for (LevelInfo& row : LevelInfos)
        row.flags &= ~LEVEL_VISITED;
}

// A change between cooperative and deathmatch rules gives every player a fresh start.
void ApplyLatchedRules()
{
    const bool cooperative = deathmatch.value == 0;
    C_SetLatchedCvars();
    if (cooperative != (deathmatch.value == 0)) FreshStart = true;
}

// The fast demons' states run at double speed, and the fast missiles fly at 20 units a tic.
constexpr int FIRST_FAST_STATE = 477;
constexpr int LAST_FAST_STATE = 489;
struct FastMissile
{
    int type;
    fixed_t normalSpeed;
};
constexpr FastMissile FAST_MISSILES[] = {
    {16, 15 * FRACUNIT}, {31, 10 * FRACUNIT}, {32, 10 * FRACUNIT}};
constexpr fixed_t FAST_MISSILE_SPEED = 20 * FRACUNIT;

void SetFastMonsters(bool fast)
{
    if (fast == FastMonstersOn) return;
    FastMonstersOn = fast;
    for (int s = FIRST_FAST_STATE; s <= LAST_FAST_STATE; ++s)
        states[s].tics = fast ? states[s].tics >> 1 : states[s].tics << 1;
    for (const FastMissile& missile : FAST_MISSILES)
        mobjinfo[missile.type].speed = fast ? FAST_MISSILE_SPEED : missile.normalSpeed;
}

void ApplyMonsterRules()
{
    const bool nightmare = skill.value == 5;
    respawnmonsters = nightmare || monstersrespawn.value != 0;
    SetFastMonsters(nightmare || fastmonsters.value != 0);
}

// Scores count per level, and the dead come back on the new map.
void ResetPlayersForLevel()
{
    for (player_t& player : players)
    {
        if (player.playerstate == PST_DEAD) player.playerstate = PST_REBORN;
        player.fragcount = player.deathcount = player.killcount = player.points = 0;
    }
}

// Network identifiers go back to the pool here; destroying the actors afterwards gives back
// none a second time.
void ReleaseActorNetIDs()
{
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
        if (thinker->IsKindOf(&AActor::StaticType))
            P_ReleaseNetID(static_cast<AActor*>(thinker)->netid);
}

void SetUnnamedLevel()
{
    snprintf(LevelState.levelname, sizeof LevelState.levelname, "Unnamed");
    CopyName(LevelState.skypic, "SKY1");
    LevelState.levelnum = 1;
    LevelState.partime = 0;
    LevelState.cluster = 0;
    LevelState.flags = 0;
    LevelState.nextmap[0] = LevelState.secretmap[0] = LevelState.music[0] = '\0';
}

void CopyLevelRow(const LevelInfo& row)
{
    LevelState.partime = row.partime;
    LevelState.cluster = row.cluster;
    LevelState.flags = row.flags;
    LevelState.levelnum = row.levelnum;
    snprintf(LevelState.levelname, sizeof LevelState.levelname, "%s", row.title.c_str());
    CopyName(LevelState.nextmap, row.nextmap);
    CopyName(LevelState.secretmap, row.secretmap);
    CopyName(LevelState.music, row.music);
    CopyName(LevelState.skypic, row.skypic);
}

// Steps of a level load that a fault must not leave half done: the map goes with them.
void LoadLevelWorld(int position)
{
    try
    {
        GameState = GS_LEVEL;
        skytexture = R_TextureNumForName(LevelState.skypic);
        ResetPlayersForLevel();
        ReleaseActorNetIDs();
        P_SetupLevel(LevelState.mapname, position);
    }
    catch (...)
    {
        P_UnloadLevel();
        throw;
    }
}

// A number word of a map command; out-of-range numbers saturate and so name no map.
long long MapNumber(const char* word)
{
    return strtoll(word, nullptr, 10);
}

void PrintMapList()
{
    for (const RotationEntry& entry : Rotation)
    {
        if (!entry.file.empty()) C_Print(PRINT_NORMAL, "-> Wad: %s\n", entry.file.c_str());
        C_Print(PRINT_NORMAL, " ^ Map: %s\n", entry.map.c_str());
    }
}
} // namespace

void G_ScheduleMap(const char* name)
{
    CopyName(ScheduledMap, name);
    GameAction = ga_newgame;
    nextmap.ForceSet(ScheduledMap);
}

void G_GoToNextMap()
{
    FreshStart = false;
    if (Rotation.empty() || !PlayNextRotationEntry()) G_ScheduleMap(MapWithoutRotation().c_str());
    RunMapScript(endmapscript);
}

void G_RunPendingDataReload()
{
    if (!PendingReload.pending) return;
    const DataReload reload = std::move(PendingReload);
    PendingReload = {};
    D_LoadDataFiles(reload.files);
    if (reload.scheduleStartMap) G_ScheduleMap(StartMap);
}

void G_DoNewGame()
{
    SV_CTFDisable();
    // Clients start loading the map while the server does.
    ForEachPlayerInGame(
        [](player_t& player)
        {
            SV_SendLoadMap(player, ScheduledMap);
            SV_SendPacket(player);
        });
    curmap.ForceSet(ScheduledMap);
    G_InitNew(ScheduledMap);
    GameAction = ga_nothing;
    RunMapScript(startmapscript);
    SV_UpdateTeamFlags();
    // The new map may enable other teams than the last.
    if (SV_TeamsInPlay()) ForEachPlayerInGame(SV_ValidateTeam);
    ForEachPlayerInGame(SV_ClientFullUpdate);
}

void G_InitNew(const char* mapname)
{
    G_ClearLevelStates();
    ClearVisitedFlags();
    ApplyLatchedRules();
    ForEachPlayerInGame(SV_SendServerSettings);
    if (!D_MapExists(mapname)) I_RaiseRecoverable("Could not find map %s\n", mapname);
    ApplyMonsterRules();
    M_ClearRandom();
    LevelState.time = 0;
    for (player_t& player : players)
    {
        if (player.playerstate == PST_DEAD) G_PlayerReborn(player);
        if (P_IsInGame(player)) player.playerstate = PST_REBORN;
    }
    CopyName(LevelState.mapname, mapname);
    G_DoLoadLevel(0);
}

void G_DoLoadLevel(int position)
{
    if (position == -1)
        position = LastPosition;
    else
        LastPosition = position;
    G_SetLevelInfo();
    C_Print(PRINT_NORMAL, "--- %s: \"%s\" ---\n", LevelState.mapname, LevelState.levelname);
    G_ResetSpawnWarnings();
    LoadLevelWorld(position);
    GameAction = ga_nothing;
    Z_CheckHeap();
    G_ClearRequests();
    C_ClearActions();
    LevelState.starttime = LoopClock.currentTic();
}

void G_SetLevelInfo()
{
    R_SetDefaultColormap("COLORMAP");
    const LevelInfo& row = G_FindLevelInfo(LevelState.mapname);
    if (row.title.empty())
        SetUnnamedLevel();
    else
        CopyLevelRow(row);
}

std::string G_MapNameFromWords(int argc, const char* const* argv)
{
    if (argc < 2) return "";
    if (D_MapExists(argv[1])) return argv[1];
    char name[64];
    if (argc == 2)
        snprintf(name, sizeof name, "MAP%02lld", MapNumber(argv[1]));
    else if (argc == 3)
        snprintf(name, sizeof name, "E%lldM%lld", MapNumber(argv[1]), MapNumber(argv[2]));
    else
        return "";
    return D_MapExists(name) ? name : "";
}

BEGIN_COMMAND(map)
{
    if (argc < 2) return;
    const std::string name = G_MapNameFromWords(argc, argv);
    if (name.empty())
    {
        C_Print(PRINT_NORMAL, "Map %s not found.\n", argv[1]);
        return;
    }
    FreshStart = true;
    G_ScheduleMap(name.c_str());
}

// Changes the data files: the first argument is the candidate main data file; without
// arguments the standard data set is searched again. The new data's first map follows.
BEGIN_COMMAND(wad)
{
    RequestDataReload(std::vector<std::string>(argv + 1, argv + argc), true);
    FreshStart = true;
}

BEGIN_COMMAND(addmap)
{
    if (argc < 2) return;
    if (!D_MapExists(argv[1]))
    {
        C_Print(PRINT_NORMAL, "No map %s\n", argv[1]);
        return;
    }
    std::string file = argc > 2 ? argv[2] : "";
    if (Rotation.empty())
    {
        if (file.empty()) file = NO_FILE;
        CurrentEntry = 0;
    }
    Rotation.push_back({argv[1], std::move(file)});
}

BEGIN_COMMAND(maplist)
{
    if (Rotation.empty())
        C_Print(PRINT_NORMAL, "Map list is empty.\n");
    else
        PrintMapList();
}

BEGIN_COMMAND(clearmaplist)
{
    if (Rotation.empty()) C_Print(PRINT_NORMAL, "Map list is empty.\n");
    Rotation.clear();
    CurrentEntry = 0;
}

BEGIN_COMMAND(maplist_next)
{
    if (Rotation.empty())
        C_Print(PRINT_NORMAL, "Map list is empty.\n");
    else
        G_GoToNextMap();
}
