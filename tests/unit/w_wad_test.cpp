// The lump directory over WADs written by the test: overriding, lookups, namespaces and the
// flat exception, damaged files, the cache and its errors, the search path, game-data
// identification and the reload of the data files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "c_dispatch.h"
#include "child_checks.h"
#include "d_main.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "graphics_writer.h"
#include "i_error.h"
#include "i_system.h"
#include "m_argv.h"
#include "md5.h"
#include "test_support.h"
#include "w_wad.h"
#include "z_zone.h"

namespace
{
// ---- A small WAD writer ----

struct TestLump
{
    std::string name;
    std::string data;
};

// The contents follow from the name, so sizes can be worked out by hand: Lump("A") holds the 9
// bytes "data of A".
TestLump Lump(const std::string& name)
{
    return {name, "data of " + name};
}
// Markers have size 0 and so take up no room between the lumps around them.
TestLump Marker(const std::string& name)
{
    return {name, ""};
}
// The exact size matters: the flat exception takes lumps of FLAT_SIZE bytes and leaves others,
// such as SMALL in DIRECTORY_CASES, outside the flats.
TestLump Flat(const std::string& name)
{
    return {name, std::string(FLAT_SIZE, 'f')};
}

// Least significant byte first, and zero bytes are kept because the string is built from a list of
// characters: 12 becomes 0C 00 00 00, -1 becomes FF FF FF FF.
std::string Little32(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    return {char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)};
}

// With a four-letter id this is 12 bytes long, which is why lump data starts at offset 12
// throughout these tests. Count and offset are not checked, so DAMAGED_CASES can pass wrong ones.
std::string Header(const char* id, int32_t count, int32_t offset)
{
    return id + Little32(count) + Little32(offset);
}

// An entry is 16 bytes: position, size and 8 bytes of name. Longer names are cut and shorter ones
// filled with NULs, so a name of 8 characters has no terminator.
std::string Entry(int32_t position, int32_t size, const std::string& name)
{
    std::string padded = name.substr(0, 8);
    padded.resize(8, '\0');
    return Little32(position) + Little32(size) + padded;
}

// The lumps follow the header, the directory comes last.
std::string Wad(const char* id, const std::vector<TestLump>& lumps)
{
    std::string data, directory;
    for (const TestLump& lump : lumps)
    {
        // The position has to be taken before the lump's data is appended. For lumps A and B of 9
        // bytes each the positions are 12 and 21, and the directory starts at 30.
        directory += Entry(int32_t(12 + data.size()), int32_t(lump.data.size()), lump.name);
        data += lump.data;
    }
    return Header(id, int32_t(lumps.size()), int32_t(12 + data.size())) + data + directory;
}

std::string Iwad(const std::vector<TestLump>& lumps)
{
    return Wad("IWAD", lumps);
}
std::string Pwad(const std::vector<TestLump>& lumps)
{
    return Wad("PWAD", lumps);
}

struct TestFile
{
    std::string name; // relative to the test's directory
    std::string bytes;
};

// Files already there are overwritten, which lets the table-driven tests reuse one directory for
// case after case.
void WriteTree(const TempDir& dir, const std::vector<TestFile>& files)
{
    for (const TestFile& file : files)
    {
        std::filesystem::create_directories(
            std::filesystem::path(dir.File(file.name)).parent_path());
        dir.Write(file.name, file.bytes);
    }
}

std::string LumpName(int lump)
{
    // Eight characters and the terminating NUL.
    char name[9];
    W_GetLumpName(name, lump);
    return name;
}

// Every lump name of the directory in order, separated by blanks.
std::string Layout()
{
    std::string layout;
    for (int i = 0; i < W_NumLumps(); ++i)
        layout += (i == 0 ? "" : " ") + LumpName(i);
    // The numbers expected by the lookups are positions in this text, counted from 0.
    return layout;
}

// Process-wide settings the data-file code reads, restored after each test.
class WadTest : public ::testing::Test
{
protected:
    // The current values are saved before any of them is replaced, since TearDown has nothing else
    // to restore them from.
    void SetUp() override
    {
        m_Args = Args.All();
        m_StartDir = StartDir;
        m_ProgramDir = ProgramDir;
        m_GameInfo = gameinfo;
        m_GameMode = GameMode;
        m_GameMission = GameMission;
        // Copied into a string before unsetenv, because the pointer from getenv does not outlive
        // the variable. m_Env stays empty when the variable was not set, which differs from a
        // variable set to "".
        if (const char* env = getenv("VARKWADDIR")) m_Env = env;
        unsetenv("VARKWADDIR");
        // Neither directory is created here, so a search reaching them finds nothing and the
        // machine's real data files stay out of the tests.
        StartDir = m_Dir.Path() + "/start";
        ProgramDir = m_Dir.Path() + "/program";
        Args.SetArgs({"tovsrv"});
        Z_InitZone();
    }
    // The files are closed while m_Dir still exists; the directory goes later, with the fixture
    // object.
    void TearDown() override
    {
        W_CloseFiles();
        Args.SetArgs(m_Args);
        StartDir = m_StartDir;
        ProgramDir = m_ProgramDir;
        gameinfo = m_GameInfo;
        GameMode = m_GameMode;
        GameMission = m_GameMission;
        // Without a saved value the variable is left as the test left it, so a test that sets it
        // must also end with it unset, as the last row of SEARCH_CASES does.
        if (m_Env) setenv("VARKWADDIR", m_Env->c_str(), 1);
        WadFiles.clear();
        WadDigests.clear();
        WadNames.clear();
    }

    // Writes the files and loads them in their order.
    std::vector<std::string> Load(const std::vector<TestFile>& files, bool noFlatHack = false)
    {
        WriteTree(m_Dir, files);
        std::vector<std::string> paths;
        for (const TestFile& file : files)
            paths.push_back(m_Dir.File(file.name));
        // The option has to be in place before W_InitFiles runs. It stays set afterwards, so a
        // test that loads again must reset the arguments.
        if (noFlatHack) Args.SetArgs({"tovsrv", "-noflathack"});
        return W_InitFiles(paths);
    }

