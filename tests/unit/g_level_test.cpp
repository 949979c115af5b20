// Level information: the lookups, the fixed rows, titles and cluster texts from the string
// table per mission, the par times, music and map music that patches and SNDINFO set, and the
// map commands and rotation that choose the next map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "child_checks.h"
#include "d_items.h"
#include "d_modwerks.h"
#include "dstrings.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "level_fixtures.h"
#include "map_builder.h"
#include "registry_fixtures.h"
#include "s_sound.h"
#include "sv_main.h"
#include "test_support.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace
{
// Checks the process-wide level and cluster rows through their lookups, then how strings, patches
// and SNDINFO change them, and last how console commands pick a map. Cases that replace strings,
// patch rows or load files run in child processes, so their changes do not reach other tests; the
// one that switches the mission runs in place and puts it back. The command cases are table rows:
// SetUpMapData loads small built maps, SetLevel sets where the game stands, and ScheduledBy runs
// one line at a time and returns the map it scheduled. This header has to precede each patch text.
const std::string PATCH_HEADER =
    "Patch File for Modwerks v3.0\nVark version = 19\nPatch format = 6\n\n";

// Gives 4 * 9 episodic names and then 32 numbered ones, 68 in all. The order matters: it is also
// the order of the rows in the table, which the test of neighbouring rows relies on.
std::vector<std::string> AllMapNames()
{
    std::vector<std::string> names;
    for (int episode = 1; episode <= 4; ++episode)
        for (int map = 1; map <= 9; ++map)
            names.push_back("E" + std::to_string(episode) + "M" + std::to_string(map));
    char name[16];
    for (int map = 1; map <= 32; ++map)
    {
        // Numbers below ten need the leading zero, as MAP1 is not the name of a row.
        snprintf(name, sizeof name, "MAP%02d", map);
        names.push_back(name);
    }
    return names;
}

// An unknown name gives a real row with empty names instead of a null pointer, so callers can read
// the result without a check. The name must match as a whole: neither the shorter MAP1 nor the
// longer MAP011 finds MAP01.
TEST(LevelInfo, NamesAreFoundIgnoringCaseAndUnknownOnesGiveTheEndRow)
{
    const struct
    {
        const char* name;
        const char* found; // "" for the end row
    } cases[] = {
        {"E1M1", "E1M1"},   {"e1m1", "E1M1"}, {"E4m9", "E4M9"}, {"map07", "MAP07"},
        {"MAP32", "MAP32"}, {"MAP33", ""},    {"MAP1", ""},     {"MAP011", ""},
        {"E1M", ""},        {"E5M1", ""},     {"", ""},         {"MAP01XYZW", ""},
    };
    const LevelInfo& end = G_FindLevelInfo("NOSUCH");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LevelInfo& row = G_FindLevelInfo(c.name);
        EXPECT_STREQ(row.mapname, c.found);
        // Compares addresses in both directions: a missing name must give the one shared end row,
        // and a found name must not.
        EXPECT_EQ(&row == &end, *c.found == '\0');
    }
    EXPECT_EQ(end.levelnum, 0);
    EXPECT_STREQ(end.nextmap, "");
    EXPECT_STREQ(end.music, "");
}

TEST(LevelInfo, OnlyTheFirstEightCharactersAreCompared)
{
    const LevelInfo& row = G_FindLevelInfo("MAP01");
    // The three zero bytes fill the name up to eight characters, and XYZ lies beyond them. A
    // comparison that went on past the eighth character would miss the row.
    char longer[] = "MAP01\0\0\0XYZ";
    EXPECT_EQ(&G_FindLevelInfo(longer), &row);
}

