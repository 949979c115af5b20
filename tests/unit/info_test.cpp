// The content tables: agreement with the data files they are generated from, the numbers
// and rows that must hold exactly, and the invariants a wrong transcription would break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "info.h"

namespace
{
// Checks the compiled content tables in three ways: row by row against tab-separated data files,
// by ranges and links that must hold between the tables, and against literal values written out
// here. Tsv loads a data file and gives access to its fields by row and column name. Data names
// pass through renames.tsv, and sound names through SNDINFO.txt, before they are compared with
// what the tables hold. Table positions matter throughout: a row's place in its file, or a number
// in one of its columns, is used directly as the index into the array, so the counts are asserted
// first where a loop relies on them.
const std::string Tables = std::string(TOVRIK_DATA_DIR) + "/tables/";

// Both sides of a lump comparison go through this, so case never decides a match. The cast to
// unsigned char is needed because tolower is undefined for negative values other than EOF, which a
// plain char may hold.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// A tab-separated data file: a "# name<TAB>..." header, then rows.
struct Tsv
{
    // The first line must be the header; its leading "# " is dropped so that the first column gets
    // its bare name. With "# state<TAB>sprite", columns becomes state = 0 and sprite = 1.
    explicit Tsv(const std::string& name)
    {
        std::ifstream in(Tables + name);
        EXPECT_TRUE(in) << name;
        std::string line;
        std::getline(in, line);
        std::vector<std::string> header = Split(line.substr(line.find_first_not_of("# ")));
        for (size_t i = 0; i < header.size(); ++i)
            columns[header[i]] = i;
        // Blank lines take no row number, since callers use the row index as the table index.
        while (std::getline(in, line))
            if (!line.empty()) rows.push_back(Split(line));
    }

    // An empty field between two tabs is kept, so later columns stay in place, but nothing is
    // added after a final tab: "a<TAB><TAB>b" gives three fields and "a<TAB>" only one.
    static std::vector<std::string> Split(const std::string& line)
    {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, '\t'))
            fields.push_back(field);
        return fields;
    }

    // Both lookups use at(), so a misspelt column, a row past the end or a row with too few fields
    // throws instead of reading outside the data. The reference points into rows and lives as long
    // as this Tsv.
    const std::string& Text(size_t row, const std::string& column) const
    {
        return rows.at(row).at(columns.at(column));
    }
    // Reads decimal text; std::stol throws when the field does not start with a number, so a "-"
    // placeholder must be read with Text instead.
    long Number(size_t row, const std::string& column) const
    {
        return std::stol(Text(row, column));
    }

    // Header name to the position of that field in every row.
    std::map<std::string, size_t> columns;
    // Data rows in file order, without the header.
    std::vector<std::vector<std::string>> rows;
};

// Base rows followed by the server's own rows.
std::vector<std::vector<std::string>> BothRows(const Tsv& base, const Tsv& appended)
{
    // Only the rows are joined and the appended header is dropped, so both files must have their
    // columns in the same order for the base positions to fit.
    std::vector<std::vector<std::string>> rows = base.rows;
    rows.insert(rows.end(), appended.rows.begin(), appended.rows.end());
    return rows;
}

// Translates a name from the data files into the one used in the code. The table argument keeps
// the kinds apart, so a sprite and an action may share a data name. The first matching row wins,
// and a name without a row is returned unchanged, so only the names that differ need listing.
std::string Renamed(const std::string& table, const std::string& data)
{
    // Loaded on the first call and kept, as this runs for every state.
    static const Tsv renames("renames.tsv");
    for (size_t i = 0; i < renames.rows.size(); ++i)
        if (renames.Text(i, "table") == table && renames.Text(i, "data") == data)
            return renames.Text(i, "name");
    return data;
}

