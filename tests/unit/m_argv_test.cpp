// The argument list: option lookup, gathering of file lists, and the expansion of response
// files, including files that name themselves and files that cannot be read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "child_checks.h"
#include "i_error.h"
#include "m_argv.h"
#include "m_files.h"
#include "test_support.h"

namespace
{
using Words = std::vector<std::string>;

// An option is matched without regard to case, and the first match wins, so "-PORT" finds index 1
// although index 5 spells it exactly. An index of 0 means not found.
TEST(ArgumentLookupTest, CheckParmAndCheckValue)
{
    const DArgs args(Words{"prog", "-port", "10666", "+map", "MAP01", "-PORT", "2", "-last"});
    struct Case
    {
        const char* option;
        int index;
        // The word right after the option. It is null when the option is absent, and also when the
        // option is the last argument, as with "-last" at index 7.
        const char* value;
    };
    const Case cases[] = {
        {"-port", 1, "10666"}, // the first of two places
        {"-PORT", 1, "10666"},    {"+MAP", 3, "MAP01"}, {"-last", 7, nullptr},
        {"-missing", 0, nullptr}, {"prog", 0, nullptr}, // index 0 is never searched
        {nullptr, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option != nullptr ? c.option : "(none)");
        EXPECT_EQ(args.CheckParm(c.option), c.index);
        if (c.value == nullptr)
            EXPECT_EQ(args.CheckValue(c.option), nullptr);
        else
            EXPECT_STREQ(args.CheckValue(c.option), c.value);
    }
}

// Because index 0 is not searched, a result of 0 from CheckParm cannot be confused with a match on
// the program name. GetArg still reaches that name.
TEST(ArgumentLookupTest, ArgumentsOutOfRangeAreNone)
{
    const DArgs lone(Words{"prog"});
    EXPECT_EQ(lone.CheckParm("prog"), 0);
    EXPECT_EQ(lone.GetArg(1), nullptr);
    EXPECT_EQ(lone.GetArg(-1), nullptr);
    EXPECT_STREQ(lone.GetArg(0), "prog");

    const DArgs args(Words{"prog", "a", "b"});
    EXPECT_EQ(args.GetArgsFrom(1), (Words{"a", "b"}));
    // Index 3 is one past the last argument and 40 is far past it. Both give an empty list, so a
    // caller may ask for the words after an option that ends the line.
    EXPECT_EQ(args.GetArgsFrom(3), Words{});
    EXPECT_EQ(args.GetArgsFrom(40), Words{});
}

TEST(ArgumentLookupTest, SetArgsReplacesTheList)
{
    const char* const strings[] = {"prog", "-x", "1"};
    DArgs args(Words{"old", "-y"});
    args.SetArgs(3, strings);
    EXPECT_EQ(args.All(), (Words{"prog", "-x", "1"}));
    // A count of 0 empties the list completely, program name included, even though the array
    // passed with it has entries.
    args.SetArgs(0, strings);
    EXPECT_EQ(args.NumArgs(), 0);
}

// GatherFiles joins two runs. The first starts after the program name, ends at an option or an
// empty argument and is filtered by extension. The second follows the named option and is taken
// unfiltered up to the next option, command or empty argument. The result holds files only,
// without the program name.
TEST(GatherFilesTest, LeadingFilesThenTheOptionsList)
{
    struct Case
    {
        const char* name;
        Words args;
        const char* option;
        const char* extension;
        // Whether a leading name without an extension counts as a file. With it "y" is kept,
        // without it "y" is dropped. "w.txt" is kept either way because it stands after the
        // option.
        bool acceptPlain;
        Words files;
    };
    const Case cases[] = {
        {"leading filtered, after option taken as is",
         {"prog", "x.wad", "y", "-file", "z.wad", "w.txt"},
         "-file",
         ".wad",
         true,
         {"x.wad", "y", "z.wad", "w.txt"}},
        {"plain names refused",
         {"prog", "x.wad", "y", "-file", "z.wad", "w.txt"},
         "-file",
         ".wad",
         false,
         {"x.wad", "z.wad", "w.txt"}},
        {"extension ignores case",
         {"prog", "A.WAD", "b.Wad", "c.txt", "d.wad.txt"},
         "-file",
         ".wad",
         false,
         {"A.WAD", "b.Wad"}},
        {"list ends at an option",
         {"prog", "-file", "a.wad", "-port", "b.wad"},
         "-file",
         ".wad",
         true,
         {"a.wad"}},
        {"list ends at a command",
         {"prog", "-file", "a.wad", "+map", "MAP01"},
         "-file",
         ".wad",
         true,
         {"a.wad"}},
        {"list ends at an empty argument",
         {"prog", "-file", "a.wad", "", "b.wad"},
         "-file",
         ".wad",
         true,
         {"a.wad"}},
        {"leading files end at an empty argument",
         {"prog", "a.wad", "", "b.wad"},
         "-file",
         ".wad",
         true,
         {"a.wad"}},
        {"option absent", {"prog", "a.wad", "-x", "b.wad"}, "-file", ".wad", true, {"a.wad"}},
        {"option is the last argument", {"prog", "-file"}, "-file", ".wad", true, {}},
        {"name shorter than the extension", {"prog", "ad", "x"}, "-mwk", ".mwk", false, {}},
        {"patches",
         {"prog", "p.mwk", "q", "-mwk", "r.mwk", "s"},
         "-mwk",
         ".mwk",
         false,
         {"p.mwk", "r.mwk", "s"}},
    };
    // The case with "ad" and "x" matters for the suffix check: both are shorter than the four
    // characters of ".mwk", so a comparison counted back from the end would start before the name
    // does.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DArgs args(c.args);
        EXPECT_EQ(args.GatherFiles(c.option, c.extension, c.acceptPlain).All(), c.files);
    }
}

