// The sound registry over SNDINFO lumps in WADs written by the test: numbering across lumps,
// missing lumps, comments and unknown commands, ambient and map-music lines, hash chains,
// the one-byte limit of sound messages, and the resource file's own sound definitions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "s_sound.h"
#include "test_support.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace
{
// Each test describes WADs as lists of named texts, which Parse writes to disk, loads and hands to
// the SNDINFO parser; the tests then query the sound, ambient and level tables and compare what
// was printed. Most of the input sits in case tables, each row pairing a text with the state it
// must leave. The parsed tables are global, and the cases rely on a new parse discarding the
// sounds and ambients of the one before. Level rows aren't reset that way, so the map-music test
// saves and restores them itself.
struct TextLump
{
    std::string name;
    std::string text;
};
using TestWad = std::vector<TextLump>;

// Sound data lumps the definitions below may name.
const TestWad SOUND_DATA = {{"DSONE", "1"}, {"DSTWO", "2"}, {"DSEMPTY", "0"}};

struct Lookup
{
    const char* name;
    int number;       // -1 when the name must not be found
    const char* lump; // "" for no lump
};

struct DefinitionCase
{
    const char* title;
    std::vector<TestWad> wads; // loaded in this order, after SOUND_DATA
    // Distinct sounds, not lines: a redefinition doesn't add to it.
    int count;
    std::vector<Lookup> lookups;
    const char* console;
};

const std::string LONG_NAME = "long/" + std::string(58, 'n'); // 63 characters
// At 66 characters this is past the 63 that are kept, so looking it up must give the same entry as
// LONG_NAME.
const std::string LONGER_NAME = LONG_NAME + "xyz";

// The table must stay below the two long names, since it stores pointers into them and objects in
// one file are initialised in order. In the row that uses them, both long definitions differ only
// in character 64, so they become one sound: it keeps number 4, after a to d, and takes the second
// line's DSTWO. The NUL row builds its text from pieces because a plain literal would be cut at
// the NUL.
const std::vector<DefinitionCase> DEFINITION_CASES = {
    {"a redefinition keeps the first number and takes the last lump, across files",
     {{{"SNDINFO", "a/x dsone\nb/y dsone\n"}}, {{"SNDINFO", "c/z dstwo\nA/X dstwo\n"}}},
     3,
     {{"a/x", 0, "DSTWO"}, {"b/y", 1, "DSONE"}, {"c/z", 2, "DSTWO"}},
     ""},
    {"two SNDINFO lumps of one file are read in directory order",
     {{{"SNDINFO", "a/x dstwo\n"}, {"SNDINFO", "b/y dsone\na/x dsone\n"}}},
     2,
     {{"a/x", 0, "DSONE"}, {"b/y", 1, "DSONE"}},
     ""},
    {"a lump that does not exist still gives a number",
     {{{"SNDINFO", "a/x dsnone\nb/y dsone\n"}}},
     2,
     {{"a/x", 0, ""}, {"b/y", 1, "DSONE"}},
     ""},
    {"names are found ignoring case",
     {{{"SNDINFO", "Weapons/SawUp dsone\n"}}},
     1,
     {{"weapons/sawup", 0, "DSONE"}, {"WEAPONS/SAWUP", 0, "DSONE"}, {"weapons/sawu", -1, ""}},
     ""},
    {"comments run to the end of their line",
     {{{"SNDINFO", "; a/x dsone\nb/y dsone ;c/z dstwo\n// d/w dstwo\ne/v dstwo"}}},
     2,
     {{"b/y", 0, "DSONE"}, {"e/v", 1, "DSTWO"}, {"a/x", -1, ""}, {"c/z", -1, ""}},
     ""},
    {"an unknown command is reported and its line skipped",
     {{{"SNDINFO", "$sound a/x dsone\nb/y dsone\n"}}},
     1,
     {{"b/y", 0, "DSONE"}, {"a/x", -1, ""}},
     "Unknown SNDINFO command $sound\n"},
    {"a name without its lump at the end of the text defines nothing",
     {{{"SNDINFO", "a/x dsone\nb/y"}}},
     1,
     {{"a/x", 0, "DSONE"}, {"b/y", -1, ""}},
     ""},
    {"commands cut short by the end of the text are dropped quietly",
     {{{"SNDINFO", "a/x dsone\n$ambient 3 amb/x point"}},
      {{"SNDINFO", "$map 7"}},
      {{"SNDINFO", "$ambient"}}},
     1,
     {{"a/x", 0, "DSONE"}},
     ""},
    {"the text ends at a NUL byte inside the lump",
     {{{"SNDINFO", std::string("a/x dsone\n", 10) + '\0' + "b/y dstwo\n"}}},
     1,
     {{"a/x", 0, "DSONE"}, {"b/y", -1, ""}},
     ""},
    {"quoted names may hold blanks",
     {{{"SNDINFO", "\"odd name\" \"dsone\"\n"}}},
     1,
     {{"odd name", 0, "DSONE"}},
     ""},
    {"names are cut to 63 characters, in definitions and in lookups",
     {{{"SNDINFO", "a dsone\nb dsone\nc dsone\nd dsone\n" + LONG_NAME + "1 dsone\n" + LONG_NAME +
                       "2 dstwo\n"}}},
     5,
     {{LONG_NAME.c_str(), 4, "DSTWO"}, {LONGER_NAME.c_str(), 4, "DSTWO"}},
     ""},
    {"no SNDINFO lump leaves the registry empty", {}, 0, {{"a/x", -1, ""}}, ""},
};

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override { Z_InitZone(); }
    void TearDown() override
    {
        // The registry is global, so its sounds would otherwise still be there for the next test.
        S_ClearSounds();
        W_CloseFiles();
    }

    // Loads SOUND_DATA and then the WADs, parses their SNDINFO lumps and gives what that printed.
    std::string Parse(const std::vector<TestWad>& wads)
    {
        std::vector<std::string> paths;
        // Loading the data lumps first lets the definitions in any later WAD refer to them.
        std::vector<TestWad> all = {SOUND_DATA};
        all.insert(all.end(), wads.begin(), wads.end());
        for (const TestWad& wad : all)
        {
            WadImage image;
            for (const TextLump& lump : wad)
                WW_AddTextLump(image, lump.name, lump.text);
            // The size is read before the new path is added, so the files are file0.wad, file1.wad
            // and so on in load order.
            paths.push_back(m_Dir.File("file" + std::to_string(paths.size()) + ".wad"));
            WW_WriteFile(image, paths.back());
        }
        W_InitFiles(paths);
        // Capturing starts once the files are loaded, so the result holds the parser's messages
        // alone.
        ConsoleCapture console;
        S_ParseSndInfo();
        return console.Text();
    }
    // Wraps the text as the single SNDINFO lump of a single WAD.
    std::string Parse(const std::string& text) { return Parse({{{"SNDINFO", text}}}); }

    TempDir m_Dir;
};