// Logical sound name (lower case) -> lump, as the sound registry reads the definitions.
std::map<std::string, std::string> SoundDefinitions()
{
    std::ifstream in(std::string(TOVRIK_DATA_DIR) + "/resource/SNDINFO.txt");
    EXPECT_TRUE(in);
    std::map<std::string, std::string> lumps;
    std::string line;
    while (std::getline(in, line))
    {
        // Text from ';' on is a comment. Without a ';' find returns npos and substr keeps the
        // whole line; a blank or comment-only line then yields no word and is skipped.
        std::stringstream words(line.substr(0, line.find(';')));
        std::string name, lump;
        if (!(words >> name)) continue;
        EXPECT_TRUE(words >> lump) << line;
        // A name defined twice keeps its last lump.
        lumps[Lower(name)] = Lower(lump);
    }
    return lumps;
}

// The lump a sound field stands for; a player sound is the base skin's.
std::string LumpOf(const char* sound)
{
    // The definitions are parsed once, on the first call, and shared by all later lookups.
    static const std::map<std::string, std::string> lumps = SoundDefinitions();
    // "-" is how the data files write an absent sound, so a null field compares equal to it.
    if (sound == nullptr) return "-";
    std::string name = Lower(sound);
    // For example "*pain100_1" is looked up as "player/base/pain100_1".
    if (name[0] == '*') name = "player/base/" + name.substr(1);
    const auto found = lumps.find(name);
    // An unknown name comes back as a marker text rather than an error: it cannot equal a lump, it
    // shows the name in the failure message, and the last test searches for its "(undefined"
    // prefix.
    return found != lumps.end() ? found->second : "(undefined " + name + ")";
}

// The files write "-" for no action, while actionnames holds "NULL" at ACT_NULL.
std::string ActionName(const std::string& data)
{
    return data == "-" ? "NULL" : Renamed("action", data);
}

bool HasAction(int state)
{
    return states[state].action != ACT_NULL;
}
} // namespace

// Every column of a state row is compared, with sprite and action checked by name through their
// name tables, so a shift in those enumerations shows up here too.
TEST(InfoTest, StatesAgreeWithTheDataFiles)
{
    const Tsv base("states.tsv"), appended("states-appended.tsv");
    const auto rows = BothRows(base, appended);
    // Must stop the test on a mismatch: the loop indexes states by row, and a longer file would
    // run past the end of the table.
    ASSERT_EQ(rows.size(), static_cast<size_t>(NUMSTATES));
    for (size_t n = 0; n < rows.size(); ++n)
    {
        SCOPED_TRACE("state " + std::to_string(n));
        const std::vector<std::string>& row = rows[n];
        const state_t& st = states[n];
        // Column positions come from the base header for the appended rows as well.
        auto field = [&](const char* column) { return row.at(base.columns.at(column)); };
        // The number written in the row must equal its position, so a missing, doubled or swapped
        // row is caught, and the appended rows must carry on where the base ones end.
        EXPECT_EQ(std::stoul(field("state")), n);
        EXPECT_STREQ(sprnames[st.sprite], Renamed("sprite", field("sprite")).c_str());
        EXPECT_EQ(st.frame, std::stoi(field("frame")));
        EXPECT_EQ(st.tics, std::stoi(field("tics")));
        EXPECT_STREQ(actionnames[st.action], ActionName(field("action")).c_str());
        EXPECT_EQ(st.nextstate, std::stoi(field("nextstate")));
        EXPECT_EQ(st.misc1, std::stoi(field("misc1")));
        EXPECT_EQ(st.misc2, std::stoi(field("misc2")));
    }
}

