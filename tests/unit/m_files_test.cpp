// Reading the files an operator names: regular files only, within a size limit, and never a
// wait on a FIFO nobody writes to.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>

#include "m_files.h"
#include "test_support.h"

namespace
{
// Small enough that files of 16 and 17 bytes test both sides of the limit.
constexpr size_t LIMIT = 16;

struct Outcome
{
    std::optional<std::string> text;
    // Has meaning only when text is empty. M_ReadRegularFile fills it in through a reference.
    FileProblem problem;
};

Outcome Read(const std::string& path)
{
    Outcome outcome;
    outcome.text = M_ReadRegularFile(path, LIMIT, outcome.problem);
    return outcome;
}
} // namespace

TEST(RegularFiles, OnlyRegularFilesWithinTheLimitAreRead)
{
    TempDir dir;
    dir.Write("small", "set a 1\n");
    dir.Write("at-limit", std::string(LIMIT, 'x'));
    dir.Write("over-limit", std::string(LIMIT + 1, 'x'));
    // The FIFO never gets a writer, so a reader that opened it in blocking mode would hang here.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.File("directory").c_str(), 0700), 0);
    struct Case
    {
        std::string path;
        std::optional<std::string> text;
        const char* problem; // when nothing was read
        bool missing;
    };
    // A file of exactly the limit is read whole, while one byte more gives no text at all, not a
    // shortened one.
    const Case cases[] = {
        {dir.File("small"), "set a 1\n", "", false},
        {dir.File("at-limit"), std::string(LIMIT, 'x'), "", false},
        {dir.File("over-limit"), std::nullopt, "larger than 16 bytes", false},
        {dir.File("fifo"), std::nullopt, "not a regular file", false},
        {dir.File("directory"), std::nullopt, "not a regular file", false},
        {"/dev/zero", std::nullopt, "not a regular file", false},
        {dir.File("absent"), std::nullopt, "No such file or directory", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const Outcome outcome = Read(c.path);
        EXPECT_EQ(outcome.text, c.text);
        // An empty file would still hold a value here, so this tests whether the read succeeded,
        // not whether there was content. The problem is left unchecked after a success.
        if (c.text) continue;
        // The limit is passed again because the message quotes it.
        EXPECT_EQ(outcome.problem.Text(LIMIT), c.problem);
        EXPECT_EQ(outcome.problem.Missing(), c.missing);
    }
}

// Special means present but not regular, so an absent path answers false just like a regular file.
TEST(RegularFiles, SpecialFilesAreToldFromRegularAndAbsentOnes)
{
    TempDir dir;
    dir.Write("regular", "x");
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    EXPECT_TRUE(M_IsSpecialFile(dir.File("fifo")));
    EXPECT_TRUE(M_IsSpecialFile("/dev/null"));
    EXPECT_FALSE(M_IsSpecialFile(dir.File("regular")));
    EXPECT_FALSE(M_IsSpecialFile(dir.File("absent")));
}
