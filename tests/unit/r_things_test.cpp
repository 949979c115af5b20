// The sprite and skin registries over sprite lumps built in the test: frames and rotations,
// mirrored pairs, the lump loaded last winning, broken frame names and missing rotations,
// and the skins players choose by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c_dispatch.h"
#include "info.h"
#include "r_data.h"
#include "r_things.h"
#include "registry_fixtures.h"
#include "test_support.h"
#include "w_wad.h"
#include "z_zone.h"

namespace
{
// Each test writes WAD images to a temporary directory, loads them, runs the sprite start-up and
// checks the global sprite and skin tables it leaves. Expected lump numbers are looked up by name
// after loading, so they don't depend on how many lumps come before. The zone is set up before a
// test and the files are closed after it; a test that loads several times must repeat both steps
// between its cases. The name list ends with a null pointer, and its order fixes the indices: 0 is
// TROO, 1 is POSS.
const char* const TEST_NAMES[] = {"TROO", "POSS", nullptr};

WadImage SpriteFile(const std::vector<std::string>& spriteLumps,
                    const std::vector<std::string>& globalLumps = {})
{
    WadImage image;
    // These go in ahead of S_START, so they lie outside the sprite markers; the skin tests put
    // their S_SKIN lumps here.
    for (const std::string& name : globalLumps)
        WW_AddTextLump(image, name, "name = " + name);
    WW_AddMarker(image, "S_START");
    for (const std::string& name : spriteLumps)
        WW_AddTextLump(image, name, name);
    WW_AddMarker(image, "S_END");
    return image;
}

// Rotations 1..8 of one frame, each a lump of its own.
std::vector<std::string> EightRotations(const std::string& prefix)
{
    std::vector<std::string> names;
    // The digit is appended as a character: "TROOA" gives "TROOA1" up to "TROOA8".
    for (char r = '1'; r <= '8'; ++r)
        names.push_back(prefix + r);
    return names;
}

class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override { Z_InitZone(); }
    void TearDown() override { W_CloseFiles(); }

    // Runs the whole start-up in its required order: files, then the sprite lump range, then the
    // frames built for the given names.
    void Build(const std::vector<WadImage>& images, const char* const* names = TEST_NAMES)
    {
        LoadImages(m_Dir, images);
        R_InitSpriteLumps();
        R_InitSprites(names);
    }

    static int SpriteLump(const char* name) { return W_CheckNumForName(name, NS_SPRITES); }

    TempDir m_Dir;
};

TEST_F(SpriteTest, AFrameForAllViewsFillsEveryRotation)
{
    // Rotation digit 0 covers all views, so this one lump must appear in every rotation slot,
    // unflipped.
    Build({SpriteFile({"TROOA0", "POSSA0"})});
    const spriteframe_t& frame = sprites[0].spriteframes[0];
    EXPECT_EQ(sprites[0].numframes, 1);
    EXPECT_EQ(frame.rotate, ROTATE_NONE);
    for (int r = 0; r < SPRITE_ROTATIONS; ++r)
    {
        EXPECT_EQ(frame.lump[r], SpriteLump("TROOA0")) << r;
        EXPECT_EQ(frame.flip[r], 0) << r;
        EXPECT_EQ(frame.width[r], FRAME_NOT_MEASURED) << r;
    }
    EXPECT_EQ(sprites[1].spriteframes[0].lump[3], SpriteLump("POSSA0"));
}

