// Text patches: snippets and their effect on the content tables and the console, the sources a
// patch is read from, includes, and hostile or broken input.
#include "d_modwerks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_output.h"
#include "child_checks.h"
#include "d_items.h"
#include "dstrings.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "test_support.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace
{
// Runs text patches against the game's content tables and checks what changed and what the console
// printed. The table-driven part feeds each PatchCase to RunCase, which prepares a child,
// snapshots the tables, applies the patches in order, looks for the printed and absent fragments,
// and hands the snapshot to the case's own check. The PatchFiles fixture covers the routes that
// need real files: default extensions, lumps, command-line options and includes. Tables, item
// table, string table and Levels are global and nothing here restores them, so each test does its
// patching inside ExpectChildPasses and counts on built-in values at the start.
const std::string HEADER = "Patch File for Modwerks v3.0\nVark version = 19\nPatch format = 6\n\n";

// The tables as they were before the patch, for the checks to compare against.
struct Tables
{
    // Plain copies of the structs, so pointers inside them still point at the same text as the
    // live tables.
    std::array<mobjinfo_t, NUMMOBJTYPES> things;
    std::array<state_t, NUMSTATES> frames;
    std::array<weaponinfo_t, NUMWEAPONS> weapons;
    std::array<int32_t, NUMAMMO> maxAmmo, clipAmmo;
    // Holds the name pointers, not the characters. A check can therefore compare a live entry with
    // an earlier one by address.
    std::array<const char*, NUMSPRITES> sprites;
    miscinfo_t misc;
};

// Must run after the tables are initialised and before the first patch, because the checks take
// its result as the built-in state.
Tables Snapshot()
{
    Tables t;
    std::copy(mobjinfo, mobjinfo + NUMMOBJTYPES, t.things.begin());
    std::copy(states, states + NUMSTATES, t.frames.begin());
    std::copy(weaponinfo, weaponinfo + NUMWEAPONS, t.weapons.begin());
    std::copy(maxammo, maxammo + NUMAMMO, t.maxAmmo.begin());
    std::copy(clipammo, clipammo + NUMAMMO, t.clipAmmo.begin());
    std::copy(sprnames, sprnames + NUMSPRITES, t.sprites.begin());
    t.misc = miscinfo;
    return t;
}

bool SameThing(const mobjinfo_t& a, const mobjinfo_t& b)
{
    // A byte comparison covers every member without listing them, so a new field is included by
    // itself. Pointer members compare by address: equal text stored elsewhere counts as a change.
    return memcmp(&a, &b, sizeof a) == 0;
}

bool SameFrame(const state_t& a, const state_t& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// Nothing of the tables changed.
void ExpectUnchanged(const Tables& before)
{
    // Takes a second snapshot and compares it with the first. The level rows, the string table and
    // the item table are not part of a snapshot, so a case that concerns those has to look at them
    // itself.
    const Tables now = Snapshot();
    for (int i = 0; i < NUMMOBJTYPES; ++i)
        EXPECT_TRUE(SameThing(now.things[i], before.things[i])) << "thing " << i;
    for (int i = 0; i < NUMSTATES; ++i)
        EXPECT_TRUE(SameFrame(now.frames[i], before.frames[i])) << "frame " << i;
    EXPECT_EQ(memcmp(now.weapons.data(), before.weapons.data(), sizeof now.weapons), 0);
    EXPECT_EQ(now.maxAmmo, before.maxAmmo);
    EXPECT_EQ(now.clipAmmo, before.clipAmmo);
    // Compares addresses, so even a sprite name replaced by an identical copy would be reported.
    EXPECT_EQ(now.sprites, before.sprites);
    EXPECT_EQ(memcmp(&now.misc, &before.misc, sizeof now.misc), 0);
}

// A small level-information table for the music and par-time sections.
struct FakeLevel
{
    // Eight characters and the terminating NUL. The same size for the music name gives the limit
    // that the music cases in TEXT_CASES run into.
    char mapname[9];
    char music[9];
    int32_t partime;
};
// Mixes one episode map with two numbered maps, for both forms of par line. Two rows share
// D_RUNNIN so that a music replacement can be seen to reach every row that uses the name.
FakeLevel Levels[] = {{"E1M3", "D_E1M3", 30}, {"MAP01", "D_RUNNIN", 30}, {"MAP02", "D_RUNNIN", 90}};

// The rows carry pointers into Levels, not copies of the numbers, so a patch that changes a par
// time writes straight into the array the checks read.
std::vector<PatchLevelRow> FakeLevelRows()
{
    std::vector<PatchLevelRow> rows;
    for (FakeLevel& level : Levels)
        rows.push_back({level.mapname, level.music, &level.partime});
    return rows;
}

// What a child needs before it applies patches: developer output, the items, the texts.
void PrepareChild()
{
    // The progress messages that the cases look for, such as the name of the section being
    // patched, count on developer output being on.
    developer.ForceSet("1");
    D_InitItems();
    D_InitStringTable();
    // Hands over the function rather than a finished list, so the patch code gets its rows by
    // calling it.
    D_SetPatchLevelRows(FakeLevelRows);
}

// One row of a test table. The name must stay unique within its table even after CaseName has
// replaced its punctuation, since it becomes part of the test's name.
struct PatchCase
{
    const char* name;
    // All patches of a case run in the same child, so a later one sees what an earlier one
    // changed. Cases with two patches depend on that.
    std::vector<std::string> patches; // applied in order, each as a file's text
    std::vector<std::string> printed; // fragments the console must show
    std::vector<std::string> absent;  // fragments it must not show
    // Must be set in every case, because RunCase calls it without a test and an empty
    // std::function throws. ExpectUnchanged fits the signature and serves directly where a patch
    // must have no effect.
    std::function<void(const Tables& before)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PatchCase. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const PatchCase& c, std::ostream* out)
{
    *out << c.name;
}

// The capture starts after the preparation, so start-up messages cannot satisfy a fragment. It
// collects the output of all the case's patches together, which means an absent fragment must not
// come from any of them.
void RunCase(const PatchCase& c)
{
    ExpectChildPasses(
        [&c]
        {
            PrepareChild();
            // Taken after PrepareChild, so that changes made by the initialisation are not
            // mistaken for effects of the patch.
            const Tables before = Snapshot();
            ConsoleCapture console;
            for (const std::string& patch : c.patches)
                D_ApplyPatchText(patch, "test", false);
            for (const std::string& fragment : c.printed)
                EXPECT_TRUE(console.Contains(fragment))
                    << c.name << ": no \"" << fragment << "\" in\n"
                    << console.Text();
            for (const std::string& fragment : c.absent)
                EXPECT_FALSE(console.Contains(fragment)) << c.name << ": \"" << fragment << "\"";
            c.check(before);
        });
}

// Builds the Offset value that selects a sprite name, with the base depending on the version in
// the patch header. For base 129284 and name 5 it gives 129284 + 22044 + 40 = 151368.
std::string SpriteOffset(int64_t base, int name)
{
    return std::to_string(base + 22044 + 8 * name);
}

// Things are numbered from 1 in a patch and from 0 in mobjinfo, so Thing 170 is entry 169 and both
// 0 and 171 are refused. Range errors and unknown keys quote the patch's number, while the
// progress message shows the index. A bad value is dropped on its own and leaves the field as it
// was. These tables are built during static initialisation, which is why HEADER has to be defined
// above them.
const std::vector<PatchCase> THING_CASES = {
    {"fields by key",
     {HEADER + "Thing 2\nHit points = 99\nSpeed = 12\nWidth = 1310720\nID # = 4242\n"},
     {"Thing 1", "Patch installed"},
     {},
     [](const Tables&)
     {
         EXPECT_EQ(mobjinfo[1].spawnhealth, 99);
         EXPECT_EQ(mobjinfo[1].speed, 12);
         // Width is given in fixed point: 1310720 / 65536 = 20.
         EXPECT_EQ(mobjinfo[1].radius, 20 * FRACUNIT);
         EXPECT_EQ(mobjinfo[1].editornum, 4242);
     }},
    {"type 171 is out of range",
     {HEADER + "Thing 171\nHit points = 5\n"},
     {"Thing 171 out of range."},
     {"Unknown key"},
     ExpectUnchanged},
    {"type 0 is out of range",
     {HEADER + "Thing 0\nHit points = 5\n"},
     {"Thing 0 out of range."},
     {},
     ExpectUnchanged},
    {"type 170 is the last",
     {HEADER + "Thing 170\nMass = 3\n"},
     {"Thing 169"},
     {},
     [](const Tables&) { EXPECT_EQ(mobjinfo[169].mass, 3); }},
    {"state keys out of range",
     {HEADER + "Thing 1\nInitial frame = 1011\nDeath frame = -1\nRespawn frame = 1010\n"},
     {"Initial frame 1011 out of range.", "Death frame -1 out of range."},
     {},
     [](const Tables& before)
     {
         EXPECT_EQ(mobjinfo[0].spawnstate, before.things[0].spawnstate);
         EXPECT_EQ(mobjinfo[0].deathstate, before.things[0].deathstate);
         // 1010 is the last frame accepted and 1011 the first refused. The two bad keys before it
         // do not stop this one from being applied.
         EXPECT_EQ(mobjinfo[0].raisestate, 1010);
     }},
    {"TRANSLUC75 sets two bits and the translucency",
     {HEADER + "Thing 3\nBits = SOLID | TRANSLUC75\n"},
     {},
     {},
     [](const Tables&)
     {
         // One mnemonic stands for the sum of two flag bits, 25 and 50. In the number case further
         // down, 268435457 is 2^28 + 1, so keeping 28 bits leaves 1, and the plus sign and the
         // comma separate values as well as the bar does.
         EXPECT_EQ(mobjinfo[2].flags, MF_SOLID | MF_TRANSLUC25 | MF_TRANSLUC50);
         // Three quarters of FRACUNIT: 0.75 * 65536 = 49152 = 0xC000.
         EXPECT_EQ(mobjinfo[2].translucency, 0xC000);
     }},
    {"numbers keep their low 28 bits, mnemonics ignore case",
     {HEADER + "Thing 3\nBits = 268435457+shootable,4\n"},
     {},
     {},
     [](const Tables&) { EXPECT_EQ(mobjinfo[2].flags, MF_SPECIAL | MF_SHOOTABLE | 4u); }},
    {"unknown mnemonics alone change nothing",
     {HEADER + "Thing 3\nBits = FOO BAR\n"},
     {"Unknown bit mnemonic FOO", "Unknown bit mnemonic BAR"},
     {},
     ExpectUnchanged},
    {"sound numbers",
     {HEADER + "Thing 4\nAlert sound = 1\nDeath sound = 436\nPain sound = -1\n"},
     {"Pain sound -1 out of range."},
     {},
     [](const Tables& before)
     {
         EXPECT_EQ(mobjinfo[3].seesound, soundnames[1]);
         // 436 stores a null sound name, whereas -1 is reported and keeps the old sound. The
         // ceiling cases that follow use two patches on purpose: a height set by an earlier patch
         // gives way to the built-in one, but a height in the same section as the flag wins.
         EXPECT_EQ(mobjinfo[3].deathsound, nullptr);
         EXPECT_EQ(mobjinfo[3].painsound, before.things[3].painsound);
     }},
    {"a ceiling thing gets its built-in height back",
     {HEADER + "Thing 5\nHeight = 7\n", HEADER + "Thing 5\nBits = SPAWNCEILING\n"},
     {},
     {},
     [](const Tables&) { EXPECT_EQ(mobjinfo[4].height, fixed_t(builtinheights[4]) << FRACBITS); }},
    {"a ceiling thing keeps a height given with it",
     {HEADER + "Thing 5\nHeight = 7\nBits = SPAWNCEILING\n"},
     {},
     {},
     [](const Tables&) { EXPECT_EQ(mobjinfo[4].height, 7); }},
    {"types from 137 on have no built-in height",
     {HEADER + "Thing 140\nHeight = 7\n", HEADER + "Thing 140\nBits = SPAWNCEILING\n"},
     {},
     {},
     [](const Tables&) { EXPECT_EQ(mobjinfo[139].height, 7); }},
    {"unknown key",
     {HEADER + "Thing 2\nColour = 3\n"},
     {"Unknown key Colour encountered in Thing 2."},
     {},
     ExpectUnchanged},
};

// Unlike things, frames and sprites carry the same number in a patch as in the table. The valid
// limits met here are frame 1010, sprite 159 and subnumber 28. Subnumber 65536 has all its low 15
// bits clear, so a range check on those bits alone would let it pass. Offset 0 gives (0 - 129284 -
// 22040) / 8, which is -18915.5 and is cut to the -18915 in the message.
const std::vector<PatchCase> FRAME_CASES = {
    {"fields by key",
     {HEADER + "Frame 5\nSprite number = 3\nSprite subnumber = 32796\nDuration = -1\n"
               "Next frame = 9\nUnknown 1 = 11\nUnknown 2 = -12\n"},
     {"Frame 5"},
     {},
     [](const Tables&)
     {
         EXPECT_EQ(states[5].sprite, 3);
         // 32796 is 32768 + 28: the full-bright bit together with the highest frame accepted.
         EXPECT_EQ(states[5].frame, FF_FULLBRIGHT | 28);
         // A negative duration is a legal value here and must not be caught by a range check, and
         // the same goes for the negative misc2 below.
         EXPECT_EQ(states[5].tics, -1);
         EXPECT_EQ(states[5].nextstate, 9);
         EXPECT_EQ(states[5].misc1, 11);
         EXPECT_EQ(states[5].misc2, -12);
     }},
    {"frame 1011 is out of range",
     {HEADER + "Frame 1011\nDuration = 3\n"},
     {"Frame 1011 out of range"},
     {},
     ExpectUnchanged},
    {"frame -1 is out of range",
     {HEADER + "Frame -1\nDuration = 3\n"},
     {"Frame -1 out of range"},
     {},
     ExpectUnchanged},
    {"values that index out of range",
     {HEADER + "Frame 5\nSprite number = 160\nSprite subnumber = 29\nNext frame = 1011\n"
               "Sprite subnumber = 65536\n"},
     {"Sprite number 160 out of range.", "Sprite subnumber 29 out of range.",
      "Next frame 1011 out of range.", "Sprite subnumber 65536 out of range."},
     {},
     ExpectUnchanged},
    {"sprite offsets of version 1.9",
     {HEADER + "Sprite 2\nOffset = " + SpriteOffset(129284, 5) + "\n"},
     {"Sprite 2"},
     {},
     [](const Tables& before) { EXPECT_EQ(sprnames[2], before.sprites[5]); }},
    {"sprite offsets of version 2.1",
     {"Patch File for Modwerks v3.0\nVark version = 21\nPatch format = 6\n\nSprite 2\n"
      "Offset = " +
      SpriteOffset(129380, 159) + "\n"},
     {},
     {},
     [](const Tables& before) { EXPECT_EQ(sprnames[2], before.sprites[159]); }},
    {"the second offset form",
     {HEADER + "Sprite 2\nOffset = " + std::to_string(129284 + 22040) + "\n"},
     {},
     {},
     [](const Tables& before) { EXPECT_EQ(sprnames[2], before.sprites[0]); }},
    {"sprite offsets out of range",
     {HEADER + "Sprite 2\nOffset = " + SpriteOffset(129284, 160) + "\nOffset = 0\n" +
      "Sprite 160\nOffset = " + SpriteOffset(129284, 1) + "\n"},
     {"Sprite name 160 out of range.", "Sprite name -18915 out of range.",
      "Sprite 160 out of range."},
     {},
     ExpectUnchanged},
    {"a later patch's offset reads the built-in names",
     {HEADER + "Text 4 4\nTROOABCD", HEADER + "Sprite 3\nOffset = " + SpriteOffset(129284, 0)},
     {},
     {},
     [](const Tables&)
     {
         // The first patch renames sprite 0, and the second points sprite 3 at name 0. Sprite 3
         // must receive TROO and not ABCD, so offsets have to be resolved against the names as
         // they were before any patch.
         EXPECT_STREQ(sprnames[0], "ABCD");
         EXPECT_STREQ(sprnames[3], "TROO");
     }},
};

// Ammunition and weapons are numbered from 0, up to 3 and 8. Pointer N does not name a frame
// itself: it selects the frame codepointers[N], whose action is replaced by the built-in action of
// the frame given as Codep Frame. Pointer 447 is the last one accepted.
const std::vector<PatchCase> WEAPON_CASES = {
    {"ammunition limits",
     {HEADER + "Ammo 3\nMax ammo = 77\nPer ammo = 9\n"},
     {"Ammo 3."},
     {},
     [](const Tables&)
     {
         EXPECT_EQ(maxammo[3], 77);
         EXPECT_EQ(clipammo[3], 9);
     }},
    {"ammunition 4 is out of range",
     {HEADER + "Ammo 4\nMax ammo = 77\n"},
     {"Ammo 4 out of range."},
     {},
     ExpectUnchanged},
    {"weapon fields",
     {HEADER + "Weapon 8\nAmmo type = 5\nShooting frame = 100\nBobbing frame = 3\n"},
     {"Weapon 8"},
     {},
     [](const Tables&)
     {
         // Ammo type 5 means no ammunition. The value 4 lies between the real types and this one
         // and is refused, so the valid values have a gap.
         EXPECT_EQ(weaponinfo[8].ammo, am_noammo);
         EXPECT_EQ(weaponinfo[8].atkstate, 100);
         EXPECT_EQ(weaponinfo[8].readystate, 3);
     }},
    {"weapon values out of range",
     {HEADER + "Weapon 1\nAmmo type = 4\nFiring frame = 5000\nWeapon 9\nAmmo type = 1\n"},
     {"Ammo type 4 out of range.", "Firing frame 5000 out of range.", "Weapon 9 out of range."},
     {},
     ExpectUnchanged},
    {"a pointer takes the built-in action, not an earlier patch's",
     {HEADER + "[CODEPTR]\nFrame 0 = Explode\n", HEADER + "Pointer 0\nCodep Frame = 0\n"},
     {"Pointer 0"},
     {},
     [](const Tables& before)
     {
         // The first patch did take effect on frame 0, which makes the null action two lines down
         // meaningful: the second patch read frame 0's built-in action, not this one.
         EXPECT_EQ(states[0].action, ACT_Explode);
         // Guards the check that follows. If the target frame had no action to begin with, finding
         // none afterwards would prove nothing.
         EXPECT_NE(before.frames[codepointers[0]].action, ACT_NULL);
         EXPECT_EQ(states[codepointers[0]].action, ACT_NULL);
     }},
    {"the last pointer",
     {HEADER + "Pointer 447\nCodep Frame = " + std::to_string(codepointers[0]) + "\n"},
     {},
     {},
     [](const Tables& before)
     { EXPECT_EQ(states[codepointers[447]].action, before.frames[codepointers[0]].action); }},
    {"pointers out of range",
     {HEADER + "Pointer 448\nCodep Frame = 1\nPointer 1\nCodep Frame = 1011\n"},
     {"Pointer 448 out of range.", "Codep Frame 1011 out of range."},
     {},
     ExpectUnchanged},
};

// Infighting is switched on by the value 221 and by nothing smaller in these cases: 1 leaves it at
// 0. The armour class goes into the item table, which a snapshot does not cover, so those cases
// ask FindItem, and a class of 300 must leave the built-in 1 in place. Cheat and sound sections
// are read past without touching the tables.
const std::vector<PatchCase> MISC_CASES = {
    {"tuning values and armour classes",
     {HEADER + "Misc\nMax Health = 150\nBFG Cells/Shot = 2\nGreen Armor Class = 3\n"
               "Blue Armor Class = 4\nMonsters Infight = 221\n"},
     {"Misc"},
     {},
     [](const Tables&)
     {
         EXPECT_EQ(miscinfo.maxhealth, 150);
         EXPECT_EQ(miscinfo.bfgcells, 2);
         EXPECT_EQ(miscinfo.infight, 1);
         EXPECT_EQ(FindItem("Basic Armor")->offset, 3);
         EXPECT_EQ(FindItem("Mega Armor")->offset, 4);
     }},
    {"infighting needs the value 221",
     {HEADER + "Misc\nMonsters Infight = 1\n"},
     {},
     {},
     [](const Tables&) { EXPECT_EQ(miscinfo.infight, 0); }},
    {"infighting stays on when a later section leaves it alone",
     {HEADER + "Misc\nMonsters Infight = 221\n", HEADER + "Misc\nMax Armor = 300\n"},
     {},
     {},
     [](const Tables&)
     {
         // The second patch has a Misc section without the infighting key. A missing key must not
         // be treated as a zero.
         EXPECT_EQ(miscinfo.infight, 1);
         EXPECT_EQ(miscinfo.maxarmor, 300);
     }},
    {"an armour class beyond the item table's range",
     {HEADER + "Misc\nGreen Armor Class = 300\n"},
     {"Armor class 300 out of range."},
     {},
     [](const Tables&) { EXPECT_EQ(FindItem("Basic Armor")->offset, 1); }},
    {"unknown misc key",
     {HEADER + "Misc\nGravity = 3\n"},
     {"Unknown miscellaneous info Gravity."},
     {},
     ExpectUnchanged},
    {"cheats: known names are accepted, others reported",
     {HEADER + "Cheat\nGod mode = abc\nammo & keys = def\nFly = ghi\n"},
     {"Cheats", "Unknown cheat Fly."},
     {"Unknown cheat God", "Unknown cheat ammo"},
     ExpectUnchanged},
    {"sound sections are skipped",
     {HEADER + "Sound 3\nOffset = 1\n"},
     {"Sound 3 (no longer supported)"},
     {"Unknown key"},
     ExpectUnchanged},
};

// The two lengths count the old and the new text, which follow each other without a separator.
// Carriage returns are left out of the count. Asking for 200 characters when 23 remain ends the
// patch, so the Thing section swallowed by the request is never applied, yet the patch still
// reports itself installed. The lengths of 2000000000 add up to more than a signed 32-bit integer
// holds, so their sum may not be relied on in the check.
const std::vector<PatchCase> TEXT_CASES = {
    {"a sprite name",
     {HEADER + "Text 4 4\nTROOABCD"},
     {"Searching for text:\nTROO"},
     {},
     [](const Tables&) { EXPECT_STREQ(sprnames[0], "ABCD"); }},
    {"a sprite name across lines, carriage returns not counted",
     {HEADER + "Text 4 4\r\nTR\rOO\rABCD\r\n"},
     {},
     {},
     [](const Tables&) { EXPECT_STREQ(sprnames[0], "ABCD"); }},
    {"a sprite name only becomes a 4-character name",
     {HEADER + "Text 4 5\nTROOABCDE"},
     {"Sprite name length 5 out of range."},
     {},
     ExpectUnchanged},
    {"a level's music",
     {HEADER + "Text 6 5\nrunninabcde"},
     {},
     {},
     [](const Tables&)
     {
         // The patch gives the name without its prefix and in lower case. It matches D_RUNNIN, and
         // the prefix is put back in front of the new name. For abcdefg that makes 2 + 7 = 9
         // characters, one more than a row can hold, so that case is refused.
         EXPECT_STREQ(Levels[1].music, "d_abcde");
         EXPECT_STREQ(Levels[2].music, "d_abcde");
         EXPECT_STREQ(Levels[0].music, "D_E1M3");
     }},
    {"a music name only when it fits",
     {HEADER + "Text 6 7\nrunninabcdefg"},
     {"Music name length 9 out of range."},
     {},
     [](const Tables&) { EXPECT_STREQ(Levels[1].music, "D_RUNNIN"); }},
    {"unmatched text", {HEADER + "Text 3 3\nqqqzzz"}, {"   (Unmatched)"}, {}, ExpectUnchanged},
    {"too few characters end the patch",
     {HEADER + "Text 100 100\nshort\nThing 1\nMass = 1\n"},
     {"Unexpected end-of-file.", "Patch installed"},
     {},
     ExpectUnchanged},
    {"a length beyond the text allocates nothing",
     {HEADER + "Text 2000000000 2000000000\nabc"},
     {"Unexpected end-of-file."},
     {},
     ExpectUnchanged},
    {"missing new length",
     {HEADER + "Text 4\nTROO\n"},
     {"Text chunk is missing size of new string."},
     {},
     ExpectUnchanged},
    {"negative length",
     {HEADER + "Text -1 4\nTROO\n"},
     {"Text length -1 out of range."},
     {},
     ExpectUnchanged},
    {"keys after a text chunk are skipped",
     {HEADER + "Text 4 4\nTROOABCD\nMass = 3\nThing 1\nMass = 4\n"},
     {},
     {"Unknown key"},
     [](const Tables&)
     {
         // The Mass = 3 line follows the text chunk and belongs to no section. It is passed over
         // silently, and reading resumes at the next section header.
         EXPECT_STREQ(sprnames[0], "ABCD");
         EXPECT_EQ(mobjinfo[0].mass, 4);
     }},
};

// A bracket section lasts until the next header, as the Thing section after the bad par lines
// shows. A backslash at a line's end joins the next line to it without that line's leading blanks.
// In the escapes case, hexadecimal 41 and octal 101 are both the letter A, a capital T still gives
// a tab, and a backslash before q, or before x without digits, just disappears. Replacement text
// full of format directives must be stored and printed as it stands, because it has no arguments
// to go with them.
const std::vector<PatchCase> BRACKET_CASES = {
    {"a string continued with a backslash",
     {HEADER + "[STRINGS]\nGOTARMOR = Hello \\\n     World\\n\n"},
     {"GOTARMOR set to:\nHello World\n"},
     {},
     [](const Tables&) { EXPECT_STREQ(GStrings(GOTARMOR), "Hello World\n"); }},
    {"escapes",
     {HEADER + "[STRINGS]\ngotarmor = \\x41\\101\\T\\q\\x\n"},
     {},
     {},
     [](const Tables&) { EXPECT_STREQ(GStrings(GOTARMOR), "AA\tqx"); }},
    {"format directives stay text",
     {HEADER + "[STRINGS]\nOB_SUICIDE = %s%s%n%p\n"},
     {"OB_SUICIDE set to:\n%s%s%n%p"},
     {},
     [](const Tables&) { EXPECT_STREQ(GStrings(OB_SUICIDE), "%s%s%n%p"); }},
    {"a continuation at the end of the text",
     {HEADER + "[STRINGS]\nGOTARMOR = abc\\"},
     {},
     {},
     [](const Tables&) { EXPECT_STREQ(GStrings(GOTARMOR), "abc"); }},
    {"unknown string",
     {HEADER + "[STRINGS]\nNOSUCH = x\n"},
     {"Unknown string: NOSUCH"},
     {},
     ExpectUnchanged},
    {"par times",
     {HEADER + "[PARS]\npar 1 3 75\npar 101 45\n"},
     {"Par for E1M3 changed to 75", "Par for MAP01 changed to 45"},
     {},
     [](const Tables&)
     {
         // Three numbers mean episode, map and time, while two mean map and time.
         EXPECT_EQ(Levels[0].partime, 75);
         // Map number 101 lands on MAP01, which agrees with its last two digits.
         EXPECT_EQ(Levels[1].partime, 45);
         EXPECT_EQ(Levels[2].partime, 90);
     }},
    {"par lines that cannot be used",
     {HEADER + "[PARS]\npar 5\npar x 3\npar 9 9 9\nspeed = 3\nThing 1\nMass = 8\n"},
     {"Need data after par.", "No map E9M9", "Unknown key in [PARS] section: speed"},
     {},
     [](const Tables&) { EXPECT_EQ(mobjinfo[0].mass, 8); }},
    {"code pointers by name",
     {HEADER + "[CODEPTR]\nFrame 5 = A_Explode\nFrame 6 = A_GunFlash extra\nFrame 7 = look\n"},
     {"Frame 5 set to Explode", "Frame 6 set to A_GunFlash"},
     {},
     [](const Tables&)
     {
         // The A_ prefix is optional in the patch. The message prints Explode without it although
         // the patch wrote it.
         EXPECT_EQ(states[5].action, ACT_Explode);
         // Only the first word after the equals sign is the name, so the trailing word is ignored.
         EXPECT_EQ(states[6].action, ACT_GunFlash);
         // Written in lower case and without the prefix, and still found.
         EXPECT_EQ(states[7].action, ACT_Look);
     }},
    {"an unknown code pointer removes the action",
     {HEADER + "[CODEPTR]\nFrame " + std::to_string(codepointers[0]) + " = Nonsense\n"},
     {"Unknown code pointer: Nonsense"},
     {},
     [](const Tables&) { EXPECT_EQ(states[codepointers[0]].action, ACT_NULL); }},
    {"code pointer frames out of range",
     {HEADER + "[CODEPTR]\nFrame 1011 = Look\nFrame -1 = Look\nFrames = 3\n"},
     {"Frame 1011 out of range", "Frame -1 out of range"},
     {},
     ExpectUnchanged},
    {"the server's own actions have no name",
     {HEADER + "[CODEPTR]\nFrame 5 = " + actionnames[ACT_Ambient] + "\n"},
     {"Unknown code pointer"},
     {},
     [](const Tables&) { EXPECT_EQ(states[5].action, ACT_NULL); }},
};

// Without a signature the patch is taken as version 1.9, format 6, and read from its first line.
// With one, the version and format keys must both be there and something must follow them, or the
// whole patch is rejected. Other values for them only cause a warning. A key with an empty value
// ends the patch at that point, so the Speed line after it has no effect.
const std::vector<PatchCase> FORM_CASES = {
    {"no signature: version 1.9, format 6",
     {"Thing 2\nMass = 5\n"},
     {"Patch does not have Modwerks signature. Assuming .mwx", "Patch installed"},
     {"unknown VARK version", "Modwerks patch version"},
     [](const Tables&) { EXPECT_EQ(mobjinfo[1].mass, 5); }},
    {"signature without version keys",
     {"Patch File for Modwerks v3.0\nPatch format = 6\nThing 2\nMass = 5\n"},
     {"\"test\" is not a Modwerks patch file"},
     {"Patch installed"},
     ExpectUnchanged},
    {"signature and nothing else",
     {"Patch File for Modwerks v3.0\nVark version = 19\nPatch format = 6\n"},
     {"\"test\" is not a Modwerks patch file"},
     {},
     ExpectUnchanged},
    {"other format and version",
     {"Patch File for Modwerks v3.0\nVark version = 99\nPatch format = 5\nThing 2\nMass = 5\n"},
     {"Modwerks patch version is 5.\nUnexpected results may occur.",
      "Patch created with unknown VARK version.\nAssuming version 1.9."},
     {},
     [](const Tables&) { EXPECT_EQ(mobjinfo[1].mass, 5); }},
    {"unknown chunks are skipped with their keys",
     {HEADER + "Bogus 1\nMass = 2\nthing 2\nMass = 7\n"},
     {"Unknown chunk Bogus encountered. Skipping."},
     {"Unknown key"},
     [](const Tables&) { EXPECT_EQ(mobjinfo[1].mass, 7); }},
    {"an empty value ends the patch",
     {HEADER + "Thing 2\nMass =\nSpeed = 3\n"},
     {"Patch installed"},
     {},
     ExpectUnchanged},
    {"comments, blank lines and carriage returns",
     {HEADER + "# Thing 2\r\n\r\n   \r\nThing 3\r\n# Mass = 1\r\n  Mass  =  42 \r\n"},
     {},
     {},
     [](const Tables& before)
     {
         // Shows that the commented-out header did not open a section.
         EXPECT_EQ(mobjinfo[1].mass, before.things[1].mass);
         EXPECT_EQ(mobjinfo[2].mass, 42);
     }},
    {"the text ends at a NUL",
     {HEADER + "Thing 2\nMass = 5\n" + std::string(1, '\0') + "Thing 3\nMass = 6\n"},
     {},
     {},
     [](const Tables& before)
     {
         // The NUL is added as a std::string of one character, because inside a literal it would
         // cut the test text short before the patch code saw it.
         EXPECT_EQ(mobjinfo[1].mass, 5);
         EXPECT_EQ(mobjinfo[2].mass, before.things[2].mass);
     }},
    {"hostile names are printed as text",
     {HEADER + "%s%n%s 1\nThing 2\n%n%s = 1\n[STRINGS]\n%s%s = 1\n"},
     {"Unknown chunk %s%n%s encountered.", "Unknown key %n%s encountered in Thing 2.",
      "Unknown string: %s%s"},
     {},
     ExpectUnchanged},
    {"huge numbers saturate",
     {HEADER + "Thing 99999999999999999999\nFrame 2\nDuration = 99999999999999999999\n"},
     {"Thing 2147483647 out of range."},
     {},
     [](const Tables&) { EXPECT_EQ(states[2].tics, 2147483647); }},
};

// An empty fixture that gives the suites below a shared name. Every case table goes through the
// same single test body.
class TextPatchTable : public ::testing::TestWithParam<PatchCase>
{
};

TEST_P(TextPatchTable, ChangesTablesAndPrints)
{
    RunCase(GetParam());
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so everything else
// becomes an underscore: "type 0 is out of range" turns into type_0_is_out_of_range.
std::string CaseName(const ::testing::TestParamInfo<PatchCase>& info)
{
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char* p = info.param.name; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A case table runs only through a line like this. The prefix keeps the suites apart, so "fields
// by key" may appear in both the thing and the frame table.
INSTANTIATE_TEST_SUITE_P(Thing, TextPatchTable, ::testing::ValuesIn(THING_CASES), CaseName);
INSTANTIATE_TEST_SUITE_P(Frame, TextPatchTable, ::testing::ValuesIn(FRAME_CASES), CaseName);
INSTANTIATE_TEST_SUITE_P(Weapon, TextPatchTable, ::testing::ValuesIn(WEAPON_CASES), CaseName);
INSTANTIATE_TEST_SUITE_P(Misc, TextPatchTable, ::testing::ValuesIn(MISC_CASES), CaseName);
INSTANTIATE_TEST_SUITE_P(Text, TextPatchTable, ::testing::ValuesIn(TEXT_CASES), CaseName);
INSTANTIATE_TEST_SUITE_P(Bracket, TextPatchTable, ::testing::ValuesIn(BRACKET_CASES), CaseName);
INSTANTIATE_TEST_SUITE_P(Form, TextPatchTable, ::testing::ValuesIn(FORM_CASES), CaseName);

TEST(TextPatch, ReplacesStringTableEntryByBuiltinText)
{
    ExpectChildPasses(
        []
        {
            PrepareChild();
            // Copied into a std::string because the patch replaces the entry, and the length of
            // the old text is needed to write the chunk.
            const std::string old = GStrings(GOTARMOR);
            // Swaps the first nine characters for upper case and keeps the length, so the match
            // succeeds only if it ignores case. The built-in text has to begin with those two
            // words.
            const std::string upper = "PICKED UP" + old.substr(9);
            D_ApplyPatchText(HEADER + "Text " + std::to_string(old.size()) + " 6\n" + upper +
                                 "Armor!",
                             "test", false);
            EXPECT_STREQ(GStrings(GOTARMOR), "Armor!");
            // A second initialisation must not bring the built-in text back over the patched one.
            D_InitStringTable();
            EXPECT_STREQ(GStrings(GOTARMOR), "Armor!");
        });
}

// Patch files, data files and the search path of one child.
class PatchFiles : public ::testing::Test
{
protected:
    // Runs the body in a child whose file lookups are confined to m_Search. Files that the body
    // needs are written either beforehand by the test or within the body itself; capturing by
    // reference works because the test waits for the child to finish.
    void InChild(const std::function<void()>& body)
    {
        ExpectChildPasses(
            [&]
            {
                PrepareChild();
                Z_InitZone();
                // The environment variable, the start directory and the program directory are put
                // out of action, so a patch lying about on the test machine cannot be found by
                // accident.
                unsetenv("VARKWADDIR");
                StartDir = m_Dir.File("nowhere");
                ProgramDir = m_Dir.File("nowhere");
                Args.SetArgs({"tovsrv", "-waddir", m_Search.Path()});
                body();
            });
    }

    // Writes the lumps to a data file in m_Dir and opens that file alone. It is called inside
    // InChild, after the zone is set up.
    void LoadWad(const std::vector<std::pair<std::string, std::string>>& lumps)
    {
        WadImage image;
        for (const auto& [name, text] : lumps)
            WW_AddTextLump(image, name, text);
        WW_WriteFile(image, m_Dir.File("data.wad"));
        W_InitFiles({m_Dir.File("data.wad")});
    }

    TempDir m_Dir;
    TempDir m_Search; // the data-file search path
};

TEST_F(PatchFiles, FileNamesTakeDefaultExtensions)
{
    m_Dir.Write("first.mwk", HEADER + "Thing 2\nMass = 11\n");
    m_Dir.Write("second.mwx", HEADER + "Thing 3\nMass = 12\n");
    InChild(
        [&]
        {
            ConsoleCapture console;
            D_ApplyPatch(m_Dir.File("first").c_str(), false);
            D_ApplyPatch(m_Dir.File("second").c_str(), false);
            D_ApplyPatch(m_Dir.File("third").c_str(), false);
            EXPECT_EQ(mobjinfo[1].mass, 11);
            EXPECT_EQ(mobjinfo[2].mass, 12);
            // The fragment stops after the base name, so it holds whichever extension the message
            // shows.
            EXPECT_TRUE(console.Contains("Could not open Modwerks patch \"" + m_Dir.File("third")));
        });
}

TEST_F(PatchFiles, MissingFileFallsBackToLumpOfItsBaseName)
{
    InChild(
        [&]
        {
            LoadWad({{"MYPATCH", HEADER + "Thing 2\nMass = 13\n"}});
            // The directory does not exist, so the file cannot be opened. The lump is then looked
            // up as MYPATCH, without directory and extension.
            D_ApplyPatch("/no/such/dir/mypatch.mwk", false);
            EXPECT_EQ(mobjinfo[1].mass, 13);
        });
}

TEST_F(PatchFiles, LumpTakesPrecedenceWhenAsked)
{
    m_Dir.Write("named.mwk", HEADER + "Thing 2\nMass = 14\n");
    InChild(
        [&]
        {
            LoadWad({{"MODWERKS", HEADER + "Thing 3\nMass = 15\n"}});
            // With true the MODWERKS lump is used even though the named file exists, and the file
            // is not applied in addition.
            D_ApplyPatch(m_Dir.File("named.mwk").c_str(), true);
            EXPECT_EQ(mobjinfo[2].mass, 15);
            EXPECT_NE(mobjinfo[1].mass, 14);
        });
}

TEST_F(PatchFiles, CommandLinePatchesReplaceTheLump)
{
    m_Search.Write("cmd.mwk", HEADER + "Thing 2\nMass = 16\n");
    m_Search.Write("side.mwx", HEADER + "Thing 4\nMass = 23\n");
    InChild(
        [&]
        {
            LoadWad({{"MODWERKS", HEADER + "Thing 3\nMass = 17\n"}});
            // Taken before any patch has run, so it is the built-in mass and shows later whether
            // the lump was applied.
            const int32_t lumpMass = mobjinfo[2].mass;
            Args.SetArgs({"tovsrv", "-waddir", m_Search.Path(), "-mwk", "cmd"});
            D_LoadTextPatches();
            EXPECT_EQ(mobjinfo[1].mass, 16);
            EXPECT_EQ(mobjinfo[2].mass, lumpMass);

            // One of the two names cannot be found. Patches were still asked for on the command
            // line, so the lump must stay out.
            Args.SetArgs({"tovsrv", "-waddir", m_Search.Path(), "-mwx", "side", "missing"});
            D_LoadTextPatches();
            EXPECT_EQ(mobjinfo[3].mass, 23);
            EXPECT_EQ(mobjinfo[2].mass, lumpMass);

            // This step has to come last: once the lump is applied, comparisons with lumpMass no
            // longer hold.
            Args.SetArgs({"tovsrv", "-waddir", m_Search.Path()});
            D_LoadTextPatches();
            EXPECT_EQ(mobjinfo[2].mass, 17);
        });
}

TEST_F(PatchFiles, LumpsCountAsDataFilePatches)
{
    m_Dir.Write("far.mwk", HEADER + "Thing 3\nMass = 24\n");
    InChild(
        [&]
        {
            // The included file exists but lies outside the search path, so the includes fail
            // because they are refused, not because the file is absent.
            LoadWad({{"MODWERKS", HEADER + "include " + m_Dir.File("far.mwk") + "\n"},
                     {"BYNAME", HEADER + "include " + m_Dir.File("far.mwk") + "\n"}});
            ConsoleCapture console;
            // Reaches a lump by both routes, once by asking for the lump and once by a name that
            // falls back to one. Both must bring the limits on includes with them.
            D_ApplyPatch("", true);
            D_ApplyPatch("byname", false);
            EXPECT_NE(mobjinfo[2].mass, 24);
            const std::string text = console.Text();
            const size_t first = text.find(" refused");
            ASSERT_NE(first, std::string::npos) << text;
            // Searching from one past the first hit proves that there were two refusals, one for
            // each route.
            EXPECT_NE(text.find(" refused", first + 1), std::string::npos) << text;
        });
}

TEST_F(PatchFiles, DefaultPatchWhenNoLump)
{
    m_Dir.Write("default.mwk", HEADER + "Thing 2\nMass = 18\n");
    InChild(
        [&]
        {
            // A data file is loaded but has no MODWERKS lump, which leaves the default patch as
            // the remaining source.
            LoadWad({{"OTHER", "x"}});
            def_patch.ForceSet(m_Dir.File("default.mwk").c_str());
            D_LoadTextPatches();
            EXPECT_EQ(mobjinfo[1].mass, 18);
        });
}

TEST_F(PatchFiles, IncludesFromFiles)
{
    m_Search.Write("inner.mwk", HEADER + "Thing 2\nMass = 19\nText 4 4\nTROOABCD\n");
    m_Dir.Write("nested.mwk", HEADER + "include inner.mwk\n");
    InChild(
        [&]
        {
            ConsoleCapture console;
            // The notext word drops the text chunk of the included patch only. Its Thing section
            // still applies, and the outer patch carries on with its own next section.
            D_ApplyPatchText(HEADER + "include notext inner\nThing 3\nMass = 20\n", "outer", false);
            EXPECT_EQ(mobjinfo[1].mass, 19);
            EXPECT_EQ(mobjinfo[2].mass, 20);
            // The included patch would have renamed this sprite, so the old name shows that its
            // text chunk was skipped.
            EXPECT_STREQ(sprnames[0], "TROO");
            EXPECT_TRUE(console.Contains("Skipping text chunk in included patch."));
            EXPECT_TRUE(console.Contains("Including inner"));
            EXPECT_TRUE(console.Contains("Done with include"));

            // An ordinary patch may include a file by its full path. That file then tries an
            // include of its own, which is turned down.
            D_ApplyPatchText(HEADER + "include " + m_Dir.File("nested.mwk"), "outer", false);
            EXPECT_TRUE(console.Contains("Sorry, can't nest includes"));

            D_ApplyPatchText(HEADER + "include\ninclude notext\n", "outer", false);
            EXPECT_TRUE(console.Contains("Include directive is missing filename"));
        });
}

TEST_F(PatchFiles, DataFilePatchesIncludeDataFilesOnly)
{
    m_Search.Write("near.mwk", HEADER + "Thing 2\nMass = 21\n");
    m_Dir.Write("far.mwk", HEADER + "Thing 3\nMass = 22\n");
    InChild(
        [&]
        {
            const int32_t farMass = mobjinfo[2].mass;
            ConsoleCapture console;
            // Four ways of leaving the search path: a full path, a relative one through the parent
            // directory, one with a backslash, and the parent directory alone. The std::string
            // wrappers give the list a single element type.
            for (const std::string& name :
                 {m_Dir.File("far.mwk"),
                  "../" + std::filesystem::path(m_Dir.Path()).filename().string() + "/far.mwk",
                  std::string("..\\far"), std::string("..")})
                D_ApplyPatchText(HEADER + "include " + name + "\n", "MODWERKS", true);
            EXPECT_EQ(mobjinfo[2].mass, farMass);
            EXPECT_TRUE(console.Contains("Include " + m_Dir.File("far.mwk") + " refused"));
            EXPECT_TRUE(console.Contains("Include .. refused"));

            // A plain name found on the search path is still accepted, so the earlier refusals
            // concern the location and not includes as such.
            D_ApplyPatchText(HEADER + "include near\n", "MODWERKS", true);
            EXPECT_EQ(mobjinfo[1].mass, 21);
        });
}
} // namespace