TEST(LevelInfo, EveryBuiltInRowIsItsOwnAndPointsAtRowsOrTheEnd)
{
    const std::vector<std::string> names = AllMapNames();
    ASSERT_EQ(names.size(), 68u);
    const LevelInfo* previous = nullptr;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const LevelInfo& row = G_FindLevelInfo(name.c_str());
        EXPECT_STREQ(row.mapname, name.c_str());
        if (previous != nullptr)
        {
            // The rows lie next to each other in the order of AllMapNames, so a missing, doubled
            // or misplaced row breaks the chain at its name.
            EXPECT_EQ(&row, previous + 1);
        }
        previous = &row;
        for (const char* target : {row.nextmap, row.secretmap})
        {
            // EndGame names stand for endings and have no row, so looking them up would give the
            // end row and fail the check below.
            if (strncmp(target, "EndGame", 7) == 0) continue;
            EXPECT_STRNE(G_FindLevelInfo(target).mapname, "") << target;
        }
        EXPECT_EQ(G_FindClusterInfo(row.cluster).cluster, row.cluster);
        EXPECT_GT(row.partime, 0);
        EXPECT_EQ(strncmp(row.skypic, "SKY", 3), 0);
        EXPECT_EQ(strncasecmp(row.music, "D_", 2), 0) << "patches find music by its d_ prefix";
    }
    // After the loop previous is the row of MAP32, and the end row must follow it directly.
    EXPECT_STREQ((previous + 1)->mapname, "");
}

TEST(LevelInfo, TheFixedRowsHoldTheirValues)
{
    // In these rows the par time is 30 times the level number, as in 31 * 30 = 930 for MAP31, so a
    // row shifted by one would show. MAP31 is the one secret level here whose two exits differ:
    // the normal one goes back to MAP16 and the secret one on to MAP32.
    const struct
    {
        const char* map;
        int levelnum;
        const char* nextmap;
        const char* secretmap;
        int partime;
        const char* sky;
        int cluster;
    } cases[] = {
        {"E1M1", 1, "E1M2", "E1M9", 30, "SKY1", 1},
        {"MAP01", 1, "MAP02", "MAP02", 30, "SKY1", 5},
        // The secret levels lead back to the map after the one whose secret exit leads there.
        {"E1M9", 9, "E1M4", "E1M4", 270, "SKY1", 1},
        {"E2M9", 9, "E2M6", "E2M6", 270, "SKY2", 2},
        {"E3M9", 9, "E3M7", "E3M7", 270, "SKY3", 3},
        {"E4M9", 9, "E4M3", "E4M3", 270, "SKY4", 4},
        {"MAP31", 31, "MAP16", "MAP32", 930, "SKY4", 9},
        {"MAP32", 32, "MAP16", "MAP16", 960, "SKY4", 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.map);
        const LevelInfo& row = G_FindLevelInfo(c.map);
        EXPECT_EQ(row.levelnum, c.levelnum);
        EXPECT_STREQ(row.nextmap, c.nextmap);
        EXPECT_STREQ(row.secretmap, c.secretmap);
        EXPECT_EQ(row.partime, c.partime);
        EXPECT_STREQ(row.skypic, c.sky);
        EXPECT_EQ(row.cluster, c.cluster);
    }
    // Both exits of MAP30 end the game, so taking a secret exit there cannot lead to a missing
    // map.
    const LevelInfo& last = G_FindLevelInfo("MAP30");
    EXPECT_STREQ(last.nextmap, "EndGameC");
    EXPECT_STREQ(last.secretmap, "EndGameC");
    EXPECT_EQ(last.cluster, 8);
}

// Every name is checked, not just the listed ones. A name outside the list must have flags of
// exactly 0, so a flag that slips into another row fails as well.
TEST(LevelInfo, OnlyTheNamedRowsCarryFlags)
{
    const struct
    {
        const char* map;
        uint32_t flags;
    } flagged[] = {{"E1M8", 0x129}, {"E2M8", 0x49},  {"E3M8", 0x89},  {"E4M6", 0x240},
                   {"E4M8", 0x189}, {"MAP07", 0x10}, {"MAP30", 0x400}};
    for (const std::string& name : AllMapNames())
    {
        uint32_t expected = 0;
        for (const auto& f : flagged)
            if (name == f.map) expected = f.flags;
        EXPECT_EQ(G_FindLevelInfo(name.c_str()).flags, expected) << name;
    }
}