TEST(InfoTest, ActorTypesAgreeWithTheDataFiles)
{
    const Tsv base("mobjinfo.tsv"), appended("mobjinfo-appended.tsv");
    // Guarantees that each type below has a row in exactly one of the two files.
    ASSERT_EQ(base.rows.size() + appended.rows.size(), static_cast<size_t>(NUMMOBJTYPES));
    // These names serve both as column headers and as keys of the values map below. A new numeric
    // field needs an entry in both places, or it goes unchecked here or makes at() throw.
    const char* numbers[] = {
        "editornum",  "spawnstate", "spawnhealth",  "seestate",   "reactiontime", "painstate",
        "painchance", "meleestate", "missilestate", "deathstate", "xdeathstate",  "speed",
        "radius",     "height",     "mass",         "damage",     "flags",        "raisestate"};
    const char* sounds[] = {"seesound", "attacksound", "painsound", "deathsound", "activesound"};
    for (size_t t = 0; t < static_cast<size_t>(NUMMOBJTYPES); ++t)
    {
        SCOPED_TRACE("type " + std::to_string(t));
        const bool isBase = t < base.rows.size();
        const Tsv& file = isBase ? base : appended;
        // Appended rows count from 0 in their own file: with 100 base rows, type 102 would be
        // appended row 2.
        const size_t row = isBase ? t : t - base.rows.size();
        const mobjinfo_t& info = mobjinfo[t];
        // A common 64-bit type lets one loop compare fields of different widths by column name.
        const std::map<std::string, int64_t> values = {{"editornum", info.editornum},
                                                       {"spawnstate", info.spawnstate},
                                                       {"spawnhealth", info.spawnhealth},
                                                       {"seestate", info.seestate},
                                                       {"reactiontime", info.reactiontime},
                                                       {"painstate", info.painstate},
                                                       {"painchance", info.painchance},
                                                       {"meleestate", info.meleestate},
                                                       {"missilestate", info.missilestate},
                                                       {"deathstate", info.deathstate},
                                                       {"xdeathstate", info.xdeathstate},
                                                       {"speed", info.speed},
                                                       {"radius", info.radius},
                                                       {"height", info.height},
                                                       {"mass", info.mass},
                                                       {"damage", info.damage},
                                                       {"flags", info.flags},
                                                       {"raisestate", info.raisestate}};
        // The type column does not restart in the appended file; it continues the base numbering.
        EXPECT_EQ(file.Number(row, "type"), static_cast<long>(t));
        for (const char* column : numbers)
            EXPECT_EQ(values.at(column), file.Number(row, column)) << column;
        // Same order as the sounds array, since the loop pairs the two by index.
        const char* fields[] = {info.seesound, info.attacksound, info.painsound, info.deathsound,
                                info.activesound};
        for (size_t i = 0; i < std::size(sounds); ++i)
        {
            const std::string& data = file.Text(row, sounds[i]);
            // The base table names lumps, the server's own rows logical names.
            if (isBase)
                EXPECT_EQ(LumpOf(fields[i]), Lower(data)) << sounds[i];
            else
                EXPECT_STREQ(fields[i] ? fields[i] : "-", data.c_str()) << sounds[i];
        }
        // Only the appended file is asked for a translucency column; every base type must hold
        // FRACUNIT.
        EXPECT_EQ(info.translucency, isBase ? FRACUNIT : file.Number(row, "translucency"));
    }
}

// Covers the smaller tables. Sprite, code pointer and sound rows carry their own index in a
// column, whereas an ammo row's position is the ammo number.
TEST(InfoTest, SpritesAmmoPointersAndSoundNumbersAgreeWithTheDataFiles)
{
    const Tsv sprites("sprites-appended.tsv");
    for (size_t i = 0; i < sprites.rows.size(); ++i)
        EXPECT_STREQ(sprnames[sprites.Number(i, "sprite")], sprites.Text(i, "name").c_str());

    const Tsv ammo("ammo.tsv");
    ASSERT_EQ(ammo.rows.size(), static_cast<size_t>(NUMAMMO));
    for (size_t i = 0; i < ammo.rows.size(); ++i)
    {
        EXPECT_EQ(maxammo[i], ammo.Number(i, "maxammo"));
        EXPECT_EQ(clipammo[i], ammo.Number(i, "clipammo"));
    }

    const Tsv pointers("codepointers.tsv");
    ASSERT_EQ(pointers.rows.size(), static_cast<size_t>(NUMCODEPOINTERS));
    for (size_t i = 0; i < pointers.rows.size(); ++i)
        EXPECT_EQ(codepointers[pointers.Number(i, "pointer")], pointers.Number(i, "state"));

    const Tsv sounds("sounds.tsv");
    // Number 0 stands for no sound, so the file's numbering starts at 1.
    EXPECT_EQ(soundnames[0], nullptr);
    for (size_t i = 0; i < sounds.rows.size(); ++i)
    {
        const long number = sounds.Number(i, "sound");
        EXPECT_EQ(LumpOf(soundnames[number]), sounds.Text(i, "lump")) << number;
    }
    // Numbers past the file's rows must be unused. With 10 rows numbered 1 to 10, the check starts
    // at entry 11.
    for (size_t i = sounds.rows.size() + 1; i < static_cast<size_t>(NUMSOUNDNAMES); ++i)
        EXPECT_EQ(soundnames[i], nullptr) << i;
}