// Runs each case in a fresh directory holding its files, on the global list, which is put
// back afterwards.
class ResponseFileTest : public ::testing::Test
{
protected:
    // M_ExpandResponseFiles takes no arguments and works on the global list, and the cases use
    // relative file names, so both the list and the working directory have to be remembered here.
    void SetUp() override
    {
        m_Saved = Args.All();
        ASSERT_NE(getcwd(m_Cwd, sizeof m_Cwd), nullptr);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(m_Cwd), 0);
        Args.SetArgs(m_Saved);
    }

    // The words the list holds after expanding args with the given files.
    Words Expand(const std::map<std::string, std::string>& files, const Words& args)
    {
        // A new directory for each call keeps the files of an earlier case out of reach, so "@s"
        // can find only a file this case wrote.
        m_Dir = std::make_unique<TempDir>();
        for (const auto& [name, content] : files)
            m_Dir->Write(name, content);
        // This is EXPECT_EQ because the ASSERT macros return without a value and so cannot be used
        // in a function that returns one.
        EXPECT_EQ(chdir(m_Dir->Path().c_str()), 0);
        Args.SetArgs(args);
        M_ExpandResponseFiles();
        return Args.All();
    }

    std::unique_ptr<TempDir> m_Dir;
    Words m_Saved;
    // getcwd returns null when the path and its terminator do not fit here, and SetUp then fails
    // the test.
    char m_Cwd[4096] = {};
};

// A word that lands in the place of the argument being replaced is passed over, and later words
// are examined in turn. So "@s x" keeps "@s", while " @s" first yields an empty word, which takes
// that place, and "@s" behind it is expanded. Separators at the end of a file add no word, and an
// empty file makes its argument disappear.
TEST_F(ResponseFileTest, WordsReplaceTheArgument)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> files;
        Words args;
        Words expanded;
    };
    const Case cases[] = {
        {"option and command on two lines",
         {{"r", "-port 10666\n+map MAP01\n"}},
         {"prog", "@r"},
         {"prog", "-port", "10666", "+map", "MAP01"}},
        {"between other arguments",
         {{"r", "x y"}},
         {"prog", "-a", "@r", "-b"},
         {"prog", "-a", "x", "y", "-b"}},
        {"braces, bar and tilde separate",
         {{"r", "a{b|c}d~e"}},
         {"prog", "@r"},
         {"prog", "a", "b", "c", "d", "e"}},
        {"bytes above 126 separate",
         {{"r", "x\x7fy\x80z\xff"}},
         {"prog", "@r"},
         {"prog", "x", "y", "z"}},
        {"quotes are ordinary", {{"r", "\"a b\""}}, {"prog", "@r"}, {"prog", "\"a", "b\""}},
        {"leading separator gives an empty word",
         {{"r", "\t-x\r\n"}},
         {"prog", "@r"},
         {"prog", "", "-x"}},
        {"empty file", {{"r", ""}}, {"prog", "@r", "-x"}, {"prog", "-x"}},
        {"later @ word is expanded",
         {{"r", "x @s"}, {"s", "y z"}},
         {"prog", "@r"},
         {"prog", "x", "y", "z"}},
        {"first @ word is not", {{"r", "@s x"}, {"s", "y"}}, {"prog", "@r"}, {"prog", "@s", "x"}},
        {"after the empty word it is",
         {{"r", " @s"}, {"s", "y"}},
         {"prog", "@r"},
         {"prog", "", "y"}},
        {"one file twice side by side",
         {{"r", "a @s @s"}, {"s", "b"}},
         {"prog", "@r"},
         {"prog", "a", "b", "b"}},
        {"program name is never expanded", {{"r", "x"}}, {"@r", "-a"}, {"@r", "-a"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Expand(c.files, c.args), c.expanded);
    }
}