// Several rows share a number, and the earliest in the table wins: 1 finds E1M1 and not MAP01.
// Episodes stop at 9, so from 10 on the numbered maps are found. Unlike the lookup by name, a
// number without a row gives a null pointer, and so does 0, although the end row carries that
// number.
TEST(LevelInfo, NumbersFindTheFirstRowWithThatNumber)
{
    const struct
    {
        int levelnum;
        const char* found; // nullptr for none
    } cases[] = {{1, "E1M1"},  {9, "E1M9"},   {10, "MAP10"}, {32, "MAP32"},
                 {0, nullptr}, {33, nullptr}, {-1, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.levelnum);
        const LevelInfo* row = G_FindLevelByNumber(c.levelnum);
        if (c.found == nullptr)
        {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->mapname, c.found);
    }
}

// Clusters follow the rule for names: an unknown number gives the shared end row, not a null
// pointer. Its own number is 0, so asking for 0 gives it too.
TEST(LevelInfo, ClustersOneToTenExistAndOthersGiveTheEndRow)
{
    const ClusterInfo& end = G_FindClusterInfo(0);
    EXPECT_EQ(end.cluster, 0);
    EXPECT_STREQ(end.textmusic, "");
    for (int cluster = 1; cluster <= 10; ++cluster)
    {
        const ClusterInfo& row = G_FindClusterInfo(cluster);
        EXPECT_EQ(row.cluster, cluster);
        EXPECT_NE(&row, &end);
        EXPECT_STRNE(row.textflat, "") << cluster;
    }
    for (int cluster : {11, -1, 100})
        EXPECT_EQ(&G_FindClusterInfo(cluster), &end) << cluster;
}

// Titles: the text after "<number>:" with blanks skipped, else the whole entry.
TEST(LevelStrings, TitlesFollowTheirNumberPrefix)
{
    // The number is looked for anywhere in the entry and needs no blank before it. For MAP01 the
    // first "1:" in "a 11: b 1: c" is the end of "11:", which leaves "b 1: c"; for E1M2 the "2:"
    // of "12:" counts in the same way. A blank before the colon, or another map's number, leaves
    // the entry whole, and a prefix with nothing after it gives an empty title.
    const struct
    {
        int entry;
        const char* text;
        const char* map;
        const char* title;
    } cases[] = {
        {HUSTR_E1M1, "E1M1:   Spaced Out", "E1M1", "Spaced Out"},
        {HUSTR_E1M2, "Level 12: Twelve", "E1M2", "Twelve"},
        {HUSTR_E2M3, "No prefix at all", "E2M3", "No prefix at all"},
        {HUSTR_E3M4, "E3M4 :spaced colon", "E3M4", "E3M4 :spaced colon"},
        {HUSTR_E4M9, "E4M9:\tTabbed", "E4M9", "Tabbed"},
        {HUSTR_1, "a 11: b 1: c", "MAP01", "b 1: c"},
        {HUSTR_10, "level 1: ten", "MAP10", "level 1: ten"},
        {HUSTR_32, "level 32:", "MAP32", ""},
    };
    ExpectChildPasses(
        [&cases]
        {
            D_InitStringTable();
            GameMission = MISSION_BASE;
            // The replacements have to come before G_SetLevelStrings, which copies titles from the
            // string table into the rows. A string changed later would not show until the next
            // call.
            for (const auto& c : cases)
                D_ReplaceString(c.entry, c.text);
            G_SetLevelStrings();
            for (const auto& c : cases)
                EXPECT_EQ(G_FindLevelInfo(c.map).title, c.title) << c.map;
        });
}