TEST_F(SpriteTest, ASecondFrameInTheNameIsInstalledMirrored)
{
    // Seven lumps cover eight rotations: in TROOA2A8 the pair A2 fills slot 1 as drawn, and the
    // pair A8 fills slot 7 with the same lump flipped.
    std::vector<std::string> lumps = {"TROOA1", "TROOA2A8", "TROOA3", "TROOA4",
                                      "TROOA5", "TROOA6",   "TROOA7"};
    Build({SpriteFile(lumps)});
    const spriteframe_t& frame = sprites[0].spriteframes[0];
    EXPECT_EQ(frame.rotate, ROTATE_EIGHT);
    EXPECT_EQ(frame.lump[1], SpriteLump("TROOA2A8"));
    EXPECT_EQ(frame.flip[1], 0);
    EXPECT_EQ(frame.lump[7], SpriteLump("TROOA2A8"));
    EXPECT_EQ(frame.flip[7], 1);
    EXPECT_EQ(frame.lump[0], SpriteLump("TROOA1"));
}

TEST_F(SpriteTest, TheLumpLoadedLastWins)
{
    // The second file replaces only rotation 1, so slot 0 changes while slot 1 keeps the first
    // file's lump.
    Build({SpriteFile(EightRotations("TROOA")), SpriteFile({"TROOA1"})});
    const spriteframe_t& frame = sprites[0].spriteframes[0];
    // The sprite namespace keeps load order, so the later file's lump is the higher number.
    EXPECT_EQ(frame.lump[0], SpriteLump("TROOA1"));
    EXPECT_EQ(frame.lump[0], lastspritelump);
    EXPECT_EQ(frame.lump[1], SpriteLump("TROOA2"));
}

TEST_F(SpriteTest, AMissingFrameLeavesAGapWithoutError)
{
    // The highest letter, C, sets the count to 3, so B gets an entry at index 1 although no lump
    // fills it.
    Build({SpriteFile({"TROOA0", "TROOC0"})});
    ASSERT_EQ(sprites[0].numframes, 3);
    const spriteframe_t& gap = sprites[0].spriteframes[1];
    EXPECT_EQ(gap.rotate, ROTATE_UNSET);
    for (int r = 0; r < SPRITE_ROTATIONS; ++r)
        EXPECT_EQ(gap.lump[r], -1) << r;
    EXPECT_EQ(sprites[0].spriteframes[2].lump[0], SpriteLump("TROOC0"));
    EXPECT_EQ(sprites[1].numframes, 0);
}

TEST_F(SpriteTest, TheLastFrameLetterIsAccepted)
{
    // The character ] is 28 places after A, so the count becomes 29, the full table.
    Build({SpriteFile({"TROO]0"})});
    EXPECT_EQ(sprites[0].numframes, MAX_SPRITE_FRAMES);
}

TEST_F(SpriteTest, BrokenFrameNamesEndStartUp)
{
    struct Case
    {
        std::vector<std::string> lumps;
        const char* bad; // the lump named in the error, or nullptr
        std::string fatal;
    };
    // The bad characters lie just outside the accepted ranges: ^ follows ], @ precedes A and 9
    // follows 8. The second pair of a name is checked as well, and a name with no rotation
    // character fails too. The last two cases have valid names but leave a frame with only some of
    // its rotations.
    const Case cases[] = {
        {{"TROO^0"}, "TROO^0", "R_InstallSpriteLump: Bad frame characters in lump %d"},
        {{"TROOA9"}, "TROOA9", "R_InstallSpriteLump: Bad frame characters in lump %d"},
        {{"TROOA0B9"}, "TROOA0B9", "R_InstallSpriteLump: Bad frame characters in lump %d"},
        {{"TROOA"}, "TROOA", "R_InstallSpriteLump: Bad frame characters in lump %d"},
        {{"POSS@0"}, "POSS@0", "R_InstallSpriteLump: Bad frame characters in lump %d"},
        {{"TROOA1", "TROOA2", "TROOA3", "TROOA4", "TROOA5", "TROOA6", "TROOA7"},
         nullptr,
         "R_InstallSprite: Sprite TROO frame A is missing rotations"},
        {{"TROOA0", "TROOB2"},
         nullptr,
         "R_InstallSprite: Sprite TROO frame B is missing rotations"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fatal);
        // Build can't be used here: only R_InitSprites may run inside ExpectFatal, while the files
        // stay loaded in this process for the lookup of the bad lump.
        LoadImages(m_Dir, {SpriteFile(c.lumps)});
        R_InitSpriteLumps();
        std::string fatal = c.fatal;
        // The lump's number is known only after loading, so it replaces the %d here.
        if (c.bad) fatal.replace(fatal.find("%d"), 2, std::to_string(SpriteLump(c.bad)));
        ExpectFatal([] { R_InitSprites(TEST_NAMES); }, fatal);
        W_CloseFiles();
        Z_InitZone();
    }
}