    // googletest builds a new fixture object for each test, so no test sees the files of another.
    TempDir m_Dir;

private:
    std::vector<std::string> m_Args;
    std::string m_StartDir, m_ProgramDir;
    gameinfo_t m_GameInfo;
    int m_GameMode, m_GameMission;
    std::optional<std::string> m_Env;
};

// ---- The combined directory ----

struct Lookup
{
    // One name lookup: the name asked for, the namespace searched and the expected lump number,
    // with -1 for a name that is not there.
    const char* query;
    int namespc;
    int expected;
};

// The files are loaded in the listed order. layout is compared with the result of Layout(), and
// the lookups use the lump numbers of that layout.
struct DirectoryCase
{
    const char* title;
    std::vector<TestFile> files;
    bool noFlatHack;
    const char* layout;
    std::vector<Lookup> lookups;
};

// Lumps outside any section come first in load order, followed by the sections, each inside a
// single pair of markers. In the SS_START row PLAYPAL, E1M1 and MODWERKS get 0 to 2, S_START 3,
// the three sprites 4 to 6 and S_END 7. In the row with the lone F_END that marker stays behind as
// lump 0, SMALL is 1 and FLAT2 joins the flats as 4. The closing F_END is 5, and a lookup returns
// it and not 0 because the higher number wins.
const std::vector<DirectoryCase> DIRECTORY_CASES = {
    {"later files override earlier ones",
     {{"main.wad", Iwad({Lump("TEXTURE1"), Lump("PLAYPAL")})},
      {"a.wad", Pwad({Lump("TEXTURE1")})},
      {"b.wad", Pwad({Lump("TEXTURE1")})}},
     false,
     "TEXTURE1 PLAYPAL TEXTURE1 TEXTURE1",
     {{"TEXTURE1", NS_GLOBAL, 3}, {"PLAYPAL", NS_GLOBAL, 1}}},
    {"lookups ignore case and cut names at 8 characters",
     {{"main.wad", Iwad({Lump("TEXTURE1"), Lump("A")})}},
     false,
     "TEXTURE1 A",
     {{"texture1", NS_GLOBAL, 0},
      {"TeXtUrE1_and_more", NS_GLOBAL, 0},
      {"TEXTURE", NS_GLOBAL, -1},
      {"a", NS_GLOBAL, 1},
      {"TEXTURE1", NS_SPRITES, -1}}},
    {"a file without a WAD identification is one lump named after the file",
     {{"main.wad", Iwad({Lump("X")})},
      {"mylump.txt", "hello"},
      {"LongerName.lmp", "abc"},
      {"empty", ""}},
     false,
     "X MYLUMP LONGERNA EMPTY",
     {{"mylump", NS_GLOBAL, 1}, {"longerna", NS_GLOBAL, 2}, {"EMPTY", NS_GLOBAL, 3}}},
    {"sprites between SS_START and S_END join the main file's sprites",
     {{"main.wad", Iwad({Lump("PLAYPAL"), Marker("S_START"), Lump("TROOA1"), Lump("TROOB1"),
                         Marker("S_END"), Lump("E1M1")})},
      {"addon.wad", Pwad({Marker("SS_START"), Lump("TROOC1"), Marker("S_END"), Lump("MODWERKS")})}},
     false,
     "PLAYPAL E1M1 MODWERKS S_START TROOA1 TROOB1 TROOC1 S_END",
     {{"TROOC1", NS_SPRITES, 6},
      {"TROOC1", NS_GLOBAL, -1},
      {"TROOA1", NS_SPRITES, 4},
      {"S_START", NS_GLOBAL, 3},
      {"S_END", NS_GLOBAL, 7}}},
    {"an S_START without S_END ends at the end of its file",
     {{"main.wad", Iwad({Lump("PLAYPAL")})},
      {"a.wad", Pwad({Marker("S_START"), Lump("SPR1"), Lump("SPR2")})},
      {"b.wad", Pwad({Lump("LATER")})}},
     false,
     "PLAYPAL LATER S_START SPR1 SPR2 S_END",
     {{"LATER", NS_GLOBAL, 1}, {"SPR2", NS_SPRITES, 4}, {"LATER", NS_SPRITES, -1}}},
    {"an add-on's F_END without F_START closes the main file's flats",
     {{"main.wad", Iwad({Marker("F_START"), Flat("FLAT1"), Marker("F_END")})},
      {"addon.wad", Pwad({Flat("FLAT2"), Lump("SMALL"), Marker("F_END")})}},
     false,
     "F_END SMALL F_START FLAT1 FLAT2 F_END",
     {{"FLAT2", NS_FLATS, 4}, {"SMALL", NS_GLOBAL, 1}, {"F_END", NS_GLOBAL, 5}}},
    {"-noflathack leaves such an add-on's flats outside",
     {{"main.wad", Iwad({Marker("F_START"), Flat("FLAT1"), Marker("F_END")})},
      {"addon.wad", Pwad({Flat("FLAT2"), Lump("SMALL"), Marker("F_END")})}},
     true,
     "FLAT2 SMALL F_END F_START FLAT1 F_END",
     {{"FLAT2", NS_FLATS, -1}, {"FLAT2", NS_GLOBAL, 0}, {"FLAT1", NS_FLATS, 4}}},
    {"FF_START and FF_END of an add-on count as flat markers",
     {{"main.wad", Iwad({Marker("F_START"), Flat("FLAT1"), Marker("F_END")})},
      {"addon.wad", Pwad({Marker("FF_START"), Flat("FLAT2"), Marker("FF_END")})}},
     false,
     "F_START FLAT1 FLAT2 F_END",
     {{"FLAT2", NS_FLATS, 2}}},
    {"sprites, flats and colour maps are grouped in that order",
     {{"main.wad",
       Iwad({Marker("C_START"), Lump("CMAP"), Marker("C_END"), Marker("F_START"), Flat("FL"),
             Marker("F_END"), Marker("S_START"), Lump("SP"), Marker("S_END")})}},
     false,
     "S_START SP S_END F_START FL F_END C_START CMAP C_END",
     {{"SP", NS_SPRITES, 1}, {"FL", NS_FLATS, 4}, {"CMAP", NS_COLORMAPS, 7}}},
    {"a section left open in the last file does not swallow the sprites",
     {{"main.wad", Iwad({Marker("S_START"), Lump("SP"), Marker("S_END")})},
      {"addon.wad", Pwad({Marker("F_START"), Flat("FL")})}},
     false,
     "S_START SP S_END F_START FL F_END",
     {{"SP", NS_SPRITES, 1}, {"FL", NS_FLATS, 4}, {"S_START", NS_GLOBAL, 0}}},
};