// These numbers are used as array indexes elsewhere, as in sprnames[st.sprite], so one outside its
// range would read past a table. This test needs no data file and so also catches a wrong number
// that the files and the tables share.
TEST(InfoTest, EveryStateAndSpriteNumberIsInRange)
{
    for (int n = 0; n < NUMSTATES; ++n)
    {
        SCOPED_TRACE("state " + std::to_string(n));
        EXPECT_GE(states[n].sprite, 0);
        EXPECT_LT(states[n].sprite, NUMSPRITES);
        EXPECT_GE(states[n].nextstate, 0);
        EXPECT_LT(states[n].nextstate, NUMSTATES);
        EXPECT_GE(states[n].action, ACT_NULL);
        EXPECT_LT(states[n].action, NUMACTIONS);
        // -1 is a legal duration, held by S_NULL and S_PLAY among others; anything lower is not.
        EXPECT_GE(states[n].tics, -1);
    }
    for (int t = 0; t < NUMMOBJTYPES; ++t)
    {
        SCOPED_TRACE("type " + std::to_string(t));
        const mobjinfo_t& info = mobjinfo[t];
        for (int st : {info.spawnstate, info.seestate, info.painstate, info.meleestate,
                       info.missilestate, info.deathstate, info.xdeathstate, info.raisestate})
        {
            EXPECT_GE(st, 0);
            EXPECT_LT(st, NUMSTATES);
        }
    }
    for (const weaponinfo_t& w : weaponinfo)
        for (int st : {w.upstate, w.downstate, w.readystate, w.atkstate, w.flashstate})
            EXPECT_LT(static_cast<unsigned>(st), static_cast<unsigned>(NUMSTATES));
    for (int s = 0; s < NUMSPRITES; ++s)
    {
        // Stops the test on a null name, because strlen below must not be given one.
        ASSERT_NE(sprnames[s], nullptr) << s;
        EXPECT_EQ(strlen(sprnames[s]), 4u) << s;
        EXPECT_TRUE(std::all_of(sprnames[s], sprnames[s] + 4,
                                [](char c) { return isupper(c) || isdigit(c); }))
            << sprnames[s];
    }
    // The array has one entry more than NUMSPRITES, a null that ends the list.
    EXPECT_EQ(sprnames[NUMSPRITES], nullptr);
}

// The actions are named once each; only the server's own follow the patch vocabulary.
TEST(InfoTest, ActionStatesAreTheCodePointersAndTheAmbientLoop)
{
    // Filled in ascending state order, so the comparison with codepointers below also requires
    // that table to be sorted and free of duplicates.
    std::vector<int> withAction;
    for (int n = 0; n < NUMSTATES; ++n)
        if (HasAction(n)) withAction.push_back(n);
    // back() and pop_back() are undefined on an empty vector.
    ASSERT_FALSE(withAction.empty());
    EXPECT_EQ(withAction.back(), 976);
    // State 976 is taken off because its action lies outside the patch vocabulary. What remains
    // must match the code pointers exactly, and the loop further down relies on its absence.
    withAction.pop_back();
    EXPECT_EQ(withAction, std::vector<int>(codepointers, codepointers + NUMCODEPOINTERS));

    EXPECT_GE(states[976].action, NUMPATCHACTIONS);
    // The state names itself as its successor, so an object of type 149, which spawns in it, stays
    // there and keeps repeating it.
    EXPECT_EQ(states[976].nextstate, 976);
    EXPECT_EQ(mobjinfo[149].spawnstate, 976);
    for (int n : withAction)
        EXPECT_LT(states[n].action, NUMPATCHACTIONS) << n;
    EXPECT_STREQ(actionnames[ACT_NULL], "NULL");
    EXPECT_STREQ(actionnames[ACT_GunFlash], "A_GunFlash");
    EXPECT_STREQ(actionnames[ACT_BFGsound], "BFGsound");
    EXPECT_STREQ(actionnames[NUMPATCHACTIONS - 1], "BrelDie");
    EXPECT_EQ(NUMPATCHACTIONS, 78);
}

