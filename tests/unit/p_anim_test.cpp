// Texture animation: the cycles read from the ANIMATED lump (within its length, unknown first
// frames skipped, a bad cycle fatal) and their timing through the flat and wall-texture
// translation tables, on the sample graphics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_writer.h"
#include "level_fixtures.h"
#include "p_anim.h"
#include "r_data.h"
#include "registry_fixtures.h"
#include "test_support.h"
#include "w_wad.h"

namespace
{
int32_t Flat(const char* name)
{
    return R_FlatNumForName(name);
}

int32_t Texture(const char* name)
{
    return R_CheckTextureNumForName(name);
}

class AnimationTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Cycles outlive a data load; the next suite's tables may be smaller.
        anims.clear();
        LF_ClearWorld();
    }

    // The sample graphics with this ANIMATED lump, or none when lump is null; then the cycles.
    void LoadWith(const WadBytes* lump)
    {
        WadImage image = LF_GraphicsImage();
        WadLump* animated = LF_FindLump(image, "ANIMATED");
        ASSERT_NE(animated, nullptr);
        if (lump != nullptr)
            animated->data = *lump;
        else
            image.lumps.erase(image.lumps.begin() + (animated - image.lumps.data()));
        LF_LoadImages(m_Dir, {image});
        P_InitPicAnims();
    }
    void LoadWith(const std::vector<GwAnimation>& cycles)
    {
        const WadBytes lump = GW_Animations(cycles);
        LoadWith(&lump);
    }

    // What the first frame of the cycle shows after each of the tics.
    static std::vector<int32_t> Trace(const std::vector<int32_t>& translation, int32_t first,
                                      int tics)
    {
        std::vector<int32_t> shown;
        for (int i = 0; i < tics; ++i)
        {
            P_UpdateSpecials();
            shown.push_back(translation[size_t(first)]);
        }
        return shown;
    }

    // What frame p of a cycle from base shows at each of the steps: base + (step + p) mod count,
    // p being the frame's own number, not its place in the cycle.
    static std::vector<int32_t> Shown(int32_t base, int32_t count, int32_t p,
                                      const std::vector<int>& steps)
    {
        std::vector<int32_t> shown;
        for (const int step : steps)
            shown.push_back(base + (step + p) % count);
        return shown;
    }

    TempDir m_Dir;
};

TEST_F(AnimationTest, TheSampleCyclesStepEveryEighthTicThroughBothTables)
{
    LF_LoadSampleData(m_Dir);
    P_InitPicAnims();
    ASSERT_EQ(anims.size(), 2u);
    // Speed 8: the countdown starts one short, so the first step comes on the 7th tic.
    std::vector<int> steps(6, 0);
    steps.insert(steps.end(), 8, 1);
    steps.insert(steps.end(), 8, 2);
    steps.insert(steps.end(), 2, 0);
    const int32_t slime = Flat("SLIME1"), pulse = Texture("PULSE1");
    EXPECT_EQ(Trace(flattranslation, slime, int(steps.size())), Shown(slime, 3, slime, steps));
    // Both cycles stepped alongside; every frame of each is rewritten.
    for (int32_t p = pulse; p < pulse + 3; ++p)
        EXPECT_EQ(texturetranslation[size_t(p)], Shown(pulse, 3, p, {0})[0]) << p;
    for (int32_t p = slime; p < slime + 3; ++p)
        EXPECT_EQ(flattranslation[size_t(p)], Shown(slime, 3, p, {0})[0]) << p;
    EXPECT_EQ(flattranslation[size_t(Flat("FLOORGRY"))], Flat("FLOORGRY")) << "others stay";
    EXPECT_EQ(texturetranslation[size_t(Texture("WALLGREY"))], Texture("WALLGREY"));
}

