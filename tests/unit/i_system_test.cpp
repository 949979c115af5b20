// The millisecond and tic clocks driven through a fake counter.
#include <gtest/gtest.h>

#include "i_system.h"

namespace
{
// Drives the millisecond clock, the tic clock and the waits built on them with exact counter
// values instead of real time. The fixture installs the fake counter and then resets the clock, so
// the first reading in a test becomes its origin. FakeCounter keeps its value from one test to the
// next, which is why each test sets it before that first reading.
uint32_t FakeCounter = 0;
uint32_t ReadFakeCounter()
{
    return FakeCounter;
}
// Every reading moves the fake counter on by one millisecond, like time passing in a wait.
uint32_t AdvancingCounter()
{
    return FakeCounter++;
}

class ClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        I_SetMilliCounter(ReadFakeCounter);
        I_ResetClock();
    }
    void TearDown() override
    {
        I_SetMilliCounter(nullptr);
        I_ResetClock();
    }
};
} // namespace

TEST_F(ClockTest, FirstReadingIsTheOrigin)
{
    FakeCounter = 123456;
    EXPECT_EQ(I_MilliTime(), 0u);
    FakeCounter += 250;
    EXPECT_EQ(I_MilliTime(), 250u);
}

TEST_F(ClockTest, TicsFollowMilliseconds)
{
    struct Case
    {
        uint32_t ms;
        uint64_t tic;
    };
    // Tics are ms * 35 / 1000 rounded down: 28 ms gives 980 / 1000 = 0, while 29 ms gives 1015 /
    // 1000 = 1.
    const Case cases[] = {{0, 0},  {28, 0},   {29, 1},    {57, 1},
                          {58, 2}, {999, 34}, {1000, 35}, {10000, 350}};
    FakeCounter = 5000;
    I_MilliTime();
    for (const Case& c : cases)
    {
        FakeCounter = 5000 + c.ms;
        EXPECT_EQ(I_TicTime(), c.tic) << c.ms << " ms";
    }
}

TEST_F(ClockTest, CounterWrapKeepsTheClockGrowing)
{
    FakeCounter = 0xffffff00u;
    EXPECT_EQ(I_MilliTime(), 0u);
    // From the origin it is 0x100 ms up to the wrap and 0x10 ms after it, hence 0x110.
    FakeCounter = 0x00000010u; // wrapped past 2^32
    EXPECT_EQ(I_MilliTime(), 0x110u);
    FakeCounter = 0x00000020u;
    EXPECT_EQ(I_MilliTime(), 0x120u);
}

TEST_F(ClockTest, MillisToNextTicEndsOnTheBoundary)
{
    struct Case
    {
        uint32_t ms;
        uint64_t wait;
    };
    // Tic 1 starts at 29 ms, tic 2 at 58 ms, tic 35 at 1000 ms.
    const Case cases[] = {{0, 29}, {28, 1}, {29, 29}, {57, 1}, {972, 28}, {999, 1}};
    FakeCounter = 0;
    I_MilliTime();
    for (const Case& c : cases)
    {
        FakeCounter = c.ms;
        EXPECT_EQ(I_MillisToNextTic(), c.wait) << c.ms << " ms";
        const uint64_t tic = c.ms * 35ull / 1000;
        EXPECT_EQ((c.ms + c.wait) * 35ull / 1000, tic + 1) << "the wait ends on the next tic";
        EXPECT_EQ((c.ms + c.wait - 1) * 35ull / 1000, tic) << "and not a millisecond later";
    }
}

TEST_F(ClockTest, WaitPastTicReturnsTheFirstLaterTic)
{
    // The wait needs a counter that moves by itself; a fixed one would stay at tic 0.
    I_SetMilliCounter(AdvancingCounter);
    FakeCounter = 0;
    I_MilliTime();
    const uint64_t ended = I_WaitPastTic(3);
    EXPECT_EQ(ended, 4u);
    EXPECT_GE(FakeCounter, 115u); // tic 4 begins at 115 ms
}