TEST(InfoTest, EditorNumbersAreTheListedOnes)
{
    // Keyed by type number. A type left out, such as 0, 4 or 137, must hold -1, so giving a type
    // an editor number means adding it here.
    const std::map<int, int> listed = {
        {1, 3004},   {2, 9},      {3, 64},      {5, 66},     {8, 67},     {10, 65},    {11, 3001},
        {12, 3002},  {13, 58},    {14, 3005},   {15, 3003},  {17, 69},    {18, 3006},  {19, 7},
        {20, 68},    {21, 16},    {22, 71},     {23, 84},    {24, 72},    {25, 88},    {26, 89},
        {27, 87},    {30, 2035},  {41, 14},     {43, 2018},  {44, 2019},  {45, 2014},  {46, 2015},
        {47, 5},     {48, 13},    {49, 6},      {50, 39},    {51, 38},    {52, 40},    {53, 2011},
        {54, 2012},  {55, 2013},  {56, 2022},   {57, 2023},  {58, 2024},  {59, 2025},  {60, 2026},
        {61, 2045},  {62, 83},    {63, 2007},   {64, 2048},  {65, 2010},  {66, 2046},  {67, 2047},
        {68, 17},    {69, 2008},  {70, 2049},   {71, 8},     {72, 2006},  {73, 2002},  {74, 2005},
        {75, 2003},  {76, 2004},  {77, 2001},   {78, 82},    {79, 85},    {80, 86},    {81, 2028},
        {82, 30},    {83, 31},    {84, 32},     {85, 33},    {86, 37},    {87, 36},    {88, 41},
        {89, 42},    {90, 43},    {91, 44},     {92, 45},    {93, 46},    {94, 55},    {95, 56},
        {96, 57},    {97, 47},    {98, 48},     {99, 34},    {100, 35},   {101, 49},   {102, 50},
        {103, 51},   {104, 52},   {105, 53},    {106, 59},   {107, 60},   {108, 61},   {109, 62},
        {110, 63},   {111, 22},   {112, 15},    {113, 18},   {114, 21},   {115, 23},   {116, 20},
        {117, 19},   {118, 10},   {119, 12},    {120, 28},   {121, 24},   {122, 27},   {123, 29},
        {124, 25},   {125, 26},   {126, 54},    {127, 70},   {128, 73},   {129, 74},   {130, 75},
        {131, 76},   {132, 77},   {133, 78},    {134, 79},   {135, 80},   {136, 81},   {146, 5001},
        {147, 5002}, {148, 9024}, {149, 14065}, {150, 9044}, {151, 9025}, {152, 9026}, {154, 786},
        {156, 9045}, {157, 9046}, {158, 5130},  {159, 5131}, {160, 5132}};
    for (int t = 0; t < NUMMOBJTYPES; ++t)
    {
        const auto found = listed.find(t);
        EXPECT_EQ(mobjinfo[t].editornum, found != listed.end() ? found->second : -1) << t;
    }
}