TEST_F(ResponseFileTest, FoundFilesAreAnnounced)
{
    ConsoleCapture console;
    Expand({{"r", "x @s"}, {"s", "y"}}, {"prog", "@r"});
    // Comparing the whole text also fixes the order, outer file before inner, and proves that
    // nothing else is printed.
    EXPECT_EQ(console.Text(), "Found response file r!\nFound response file s!\n");
}

// A file counts as being read until the words it supplied have been passed, so nested names are
// refused while the same file twice side by side is allowed. The refused word is removed and the
// rest is kept: "a @s" with s holding "b @r c" gives a, b, c.
TEST_F(ResponseFileTest, AFileIsNotExpandedFromInsideItself)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> files;
        Words expanded;
        // The name as the refused word spells it, without the @. "./r" is recognised as the file
        // r, so the check cannot rest on spelling, yet the message shows "./r".
        const char* skipped;
    };
    const Case cases[] = {
        {"names itself", {{"r", "a @r b"}}, {"prog", "a", "b"}, "r"},
        {"names itself another way", {{"r", "a @./r b"}}, {"prog", "a", "b"}, "./r"},
        {"two files name each other",
         {{"r", "a @s"}, {"s", "b @r c"}},
         {"prog", "a", "b", "c"},
         "r"},
        {"a chain of three",
         {{"r", "a @s"}, {"s", "b @t"}, {"t", "c @r"}},
         {"prog", "a", "b", "c"},
         "r"},
        {"the word after it is still read",
         {{"r", "a @r @s"}, {"s", "b"}},
         {"prog", "a", "b"},
         "r"},
    };
    // In the last case, removing "@r" moves "@s" into its place. That place has to be looked at
    // again, or "@s" would stay unexpanded.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        EXPECT_EQ(Expand(c.files, {"prog", "@r"}), c.expanded);
        EXPECT_TRUE(console.Contains(std::string("Response file ") + c.skipped +
                                     " is already being read; ignored\n"));
    }
}

// The command line would be incomplete without the file.
TEST_F(ResponseFileTest, AResponseFileThatCannotBeReadIsFatal)
{
    m_Dir = std::make_unique<TempDir>();
    ASSERT_EQ(chdir(m_Dir->Path().c_str()), 0);
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    // One byte over the limit, which is the smallest size that must be refused.
    m_Dir->Write("huge", std::string(MAX_SCRIPT_FILE_BYTES + 1, 'x'));
    struct Case
    {
        const char* argument;
        const char* message;
    };
    const Case cases[] = {
        {"@absent", "\nNo such response file!"},
        {"@fifo", "\nResponse file fifo: not a regular file"},
        {"@/dev/zero", "\nResponse file /dev/zero: not a regular file"},
        {"@huge", "\nResponse file huge: larger than 1048576 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argument);
        ExpectChildPasses(
            [&c]
            {
                Args.SetArgs(Words{"prog", "-a", c.argument});
                try
                {
                    M_ExpandResponseFiles();
                    // Without this, a call that returned normally would pass the case unnoticed.
                    ADD_FAILURE() << "no error";
                }
                catch (const CFatalError& error)
                {
                    // rfind with position 0 can match only at the start, so this is a prefix test.
                    // It leaves room for further text after the expected words, and the full
                    // message is printed on a mismatch.
                    EXPECT_EQ(error.GetMessage().rfind(c.message, 0), 0u) << error.GetMessage();
                }
            });
    }
}
} // namespace
