// Game information: which record each game mode selects, and the quit-message list they share.
#include <gtest/gtest.h>

#include "gi.h"

namespace
{
// Selects records in the process-wide gameinfo and puts the old one back after each test. The copy
// is taken when the fixture is built, before the test body can select anything.
class GameInfoTest : public ::testing::Test
{
protected:
    void TearDown() override { gameinfo = m_Saved; }

private:
    gameinfo_t m_Saved = gameinfo;
};

TEST_F(GameInfoTest, EachModeSelectsItsRecord)
{
    struct Case
    {
        int mode;
        uint32_t flags;
        int switchset;
    };
    // Modes outside 0 to 3, here 4, -1 and 5, give the same record as mode 0.
    const Case cases[] = {
        {0, 0x84, 1}, {1, 0x80, 2},  {2, 0x61, 3}, {3, 0xA0, 2},
        {4, 0x84, 1}, {-1, 0x84, 1}, {5, 0x84, 1},
    };
    for (const Case& c : cases)
    {
        GI_Select(c.mode);
        EXPECT_EQ(gameinfo.flags, c.flags) << c.mode;
        EXPECT_EQ(gameinfo.switchset, c.switchset) << c.mode;
        EXPECT_EQ((gameinfo.flags & GI_MAPxx) != 0, c.mode == 2) << c.mode;
        EXPECT_EQ((gameinfo.flags & GI_PLAINDEATH) != 0, c.mode != 2) << c.mode;
    }
}

TEST_F(GameInfoTest, AllRecordsShareOneQuitMessageList)
{
    GI_Select(2);
    const QuitMessageList* commercial = gameinfo.quitmessages;
    ASSERT_NE(commercial, nullptr);
    for (int mode : {0, 1, 3})
    {
        GI_Select(mode);
        EXPECT_EQ(gameinfo.quitmessages, commercial) << mode;
    }
    // Copied as a string because the next call changes the shared list itself. Restoring gameinfo
    // would not undo that, so the test puts the text back.
    const std::string first = (*commercial)[0];
    GI_SetFirstQuitMessage("See you in the next round.");
    EXPECT_EQ((*commercial)[0], "See you in the next round.");
    GI_SetFirstQuitMessage(first.c_str());
}
} // namespace