// The numbered maps take their titles and stories from the mission's own block of strings, while
// the episodes keep theirs under every mission tried. The episodic and the base mission share one
// block.
TEST(LevelStrings, TheMissionChoosesTheNumberedTitlesAndTexts)
{
    const struct
    {
        int mission;
        int firstTitle;
        int firstStory;
    } cases[] = {
        {MISSION_EPISODIC, HUSTR_1, C1TEXT},
        {MISSION_BASE, HUSTR_1, C1TEXT},
        {MISSION_REDBRK, BHUSTR_1, B1TEXT},
        {MISSION_CAMO, QHUSTR_1, Q1TEXT},
    };
    D_InitStringTable();
    const int saved = GameMission;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mission);
        GameMission = c.mission;
        G_SetLevelStrings();
        // Built-in titles all read "level n: Name".
        const std::string first = GStrings(c.firstTitle);
        // The expected title is cut out of the string table here, two characters past the colon,
        // so the test does not repeat the built-in names.
        EXPECT_EQ(G_FindLevelInfo("MAP01").title, first.substr(first.find(": ") + 2));
        // A mission's titles are 32 entries in a row, so the one for MAP32 lies 31 after the
        // first.
        const std::string last = GStrings(c.firstTitle + 31);
        EXPECT_EQ(G_FindLevelInfo("MAP32").title, last.substr(last.find(": ") + 2));
        for (int cluster = 5; cluster <= 8; ++cluster)
        {
            // The six story texts of a mission lie in a row as well. The first four are the exit
            // texts of clusters 5 to 8, so cluster 7 has offset 2; offsets 4 and 5 are the enter
            // texts of clusters 9 and 10.
            EXPECT_EQ(G_FindClusterInfo(cluster).exittext, GStrings(c.firstStory + cluster - 5));
            EXPECT_EQ(G_FindClusterInfo(cluster).entertext, "");
        }
        EXPECT_EQ(G_FindClusterInfo(9).entertext, GStrings(c.firstStory + 4));
        EXPECT_EQ(G_FindClusterInfo(10).entertext, GStrings(c.firstStory + 5));
        for (int episode = 1; episode <= 4; ++episode)
            EXPECT_EQ(G_FindClusterInfo(episode).exittext, GStrings(E1TEXT + episode - 1));
        EXPECT_EQ(G_FindLevelInfo("E1M1").title, "The Outer Yard");
    }
    // This test runs in the test process itself, so the mission is put back and the rows are
    // filled again from it. Later tests would otherwise read the titles of the last mission tried.
    GameMission = saved;
    G_SetLevelStrings();
}

TEST(LevelStrings, TheCurrentLevelsNameIsRefreshed)
{
    ExpectChildPasses(
        []
        {
            D_InitStringTable();
            D_ReplaceString(HUSTR_E2M5, "E2M5: Renamed");
            // The lower-case name shows that the current level is looked up without regard to
            // case.
            snprintf(LevelState.mapname, sizeof LevelState.mapname, "e2m5");
            G_SetLevelStrings();
            EXPECT_STREQ(LevelState.levelname, "Renamed");
            // No row has this name. The level must keep the name it has and not take over the
            // title of the end row.
            snprintf(LevelState.mapname, sizeof LevelState.mapname, "ZZZ");
            snprintf(LevelState.levelname, sizeof LevelState.levelname, "Unnamed");
            G_SetLevelStrings();
            EXPECT_STREQ(LevelState.levelname, "Unnamed");
        });
}