TEST_F(AnimationTest, TheSpeedsLowByteCountsAndZeroWaitsAFullTurnOfTheCountdown)
{
    LoadWith({{false, "SLIME1", "SLIME3", 0x100 + 2}, {true, "PULSE1", "PULSE3", 0}});
    ASSERT_EQ(anims.size(), 2u);
    EXPECT_EQ(anims[0].speed, 2);
    const int32_t slime = Flat("SLIME1"), pulse = Texture("PULSE1");
    std::vector<int32_t> flats, textures;
    for (int tic = 1; tic <= 512; ++tic)
    {
        P_UpdateSpecials();
        flats.push_back(flattranslation[size_t(slime)]);
        textures.push_back(texturetranslation[size_t(pulse)]);
    }
    EXPECT_EQ(std::vector<int32_t>(flats.begin(), flats.begin() + 6),
              Shown(slime, 3, slime, {1, 1, 2, 2, 0, 0}));
    // The countdown starts at 255 and then wraps from 0: 255 tics, then every 256.
    EXPECT_EQ(std::vector<int32_t>({textures[253], textures[254], textures[509], textures[510]}),
              Shown(pulse, 3, pulse, {0, 1, 1, 2}));
}

TEST_F(AnimationTest, RecordsAreReadToTheEndMarkerOrTheEndOfTheLump)
{
    struct Case
    {
        const char* name;
        std::vector<GwAnimation> cycles;
        size_t cut; // bytes taken off the end of the written lump
        size_t expected;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"an unknown first frame is skipped",
         {{false, "NOSUCH", "SLIME3"}, {true, "NOSUCH", "PULSE3"}, {true, "PULSE1", "PULSE3"}},
         0,
         1,
         false},
        {"the end marker is missing",
         {{false, "SLIME1", "SLIME3"}, {true, "PULSE1", "PULSE3"}},
         1,
         2,
         true},
        {"the last record is cut short",
         {{false, "SLIME1", "SLIME3"}, {true, "PULSE1", "PULSE3"}},
         5,
         1,
         true},
        {"an empty lump", {}, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WadBytes lump = GW_Animations(c.cycles);
        lump.resize(lump.size() - c.cut);
        const ConsoleCapture console;
        LoadWith(&lump);
        EXPECT_EQ(anims.size(), c.expected);
        EXPECT_EQ(console.Contains("ANIMATED ends without its end marker"), c.warned);
    }
    // Bytes after the end marker are not read.
    WadBytes lump = GW_Animations({{false, "SLIME1", "SLIME3"}});
    const WadBytes more = GW_Animations({{true, "PULSE3", "PULSE1"}});
    lump.insert(lump.end(), more.begin(), more.end());
    LoadWith(&lump);
    EXPECT_EQ(anims.size(), 1u);
}

TEST_F(AnimationTest, DataWithoutTheLumpHasNoCyclesAndAReloadForgetsTheOldOnes)
{
    LoadWith({{false, "SLIME1", "SLIME3"}});
    ASSERT_EQ(anims.size(), 1u);
    LoadWith(nullptr);
    EXPECT_TRUE(anims.empty());
    P_UpdateSpecials();
    for (const char* name : {"SLIME1", "SLIME2", "SLIME3"})
        EXPECT_EQ(flattranslation[size_t(Flat(name))], Flat(name)) << name;
}

TEST_F(AnimationTest, ACycleOfFewerThanTwoFramesIsFatalNamingItsEnds)
{
    struct Case
    {
        GwAnimation cycle;
        const char* message;
    };
    const Case cases[] = {
        {{false, "SLIME3", "SLIME1"}, "P_InitPicAnims: bad cycle from SLIME3 to SLIME1"},
        {{true, "PULSE2", "PULSE2"}, "P_InitPicAnims: bad cycle from PULSE2 to PULSE2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        const WadBytes lump = GW_Animations({c.cycle});
        ExpectFatal([&] { LoadWith(&lump); }, c.message);
    }
    // An unknown last texture counts as texture 0, which is reported and makes the cycle bad.
    const WadBytes lump = GW_Animations({{true, "PULSE1", "NOSUCH"}});
    ExpectFatal([&] { LoadWith(&lump); }, "P_InitPicAnims: bad cycle from PULSE1 to NOSUCH",
                {"Texture NOSUCH not found"});
}
} // namespace
