// Timing statistics: durations from the millisecond clock, 64-bit printing, the list and its
// lookup by exact name.
#include <gtest/gtest.h>

#include <memory>

#include "i_system.h"
#include "stats.h"
#include "test_support.h"

namespace
{
// Checks the timing statistics against a counter that the tests set by hand. The fixture installs
// the fake counter before each test and removes it afterwards, so a test makes time pass by
// writing FakeCounter between begin and end. Printed output is read back through a console
// capture.
uint32_t FakeCounter = 0;
uint32_t ReadFakeCounter()
{
    return FakeCounter;
}

class StatTest : public ::testing::Test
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

TEST_F(StatTest, DurationIsTheLastMeasuredInterval)
{
    FStat stat("StatProbeTiming");
    FakeCounter = 1000;
    StatBegin(stat);
    FakeCounter += 250;
    StatEnd(stat);
    EXPECT_EQ(stat.m_Duration, 250u);

    // Across the wrap of the 32-bit counter.
    FakeCounter = 0xfffffff0u;
    // From 0xfffffff0 there are 16 ticks to the wrap and 16 more to 0x10, which makes 0x20.
    StatBegin(stat);
    FakeCounter = 0x10;
    StatEnd(stat);
    EXPECT_EQ(stat.m_Duration, 0x20u);
}

TEST_F(StatTest, PrintsDurationsBeyond32Bits)
{
    FStat stat("StatProbeLong");
    // Cut to 32 bits this would print as 705032704.
    stat.m_Duration = 5000000000ull;
    ConsoleCapture console;
    StatPrint(stat);
    EXPECT_EQ(console.Text(), "StatProbeLong: 5000000000ms\n");
}

TEST_F(StatTest, NamedPrintMatchesExactlyAndListKeepsOrder)
{
    FStat first("StatProbeSame");
    FStat other("StatProbeOther");
    FStat second("StatProbeSame");
    first.m_Duration = 1;
    second.m_Duration = 2;

    ConsoleCapture console;
    StatPrintNamed("StatProbeSame");
    EXPECT_EQ(console.Text(), "StatProbeSame: 1ms\nStatProbeSame: 2ms\n");

    // Near misses: another case, a mere prefix, a trailing space, and format directives that must
    // be treated as plain text.
    for (const char* name : {"statprobesame", "StatProbe", "StatProbeSame ", "%s%n"})
    {
        console.Clear();
        StatPrintNamed(name);
        EXPECT_EQ(console.Text(), "") << name;
    }

    console.Clear();
    StatList();
    EXPECT_TRUE(console.Contains("StatProbeSame\nStatProbeOther\nStatProbeSame\n"));
}

TEST_F(StatTest, DestroyedStatisticLeavesTheList)
{
    auto stat = std::make_unique<FStat>("StatProbeGone");
    ConsoleCapture console;
    StatList();
    EXPECT_TRUE(console.Contains("StatProbeGone\n"));

    // Destruction has to unlink the entry, or the list would still lead to freed memory.
    stat.reset();
    console.Clear();
    StatList();
    StatPrintNamed("StatProbeGone");
    EXPECT_FALSE(console.Contains("StatProbeGone"));
}