TEST(LevelPatches, ParTimesAndMusicLandInTheRows)
{
    ExpectChildPasses(
        []
        {
            D_InitItems();
            D_InitStringTable();
            const int untouched = G_FindLevelInfo("E1M4").partime;
            // Three numbers mean episode, map and par time, so the first line sets E1M3 to 75. Two
            // numbers mean a numbered map, so the second sets MAP12 to 45. E1M4 shows that a
            // neighbouring row is left alone.
            D_ApplyPatchText(PATCH_HEADER + "[PARS]\npar 1 3 75\npar 12 45\n", "test", false);
            EXPECT_EQ(G_FindLevelInfo("E1M3").partime, 75);
            EXPECT_EQ(G_FindLevelInfo("MAP12").partime, 45);
            EXPECT_EQ(G_FindLevelInfo("E1M4").partime, untouched);
            // The two fives are the lengths of the old and the new text, which follow without a
            // separator: TRK07 and then TRK99. The old name is matched without its prefix, and the
            // new one is stored behind a lower-case d_.
            D_ApplyPatchText(PATCH_HEADER + "Text 5 5\nTRK07TRK99\n", "test", false);
            EXPECT_STREQ(G_FindLevelInfo("MAP07").music, "d_TRK99");
            EXPECT_STREQ(G_FindLevelInfo("MAP08").music, "D_TRK08");
        });
}

TEST(LevelPatches, SndInfoMapLinesSetTheRowsMusic)
{
    ExpectChildPasses(
        []
        {
            Z_InitZone();
            TempDir dir;
            WadImage image;
            // The second line names a level number that no row has. It must be dropped and not
            // written to the end row, whose music the lookup of MAP40 below reads back.
            WW_AddTextLump(image, "SNDINFO", "$map 3 d_tune\n$map 40 d_lost\n");
            const std::string path = dir.File("music.wad");
            WW_WriteFile(image, path);
            W_InitFiles({path});
            S_ParseSndInfo();
            // The name is stored in upper case, whatever case the lump has.
            EXPECT_STREQ(G_FindLevelInfo("MAP03").music, "D_TUNE");
            EXPECT_STREQ(G_FindLevelInfo("MAP04").music, "D_TRK04");
            EXPECT_STREQ(G_FindLevelInfo("MAP40").music, "");
            W_CloseFiles();
        });
}
// ---- Map commands and the rotation ----

BEGIN_COMMAND(test_gotonext)
{
    // Makes the step at the end of a level available as a console command, so the table below can
    // mix it with the operator's commands.
    G_GoToNextMap();
}

// Real maps, a lone lump named like a map, and a map whose name is the first eight
// characters of a number too long for a map name.
WadImage MapData(bool numbered)
{
    // The gaps are on purpose: MAP09 does not exist at all, while MAP05 and E1M2 exist only as a
    // text lump, so a check for the lump's name alone would take them for maps.
    const std::vector<std::string> maps =
        numbered ? std::vector<std::string>{"MAP01", "MAP02", "MAP03", "MAP07", "MAP15", "MAP99999"}
                 : std::vector<std::string>{"E1M1", "E1M5", "E2M3"};
    WadImage image;
    image.kind = WadKind::Iwad;
    for (const std::string& name : maps)
        MB_AddMap(image, "map " + name + "\n" LF_DEFAULT_LOOKS "sector room rect=0,0,256,256\n");
    WW_AddTextLump(image, numbered ? "MAP05" : "E1M2", "not a map");
    return image;
}

// The lines of a case run one after another in the same process, so the rotation and the fresh
// start carry over from line to line. The output is the console text of the whole case, and
// freshStart is the state after its last line.
struct MapCommandCase
{
    const char* name;
    bool numbered;
    int deathmatch;
    const char* mapname; // the level's map and next map before the lines run
    const char* nextmap;
    std::vector<const char*> lines;
    std::vector<const char*> scheduled; // after each line: the map scheduled, "" for none
    const char* output;
    bool freshStart;
};

