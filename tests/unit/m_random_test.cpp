// Random numbers: the table generated from its data file, the step-then-read order of every
// draw and the independence of the play, miscellaneous and per-actor indices.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "m_random.h"

namespace
{
// The play and miscellaneous indices are globals shared by the whole process. Clearing them on
// both sides keeps tests independent of their order.
class RandomTest : public ::testing::Test
{
  protected:
    void SetUp() override { M_ClearRandom(); }
    void TearDown() override { M_ClearRandom(); }
};

TEST(RandomTableTest, HoldsThePublishedValuesAtBothEnds)
{
    const uint8_t first[32] = {0,   8,   109, 220, 222, 241, 149, 107, 75,  248, 254,
                               140, 16,  66,  74,  21,  211, 47,  80,  242, 154, 27,
                               205, 128, 161, 89,  77,  36,  95,  110, 85,  48};
    const uint8_t last[16] = {98,  43,  39,  175, 254, 145, 190, 84,
                              118, 222, 187, 136, 120, 163, 236, 249};
    EXPECT_TRUE(std::equal(std::begin(first), std::end(first), rndtable));
    // Offset 240 plus 16 values ends exactly at the table's 256 entries.
    EXPECT_TRUE(std::equal(std::begin(last), std::end(last), rndtable + 240));
}

TEST_F(RandomTest, EachDrawStepsItsIndexBeforeReading)
{
    // Nonzero starting values make the reset visible.
    prndindex = 77;
    mrndindex = 99;
    M_ClearRandom();
    EXPECT_EQ(prndindex, 0);
    EXPECT_EQ(mrndindex, 0);
    // The index goes from 0 to 1 first, so the draw returns entry 1, which is 8, and not entry 0,
    // which is 0.
    EXPECT_EQ(P_Random(), 8);
    EXPECT_EQ(prndindex, 1);
    EXPECT_EQ(M_Random(), 8);
    EXPECT_EQ(mrndindex, 1);

    // Stepping 255 wraps the 8-bit index to 0, so entry 0 is read.
    uint8_t index = 255;
    EXPECT_EQ(P_Random(index), 0);
    EXPECT_EQ(index, 0);
}

TEST_F(RandomTest, A256DrawCycleReadsEveryEntryOnceThenRepeats)
{
    std::vector<int> draws;
    for (int i = 0; i < 257; ++i)
        draws.push_back(P_Random());
    // Draw i reads entry i + 1, so entry 0 comes last, at draw 255. Draw 256 reads entry 1 again
    // and leaves the index at 1.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(draws[i], rndtable[(i + 1) % 256]) << i;
    EXPECT_EQ(draws[256], draws[0]);
    EXPECT_EQ(prndindex, 1);
}

// Both local indices start at 10, so each should read entries 11 and 12, giving 140 and 16, and
// end at 12.
TEST_F(RandomTest, IndicesKeepIndependentSequences)
{
    uint8_t first = 10;
    uint8_t second = 10;
    const int a = P_Random(first);
    const int b = P_Random(first);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, 10);
    EXPECT_EQ(prndindex, 0);
    EXPECT_EQ(mrndindex, 0);

    // The second index replays the first's draws although play draws came between.
    P_Random();
    M_Random();
    EXPECT_EQ(P_Random(second), a);
    EXPECT_EQ(P_Random(second), b);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(prndindex, 1);
    EXPECT_EQ(mrndindex, 1);
}
} // namespace