TEST_F(WadTest, TheCombinedDirectoryGroupsNamespacesAndTheLastLoadedLumpWins)
{
    for (const DirectoryCase& c : DIRECTORY_CASES)
    {
        SCOPED_TRACE(c.title);
        Load(c.files, c.noFlatHack);
        EXPECT_EQ(Layout(), c.layout);
        for (const Lookup& lookup : c.lookups)
            EXPECT_EQ(W_CheckNumForName(lookup.query, lookup.namespc), lookup.expected)
                << lookup.query << " in namespace " << lookup.namespc;
        // The next case writes new contents under the same file names, so the files of this one
        // are closed first.
        W_CloseFiles();
        // Drops -noflathack, which would otherwise change the flats of the following cases.
        Args.SetArgs({"tovsrv"});
    }
}

TEST_F(WadTest, FindLumpWalksEveryLumpOfOneNameInLoadOrder)
{
    // The same name is placed before a section, inside one and in a second file. The add-on's lump
    // becomes number 2, ahead of the sprite section, and the sprite becomes number 4.
    Load({{"main.wad", Iwad({Lump("MODWERKS"), Lump("X"), Marker("S_START"), Lump("MODWERKS"),
                             Marker("S_END")})},
          {"addon.wad", Pwad({Lump("MODWERKS")})}});
    ASSERT_EQ(Layout(), "MODWERKS X MODWERKS S_START MODWERKS S_END");
    std::vector<int> found;
    // The cursor carries the position from call to call: each hit moves it on, so the next call
    // continues behind the lump just found.
    int cursor = 0;
    for (int lump; (lump = W_FindLump("modwerks", cursor)) != -1;)
        found.push_back(lump);
    EXPECT_EQ(found, (std::vector<int>{0, 2, 4}));
    // A search that finds nothing more leaves the cursor at the end, here 6.
    EXPECT_EQ(cursor, W_NumLumps());

    // A negative cursor is not taken as the beginning: the search fails although lump 0 has the
    // name, and the cursor still moves to the end.
    cursor = -5;
    EXPECT_EQ(W_FindLump("MODWERKS", cursor), -1);
    EXPECT_EQ(cursor, W_NumLumps());
}

TEST_F(WadTest, LoadingGivesOneDigestPerFileAndDropsAdjacentRepetitions)
{
    const std::string main = Iwad({Lump("A")});
    const std::string addon = Pwad({Lump("B")});
    WriteTree(m_Dir, {{"main.wad", main}, {"addon.wad", addon}});
    ConsoleCapture console;
    // Four paths give three digests. The second main.wad directly follows the first and is
    // dropped, while the missing file keeps its place with an empty digest, so digests still line
    // up with the remaining paths.
    const std::vector<std::string> digests =
        W_InitFiles({m_Dir.File("main.wad"), m_Dir.File("main.wad"), m_Dir.File("missing.wad"),
                     m_Dir.File("addon.wad")});
    // The digest covers the file's bytes from header to directory, not the lump contents alone.
    EXPECT_EQ(
        digests,
        (std::vector<std::string>{
            MD5_Hex(MD5_Sum({reinterpret_cast<const uint8_t*>(main.data()), main.size()})), "",
            MD5_Hex(MD5_Sum({reinterpret_cast<const uint8_t*>(addon.data()), addon.size()}))}));
    // A repeated main.wad that was loaded twice would show up here as "A A B".
    EXPECT_EQ(Layout(), "A B");
    EXPECT_TRUE(console.Contains(" couldn't open " + m_Dir.File("missing.wad") + "\n"));
    EXPECT_TRUE(console.Contains(" (1 lumps)\n"));
}

TEST_F(WadTest, NoLumpsAtAllIsARecoverableError)
{
    // A well-formed WAD with a count of 0. Together with a path that does not exist it leaves the
    // directory empty, and it is the empty total that raises the error, not either file by itself.
    WriteTree(m_Dir, {{"empty.wad", Pwad({})}});
    EXPECT_EQ(RecoverableMessage(
                  [&] {
                      W_InitFiles({m_Dir.File("empty.wad"), m_Dir.File("none")});
                  }),
              "W_InitFiles: no files found");
    EXPECT_EQ(W_NumLumps(), 0);
}

// ---- Damaged files ----

struct DamagedCase
{
    // fault is the exact text given for the damage. The loading test expects it after the file's
    // path, the buffer test in the fault field of the parsed directory.
    const char* title;
    std::string bytes;
    const char* fault;
};

// cut is the number of bytes taken off the end and must not exceed the size; a larger value would
// wrap around and return the whole string.
std::string Truncated(const std::string& bytes, size_t cut)
{
    return bytes.substr(0, bytes.size() - cut);
}