TEST_F(SpriteTest, TheStateTableNamesComeFirstThenEmptySkinSprites)
{
    // Each S_SKIN lump adds a skin and one sprite without frames after the state table's names,
    // hence NUMSPRITES + 2.
    Build({SpriteFile({"PLAYA0"}, {"S_SKIN", "S_SKIN2"})}, sprnames);
    EXPECT_EQ(numskins, 3);
    EXPECT_EQ(numsprites, NUMSPRITES + 2);
    ASSERT_EQ(sprites.size(), size_t(numsprites));
    EXPECT_EQ(sprites[NUMSPRITES].numframes, 0);
    EXPECT_EQ(sprites[NUMSPRITES + 1].numframes, 0);
    EXPECT_STREQ(sprnames[skins[0].sprite], "PLAY");
    EXPECT_EQ(sprites[size_t(skins[0].sprite)].numframes, 1);
}

TEST_F(SpriteTest, TheBaseSkinIsTheOnlyNamedSkin)
{
    // The first five letters S_SKI aren't enough: S_SKINAB counts as a skin and S_SKIP doesn't,
    // which gives the base skin plus two.
    Build({SpriteFile({"TROOA0"}, {"S_SKIN", "S_SKINAB", "S_SKIP"})});
    ASSERT_EQ(numskins, 3);
    EXPECT_STREQ(skins[0].name, "Base");
    EXPECT_STREQ(skins[0].face, "STF");
    EXPECT_EQ(skins[0].namespc, 0);
    for (int32_t i = 1; i < numskins; ++i)
    {
        EXPECT_STREQ(skins[size_t(i)].name, "") << i;
        EXPECT_EQ(skins[size_t(i)].sprite, 0) << i;
        // Each added skin has a namespace of its own, with the top bit set: skin 1 has 0x80000001.
        // The comparison is unsigned because of that bit.
        EXPECT_EQ(uint32_t(skins[size_t(i)].namespc), 0x80000000u + uint32_t(i)) << i;
    }
    EXPECT_EQ(numsprites, 2 + 2);
}

TEST_F(SpriteTest, SkinsAreFoundByName)
{
    struct Case
    {
        std::vector<std::string> globals;
        const char* name;
        int32_t skin;
    };
    // A name nobody has falls back to skin 0. The empty name matches the first unnamed skin, so it
    // gives 1 when there is one and 0 otherwise.
    const Case cases[] = {
        {{}, "base", 0},
        {{}, "BASE", 0},
        {{}, "nobody", 0},
        {{}, "", 0},
        {{"S_SKIN"}, "", 1},
        {{"S_SKIN"}, "Base", 0},
        {{"S_SKIN1", "S_SKIN2"}, "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " among " + std::to_string(c.globals.size()));
        Build({SpriteFile({"TROOA0"}, c.globals)});
        EXPECT_EQ(R_FindSkin(c.name), c.skin);
        W_CloseFiles();
        Z_InitZone();
    }
}

TEST_F(SpriteTest, TheSkinsCommandListsEverySkin)
{
    Build({SpriteFile({"TROOA0"}, {"S_SKIN"})});
    // Capturing starts after Build, so only the command's own output is compared.
    const ConsoleCapture console;
    C_RunText("skins", false);
    EXPECT_EQ(console.Text(), "  0 Base\n  1 \n");
}
} // namespace