TEST(InfoTest, TellingStatesHoldTheirValues)
{
    // A value no row needs to expect; -1 would not do, since it is a real duration in the rows
    // below.
    constexpr int ANY = INT32_MIN; // a value the rows leave open
    struct Row
    {
        int state, sprite, frame, tics, next;
    };
    const int play = 28;
    // The rows also pin the links between states: the run cycle goes from S_PLAY_RUN1 through 151,
    // 152 and 153 and back, 4 * 4 = 16 tics in all, and S_PLAY_ATK2 leads through S_PLAY_ATK1 to
    // S_PLAY after 6 + 12 = 18 tics.
    const Row rows[] = {
        {S_NULL, 0, 0, -1, S_NULL},
        {S_SAW, ANY, ANY, 4, 68},
        {S_PLAY, play, ANY, -1, ANY},
        {S_PLAY_RUN1, play, ANY, 4, 151},
        {151, play, ANY, 4, 152},
        {152, play, ANY, 4, 153},
        {153, play, ANY, 4, S_PLAY_RUN1},
        {S_PLAY_ATK1, play, ANY, 12, S_PLAY},
        {S_PLAY_ATK2, play, 5 | FF_FULLBRIGHT, 6, S_PLAY_ATK1},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.state);
        const state_t& st = states[r.state];
        // Each pair is the table's value first and the expected one second, in the order the loop
        // unpacks them.
        const std::pair<int, int> fields[] = {
            {st.sprite, r.sprite}, {st.frame, r.frame}, {st.tics, r.tics}, {st.nextstate, r.next}};
        for (const auto& [actual, expected] : fields)
        {
            if (expected != ANY)
            {
                EXPECT_EQ(actual, expected);
            }
        }
    }
    EXPECT_EQ(states[S_NULL].action, ACT_NULL);
    EXPECT_STREQ(sprnames[play], "PLAY");
    EXPECT_STREQ(sprnames[0], "TROO");
    EXPECT_STREQ(sprnames[52], "BREL");
    EXPECT_STREQ(sprnames[137], "TLP2");
    EXPECT_STREQ(sprnames[138], "QRV1");
    EXPECT_STREQ(sprnames[147], "UNKN");
    const char* team[] = {"BSOK", "RSOK", "GSOK", "BFLG", "RFLG", "GFLG",
                          "BDWN", "RDWN", "GDWN", "BCAR", "RCAR", "GCAR"};
    // Counted from the end of the table, so these twelve must stay last; a sprite added after them
    // breaks the check even if their names are unchanged.
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(sprnames[NUMSPRITES - 12 + i], team[i]);
}