// A filled rotation decides the next map and starts over after its last entry. With an empty one,
// deathmatch replays the level's map and a cooperative game takes its next map, or the first map
// of the data when that is empty, an ending or no real map. The argument of kxclev is an episode
// digit and a map digit, read as one number on numbered data: 15 is E1M5 or MAP15. A new game by
// map or kxclev sets the fresh start; changemap does not, and going on to the next map clears it.
const MapCommandCase MAP_COMMAND_CASES[] = {
    {"three addmaps and the list",
     true,
     1,
     "MAP01",
     "MAP02",
     {"addmap MAP01", "addmap MAP02", "addmap MAP03", "maplist"},
     {"", "", "", ""},
     "-> Wad: -\n ^ Map: MAP01\n ^ Map: MAP02\n ^ Map: MAP03\n",
     false},
    {"a file shows before its map",
     true,
     1,
     "MAP01",
     "MAP02",
     {"addmap MAP01", "addmap MAP02 extra.wad", "maplist"},
     {"", "", ""},
     "-> Wad: -\n ^ Map: MAP01\n-> Wad: extra.wad\n ^ Map: MAP02\n",
     false},
    {"the rotation plays in a circle",
     true,
     1,
     "MAP07",
     "MAP15",
     {"addmap MAP01", "addmap MAP02", "addmap MAP03", "maplist_next", "maplist_next",
      "maplist_next", "test_gotonext"},
     {"", "", "", "MAP01", "MAP02", "MAP03", "MAP01"},
     "",
     false},
    {"only real maps join the rotation",
     true,
     1,
     "MAP01",
     "MAP02",
     {"addmap MAP09", "addmap MAP05", "addmap MAP999999999", "maplist", "maplist_next"},
     {"", "", "", "", ""},
     "No map MAP09\nNo map MAP05\nNo map MAP999999999\nMap list is empty.\nMap list is "
     "empty.\n",
     false},
    {"clearmaplist empties the list",
     true,
     1,
     "MAP01",
     "MAP02",
     {"addmap MAP01", "clearmaplist", "maplist", "clearmaplist", "test_gotonext"},
     {"", "", "", "", "MAP01"},
     "Map list is empty.\nMap list is empty.\n",
     false},
    {"deathmatch replays its map",
     true,
     1,
     "MAP02",
     "MAP03",
     {"test_gotonext"},
     {"MAP02"},
     "",
     false},
    {"a cooperative game goes on to the next map",
     true,
     0,
     "MAP02",
     "MAP03",
     {"test_gotonext"},
     {"MAP03"},
     "",
     false},
    {"the end of the game leads to the first map",
     true,
     0,
     "MAP03",
     "EndGameC",
     {"test_gotonext"},
     {"MAP01"},
     "",
     false},
    {"the end of an episode leads to the first map",
     false,
     0,
     "E1M5",
     "EndGame1",
     {"test_gotonext"},
     {"E1M1"},
     "",
     false},
    {"no next map yet, as at start-up: the first map",
     true,
     0,
     "MAP01",
     "",
     {"test_gotonext"},
     {"MAP01"},
     "",
     false},
    {"a next map that is no map: the first map",
     true,
     0,
     "MAP03",
     "MAP05",
     {"test_gotonext"},
     {"MAP01"},
     "",
     false},
    {"map by name",
     true,
     1,
     "MAP01",
     "MAP02",
     {"map MAP03", "map map02"},
     {"MAP03", "map02"},
     "",
     true},
    {"map by number on numbered data",
     true,
     1,
     "MAP01",
     "MAP02",
     {"map 7", "map 99999"},
     {"MAP07", "MAP99999"},
     "",
     true},
    {"map by episode and number on episodic data",
     false,
     1,
     "E1M1",
     "E1M2",
     {"map 2 3"},
     {"E2M3"},
     "",
     true},
    {"maps that are not found",
     true,
     1,
     "MAP01",
     "MAP02",
     {"map 1 2 3", "map NOSUCH", "map MAP05", "map 99999999999", "map"},
     {"", "", "", "", ""},
     "Map 1 not found.\nMap NOSUCH not found.\nMap MAP05 not found.\nMap 99999999999 not "
     "found.\n",
     false},
    {"the next map clears the fresh start",
     true,
     1,
     "MAP01",
     "MAP02",
     {"map MAP03", "test_gotonext"},
     {"MAP03", "MAP01"},
     "",
     false},
    {"kxclev on numbered data",
     true,
     1,
     "MAP01",
     "MAP02",
     {"kxclev 15"},
     {"MAP15"},
     "Switching to another level...\n",
     true},
    {"kxclev on episodic data",
     false,
     1,
     "E2M3",
     "E2M4",
     {"kxclev 15"},
     {"E1M5"},
     "Switching to another level...\n",
     true},
    {"kxclev of no map or not two digits does nothing",
     true,
     1,
     "MAP01",
     "MAP02",
     {"kxclev 99", "kxclev 5", "kxclev 015", "kxclev 05"},
     {"", "", "", ""},
     "",
     false},
    {"changemap keeps what players carry",
     true,
     1,
     "MAP01",
     "MAP02",
     {"changemap 7", "changemap NOSUCH"},
     {"MAP07", ""},
     "Map NOSUCH not found\n",
     false},
    {"the end-of-map script may only set variables",
     true,
     1,
     "MAP01",
     "MAP02",
     {"endmapscript \"map MAP03\"", "test_gotonext"},
     {"", "MAP01"},
     "Not a cvar command \"map\"\n",
     false},
};

