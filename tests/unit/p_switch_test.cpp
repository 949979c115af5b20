// Switches: the pairs of the SWITCHES lump by switch-set level and group, textures flipping on
// use, buttons popping back after their time while reporting it, one-shot switches flipped for
// good, and what a client joining meanwhile is told about them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gi.h"
#include "graphics_writer.h"
#include "level_fixtures.h"
#include "p_lnspec.h"
#include "p_setup.h"
#include "p_switch.h"
#include "r_data.h"
#include "special_fixtures.h"
#include "sv_update.h"
#include "sv_world.h"
#include "test_support.h"

namespace
{
// The number is looked up at the moment of the call, so a test may use this only once its images
// are loaded; expected lists are built after LoadWith for that reason.
int32_t Texture(const char* name)
{
    return R_CheckTextureNumForName(name);
}

// -- The list

// One 20-byte record with raw name fields of 9 bytes, which need not end in a NUL.
void PutRecord(WadBytes& out, const std::string& off, const std::string& on, int episode)
{
    for (const std::string* name : {&off, &on})
    {
        // The field starts as nine zero bytes, so a shorter name ends up padded with NULs.
        WadBytes field(9, 0);
        // No terminator is added: "wallgreyXX" goes in as "wallgreyX" and fills the field to its
        // last byte.
        memcpy(field.data(), name->data(), std::min<size_t>(name->size(), 9));
        out.insert(out.end(), field.begin(), field.end());
    }
    // Low byte first: 0x0103 is written as 03 01. With the two names these bytes make up the 20 of
    // a record.
    out.push_back(uint8_t(episode));
    out.push_back(uint8_t(episode >> 8));
}

// The switch-set level lives in the global gameinfo, so it is saved before a test changes it and
// put back afterwards, even when the test fails.
class SwitchListTest : public ::testing::Test
{
protected:
    void SetUp() override { m_SavedLevel = gameinfo.switchset; }
    void TearDown() override
    {
        gameinfo.switchset = m_SavedLevel;
        LF_ClearWorld();
    }

    // The sample graphics with this SWITCHES lump, or none when lump is null.
    void LoadWith(const WadBytes* lump)
    {
        WadImage image = LF_MapImage({});
        std::vector<WadLump>& lumps = image.lumps;
        for (auto it = lumps.begin(); it != lumps.end(); ++it)
            if (it->name == "SWITCHES")
            {
                // Erasing invalidates the loop's iterator, so the search must stop at once.
                lumps.erase(it);
                break;
            }
        if (lump != nullptr) WW_AddLump(image, "SWITCHES", *lump);
        LF_LoadImages(m_Dir, {image});
    }