// Several rows hold values that look valid once cut to 32 bits. 0x10000001 entries of 16 bytes
// make 0x100000010, which would shrink to 16, a single entry. A lump at 12 with size 0x7FFFFFF8
// ends at 0x80000004, which is negative as a signed number. The row with two entries is 44 bytes
// long, so a lump from 40 to 48 overruns it. The truncated file shrinks from 62 to 42 bytes while
// its directory runs from 30 to 62. The short header needs its explicit length because it contains
// a NUL.
const std::vector<DamagedCase> DAMAGED_CASES = {
    {"a negative lump count", Header("PWAD", -1, 12), "negative lump count"},
    {"a directory beyond the end", Header("PWAD", 2, 12) + Entry(12, 0, "A"),
     "directory beyond the end of the file"},
    {"a negative directory offset", Header("PWAD", 1, -16) + Entry(12, 0, "A"),
     "directory beyond the end of the file"},
    {"a directory size beyond 32 bits", Header("PWAD", 0x10000001, 12) + Entry(12, 0, "A"),
     "directory beyond the end of the file"},
    {"a lump beyond the end", Header("PWAD", 1, 12) + Entry(12, 1000, "BIG"),
     "lump 0 lies beyond the end of the file"},
    {"a lump end beyond 32 bits", Header("PWAD", 1, 12) + Entry(12, 0x7FFFFFF8, "BIG"),
     "lump 0 lies beyond the end of the file"},
    {"a negative lump size", Header("PWAD", 1, 12) + Entry(12, -4, "NEG"),
     "lump 0 lies beyond the end of the file"},
    {"a later lump beyond the end",
     Header("PWAD", 2, 12) + Entry(0, 12, "OK") + Entry(40, 8, "LATE"),
     "lump 1 lies beyond the end of the file"},
    {"a truncated file", Truncated(Pwad({Lump("A"), Lump("B")}), 20),
     "directory beyond the end of the file"},
    {"a truncated header", std::string("PWAD\x02\x00", 6), "truncated header"},
};

TEST_F(WadTest, ADamagedFileIsReportedAndSkippedWithoutReadingIt)
{
    for (const DamagedCase& c : DAMAGED_CASES)
    {
        SCOPED_TRACE(c.title);
        ConsoleCapture console;
        // The damaged file stands between two good ones, so the case also shows that loading goes
        // on behind it.
        const std::vector<std::string> digests = Load({{"main.wad", Iwad({Lump("GOOD1")})},
                                                       {"broken.wad", c.bytes},
                                                       {"addon.wad", Pwad({Lump("GOOD2")})}});
        EXPECT_TRUE(
            console.Contains(" skipped " + m_Dir.File("broken.wad") + ": " + c.fault + "\n"))
            << console.Text();
        // No lump of the damaged file is taken over, not even the valid first entry of the row
        // whose second lump is at fault.
        EXPECT_EQ(Layout(), "GOOD1 GOOD2");
        ASSERT_EQ(digests.size(), 3u);
        EXPECT_EQ(digests[0].size(), 32u);
        // A skipped file keeps its place with an empty digest, as a missing one does; the good
        // files have the 32 hexadecimal digits of an MD5 sum.
        EXPECT_EQ(digests[1], "");
        EXPECT_EQ(digests[2].size(), 32u);
        W_CloseFiles();
    }
}

TEST_F(WadTest, ParsingABufferAppliesTheSameChecks)
{
    // Nothing is written to disk here: W_ParseDirectory works on the bytes alone and returns a
    // problem in fault instead of printing it.
    const std::string good = Pwad({Lump("A"), Lump("B")});
    const WadDirectory parsed =
        W_ParseDirectory({reinterpret_cast<const uint8_t*>(good.data()), good.size()});
    EXPECT_EQ(parsed.fault, "");
    ASSERT_EQ(parsed.lumps.size(), 2u);
    // The name field is not read as a C string, since a name of 8 characters has no NUL; one
    // character is enough to tell B from A.
    EXPECT_EQ(std::string(parsed.lumps[1].name, 1), "B");
    EXPECT_EQ(parsed.lumps[1].size, int32_t(strlen("data of B")));

    const std::string bad = DAMAGED_CASES[0].bytes;
    // Input and expected text come from the same row, so the check holds whichever row stands
    // first in the table.
    EXPECT_EQ(W_ParseDirectory({reinterpret_cast<const uint8_t*>(bad.data()), bad.size()}).fault,
              DAMAGED_CASES[0].fault);
}

// ---- Reading and caching lumps ----

TEST_F(WadTest, CachedLumpsEndWithANulAndArePurgedOrKeptByTheirTag)
{
    Load({{"main.wad", Iwad({{"TEXT", "abcd"}, {"KEPT", "wxyz"}})}});
    const char* text = static_cast<const char*>(W_CacheLumpName("text", PU_CACHE));
    // The lump has 4 bytes in the file; the comparison works because the cached copy has a NUL
    // behind them.
    EXPECT_STREQ(text, "abcd");
    // The same pointer shows that the second request was served from the cache, whatever the case
    // of the name.
    EXPECT_EQ(W_CacheLumpName("TEXT", PU_CACHE), text);
    EXPECT_STREQ(static_cast<const char*>(W_CacheLumpName("KEPT", PU_CACHE)), "wxyz");
    // Requesting a lump that is already cached gives its block the new tag. This is what keeps
    // KEPT alive through the purge below.
    W_CacheLumpName("KEPT", PU_STATIC);

    // Same sizes, new bytes: only a lump read again shows them.
    m_Dir.Write("main.wad", Iwad({{"TEXT", "ABCD"}, {"KEPT", "WXYZ"}}));
    // Frees the blocks with tags from PU_PURGELEVEL to PU_CACHE. TEXT is among them and has to be
    // read again; KEPT, now PU_STATIC, is not and still shows the old bytes.
    Z_FreeTags(PU_PURGELEVEL, PU_CACHE);
    EXPECT_STREQ(static_cast<const char*>(W_CacheLumpName("TEXT", PU_CACHE)), "ABCD");
    EXPECT_STREQ(static_cast<const char*>(W_CacheLumpName("KEPT", PU_CACHE)), "wxyz");

    // One byte more than the lump and filled with zeros, so the text is terminated without relying
    // on W_ReadLump to do it.
    char buffer[5] = {};
    // W_ReadLump goes to the file even though KEPT is cached, which is why the new bytes appear
    // here and the old ones above.
    W_ReadLump(W_GetNumForName("KEPT"), buffer);
    EXPECT_STREQ(buffer, "WXYZ");
    // The length is that of the lump in the file, without the NUL added in the cache.
    EXPECT_EQ(W_LumpLength(1), 4);
}

