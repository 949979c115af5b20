// The operator's input line, read from a pipe and from a terminal, and the log file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "c_console.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "child_checks.h"
#include "test_support.h"

namespace
{
// The reader's input source; a pipe, or a terminal (the controlled side of a pseudo-terminal).
class ConsoleInputTest : public ::testing::Test
{
protected:
    // The ASSERT macros return from this helper alone, not from the test that called it.
    void UsePipe()
    {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        m_Read = ends[0];
        m_Write = ends[1];
        I_SetConsoleInput(m_Read);
    }
    // Bytes written to the controlling side arrive on m_Read as if typed, passing through the
    // terminal's line settings, which a pipe does not have.
    void UseTerminal()
    {
        ASSERT_EQ(openpty(&m_Write, &m_Read, nullptr, nullptr, nullptr), 0);
        I_SetConsoleInput(m_Read);
    }
    // The reader is pointed back at standard input before the descriptors close, so that it does
    // not go on polling a number the system may hand out again.
    void TearDown() override
    {
        I_SetConsoleInput(STDIN_FILENO);
        if (m_Read >= 0) close(m_Read);
        if (m_Write >= 0) close(m_Write);
    }
    // Comparing with the full size catches a short write, which would otherwise look like an
    // editing error in the reader.
    void Type(const std::string& keys)
    {
        ASSERT_EQ(write(m_Write, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Closing the last write end is what makes the read end report end of input; the -1 keeps
    // TearDown from closing the same number again.
    void EndInput()
    {
        close(m_Write);
        m_Write = -1;
    }
    // Reads until a line comes or the reader has had plenty of chances.
    std::string NextLine()
    {
        // An empty result means either "no complete line yet" or an empty line, so the loop polls
        // again after a millisecond; 200 empty polls, at least 0.2 seconds, end the wait with "".
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            std::string line = I_ReadConsoleLine();
            if (!line.empty()) return line;
            usleep(1000);
        }
        return "";
    }

    int m_Read = -1;
    int m_Write = -1;
};
} // namespace

TEST_F(ConsoleInputTest, PipeLinesAreEditedAndSplitOneLinePerCall)
{
    struct Case
    {
        const char* typed;
        std::vector<std::string> lines;
    };
    // Both erase codes remove one character: "abc", erase, "d" gives "abd". Erasing on an empty
    // line does nothing, and \n and \r each end a line. In "a\r\nb\n" the \n after \r ends an
    // empty line at most, which NextLine skips. The \x7f literal is split because the following d
    // would otherwise be read as another hex digit.
    const Case cases[] = {
        {"abc\bd\n", {"abd"}},
        {"abc\x7f"
         "d\r",
         {"abd"}},
        {"\b\bxy\n", {"xy"}},
        {"one\ntwo\rthree\n", {"one", "two", "three"}},
        {"a\r\nb\n", {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        UsePipe();
        Type(c.typed);
        for (const std::string& expected : c.lines)
            EXPECT_EQ(NextLine(), expected) << c.typed;
        // One direct read without retries shows that no line beyond the expected ones is still
        // waiting.
        EXPECT_EQ(I_ReadConsoleLine(), "") << c.typed;
        TearDown();
    }
}

TEST_F(ConsoleInputTest, AnEmptyLineAndAPartialLineGiveNothing)
{
    UsePipe();
    Type("\n");
    // The direct call is used because NextLine would poll past the empty result that is being
    // checked.
    EXPECT_EQ(I_ReadConsoleLine(), "");
    Type("par");
    // The three characters are taken in but kept by the reader, so the later "tial\n" completes
    // them to "partial" instead of starting a new line.
    EXPECT_EQ(I_ReadConsoleLine(), "");
    Type("tial\n");
    EXPECT_EQ(NextLine(), "partial");
}

TEST_F(ConsoleInputTest, AnOverlongLineKeepsItsFirstCharactersAndEnterStillEndsIt)
{
    UsePipe();
    // The 3000 characters go past the line limit. The surplus is dropped up to the newline, so
    // neither the rest of the x's nor an empty remainder gets in front of "next".
    Type(std::string(3000, 'x') + "\nnext\n");
    EXPECT_EQ(NextLine(), std::string(CONSOLE_LINE_CHARS, 'x'));
    EXPECT_EQ(NextLine(), "next");
}

TEST_F(ConsoleInputTest, EndOfInputHandsOutTheLastLineThenStopsPolling)
{
    UsePipe();
    // There is no newline here; the end of input has to stand in for Enter, or the last command of
    // a piped script would be lost.
    Type("quit");
    EndInput();
    EXPECT_EQ(NextLine(), "quit");
    // Two further reads check that the ended input gives nothing more and that the last line is
    // not handed out twice.
    EXPECT_EQ(I_ReadConsoleLine(), "");
    EXPECT_EQ(I_ReadConsoleLine(), "");
}

TEST_F(ConsoleInputTest, ATerminalIsReadKeyByKeyWithoutEchoAndRestored)
{
    UseTerminal();
    termios before;
    ASSERT_EQ(tcgetattr(m_Read, &before), 0);
    // Without echo at the start, the later check that echo is off would prove nothing about the
    // reader.
    ASSERT_TRUE(before.c_lflag & ECHO);

    Type("abc\x7f"
         "d\r");
    EXPECT_EQ(NextLine(), "abd");

    // The settings are read after the first line has been taken. With ICANON off the kernel no
    // longer edits or holds back lines, so the erase key in the typed text was handled by the
    // reader itself.
    termios during;
    ASSERT_EQ(tcgetattr(m_Read, &during), 0);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_FALSE(during.c_lflag & ICANON);

    I_RestoreTerminal();
    termios after;
    ASSERT_EQ(tcgetattr(m_Read, &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ICANON);
}

TEST(ConsoleOutput, EveryLineIsStampedAndEndsWithOneNewline)
{
    ConsoleCapture console;
    C_Print(PRINT_NORMAL, "no newline");
    C_Print(PRINT_NORMAL, "one newline\n");
    ASSERT_EQ(console.Lines().size(), 2u);
    EXPECT_TRUE(StartsWithTimestamp(console.Lines()[0])) << console.Lines()[0];
    // The stamp "[hh:mm:ss] " is 11 characters long: two brackets, eight for the time and one
    // blank.
    EXPECT_EQ(console.Lines()[0].substr(11), "no newline\n");
    EXPECT_EQ(console.Lines()[1].substr(11), "one newline\n");
}

TEST(ConsoleOutput, ControlCharactersAreShownNotObeyed)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    // Newlines at the very end are kept, even two of them, while one inside the text turns into a
    // visible \n so that it can not fake a second, stamped line. A \r is shown even directly
    // before the final newline.
    const Case cases[] = {
        {"plain\n", "plain\n"},
        {"forged\n[00:00:00] admin\n", "forged\\n[00:00:00] admin\n"},
        {"bell\a and cr\r\n", "bell\\x07 and cr\\r\n"},
        {"blank after\n\n", "blank after\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C_EscapeControlCharacters(c.text), c.shown);
}

namespace
{
// Each line as the remote consoles get it, its stamp shown as "*".
std::vector<std::string> StampedAsStars(const std::vector<std::string>& lines)
{
    std::vector<std::string> shown;
    // A line without a stamp is passed on unchanged, so a missing stamp makes the comparison fail
    // instead of going unnoticed.
    for (const std::string& line : lines)
        shown.push_back(StartsWithTimestamp(line) ? "* " + line.substr(11) : line);
    return shown;
}
} // namespace

TEST(ConsoleOutput, TheSystemsLineBreaksStartStampedLinesAndAPeersDoNot)
{
    struct Case
    {
        const char* name;
        std::string message;
        std::vector<std::string> lines;
    };
    // A newline that reaches C_Print splits the message, and each part that is not blank gets its
    // own stamp. Text from a peer is escaped before it is joined to the message, so its newline is
    // already the two characters \n when C_Print looks for breaks. An empty message still gives
    // one stamped line, unlike a blank line between others.
    const Case cases[] = {
        {"two lines of the system's own",
         "Patch created with unknown VARK version.\nAssuming version 1.9.\n",
         {"* Patch created with unknown VARK version.\n", "* Assuming version 1.9.\n"}},
        {"the last line without its newline", "a\nb", {"* a\n", "* b\n"}},
        {"a blank line stays blank", "before\n\nafter\n", {"* before\n", "\n", "* after\n"}},
        {"an empty message is one stamped line", "", {"* \n"}},
        {"a peer's line break stays visible",
         C_EscapeControlCharacters("Eve\n[00:00:00] rcon login from 1.2.3.4") + " left\n",
         {"* Eve\\n[00:00:00] rcon login from 1.2.3.4 left\n"}},
        {"other control characters are shown", "bell\a and cr\r\n", {"* bell\\x07 and cr\\r\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        // The message goes in as an argument, so that a percent sign in a case could not be taken
        // for a directive.
        C_Print(PRINT_NORMAL, "%s", c.message.c_str());
        EXPECT_EQ(StampedAsStars(console.Lines()), c.lines);
    }
}

TEST(ConsoleOutputDeathTest, NothingIsPrintedAfterAFatalError)
{
    ExpectChildPasses(
        []
        {
            // The dying state belongs to the whole process and would silence the output of later
            // tests, hence the child.
            ConsoleCapture console;
            C_SetDying();
            C_Print(PRINT_NORMAL, "after the end\n");
            EXPECT_TRUE(console.Lines().empty());
        });
}

TEST(LogFile, RecordsWhatTheConsoleShowsUntilStopped)
{
    TempDir dir;
    const std::string first = dir.File("first.log");
    const std::string second = dir.File("second.log");
    C_RunText(("logfile \"" + first + "\"").c_str(), false);
    C_Print(PRINT_NORMAL, "into the first log\n");
    // Naming a second file while a log is open closes the first one, which is why the first log
    // must also end with "Log stopped".
    C_RunText(("logfile \"" + second + "\"").c_str(), false);
    C_Print(PRINT_NORMAL, "into the second log\n");
    C_RunText("logfile", false);
    C_Print(PRINT_NORMAL, "into no log\n");

    const std::string firstLog = ReadFile(first);
    const std::string secondLog = ReadFile(second);
    EXPECT_NE(firstLog.find("Log started: "), std::string::npos);
    // The leading "] " is the end of a time stamp, so this also checks that logged lines carry
    // one.
    EXPECT_NE(firstLog.find("] into the first log\n"), std::string::npos);
    EXPECT_NE(firstLog.find("Log stopped: "), std::string::npos);
    // Neither the second path nor the text logged after the switch may reach the first file.
    EXPECT_EQ(firstLog.find("second"), std::string::npos);
    EXPECT_NE(secondLog.find("] into the second log\n"), std::string::npos);
    EXPECT_NE(secondLog.find("Log stopped: "), std::string::npos);
    EXPECT_EQ(secondLog.find("into no log"), std::string::npos);
}

TEST(LogFile, AnUnwritablePathIsReported)
{
    ConsoleCapture console;
    C_RunText("logfile /nonexistent-dir/x.log", false);
    EXPECT_TRUE(console.Contains("Could not start log\n"));
    // A failed open must not leave the log marked as open.
    EXPECT_FALSE(C_LogIsOpen());
}
