// The administrative commands that report: gameversion, version and stat, run as command text.
#include <gtest/gtest.h>

#include <string>

#include "c_dispatch.h"
#include "stats.h"
#include "test_support.h"
#include "version.h"

namespace
{
// The capture lives for one call, so the returned text holds what this command line printed and
// nothing from earlier runs in the same test.
std::string RunPrinted(const char* text)
{
    ConsoleCapture console;
    C_RunText(text, false);
    return console.Text();
}
} // namespace

TEST(AdminCommandTest, GameVersion)
{
    EXPECT_EQ(RunPrinted("gameversion"), "0.64 : Feb 20 2007\n");
}

TEST(AdminCommandTest, VersionWithoutNameNamesProductAndRevision)
{
    const std::string line = RunPrinted("version");
    const std::string prefix = "Tovrik 0.2 r" + std::to_string(HighestRevision()) + " ";
    // Searching backwards from position 0 can match only at position 0, so a result of 0 means
    // "starts with prefix".
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    // The closing newline accounts for one character, so a length above prefix plus one proves
    // that at least one character of notice stands between them.
    EXPECT_GT(line.size(), prefix.size() + 1) << "no notice text";
    EXPECT_EQ(line.back(), '\n');
}

TEST(AdminCommandTest, VersionWithNamePrintsRegistryText)
{
    ASSERT_NE(VersionText("c_cmds.cpp"), nullptr);
    struct Case
    {
        const char* command;
        std::string printed;
    };
    // File names are matched with their case, and a name made of printf directives must come back
    // unchanged, which shows that it is not used as a format.
    const Case cases[] = {
        {"version c_cmds.cpp", *VersionText("c_cmds.cpp") + "\n"},
        {"version C_CMDS.CPP", "no such file: C_CMDS.CPP\n"},
        {"version nowhere.cpp", "no such file: nowhere.cpp\n"},
        {"version %s%n%d", "no such file: %s%n%d\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunPrinted(c.command), c.printed) << c.command;
}

TEST(AdminCommandTest, StatPrintsTheNamedStatistic)
{
    FStat stat("CmdProbeStat");
    // This is 2^32 + 1; a duration cut to 32 bits on its way to the output would print as 1ms.
    stat.m_Duration = 4294967297ull;
    EXPECT_EQ(RunPrinted("stat CmdProbeStat"), "CmdProbeStat: 4294967297ms\n");
    // An unknown name is passed over silently, with neither an error nor the usage text.
    EXPECT_EQ(RunPrinted("stat NoSuchStat"), "");
}

TEST(AdminCommandTest, StatWithoutOneNameListsTheNames)
{
    FStat stat("CmdProbeListed");
    // No name and one name too many take the same path, even when the first word is a registered
    // statistic.
    for (const char* command : {"stat", "stat CmdProbeListed extra"})
    {
        const std::string printed = RunPrinted(command);
        EXPECT_EQ(printed.rfind("Usage: stat <statistics>\n", 0), 0u) << command;
        EXPECT_NE(printed.find("\nCmdProbeListed\n"), std::string::npos) << command;
        EXPECT_EQ(printed.find("ms\n"), std::string::npos) << command;
    }
}