TEST_F(SoundTest, DefinitionsAreNumberedInOrderOfFirstDefinition)
{
    for (const DefinitionCase& c : DEFINITION_CASES)
    {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Parse(c.wads), c.console);
        EXPECT_EQ(S_NumSounds(), c.count);
        for (const Lookup& lookup : c.lookups)
        {
            SCOPED_TRACE(lookup.name);
            const int number = S_FindSound(lookup.name);
            // A wrong number ends the test here, before it is used to fetch an entry.
            ASSERT_EQ(number, lookup.number);
            if (number < 0) continue;
            // An empty lump name in the table stands for a sound without data, whose entry holds
            // -1.
            const int lump = *lookup.lump != '\0' ? W_CheckNumForName(lookup.lump) : -1;
            EXPECT_EQ(S_SoundInfo(number)->lump, lump);
        }
    }
}

TEST_F(SoundTest, FindingByLumpGivesTheFirstEntryAndNeverMatchesNoLump)
{
    // Entry 0 names a lump that doesn't exist and so holds -1, yet a search for -1 must not return
    // it. DSTWO belongs to entries 1 and 3 and gives 1. DSEMPTY is loaded, but no definition uses
    // it.
    Parse("a/x dsnone\nb/y dstwo\nc/z dsone\nd/w dstwo\n");
    const struct
    {
        int lump;
        int number;
    } cases[] = {
        {W_CheckNumForName("DSTWO"), 1},
        {W_CheckNumForName("DSONE"), 2},
        {W_CheckNumForName("DSEMPTY"), -1},
        {-1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S_FindSoundByLump(c.lump), c.number) << "lump " << c.lump;
}

struct HashCase
{
    std::vector<const char*> names;
    // Element i is the first entry of bucket i, not of entry i's own bucket; -1 marks an empty
    // bucket. For a, b, d with three entries the buckets are 97 % 3 = 1, 98 % 3 = 2 and 100 % 3 =
    // 1, so bucket 0 is empty, bucket 1 starts at d (2) and bucket 2 at b (1).
    std::vector<int> heads; // per entry
    // The entry that follows this one in its chain, or -1 at the end. In the same example d leads
    // on to a, so element 2 is 0.
    std::vector<int> nexts; // per entry
};

// Buckets worked out by hand: "a" 97, "b" 98, "d" 100, "use" 1033, "x" 120, "y" 121, "A" as
// "a"; the bucket is the hash modulo the entry count, later entries head their chain.
const std::vector<HashCase> HASH_CASES = {
    {{"a", "b", "d"}, {-1, 2, 1}, {-1, -1, 0}},
    {{"use", "x", "y"}, {1, 2, -1}, {-1, -1, 0}},
    {{"A", "b", "d", "use"}, {2, 3, 1, -1}, {-1, -1, -1, 0}},
};

TEST_F(SoundTest, HashChainsPutLaterEntriesFirstAndEveryNameIsFound)
{
    for (const HashCase& c : HASH_CASES)
    {
        SCOPED_TRACE(c.names[0]);
        S_ClearSounds();
        for (const char* name : c.names)
            S_AddSound(name, -1);
        // Hashing waits until all names are in, because the bucket count equals the number of
        // entries.
        S_HashSounds();
        for (size_t i = 0; i < c.names.size(); ++i)
        {
            EXPECT_EQ(S_SoundInfo(int(i))->head, c.heads[i]) << "head of " << i;
            EXPECT_EQ(S_SoundInfo(int(i))->next, c.nexts[i]) << "next of " << i;
            EXPECT_EQ(S_FindSound(c.names[i]), int(i));
        }
    }
}

TEST_F(SoundTest, SoundsAddedAfterParsingFollowTheDefinitionsOnceRehashed)
{
    Parse("a/x dsone\nb/y dstwo\n");
    const int added = S_AddSound("player/other/pain", W_CheckNumForName("DSONE"));
    EXPECT_EQ(added, 2);
    // The third entry changes the modulus from 2 to 3, so the older names need new buckets too,
    // not only the added one.
    S_HashSounds();
    EXPECT_EQ(S_FindSound("player/other/pain"), 2);
    EXPECT_EQ(S_FindSound("a/x"), 0);
    EXPECT_EQ(S_FindSound("b/y"), 1);
    // The added sound shares DSONE with a/x, and the lower number wins.
    EXPECT_EQ(S_FindSoundByLump(W_CheckNumForName("DSONE")), 0);
}

TEST_F(SoundTest, OnlyTheFirst256SoundsFitASoundMessage)
{
    std::string text;
    // All the sounds may share one lump, since each new name gets a number of its own.
    for (int i = 0; i < 300; ++i)
        text += "snd/" + std::to_string(i) + " dsone\n";
    EXPECT_EQ(Parse(text), "");
    ASSERT_EQ(S_NumSounds(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(S_FindSound(("snd/" + std::to_string(i)).c_str()), i);
    // The last number that fits in one byte is 255. Later sounds are still registered and found by
    // S_FindSound, but here they give -1, just like an unknown name.
    const struct
    {
        const char* name;
        int sendable;
    } cases[] = {{"snd/0", 0}, {"snd/255", 255}, {"snd/256", -1}, {"snd/299", -1}, {"none", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(S_FindSendableSound(c.name), c.sendable) << c.name;
}

struct AmbientCase
{
    const char* text;
    int index;
    ambientsound_t expected;
    const char* console;
};

// The type is a sum: point adds 4 and surround 16 to random 1, periodic 2 or continuous 3, so
// point continuous is 7. Seconds become tics at 35 a second with the fraction dropped: 2.5 gives
// 87 and 0.1 gives 3. Volume is held between 0 and 1. Point without a usable number gets
// attenuation 1, and a rejected one such as -3 is reported as the type instead. Huge times stop at
// INT32_MAX, and nan counts as 0. In the last row the text ends straight after point, which leaves
// attenuation 0.
const std::vector<AmbientCase> AMBIENT_CASES = {
    {"$ambient 1 amb/a point 0.5 continuous 0.8", 1, {7, 0, 0, 0.8f, 0.5f, "amb/a"}, ""},
    {"$ambient 2 amb/b point continuous 1.5", 2, {7, 0, 0, 1, 1, "amb/b"}, ""},
    {"$ambient 3 amb/c surround random 1 2.5 -1", 3, {17, 35, 87, 0, -1, "amb/c"}, ""},
    {"$ambient 4 amb/d periodic 0.1 0.5", 4, {2, 3, 0, 0.5f, 0, "amb/d"}, ""},
    {"$ambient 5 amb/e point 2 warble 0.3",
     5,
     {4, 0, 0, 0.3f, 2, "amb/e"},
     "Unknown ambient type (warble)\n"},
    {"$ambient 6 amb/f point random 1e30 nan nan", 6, {5, INT32_MAX, 0, 0, 1, "amb/f"}, ""},
    {"$ambient 9 amb/k point -3 0.5",
     9,
     {4, 0, 0, 0.5f, 1, "amb/k"},
     "Unknown ambient type (-3)\n"},
    {"$ambient 0 amb/g continuous 0.25", 0, {3, 0, 0, 0.25f, 0, "amb/g"}, ""},
    {"$ambient 7 amb/h periodic 2 1\n$ambient 7 amb/i continuous 0.5",
     7,
     {3, 0, 0, 0.5f, 0, "amb/i"},
     ""},
    {"$ambient 10 amb/l point 1e99 0.5",
     10,
     {4, 0, 0, 0.5f, 1, "amb/l"},
     "Unknown ambient type (1e99)\n"},
    {"$ambient 8 amb/j point", 8, {4, 0, 0, 0, 0, "amb/j"}, ""},
};

TEST_F(SoundTest, AmbientLinesFillTheirEntry)
{
    for (const AmbientCase& c : AMBIENT_CASES)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parse(c.text), c.console);
        // An ambient line only stores the sound's name; it doesn't define that sound.
        EXPECT_EQ(S_NumSounds(), 0);
        const ambientsound_t* ambient = S_Ambient(c.index);
        ASSERT_NE(ambient, nullptr);
        EXPECT_EQ(ambient->type, c.expected.type);
        EXPECT_EQ(ambient->min_tics, c.expected.min_tics);
        EXPECT_EQ(ambient->max_tics, c.expected.max_tics);
        EXPECT_FLOAT_EQ(ambient->volume, c.expected.volume);
        EXPECT_FLOAT_EQ(ambient->attenuation, c.expected.attenuation);
        EXPECT_STREQ(ambient->sound, c.expected.sound);
    }
}

TEST_F(SoundTest, ABadAmbientIndexIsReportedAndItsLineStillConsumed)
{
    // Each line carries a full set of arguments, so any word left unread would be taken as the
    // start of a definition. The last index is too large for an int and is reported as 2147483647.
    const struct
    {
        const char* line;
        const char* console;
    } cases[] = {
        {"$ambient 300 amb/a point 0.5 random 1 2 0.8", "Bad ambient index (300)\n"},
        {"$ambient -1 amb/a surround periodic 3 0.8", "Bad ambient index (-1)\n"},
        {"$ambient 99999999999 amb/a continuous 1", "Bad ambient index (2147483647)\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Parse(std::string(c.line) + "\nnext/one dsone\n"), c.console);
        EXPECT_EQ(S_NumSounds(), 1);
        // The definition on the following line gets number 0, which shows that the bad line was
        // consumed exactly to its end.
        EXPECT_EQ(S_FindSound("next/one"), 0);
        // A rejected index must not land in some other entry, so the whole table is checked.
        for (int i = 0; i < NUM_AMBIENTS; ++i)
            ASSERT_STREQ(S_Ambient(i)->sound, "") << "ambient " << i;
    }
    // The first index past either end gives null; the valid range is 0 to NUM_AMBIENTS - 1.
    EXPECT_EQ(S_Ambient(-1), nullptr);
    EXPECT_EQ(S_Ambient(NUM_AMBIENTS), nullptr);
}

TEST_F(SoundTest, EveryParseStartsFromEmptyTables)
{
    Parse("$ambient 9 amb/a continuous 1\na/x dsone\n");
    ASSERT_STREQ(S_Ambient(9)->sound, "amb/a");
    // The second text mentions neither ambient 9 nor a/x, so both can vanish only through the
    // reset. The numbering starts again at 0 as well.
    Parse("b/y dstwo\n");
    EXPECT_STREQ(S_Ambient(9)->sound, "");
    EXPECT_EQ(S_FindSound("a/x"), -1);
    EXPECT_EQ(S_FindSound("b/y"), 0);
}

// Music names are put in upper case and cut to eight characters, so verylongname becomes VERYLONG,
// and the last line for a map wins. Map 107 must not be mistaken for map 7. For numbers without a
// level row, such as -4, the lookup still gives a row, and its music stays empty.
struct MapMusicCase
{
    const char* text;
    const char* map;
    const char* music; // the row's music afterwards
};

// MAP08's music is the level row's own.
const std::vector<MapMusicCase> MAP_MUSIC_CASES = {
    {"$map 7 d_runnin", "MAP07", "D_RUNNIN"},      {"$map 7 d_runnin", "map07", "D_RUNNIN"},
    {"$map 12 verylongname", "MAP12", "VERYLONG"}, {"$map 7 d_one\n$map 7 d_two", "MAP07", "D_TWO"},
    {"$map 7 d_one", "MAP08", "D_TRK08"},          {"$map 107 d_x", "MAP07", "D_TRK07"},
    {"$map 123456789 d_x", "MAP12345", ""},        {"$map -4 d_x", "MAP-4", ""},
};

TEST_F(SoundTest, MapLinesSetTheLevelRowsMusicInUpperCase)
{
    for (const MapMusicCase& c : MAP_MUSIC_CASES)
    {
        SCOPED_TRACE(c.text);
        // A copy, not a reference: the parse changes the row itself, and the copy puts it back for
        // later cases.
        const LevelInfo saved = G_FindLevelInfo(c.map);
        // Some texts change MAP07 while the case looks at another map, as in the MAP08 row, so
        // this row is saved separately.
        const LevelInfo savedSeventh = G_FindLevelInfo("MAP07");
        EXPECT_EQ(Parse(c.text), "");
        EXPECT_STREQ(G_FindLevelInfo(c.map).music, c.music);
        G_FindLevelInfo("MAP07") = savedSeventh;
        G_FindLevelInfo(c.map) = saved;
    }
}

TEST_F(SoundTest, WellKnownSoundsAreFoundAfterParsing)
{
    // Only two of the well-known names are defined here, so their variables take the numbers 0 and
    // 1 while the idle saw sound becomes -1.
    Parse("weapons/sawup dsone\nmisc/chat2 dstwo\n");
    EXPECT_EQ(SawUpSound, 0);
    EXPECT_EQ(ChatSound, 1);
    EXPECT_EQ(SawIdleSound, -1);
    // This variable holds a lump number, not a sound number; the lump comes from SOUND_DATA.
    EXPECT_EQ(EmptySoundLump, W_CheckNumForName("DSEMPTY"));
}

// Every sound name a content table refers to; "*name" is the base skin's player sound.
std::vector<std::string> TableSoundNames()
{
    std::vector<std::string> names;
    const auto add = [&names](const char* name)
    {
        // Null entries in the tables mean no sound and are skipped.
        if (name == nullptr) return;
        // The star is replaced, not kept: *pain becomes player/base/pain.
        names.push_back(name[0] == '*' ? std::string("player/base/") + (name + 1) : name);
    };
    for (const mobjinfo_t& info : mobjinfo)
        for (const char* name :
             {info.seesound, info.attacksound, info.painsound, info.deathsound, info.activesound})
            add(name);
    for (const char* name : soundnames)
        add(name);
    // GI_Select overwrites the global game info, so it is copied first and put back after every
    // mode's chat sound has been collected.
    const gameinfo_t saved = gameinfo;
    for (int mode = GAME_SHAREWARE; mode <= GAME_RETAIL; ++mode)
    {
        GI_Select(mode);
        add(gameinfo.chatsound);
    }
    gameinfo = saved;
    return names;
}

TEST_F(SoundTest, TheResourceFilesDefinitionsCoverEveryNameTheTablesUse)
{
    const std::string text = ReadFile(TOVRIK_DATA_DIR "/resource/SNDINFO.txt");
    // Stops here if nothing could be read, instead of reporting every name as missing.
    ASSERT_FALSE(text.empty());
    // No output means that the parser met no unknown command and no bad ambient line. Most sound
    // lumps aren't loaded here, but a definition gets its number even without its lump, so names
    // can be checked without game data.
    EXPECT_EQ(Parse(text), "");
    EXPECT_LE(S_NumSounds(), NUM_SENDABLE_SOUNDS) << "every definition must fit a message";
    const std::vector<std::string> names = TableSoundNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        EXPECT_NE(S_FindSound(name.c_str()), -1) << name;
    // These variables are filled in by the parse, and -1 would mean that the text lacks the name
    // behind one of them.
    for (const int number : {SawUpSound, SawIdleSound, SawFullSound, SawHitSound, ItemPickupSound,
                             ChatSound, PlasmaFireSound, ChaingunSound, ChaingunnerSound})
        EXPECT_NE(number, -1);
}
} // namespace