TEST_F(WadTest, BadLumpRequestsAreRecoverableErrors)
{
    // With a single lump 0 is the one valid number, so 1 is the first number past the end.
    Load({{"main.wad", Iwad({Lump("A")})}});
    char buffer[64];
    // Negative numbers are refused with the same ">= numlumps" wording. W_CacheLumpName looks the
    // name up first, so its error carries the prefix of W_GetNumForName and the name in the
    // spelling that was asked for.
    const struct
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { W_LumpLength(1); }, "W_LumpLength: 1 >= numlumps"},
        {[] { W_LumpLength(-1); }, "W_LumpLength: -1 >= numlumps"},
        {[&] { W_ReadLump(7, buffer); }, "W_ReadLump: 7 >= numlumps"},
        {[&] { W_ReadLump(-2, buffer); }, "W_ReadLump: -2 >= numlumps"},
        {[] { W_CacheLumpNum(1, PU_CACHE); }, "W_CacheLumpNum: 1 >= numlumps"},
        {[] { W_CacheLumpNum(-1, PU_CACHE); }, "W_CacheLumpNum: -1 >= numlumps"},
        {[] { W_GetNumForName("nope"); }, "W_GetNumForName: nope not found!"},
        {[] { W_CacheLumpName("NOPE", PU_CACHE); }, "W_GetNumForName: NOPE not found!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecoverableMessage(c.call), c.message);
    // Unlike the calls above, asking for the name of a lump that does not exist raises no error
    // and gives an empty string.
    W_GetLumpName(buffer, 1);
    EXPECT_STREQ(buffer, "");
    W_GetLumpName(buffer, -1);
    EXPECT_STREQ(buffer, "");
}

TEST_F(WadTest, ALumpCutShortAfterLoadingIsReportedAndNotCached)
{
    // SECOND covers the bytes from 14 to 24, so the cut at 16 leaves it 2 of its 10 bytes. The
    // directory was read before the cut and still states the full size.
    Load({{"main.wad", Iwad({{"FIRST", "12"}, {"SECOND", "0123456789"}})}});
    // The lumps sit at 12 and 14: keep only two bytes of the second.
    ASSERT_EQ(truncate(m_Dir.File("main.wad").c_str(), 16), 0);
    // The second attempt matters: had the failed read left a block in the cache, that call would
    // return it and raise no error.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(RecoverableMessage([] { W_CacheLumpNum(1, PU_CACHE); }),
                  "W_ReadLump: only read 2 of 10 on lump 1");
    // FIRST ends at 14, before the cut, and stays readable after the failures on its neighbour.
    EXPECT_STREQ(static_cast<const char*>(W_CacheLumpNum(0, PU_CACHE)), "12");
}

TEST_F(WadTest, ACachedBlockWithoutTheZoneMarkIsARecoverableError)
{
    Load({{"main.wad", Iwad({Lump("A")})}});
    // The lump has to be cached first, because the mark is checked when a later request finds the
    // existing block and changes its tag.
    void* cached = W_CacheLumpNum(0, PU_STATIC);
    // The zone hands out the address behind its block header, so stepping back ZONE_BLOCK_HEADER
    // bytes leads to the header of this block.
    auto* block = reinterpret_cast<memblock_t*>(static_cast<char*>(cached) - ZONE_BLOCK_HEADER);
    block->id = 0;
    EXPECT_EQ(RecoverableMessage([] { W_CacheLumpNum(0, PU_CACHE); }), "Z_CT at common/w_wad:706");
    // The mark is put back so that later work on the zone finds an intact block.
    block->id = ZONEID;
}

// ---- The search path ----

struct SearchCase
{
    // One search: the files that exist, the settings that form the path, the name asked for and
    // the file that should be found.
    const char* title;
    std::vector<std::string> present; // files; a trailing '/' makes a directory
    // nullptr leaves the -waddir argument out altogether.
    const char* waddir;               // relative directories, ';'-separated
    // The value of VARKWADDIR in the same form as waddir; nullptr unsets the variable.
    const char* env;
    std::string name; // a leading '/' is replaced by the test directory
    // Tried as an ending when the name is given without one: "x" with ".WAD" finds x.wad.
    const char* extension;
    const char* expected; // relative to the test directory; "" when not found
};

