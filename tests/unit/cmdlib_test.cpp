// The small text helpers: file names, numbers and the script tokenizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdlib.h"
#include "test_support.h"

namespace
{
// Collects the tokens of a text. ParseToken returns the place to go on from, or null when no token
// is left, and the token itself is fetched from ParseTokenText before the next call replaces it.
// The end is recognised by the null and not by an empty token, because a pair of quotes gives a
// valid empty token.
std::vector<std::string> Tokens(const char* text)
{
    std::vector<std::string> tokens;
    while ((text = ParseToken(text)) != nullptr)
        tokens.emplace_back(ParseTokenText());
    EXPECT_TRUE(ParseTokenAtEnd());
    return tokens;
}

struct TokenCase
{
    const char* text;
    std::vector<std::string> tokens;
};

TEST(CmdlibParseToken, SplitsScriptText)
{
    // Two slashes open a comment only where a token could start: "two//three" stays one token, and
    // slashes inside quotes are plain text. An unclosed quote runs to the end of the text.
    const TokenCase cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"a  b\nc", {"a", "b", "c"}},
        {"// only a comment", {}},
        {"one // comment\n two//three", {"one", "two//three"}},
        {"\"quoted token\" x", {"quoted token", "x"}},
        {"\"\" x", {"", "x"}},
        {"\"open to the end", {"open to the end"}},
        {"\"a // b\"", {"a // b"}},
        {"{a=b}", {"{", "a", "=", "b", "}"}},
        {"name:value(1)'x'", {"name", ":", "value", "(", "1", ")", "'", "x", "'"}},
        {"x/y \xc3\xa9t\xc3\xa9", {"x/y", "\xc3\xa9t\xc3\xa9"}},
    };
    for (const TokenCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
}

TEST(CmdlibParseToken, AbsentTextIsTheEnd)
{
    EXPECT_EQ(ParseToken(nullptr), nullptr);
    EXPECT_TRUE(ParseTokenAtEnd());
    EXPECT_STREQ(ParseTokenText(), "");
    // A successful parse must clear the end flag that the null text left set.
    ASSERT_NE(ParseToken("x"), nullptr);
    EXPECT_FALSE(ParseTokenAtEnd());
}

TEST(CmdlibParseToken, LongTokensAreCutButFullyConsumed)
{
    // Of 10000 letters the first 8191 are kept and the other 1809 dropped. Getting "next" as the
    // second token proves that the dropped part was skipped and not returned as another token,
    // both bare and quoted.
    const std::string word(10000, 'w');
    const std::string cut(8191, 'w');
    for (const std::string& text : {word + " next", "\"" + word + "\" next"})
        EXPECT_EQ(Tokens(text.c_str()), (std::vector<std::string>{cut, "next"}));
}

TEST(CmdlibFileNames, SlashesExtensionsAndBaseNames)
{
    EXPECT_EQ(ToForwardSlashes("C:\\games\\vark.wad"), "C:/games/vark.wad");

    struct ExtensionCase
    {
        const char* path;
        const char* result;
    };
    // Only a dot after the last slash counts as an extension, so "dir.d/file" still gets one. A
    // bare trailing dot counts too, and "file." is left alone.
    const ExtensionCase extensions[] = {
        {"maps/e1m1", "maps/e1m1.wad"},
        {"vark.wad", "vark.wad"},
        {"dir.d/file", "dir.d/file.wad"},
        {"file.", "file."},
        {"", ".wad"},
        {"a/b.c/", "a/b.c/.wad"},
    };
    for (const ExtensionCase& c : extensions)
        EXPECT_EQ(AddDefaultExtension(c.path, ".wad"), c.result) << c.path;

    struct BaseCase
    {
        const char* path;
        const char* base;
    };
    // The base name runs from the last slash to the first dot after it, so "x.tar.gz" gives "x"
    // and ".hidden" gives an empty name.
    const BaseCase bases[] = {
        {"/data/vark2.wad", "vark2"}, {"vark2", "vark2"}, {"a.b/c", "c"}, {"x.tar.gz", "x"},
        {"dir/.hidden", ""},          {"dir/", ""},
    };
    for (const BaseCase& c : bases)
        EXPECT_EQ(FileBaseName(c.path), c.base) << c.path;
}

TEST(CmdlibNumbers, HexDecimalAndBadDigits)
{
    struct NumberCase
    {
        const char* text;
        long value;
        const char* printed;
    };
    // A bad digit makes the whole number 0: "$12g" does not give 18, the value of its good digits.
    // The message leaves out the prefix, and the row with percent signs checks that the text is
    // printed literally and not taken as a format.
    const NumberCase cases[] = {
        {"42", 42, ""},
        {"-7", -7, ""},
        {"$ff", 255, ""},
        {"$1A2b", 0x1a2b, ""},
        {"0x1F", 31, ""},
        {"$", 0, ""},
        {"$12g", 0, "Bad hex number: 12g\n"},
        {"0x%s%n", 0, "Bad hex number: %s%n\n"},
    };
    for (const NumberCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A new capture for each row keeps one row's message out of the next comparison.
        ConsoleCapture console;
        EXPECT_EQ(ParseNumber(c.text), c.value);
        EXPECT_EQ(console.Text(), c.printed);
    }
}

TEST(CmdlibNumbers, IsNumericAcceptsDigitsAndMinus)
{
    EXPECT_TRUE(IsNumeric("123"));
    EXPECT_TRUE(IsNumeric("-1"));
    EXPECT_FALSE(IsNumeric("1.5"));
    EXPECT_FALSE(IsNumeric("1a"));
    EXPECT_FALSE(IsNumeric(nullptr));
}

TEST(CmdlibFiles, CopyStringAndFileExists)
{
    EXPECT_EQ(CopyString(nullptr), "");
    EXPECT_EQ(CopyString("text"), "text");

    TempDir dir;
    dir.Write("present", "x");
    EXPECT_TRUE(FileExists(dir.File("present").c_str()));
    EXPECT_FALSE(FileExists(dir.File("absent").c_str()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(nullptr));
}
} // namespace