// The game mode is set by hand to suit the maps just built. Commands that take numbers depend on
// it: with numbered data "map 7" means MAP07, and with episodic data "map 2 3" means E2M3.
void SetUpMapData(const TempDir& dir, bool numbered)
{
    Z_InitZone();
    D_InitStringTable();
    LoadImages(dir, {MapData(numbered)});
    GameMode = numbered ? GAME_COMMERCIAL : GAME_REGISTERED;
    GI_Select(GameMode);
}

// Sets the two names that G_GoToNextMap chooses from when the rotation is empty: the level's own
// map for a deathmatch and the next map for a cooperative game.
void SetLevel(const MapCommandCase& c)
{
    deathmatch.ForceSet(std::to_string(c.deathmatch).c_str());
    // Deathmatch has to be in force before the first line runs, so the latched value is applied at
    // once.
    C_SetLatchedCvars();
    snprintf(LevelState.mapname, sizeof LevelState.mapname, "%s", c.mapname);
    snprintf(LevelState.nextmap, sizeof LevelState.nextmap, "%s", c.nextmap);
}

// The map the line scheduled, "" when it scheduled none.
std::string ScheduledBy(const char* line)
{
    cvar_t* nextmap = C_FindCvar("nextmap");
    // The cvar and the action are cleared before each line, or a line that schedules nothing would
    // report the map of the line before it. LevelState.nextmap is separate and stays as the case
    // set it.
    nextmap->ForceSet("");
    GameAction = ga_nothing;
    C_RunText(line, false);
    // The cvar counts only together with the new-game action, so a line that sets the variable
    // without starting anything reports no map.
    return GameAction == ga_newgame ? nextmap->string : "";
}

TEST(MapCommands, ChooseTheNextMapAsTheOperatorAsked)
{
    for (const MapCommandCase& c : MAP_COMMAND_CASES)
    {
        SCOPED_TRACE(c.name);
        // The loop below uses one index for both lists, so a case with an expectation too few must
        // stop here and not read past the end.
        ASSERT_EQ(c.lines.size(), c.scheduled.size());
        ExpectChildPasses(
            [&c]
            {
                TempDir dir;
                SetUpMapData(dir, c.numbered);
                SetLevel(c);
                // The capture starts after the maps are loaded, which keeps any start-up text out
                // of the output that is compared.
                const ConsoleCapture console;
                for (size_t i = 0; i < c.lines.size(); ++i)
                    EXPECT_EQ(ScheduledBy(c.lines[i]), c.scheduled[i]) << c.lines[i];
                EXPECT_EQ(console.Text(), c.output);
                EXPECT_EQ(FreshStart, c.freshStart);
                // The files are closed before the temporary directory that holds them goes out of
                // scope.
                W_CloseFiles();
            });
    }
}
} // namespace