const std::vector<SearchCase> SEARCH_CASES = {
    {"-waddir in its order", {"a/x.wad", "b/x.wad"}, "b;a", nullptr, "x.wad", "", "b/x.wad"},
    {"-waddir before VARKWADDIR", {"a/x.wad", "b/x.wad"}, "b", "a", "x.wad", "", "b/x.wad"},
    {"empty parts of VARKWADDIR", {"a/x.wad"}, nullptr, ";;a;", "x.wad", "", "a/x.wad"},
    {"a missing directory is passed over",
     {"a/x.wad"},
     "nothere;a",
     nullptr,
     "x.wad",
     "",
     "a/x.wad"},
    {"StartDir before ProgramDir",
     {"start/x.wad", "program/x.wad"},
     nullptr,
     nullptr,
     "x.wad",
     "",
     "start/x.wad"},
    {"ProgramDir last", {"program/x.wad"}, "a", nullptr, "x.wad", "", "program/x.wad"},
    {"case is ignored", {"a/X.WAD"}, "a", nullptr, "x.wad", "", "a/X.WAD"},
    {"the exact spelling wins",
     {"a/X.WAD", "a/x.wad", "a/x.Wad"},
     "a",
     nullptr,
     "x.wad",
     "",
     "a/x.wad"},
    {"the name's spelling wins whatever the extension's",
     {"a/X.WAD", "a/x.Wad"},
     "a",
     nullptr,
     "x",
     ".WAD",
     "a/x.Wad"},
    {"otherwise the first in sorted order",
     {"a/x.WAD", "a/X.wad"},
     "a",
     nullptr,
     "X.Wad",
     "",
     "a/X.wad"},
    {"the extension may be left out", {"a/x.wad"}, "a", nullptr, "x", ".WAD", "a/x.wad"},
    {"directories are not data files",
     {"a/x.wad/", "b/x.wad"},
     "a;b",
     nullptr,
     "x.wad",
     "",
     "b/x.wad"},
    {"a path is used as given", {"c/y.wad", "a/y.wad"}, "a", nullptr, "/c/y.wad", "", "c/y.wad"},
    {"a path is looked for in its own directory only",
     {"a/y.wad", "c/Y.WAD"},
     "a",
     nullptr,
     "/c/y",
     ".WAD",
     "c/Y.WAD"},
    {"a path that does not exist", {"a/y.wad"}, "a", nullptr, "/c/y.wad", "", ""},
    {"nowhere at all", {"a/x.wad"}, "a", nullptr, "z.wad", ".WAD", ""},
};

// Puts each part of the list under the test directory and ends it with ';', so "b;a" becomes
// "<dir>/b;<dir>/a;". Empty parts stay empty: ";;a;" becomes ";;<dir>/a;", which keeps the row
// about empty parts meaningful.
std::string Rooted(const TempDir& dir, const char* list)
{
    std::string rooted;
    for (std::string_view rest = list; !rest.empty();)
    {
        // Without a further ';' find returns npos, and the minimum turns that into the length of
        // the rest, so the last part is taken whole.
        const size_t split = std::min(rest.find(';'), rest.size());
        const std::string_view part = rest.substr(0, split);
        rooted += (part.empty() ? std::string() : dir.File(std::string(part))) + ";";
        // Skips the part and its separator. The minimum covers a last part without a separator,
        // where one step more would pass the end of the view.
        rest.remove_prefix(std::min(split + 1, rest.size()));
    }
    return rooted;
}

TEST_F(WadTest, DataFilesAreFoundAlongTheSearchPath)
{
    for (const SearchCase& c : SEARCH_CASES)
    {
        SCOPED_TRACE(c.title);
        // A new directory for each row, so a file left from an earlier row cannot be found by
        // mistake.
        TempDir root;
        // The two directories exist only in rows that list files below them; elsewhere they are
        // two more missing directories to pass over.
        StartDir = root.File("start");
        ProgramDir = root.File("program");
        for (const std::string& file : c.present)
        {
            std::filesystem::create_directories(
                std::filesystem::path(root.File(file)).parent_path());
            // A trailing '/' makes a directory with the name of a data file, which the search has
            // to ignore.
            if (file.back() == '/')
                std::filesystem::create_directories(root.File(file));
            else
                root.Write(file, "x");
        }
        if (c.waddir)
            Args.SetArgs({"tovsrv", "-waddir", Rooted(root, c.waddir)});
        else
            Args.SetArgs({"tovsrv"});
        // The variable is set or removed for each row, since it would otherwise carry over from
        // the row before.
        if (c.env)
            setenv("VARKWADDIR", Rooted(root, c.env).c_str(), 1);
        else
            unsetenv("VARKWADDIR");
        const std::string name = c.name[0] == '/' ? root.Path() + c.name : c.name;
        // An empty expectation must stay empty; with the directory put in front it would no longer
        // mean "not found".
        const std::string expected = *c.expected ? root.File(c.expected) : "";
        EXPECT_EQ(D_FindDataFile(name, c.extension), expected);
    }
}

TEST_F(WadTest, AnUnreadableDirectoryIsReported)
{
    ConsoleCapture console;
    // A directory that does not exist gives the same empty result as a search without a match; the
    // printed line is what tells the two apart.
    EXPECT_EQ(D_SearchDirectory(m_Dir.File("absent/"), "x", ".WAD"), "");
    EXPECT_TRUE(console.Contains("FindFirstFile failed. GetLastError: 2\n"));
}

// ---- Game-data identification ----

const TestFile RESOURCE = {"tovrik.wad", Pwad({Lump("TOVRIK")})};

// The data files offered to the identification and everything that should follow from them: mode,
// mission, flags, printed title and the list of loaded files.
struct IdentifyCase
{
    const char* title;
    std::vector<TestFile> files; // besides the resource file
    // The file name handed to D_IdentifyGameData; "" leaves the choice to the standard list.
    const char* candidate;
    int mode;
    int mission;
    uint32_t flags;
    const char* titleLine;
    const char* mainFile; // "" when none
};