    TempDir m_Dir;
    int m_SavedLevel = 1;
};

// A pair is listed when the low byte of its number is at most the level. Level 1 takes the pairs
// numbered 1 and 0x0100, level 2 adds the one numbered 2, and level 3 adds 0x0103, whose low byte
// is 3.
TEST_F(SwitchListTest, PairsAreActiveFromTheirLevelInTheirGroup)
{
    WadBytes lump;
    PutRecord(lump, "SWOFF", "SWON", 1);
    PutRecord(lump, "WALLGREY", "WALLBRIK", 2);
    PutRecord(lump, "DOORPLN", "PULSE1", 0x0103); // only the low byte counts
    PutRecord(lump, "PULSE2", "PULSE3", 0x0100);  // low byte 0: no end, and every level has it
    PutRecord(lump, "STEPEDGE", "SKY1", 0x12);    // group 1, which no level here is in
    PutRecord(lump, "NOSUCH", "SWON", 1);         // no "off" texture: skipped
    // Twenty zero bytes form a record whose whole number is 0, which ends the list. The 0x0100
    // above does not, because its high byte is set.
    lump.resize(lump.size() + 20, 0);
    PutRecord(lump, "SKY2", "SKY3", 1); // after the end
    LoadWith(&lump);
    const struct
    {
        int level;
        std::vector<int32_t> list;
    } cases[] = {
        {1, {Texture("SWOFF"), Texture("SWON"), Texture("PULSE2"), Texture("PULSE3"), -1}},
        {2,
         {Texture("SWOFF"), Texture("SWON"), Texture("WALLGREY"), Texture("WALLBRIK"),
          Texture("PULSE2"), Texture("PULSE3"), -1}},
        {3,
         {Texture("SWOFF"), Texture("SWON"), Texture("WALLGREY"), Texture("WALLBRIK"),
          Texture("DOORPLN"), Texture("PULSE1"), Texture("PULSE2"), Texture("PULSE3"), -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        gameinfo.switchset = c.level;
        // The list is built anew on each pass, so nothing of the previous level may remain in it.
        P_InitSwitchList();
        EXPECT_EQ(switchlist, c.list);
        // The closing -1 makes the size odd and the division drops it: five entries are two
        // switches.
        EXPECT_EQ(numswitches, int32_t(c.list.size() / 2));
    }
}

TEST_F(SwitchListTest, NamesCountInTheirFirstEightCharactersAndAnUnknownOnTextureIsZero)
{
    WadBytes lump;
    PutRecord(lump, "wallgreyXX", "SWONNOPE", 1);
    LoadWith(&lump);
    gameinfo.switchset = 1;
    // Capturing starts after the load, so only what P_InitSwitchList prints is compared.
    ConsoleCapture console;
    P_InitSwitchList();
    EXPECT_EQ(switchlist, (std::vector<int32_t>{Texture("WALLGREY"), 0, -1}));
    EXPECT_EQ(console.Text(), "Texture SWONNOPE not found\n");
}

TEST_F(SwitchListTest, TheListEndsWithTheLumpWhenItHasNoEndRecord)
{
    WadBytes lump;
    PutRecord(lump, "SWOFF", "SWON", 1);
    PutRecord(lump, "WALLGREY", "WALLBRIK", 1);
    // This leaves 39 of 40 bytes. A record counts only when all its 20 bytes are there, so the
    // second pair must not appear.
    lump.pop_back(); // the second record is cut short
    LoadWith(&lump);
    gameinfo.switchset = 1;
    P_InitSwitchList();
    EXPECT_EQ(switchlist, (std::vector<int32_t>{Texture("SWOFF"), Texture("SWON"), -1}));
}

// Main data files of the classic games bring no list; they must still load.
TEST_F(SwitchListTest, DataWithoutTheLumpLoadsWithNoSwitches)
{
    LoadWith(nullptr);
    // A stale list is planted first, to show that the missing lump empties it instead of leaving
    // it as it was.
    switchlist = {1, 2, -1};
    numswitches = 1;
    ConsoleCapture console;
    P_InitSwitchList();
    EXPECT_EQ(switchlist, std::vector<int32_t>{-1});
    EXPECT_EQ(numswitches, 0);
    EXPECT_EQ(console.Text(), "No SWITCHES lump: switch textures will not flip\n");
}

// -- Flipping and buttons

// A room whose west wall shows the switch, with a two-sided line into an alcove whose upper
// part shows textures the tests set.
const char* const SWITCH_ROOM = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,256\n"
                                "sector alcove rect=512,64,576,192 ceiling=64\n"
                                "line 0,0 0,256 mid=SWOFF\n";

class SwitchTest : public SpecialTest
{
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        Load(SWITCH_ROOM);
        m_Wall = LineAt(0, 0, 0, 256);
        m_Alcove = LineAt(512, 64, 512, 192);
        ASSERT_NE(m_Wall, nullptr);
        ASSERT_NE(m_Alcove, nullptr);
    }

    // Valid only for a line with a front side, since sidenum[0] is used as an index unchecked.
    static side_t& Front(const line_t* line) { return sides[line->sidenum[0]]; }

    line_t* m_Wall = nullptr;
    line_t* m_Alcove = nullptr;
};

// The list is walked entry by entry, and for each entry the top, bottom and middle are compared in
// that order. With SWON on top and SWOFF in the middle, the middle flips, because SWOFF stands
// earlier in the list. Only one part flips per call.
TEST_F(SwitchTest, TheTextureMetFirstInTheListFlipsTopBeforeBottomBeforeMiddle)
{
    const int16_t off = int16_t(Texture("SWOFF")), on = int16_t(Texture("SWON"));
    const int16_t plain = int16_t(Texture("WALLGREY"));
    const struct
    {
        const char* name;
        int16_t top, bottom, middle;
        int16_t flippedTop, flippedBottom, flippedMiddle;
    } cases[] = {
        {"top and middle on the same entry: the top", off, plain, off, on, plain, off},
        {"the middle's entry comes first", on, plain, off, on, plain, on},
        {"bottom before middle", plain, off, off, plain, on, off},
        {"no switch texture: nothing", plain, plain, plain, plain, plain, plain},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        side_t& side = Front(m_Alcove);
        side.toptexture = c.top;
        side.bottomtexture = c.bottom;
        side.midtexture = c.middle;
        // Set again on each pass, because a call with 0 as its second argument clears it.
        m_Alcove->special = 208;
        P_ChangeSwitchTexture(m_Alcove, 0);
        EXPECT_EQ(side.toptexture, c.flippedTop);
        EXPECT_EQ(side.bottomtexture, c.flippedBottom);
        EXPECT_EQ(side.midtexture, c.flippedMiddle);
        EXPECT_EQ(m_Alcove->special, 0) << "a one-shot line loses its special all the same";
    }
}

TEST_F(SwitchTest, ARepeatableSwitchPopsBackOnItsThirtyFifthTicAndReportsItsTimeMeanwhile)
{
    m_Wall->special = 208;
    P_ChangeSwitchTexture(m_Wall, 1);
    const side_t& side = Front(m_Wall);
    EXPECT_EQ(side.midtexture, Texture("SWON"));
    EXPECT_EQ(m_Wall->special, 208);
    EXPECT_EQ(m_Wall->switched, 1);
    // Starting values that no expected result has, so the checks prove that the call wrote both.
    int where = -1, timer = -1;
    ASSERT_TRUE(P_GetButtonInfo(m_Wall, where, timer));
    EXPECT_EQ(where, DActiveButton::BUTTON_MIDDLE);
    EXPECT_EQ(timer, BUTTONTIME);
    Tics(34);
    ASSERT_TRUE(P_GetButtonInfo(m_Wall, where, timer));
    EXPECT_EQ(timer, 1);
    EXPECT_EQ(side.midtexture, Texture("SWON"));
    Tic();
    EXPECT_EQ(side.midtexture, Texture("SWOFF"));
    EXPECT_EQ(m_Wall->switched, 0);
    EXPECT_FALSE(P_GetButtonInfo(m_Wall, where, timer));
    EXPECT_EQ(where, 0) << "both set even without a button";
    EXPECT_EQ(timer, 0);
}

// The second use must not start a new button or restart the first: 10 tics and then 25 make up the
// original 35, after which the button is gone. Its end leaves SWOFF in place, where a plain flip
// would have brought SWON back.
TEST_F(SwitchTest, ASwitchUsedAgainWhileItsButtonRunsFlipsBackAndKeepsOneButton)
{
    P_ChangeSwitchTexture(m_Wall, 1);
    Tics(10);
    P_ChangeSwitchTexture(m_Wall, 1);
    EXPECT_EQ(Front(m_Wall).midtexture, Texture("SWOFF"));
    EXPECT_EQ(m_Wall->switched, 0);
    EXPECT_EQ(CountOf<DActiveButton>(), 1);
    Tics(25);
    EXPECT_EQ(CountOf<DActiveButton>(), 0);
    EXPECT_EQ(Front(m_Wall).midtexture, Texture("SWOFF"));
    EXPECT_EQ(m_Wall->switched, 0);
}

TEST_F(SwitchTest, ALineWithoutAFrontSideChangesNoTexture)
{
    // Without a front side there is no texture to flip, so neither a button nor the switched mark
    // may result.
    m_Wall->sidenum[0] = -1;
    m_Wall->special = 208;
    P_ChangeSwitchTexture(m_Wall, 1);
    EXPECT_EQ(CountOf<DActiveButton>(), 0);
    EXPECT_EQ(m_Wall->switched, 0);
}

TEST_F(SwitchTest, AUsedSwitchTellsEveryClientAndAJoinerSeesItAsItIs)
{
    // The user stands 40 units from the west wall and faces it, so the use reaches the switch.
    player_t& user = AddPlayer(40, 128, 180);
    m_Wall->special = 208;
    m_Wall->flags |= ML_ACT_USE | ML_REPEAT;
    Use(user);
    const int wall = Number(m_Wall);
    EXPECT_EQ(CS_Only<TcSwitchState>(TakeReliable(user)),
              (std::vector<TcSwitchState>{{wall, 1, DActiveButton::BUTTON_MIDDLE, BUTTONTIME}}));

    Tics(20);
    // A joiner gets the time that remains, 35 - 20 = 15, so its button pops back together with
    // everyone else's.
    player_t& joiner = AddPlayer(256, 128);
    SV_ClientFullUpdate(joiner);
    EXPECT_EQ(CS_Only<TcSwitchState>(CS_LastSentReliable(joiner)),
              (std::vector<TcSwitchState>{{wall, 1, DActiveButton::BUTTON_MIDDLE, 15}}))
        << "the button's time left";

    // These 15 tics complete the 35.
    Tics(15);
    player_t& late = AddPlayer(300, 128);
    SV_ClientFullUpdate(late);
    EXPECT_TRUE(CS_Only<TcSwitchState>(CS_LastSentReliable(late)).empty())
        << "popped back: as the map has it";

    // The special is still there after the repeatable use, so dropping the flag is enough to turn
    // the next use into a one-shot one.
    m_Wall->flags &= uint16_t(~ML_REPEAT);
    Use(user);
    EXPECT_EQ(m_Wall->special, 0);
    EXPECT_EQ(Front(m_Wall).midtexture, Texture("SWON"));
    Tics(BUTTONTIME);
    EXPECT_EQ(Front(m_Wall).midtexture, Texture("SWON")) << "a one-shot switch stays flipped";
    player_t& last = AddPlayer(350, 128);
    SV_ClientFullUpdate(last);
    // The line is still marked as switched, but no button runs, so place and time are both 0.
    EXPECT_EQ(CS_Only<TcSwitchState>(CS_LastSentReliable(last)),
              (std::vector<TcSwitchState>{{wall, 1, 0, 0}}));
}
} // namespace