TEST(InfoTest, TellingTypesHoldTheirValues)
{
    // Radius and height are fixed-point values, so 16 map units are stored as 16 * FRACUNIT.
    constexpr int U = FRACUNIT;
    const mobjinfo_t& player = mobjinfo[0];
    EXPECT_EQ(player.spawnstate, S_PLAY);
    EXPECT_EQ(player.seestate, S_PLAY_RUN1);
    EXPECT_EQ(player.missilestate, S_PLAY_ATK1);
    EXPECT_EQ(player.deathstate, 158);
    EXPECT_EQ(player.xdeathstate, 165);
    EXPECT_EQ(player.spawnhealth, 100);
    EXPECT_EQ(player.radius, 16 * U);
    EXPECT_EQ(player.height, 56 * U);
    EXPECT_STREQ(player.painsound, "*pain100_1");

    const mobjinfo_t& first = mobjinfo[1];
    EXPECT_EQ(first.spawnstate, 174);
    EXPECT_EQ(first.spawnhealth, 20);
    EXPECT_EQ(first.speed, 8);
    EXPECT_EQ(first.radius, 20 * U);
    EXPECT_EQ(first.height, 56 * U);
    EXPECT_EQ(first.reactiontime, 8);
    EXPECT_EQ(first.painchance, 200);
    EXPECT_STREQ(first.seesound, "grunt/sight1");

    // Speeds do not share one unit: type 28, which has MF_MISSILE, holds a fixed-point 10 *
    // FRACUNIT, while type 1 above holds a plain 8.
    EXPECT_EQ(mobjinfo[28].speed, 10 * U);
    for (int st : {mobjinfo[27].spawnstate, mobjinfo[27].seestate, mobjinfo[27].painstate,
                   mobjinfo[27].meleestate, mobjinfo[27].missilestate, mobjinfo[27].deathstate,
                   mobjinfo[27].xdeathstate, mobjinfo[27].raisestate})
        EXPECT_EQ(st, S_NULL);

    struct Flags
    {
        int type;
        uint32_t flags;
        bool exact; // otherwise these bits among others
    };
    const Flags flags[] = {
        {0, MF_SOLID | MF_SHOOTABLE | MF_DROPOFF | MF_PICKUP | MF_NOTDMATCH, true},
        {26, MF_NOSECTOR | MF_NOBLOCKMAP, true},
        {27, MF_NOSECTOR | MF_NOBLOCKMAP, true},
        {28, MF_MISSILE | MF_NOCLIP, false},
        {MT_ROCKET, MF_MISSILE, false},
        {MT_PLASMA, MF_MISSILE, false},
        {MT_BFG, MF_MISSILE, false},
        {37, MF_NOBLOCKMAP | MF_NOGRAVITY, true},
        {38, MF_NOBLOCKMAP, true},
        {41, MF_NOSECTOR | MF_NOBLOCKMAP, true},
        {MT_EXTRABFG, MF_NOBLOCKMAP | MF_NOGRAVITY, true},
        {150, MF_NOSECTOR | MF_NOBLOCKMAP | MF_NOGRAVITY, true},
        {158, MF_NOBLOCKMAP, true},
        {159, MF_NOBLOCKMAP, true},
        {160, MF_NOBLOCKMAP, true},
        {161, MF_SPECIAL, true},
        {162, MF_SPECIAL, true},
        {163, MF_SPECIAL, true},
        {164, MF_SPECIAL, true},
        {165, MF_SPECIAL, true},
        {166, MF_SPECIAL, true},
        {167, MF_NOGRAVITY, true},
        {168, MF_NOGRAVITY, true},
        {169, MF_NOGRAVITY, true},
    };
    for (const Flags& f : flags)
    {
        SCOPED_TRACE(f.type);
        // An exact row fails on any extra bit. Otherwise the mask keeps only the listed bits, so
        // more flags may be set but none of the listed ones may be missing.
        if (f.exact)
            EXPECT_EQ(mobjinfo[f.type].flags, f.flags);
        else
            EXPECT_EQ(mobjinfo[f.type].flags & f.flags, f.flags);
    }

    struct Shown
    {
        int type;
        const char* sprite;
    };
    const Shown shown[] = {{MT_ROCKET, "MISL"},   {MT_PLASMA, "PLSS"}, {MT_BFG, "BFS1"},
                           {MT_EXTRABFG, "BFE2"}, {145, "UNKN"},       {158, "BSOK"},
                           {162, "RFLG"},         {166, "GDWN"},       {167, "BCAR"}};
    // Follows the whole chain from type to spawn state to sprite number to name, so a shift in any
    // one of these tables changes the result.
    for (const Shown& s : shown)
        EXPECT_STREQ(sprnames[states[mobjinfo[s.type].spawnstate].sprite], s.sprite) << s.type;
}

TEST(InfoTest, WeaponsAndAmmunitionHoldTheirDefaults)
{
    // Rows stand in weapon number order, as the loop pairs them with weaponinfo by index.
    const weaponinfo_t expected[NUMWEAPONS] = {
        {am_noammo, 4, 3, 2, 5, 0},     {am_clip, 12, 11, 10, 13, 17},
        {am_shell, 20, 19, 18, 21, 30}, {am_clip, 51, 50, 49, 52, 55},
        {am_misl, 59, 58, 57, 60, 63},  {am_cell, 76, 75, 74, 77, 79},
        {am_cell, 83, 82, 81, 84, 88},  {am_noammo, 70, 69, 67, 71, 0},
        {am_shell, 34, 33, 32, 35, 47},
    };
    for (int w = 0; w < NUMWEAPONS; ++w)
    {
        SCOPED_TRACE(w);
        const weaponinfo_t& e = expected[w];
        const weaponinfo_t& a = weaponinfo[w];
        EXPECT_EQ(a.ammo, e.ammo);
        EXPECT_EQ(a.upstate, e.upstate);
        EXPECT_EQ(a.downstate, e.downstate);
        EXPECT_EQ(a.readystate, e.readystate);
        EXPECT_EQ(a.atkstate, e.atkstate);
        EXPECT_EQ(a.flashstate, e.flashstate);
        // The raising and lowering states run the matching actions.
        EXPECT_EQ(states[a.upstate].action, ACT_Raise);
        EXPECT_EQ(states[a.downstate].action, ACT_Lower);
        EXPECT_EQ(states[a.readystate].action, ACT_WeaponReady);
    }
    // These two go through the named constants, so they also fail if the weapon enumeration is
    // reordered while the table stays as it was.
    EXPECT_EQ(weaponinfo[wp_chaingun].atkstate, 52);
    EXPECT_EQ(weaponinfo[wp_chainsaw].readystate, S_SAW);
    EXPECT_EQ(std::vector<int>(clipammo, clipammo + NUMAMMO), (std::vector<int>{10, 4, 20, 1}));
    EXPECT_EQ(std::vector<int>(maxammo, maxammo + NUMAMMO), (std::vector<int>{200, 50, 300, 50}));
}