// The lumps present decide the result, not the file's name. MAP01 selects the commercial mode,
// where REDBRK2 is preferred to CAMO1 even if CAMO1 comes first in the file. E1M1 alone is
// shareware, E2M1 makes it registered, and E4M1 makes it retail only together with E2M1. A named
// candidate must be an IWAD, so the add-on row ends without a main file. A file from the standard
// list is accepted as a PWAD too, and that list is also used when the candidate is missing, as in
// the last row.
const std::vector<IdentifyCase> IDENTIFY_CASES = {
    {"MAP01",
     {{"main.wad", Iwad({Lump("MAP01")})}},
     "main.wad",
     GAME_COMMERCIAL,
     MISSION_BASE,
     0x61,
     "VARK II",
     "main.wad"},
    {"MAP01 and REDBRK2",
     {{"main.wad", Iwad({Lump("MAP01"), Lump("REDBRK2")})}},
     "main.wad",
     GAME_COMMERCIAL,
     MISSION_REDBRK,
     0x61,
     "VARK II: Red Brick",
     "main.wad"},
    {"MAP01 and CAMO1",
     {{"main.wad", Iwad({Lump("MAP01"), Lump("CAMO1")})}},
     "main.wad",
     GAME_COMMERCIAL,
     MISSION_CAMO,
     0x61,
     "VARK II: Camouflage",
     "main.wad"},
    {"REDBRK2 before CAMO1",
     {{"main.wad", Iwad({Lump("CAMO1"), Lump("MAP01"), Lump("REDBRK2")})}},
     "main.wad",
     GAME_COMMERCIAL,
     MISSION_REDBRK,
     0x61,
     "VARK II: Red Brick",
     "main.wad"},
    {"names in lower case count",
     {{"main.wad", Iwad({Lump("map01"), Lump("camo1")})}},
     "main",
     GAME_COMMERCIAL,
     MISSION_CAMO,
     0x61,
     "VARK II: Camouflage",
     "main.wad"},
    {"E1M1",
     {{"main.wad", Iwad({Lump("E1M1")})}},
     "main.wad",
     GAME_SHAREWARE,
     MISSION_EPISODIC,
     0x84,
     "VARK Shareware",
     "main.wad"},
    {"E1M1 and E2M1",
     {{"main.wad", Iwad({Lump("E1M1"), Lump("E2M1")})}},
     "main.wad",
     GAME_REGISTERED,
     MISSION_EPISODIC,
     0x80,
     "VARK Registered",
     "main.wad"},
    {"E1M1, E2M1 and E4M1",
     {{"main.wad", Iwad({Lump("E1M1"), Lump("E2M1"), Lump("E4M1")})}},
     "main.wad",
     GAME_RETAIL,
     MISSION_EPISODIC,
     0xA0,
     "VARK: The Four Episodes",
     "main.wad"},
    {"E4M1 without E2M1",
     {{"main.wad", Iwad({Lump("E1M1"), Lump("E4M1")})}},
     "main.wad",
     GAME_SHAREWARE,
     MISSION_EPISODIC,
     0x84,
     "VARK Shareware",
     "main.wad"},
    {"a main data file without maps",
     {{"main.wad", Iwad({Lump("PLAYPAL")})}},
     "main.wad",
     GAME_UNDETERMINED,
     MISSION_EPISODIC,
     0x84,
     "Public VARK - ",
     "main.wad"},
    {"an add-on is no main data file",
     {{"addon.wad", Pwad({Lump("MAP01")})}},
     "addon.wad",
     GAME_UNDETERMINED,
     MISSION_EPISODIC,
     0x84,
     "Public VARK - ",
     ""},
    {"the standard list in its order",
     {{"vark.wad", Iwad({Lump("E1M1")})}, {"vark2.wad", Iwad({Lump("MAP01")})}},
     "",
     GAME_COMMERCIAL,
     MISSION_BASE,
     0x61,
     "VARK II",
     "vark2.wad"},
    {"the free data set last",
     {{"freevark.wad", Iwad({Lump("MAP01")})}},
     "",
     GAME_COMMERCIAL,
     MISSION_BASE,
     0x61,
     "VARK II",
     "freevark.wad"},
    {"standard files need no IWAD identification",
     {{"vark.wad", Pwad({Lump("E1M1")})}},
     "missing.wad",
     GAME_SHAREWARE,
     MISSION_EPISODIC,
     0x84,
     "VARK Shareware",
     "vark.wad"},
};

TEST_F(WadTest, TheMainDataFileDecidesGameModeMissionAndGameInformation)
{
    for (const IdentifyCase& c : IDENTIFY_CASES)
    {
        SCOPED_TRACE(c.title);
        TempDir waddir;
        WriteTree(waddir, c.files);
        // The resource file is added to every row, because identification fails with a fatal error
        // when it is absent.
        WriteTree(waddir, {RESOURCE});
        Args.SetArgs({"tovsrv", "-waddir", waddir.Path()});
        // The list is compared as a whole below, so the entries of the previous row have to go
        // first.
        WadFiles.clear();
        ConsoleCapture console;
        D_IdentifyGameData(c.candidate);
        EXPECT_EQ(GameMode, c.mode);
        EXPECT_EQ(GameMission, c.mission);
        EXPECT_EQ(gameinfo.flags, c.flags);
        // The line end belongs to the comparison: without it "VARK II" would also match the title
        // "VARK II: Red Brick".
        EXPECT_TRUE(console.Contains(std::string(c.titleLine) + "\n")) << console.Text();
        // The resource file comes first and the main data file after it, so lumps of the main file
        // override those of the resource file.
        std::vector<std::string> expected = {waddir.File("tovrik.wad")};
        if (*c.mainFile) expected.push_back(waddir.File(c.mainFile));
        EXPECT_EQ(WadFiles, expected);
        // The message depends on whether a main file was found, not on the mode: the row without
        // maps has an undetermined mode and yet must not print it.
        EXPECT_EQ(console.Contains("Game mode indeterminate, no standard wad found.\n"),
                  !*c.mainFile);
    }
}

TEST_F(WadTest, AMissingResourceFileIsFatal)
{
    ExpectChildPasses(
        [this]
        {
            // Nothing was written to m_Dir, so the search for tovrik.wad comes up empty there as
            // well as in StartDir and ProgramDir.
            Args.SetArgs({"tovsrv", "-waddir", m_Dir.Path()});
            try
            {
                D_IdentifyGameData("");
                // Reached only when the call returns normally, which would let the test pass
                // without any error having been raised.
                ADD_FAILURE() << "no error";
            }
            catch (const CFatalError& error)
            {
                // Only the beginning of the message is compared, so text may follow the first
                // line.
                EXPECT_EQ(error.GetMessage().rfind("Cannot find tovrik.wad\n", 0), 0u)
                    << error.GetMessage();
            }
        });
}

// ---- Opening and reloading the data files ----

TEST_F(WadTest, OpeningTheDataFilesListsEachFileOnceWithItsNameAndDigest)
{
    const std::string main = Iwad({Lump("MAP01")});
    WriteTree(m_Dir,
              {RESOURCE, {"main.wad", main}, {"addon.wad", Pwad({Lump("A")})}, {"README", "text"}});
    Args.SetArgs({"tovsrv", "-waddir", m_Dir.Path()});
    ConsoleCapture console;
    // The result holds positions in the requested list, not names: missing.wad is at 1. The second
    // main.wad at 4 is not reported, since it was found and merely not opened again.
    const std::vector<int> missing =
        D_OpenDataFiles({"main.wad", "missing.wad", "addon", "README", "main.wad"});
    EXPECT_EQ(missing, std::vector<int>{1});
    EXPECT_TRUE(console.Contains("could not find WAD: missing.wad\n"));
    // "addon" is found as addon.wad, while README is found under its bare name. The repeated
    // main.wad is dropped although other files stand between the two requests.
    EXPECT_EQ(WadFiles, (std::vector<std::string>{m_Dir.File("tovrik.wad"), m_Dir.File("main.wad"),
                                                  m_Dir.File("addon.wad"), m_Dir.File("README")}));
    // The names are in upper case without their directory, and README is listed with .WAD although
    // the file has no extension.
    EXPECT_EQ(WadNames,
              (std::vector<std::string>{"TOVRIK.WAD", "MAIN.WAD", "ADDON.WAD", "README.WAD"}));
    ASSERT_EQ(WadDigests.size(), WadFiles.size());
    // Index 1 is main.wad, because the resource file takes index 0 in all three lists.
    EXPECT_EQ(WadDigests[1],
              MD5_Hex(MD5_Sum({reinterpret_cast<const uint8_t*>(main.data()), main.size()})));
    // README has no WAD identification and so adds a single lump named after the file.
    EXPECT_EQ(Layout(), "TOVRIK MAP01 A README");
}

// The count includes the entries "." and ".." and the descriptor opendir itself uses. That surplus
// is the same in each call, so two results can be compared, but one alone is not the number of
// open files.
int OpenDescriptors()
{
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (readdir(fds) != nullptr)
        ++count;
    closedir(fds);
    return count;
}

// Built from the range and not from a C string, so zero bytes inside the graphics data are kept.
std::string AsText(const WadBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A resource file with the least graphics and switch list a data load accepts, so a whole load
// can run.
TestFile GraphicsResource()
{
    // The flats and sprites need their markers to land in the right namespaces. There is no map in
    // this file, so the first map depends on the main data file alone.
    return {"tovrik.wad", Pwad({{"COLORMAP", AsText(GW_Colormap())},
                                {"PNAMES", AsText(GW_PatchNames({}))},
                                {"TEXTURE1", AsText(GW_TextureLump({}))},
                                {"SWITCHES", AsText(GW_Switches({}))},
                                Marker("F_START"),
                                {"FLOOR1", AsText(GW_Flat({}))},
                                {"FLOOR2", AsText(GW_Flat({}))},
                                Marker("F_END"),
                                Marker("S_START"),
                                {"PLAYA0", AsText(GW_Picture(GW_Fill(8, 8, {}), 0, 0))},
                                {"PLAYB0", AsText(GW_Picture(GW_Fill(8, 8, {}), 0, 0))},
                                Marker("S_END")})};
}

// A map marker and the ten lumps that make it a map; their contents do not matter here.
std::vector<TestLump> MapLumps(const std::string& name)
{
    // The marker has to come first with its parts directly behind it, which makes 11 lumps for
    // each map.
    std::vector<TestLump> lumps = {Lump(name)};
    for (const char* part : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
                             "NODES", "SECTORS", "REJECT", "BLOCKMAP"})
        lumps.push_back(Lump(part));
    return lumps;
}

TEST_F(WadTest, ReloadingResetsTheWorldAndStartsAtTheDataSetsFirstMap)
{
    // vark2.wad is on the standard list and is found without being named; episodes.wad is used
    // only once the command asks for it. Their different first maps show which of the two is
    // loaded.
    WriteTree(m_Dir, {GraphicsResource(),
                      {"vark2.wad", Iwad(MapLumps("MAP01"))},
                      {"episodes.wad", Iwad(MapLumps("E1M1"))}});
    ExpectChildPasses(
        [this]
        {
            Args.SetArgs({"tovsrv", "-waddir", m_Dir.Path()});
            D_LoadDataFiles({});
            EXPECT_STREQ(StartMap, "MAP01");
            EXPECT_TRUE(D_MapExists("map01"));
            EXPECT_FALSE(D_MapExists("MAP02"));
            // Taken while the first set of files is open. After the reload the number must be the
            // same, which shows that the old files were closed when the new ones were opened.
            const int descriptors = OpenDescriptors();
            // Set by hand so that the GS_STARTUP at the end can only come from the reload.
            GameState = GS_LEVEL;

            // The command only requests the reload; G_RunPendingDataReload carries it out. The
            // checks between the two calls and after them depend on this order.
            C_RunText("wad episodes.wad", false);
            EXPECT_STREQ(StartMap, "MAP01") << "the reload waits for the next tic";
            G_RunPendingDataReload();
            EXPECT_STREQ(StartMap, "E1M1");
            EXPECT_TRUE(D_MapExists("E1M1"));
            // The old map must be gone, so the reload replaces the data set and does not add to
            // it.
            EXPECT_FALSE(D_MapExists("MAP01"));
            EXPECT_EQ(OpenDescriptors(), descriptors);
            EXPECT_EQ(GameState, GS_STARTUP);
        });
}
} // namespace