TEST(InfoTest, BuiltinHeightsAreTheBaseHeightsInMapUnits)
{
    // builtinheights holds whole map units: type 0, whose height is 56 * FRACUNIT, needs the entry
    // 56.
    for (int t = 0; t < NUMBUILTINHEIGHTS; ++t)
        EXPECT_EQ(builtinheights[t] * FRACUNIT, mobjinfo[t].height) << t;
}

// A null sound passes, because LumpOf gives "-" for it. The names with '*' are resolved through
// the base skin, so "*death1" needs a definition for "player/base/death1".
TEST(InfoTest, EveryNamedSoundIsDefinedAndCanBeSent)
{
    for (const mobjinfo_t& info : mobjinfo)
        for (const char* sound :
             {info.seesound, info.attacksound, info.painsound, info.deathsound, info.activesound})
            EXPECT_EQ(LumpOf(sound).find("(undefined"), std::string::npos) << LumpOf(sound);

    // The sounds the game code asks for by name.
    const char* named[] = {
        "weapons/sawup",     "weapons/sawidle", "weapons/sawfull", "weapons/sawhit",
        "weapons/pistol",    "weapons/shotgf",  "weapons/sshotf",  "weapons/sshoto",
        "weapons/sshotl",    "weapons/sshotc",  "weapons/chngun",  "weapons/plasmaf",
        "weapons/bfgf",      "misc/i_pkup",     "misc/w_pkup",     "misc/chat2",
        "misc/gibbed",       "misc/keytry",     "misc/spawn",      "misc/teleport",
        "chainguy/attack",   "grunt/attack",    "shotguy/attack",  "grunt/sight1",
        "imp/melee",         "baron/melee",     "skeleton/melee",  "skeleton/swing",
        "fatso/raiseguns",   "vile/start",      "vile/stop",       "vile/firestrt",
        "vile/firecrkl",     "vile/raise",      "spider/walk",     "baby/walk",
        "cyber/hoof",        "brain/sight",     "brain/pain",      "brain/spit",
        "brain/cube",        "doors/dr1_open",  "doors/dr1_clos",  "doors/dr2_open",
        "doors/dr2_clos",    "plats/pt1_mid",   "plats/pt1_stop",  "switches/normbutn",
        "switches/exitbutn", "ctf/e-flaggrab",  "ctf/f-flaggrab",  "ctf/e-flagreturn",
        "ctf/f-flagreturn",  "ctf/e-flagscore", "ctf/f-flagscore", "ctf/e-flagdrop",
        "ctf/f-flagdrop",    "*death1",         "*xdeath1",        "*gibbed",
        "*grunt1",           "*land1",          "*jump1",          "*pain100_1"};
    // This list is kept by hand: a sound newly requested by name in the game code is covered only
    // once it is added above.
    for (const char* name : named)
        EXPECT_EQ(LumpOf(name).find("(undefined"), std::string::npos) << name;
    // Counts distinct names without regard to case; 256 of them can be numbered 0 to 255, which
    // fits in one byte.
    EXPECT_LE(SoundDefinitions().size(), 256u);
}
