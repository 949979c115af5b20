// The command dispatcher: tokenizing and running text, actions, variable fallback, aliases,
// scripts, re-entrant runs and the '+' commands of the process arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "child_checks.h"
#include "g_game.h"
#include "i_error.h"
#include "m_argv.h"
#include "m_files.h"
#include "sv_cvars.h"
#include "test_support.h"

namespace
{
// The test commands append to this list, and the fixture empties it before each test. The order of
// the entries shows the order in which the commands ran.
std::vector<std::string> Recorded;

// The bar between words makes empty words and blanks inside a word visible: a command with an
// empty first argument gives "dtrec||x".
std::string JoinArgv(int argc, char** argv)
{
    std::string joined;
    for (int i = 0; i < argc; ++i)
        joined += (i > 0 ? "|" : "") + std::string(argv[i]);
    return joined;
}

// These two stay registered for the whole process, so a test that changes dt_flag sets it back to
// 0.
cvar_t dt_words("dt_words", "A B", 0);
cvar_t dt_flag("dt_flag", "0", 0);
} // namespace

// Records its words, joined with '|'.
BEGIN_COMMAND(dtrec)
{
    Recorded.push_back(JoinArgv(argc, argv));
}

// "dtreentry outer <text>" runs text and records whether its own words and rest survived it.
BEGIN_COMMAND(dtreentry)
{
    if (argc < 3 || std::string(argv[1]) != "outer")
    {
        Recorded.push_back("inner:" + JoinArgv(argc, argv));
        return;
    }
    // argc, argv and args are members of the command object, which the nested run of the same
    // command fills with its own words. They are copied here and compared afterwards to see
    // whether the dispatcher put them back.
    const std::string before = JoinArgv(argc, argv) + "/" + args;
    C_RunText(argv[2], false);
    const std::string after = JoinArgv(argc, argv) + "/" + args;
    // This entry is added after the nested run returns, so it follows whatever the inner command
    // recorded.
    Recorded.push_back(before == after ? "kept" : "clobbered: " + after);
}

BEGIN_COMMAND(dtthrow)
{
    I_RaiseRecoverable("dtthrow broke");
}

// A cvars-only run nested in a plain one must not restrict what follows it.
BEGIN_COMMAND(dtnestmode)
{
    C_RunText("dtrec inner", true);
    // C_RunLine has no mode argument and follows the mode in force, which must again be that of
    // the run that started this command.
    C_RunLine("dtrec after");
}

namespace
{
class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override { Recorded.clear(); }
    void TearDown() override
    {
        // An alias command without a text deletes the name. Names that a test has already deleted
        // are skipped, and quoting is needed because some names hold a blank or a dollar sign.
        for (const std::string& name : m_Aliases)
            if (C_FindCommand(name.c_str()) != nullptr)
                C_RunText(("alias " + C_QuoteForArchive(name)).c_str(), false);
    }
    // Defines an alias that TearDown removes again.
    void Alias(const std::string& name, const std::string& rest)
    {
        m_Aliases.push_back(name);
        // The name is quoted here but rest is passed on as it stands, so the caller chooses
        // between one quoted text and several words.
        C_RunText(("alias " + C_QuoteForArchive(name) + " " + rest).c_str(), false);
    }

    // As a member it captures from before SetUp until after TearDown; tests call Clear to look at
    // one step alone.
    ConsoleCapture console;

private:
    std::vector<std::string> m_Aliases;
};

struct LineCase
{
    const char* text;
    std::vector<std::string> records;
    const char* printed;
};

TEST_F(DispatchTest, RunTextSplitsAndTokenizes)
{
    // Outside quotes, control characters and bytes above 127 separate words just like blanks.
    // Inside quotes a backslash escapes only a quote or another backslash, so C:\dir\file survives
    // untouched. A doubled dollar gives one plain dollar, and an unknown variable name stays as
    // typed. Command names are matched with their case, variable names without it. A variable name
    // followed by two words ends in the usage text of set.
    const LineCase cases[] = {
        {"dtrec a b", {"dtrec|a|b"}, ""},
        {"dtrec a;dtrec b", {"dtrec|a", "dtrec|b"}, ""},
        {"dtrec \"a;b\"", {"dtrec|a;b"}, ""},
        {"dtrec a ; ; dtrec b", {"dtrec|a", "dtrec|b"}, ""},
        {"dtrec \"a b\" c", {"dtrec|a b|c"}, ""},
        {"dtrec \"open to the end", {"dtrec|open to the end"}, ""},
        {"dtrec \"\" x", {"dtrec||x"}, ""},
        {"dtrec\ta\x01"
         "b",
         {"dtrec|a|b"},
         ""},
        {"dtrec a\xc3\xa9"
         "b",
         {"dtrec|a|b"},
         ""},
        {"dtrec \"say \\\"hi\\\"\"", {"dtrec|say \"hi\""}, ""},
        {"dtrec \"x\\\";dtrec y\"", {"dtrec|x\";dtrec y"}, ""},
        {"dtrec \"C:\\dir\\file\"", {"dtrec|C:\\dir\\file"}, ""},
        {"dtrec \"a\\\\\" b", {"dtrec|a\\|b"}, ""},
        {"dtrec C:\\dir\\", {"dtrec|C:\\dir\\"}, ""},
        {"dtrec $dt_words", {"dtrec|A B"}, ""},
        {"dtrec \"$DT_WORDS\"", {"dtrec|A B"}, ""},
        {"dtrec $$dt_words", {"dtrec|$dt_words"}, ""},
        {"dtrec $dt_nosuch $", {"dtrec|$dt_nosuch|$"}, ""},
        {"   \t ", {}, ""},
        {"dtnosuch a b", {}, "Unknown command \"dtnosuch\"\n"},
        {"DTREC a", {}, "Unknown command \"DTREC\"\n"},
        {"+urg", {}, "Unknown command \"+urg\"\n"},
        {"-dtrec", {}, "Unknown command \"-dtrec\"\n"},
        {"dt_words", {}, "\"dt_words\" is \"A B\"\n"},
        {"DT_Words", {}, "\"dt_words\" is \"A B\"\n"},
        {"dt_words x y", {}, "usage: set <variable> <value>\n"},
    };
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        Recorded.clear();
        // Both the records and the console are emptied, since the checks compare their whole
        // content.
        console.Clear();
        C_RunText(c.text, false);
        EXPECT_EQ(Recorded, c.records);
        EXPECT_EQ(console.Text(), c.printed);
    }
}

TEST_F(DispatchTest, CvarsOnlyModeRefusesCommandsButNotVariablesIfOrExec)
{
    TempDir dir;
    dir.Write("vars.cfg", "dt_flag 7\ndtrec from_script\n");
    // The second argument selects the mode that accepts variables only. The refused command does
    // not stop the line: the part after the semicolon still runs.
    C_RunText("dtrec x; dt_flag 5", true);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_EQ(dt_flag.string, "5");
    EXPECT_EQ(console.Text(), "Not a cvar command \"dtrec\"\n");

    console.Clear();
    C_RunText(("exec " + dir.File("vars.cfg")).c_str(), true);
    C_RunText("if dt_flag eq 7 dtrec from_if", true);
    EXPECT_EQ(dt_flag.string, "7");
    EXPECT_TRUE(Recorded.empty());
    // One refusal comes from the script's second line and one from the command behind if. Both
    // exec and if run in this mode, but hand it on to what they start.
    EXPECT_EQ(console.Text(), "Not a cvar command \"dtrec\"\nNot a cvar command \"dtrec\"\n");
    EXPECT_TRUE(C_LastIfResult());

    console.Clear();
    // The nested run is refused in its own restricted mode, and the line after it runs again
    // without the restriction.
    C_RunText("dtnestmode", false);
    EXPECT_EQ(Recorded, std::vector<std::string>{"dtrec|after"});
    EXPECT_EQ(console.Text(), "Not a cvar command \"dtrec\"\n");
    dt_flag.Set("0");
}

TEST_F(DispatchTest, ActionSwitchesAreFoundByName)
{
    // Action names are matched without regard to case, unlike command names.
    C_RunText("+use; +Attack; +showscores", false);
    EXPECT_EQ(ActionStates[2], 1);
    EXPECT_EQ(ActionStates[3], 1);
    EXPECT_EQ(ActionStates[17], 1);
    C_RunText("-use", false);
    EXPECT_EQ(ActionStates[2], 0);

    // "urg" has the hash of "use" but is no action.
    ASSERT_EQ(C_ActionHash("urg"), C_ActionHash("use"));
    C_RunText("+urg", false);
    EXPECT_EQ(ActionStates[2], 0);
    EXPECT_EQ(C_FindAction("urg"), -1);
    EXPECT_EQ(C_FindAction("MoveRight"), 5);

    C_RunText("+mlook; +klook", false);
    // Clearing releases attack and showscores but leaves the entries 0 and 1, set by +mlook and
    // +klook, as they are.
    C_ClearActions();
    EXPECT_EQ(ActionStates[0], 1);
    EXPECT_EQ(ActionStates[1], 1);
    EXPECT_EQ(ActionStates[3], 0);
    EXPECT_EQ(ActionStates[17], 0);
    C_RunText("-klook", false);
    // The entry is reset directly because a -mlook command can also ask for the view to be
    // centred, which would leak into other tests.
    ActionStates[0] = 0;
}

TEST_F(DispatchTest, MlookReleaseCentresTheViewOnlyWithLookspring)
{
    cvar_t* spring = C_FindCvar("lookspring");
    ASSERT_NE(spring, nullptr);
    for (const char* value : {"1", "0"})
    {
        SCOPED_TRACE(value);
        spring->Set(value);
        // Requests is global, so it is cleared first; whatever centerView holds afterwards comes
        // from this release of mlook.
        G_ClearRequests();
        C_RunText("+mlook", false);
        EXPECT_EQ(ActionStates[0], 1);
        C_RunText("-mlook", false);
        EXPECT_EQ(ActionStates[0], 0);
        EXPECT_EQ(Requests.centerView, std::string(value) == "1");
    }
    // Puts the shared variable and the request flags back for the tests that follow.
    spring->Set("1");
    G_ClearRequests();
}

TEST_F(DispatchTest, ActionHashesFollowTheTable)
{
    // Upper and lower case give the same hash. A single letter hashes to its character code, 117
    // for u, and an empty name to 0.
    EXPECT_EQ(C_ActionHash("use"), 1033u);
    EXPECT_EQ(C_ActionHash("USE"), 1033u);
    EXPECT_EQ(C_ActionHash("showscores"), 143693u);
    EXPECT_EQ(C_ActionHash("u"), 117u);
    EXPECT_EQ(C_ActionHash(""), 0u);
    C_RunText("key use moveright", false);
    // The command prints the hash of each word as eight hex digits: 1033 for "use" is 00000409.
    EXPECT_EQ(console.Text(), " 00000409 00011268\n");
}

TEST_F(DispatchTest, QuotedTextsReadBackExactly)
{
    // Each text holds something the tokenizer would act on if it were not escaped: separators,
    // quotes, dollar signs, or a backslash at the end that could swallow the closing quote.
    const std::string texts[] = {
        "",           "a b",      "a;b",       "\"",      "$dt_words",
        "$$",         "$",        "C:\\dir\\", "trail\\", "a\\\"b",
        "\\\\",       "x\t\x01y", "a\\b",      "\\\"",    "; dtrec injected",
        "caf\xc3\xa9"};
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        Recorded.clear();
        C_RunText(("dtrec " + C_QuoteForArchive(text)).c_str(), false);
        // The word after the text exposes an escape that runs too far; with "trail\" a wrongly
        // escaped closing quote would pull "tail" into the same word.
        const char* words[] = {"dtrec", text.c_str(), "tail"};
        C_RunText(C_BuildCommandLine(3, words).c_str(), false);
        EXPECT_EQ(Recorded, (std::vector<std::string>{"dtrec|" + text, "dtrec|" + text + "|tail"}));
    }
}

TEST_F(DispatchTest, BuildCommandLineQuotesOnlyWhatNeedsIt)
{
    const char* words[] = {"echo", "a b", "c", "$x", ""};
    // Each word is followed by a blank, the last one included. A dollar sign is doubled but needs
    // no quotes, while an empty word needs them to exist at all.
    EXPECT_EQ(C_BuildCommandLine(5, words), "echo \"a b\" c $$x \"\" ");
    EXPECT_EQ(C_BuildCommandLine(0, words), "");
}

TEST_F(DispatchTest, IfRunsItsCommandOnlyWhenTheComparisonHolds)
{
    // A comparison without a command is valid and only sets the result. One without a value prints
    // nothing and runs nothing.
    const LineCase cases[] = {
        {"if dt_words eq \"A B\" dtrec yes", {"dtrec|yes"}, ""},
        {"if dt_words ne \"A B\" dtrec yes", {}, ""},
        {"if dt_words ne x dtrec \"a;b\" c", {"dtrec|a;b|c"}, ""},
        {"if dt_flag eq 0", {}, ""},
        {"if dt_nosuch eq 0 dtrec no", {}, "if: no cvar named dt_nosuch\n"},
        {"if dt_flag gt 0 dtrec no", {}, "if: no operator gt\nif: operators are eq, ne\n"},
        {"if dt_flag eq", {}, ""},
    };
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        Recorded.clear();
        console.Clear();
        C_RunText(c.text, false);
        EXPECT_EQ(Recorded, c.records);
        EXPECT_EQ(console.Text(), c.printed);
    }
    C_RunText("if dt_flag eq 0", false);
    EXPECT_TRUE(C_LastIfResult());
    // The result was true just before, so this shows that an incomplete comparison resets it to
    // false instead of keeping the old one.
    C_RunText("if dt_flag eq", false);
    EXPECT_FALSE(C_LastIfResult());
}

TEST_F(DispatchTest, SubstitutedTextIsNotRunAgainByIf)
{
    // The line is expanded once when it is split. The command behind if must get those words as
    // they are: a second reading would run "dtrec injected" and turn $dt_words into "A B".
    cvar_t payload("dt_payload", "x;dtrec injected", 0);
    cvar_t indirect("dt_indirect", "$dt_words", 0);
    C_RunText("if dt_flag eq 0 dtrec $dt_payload $dt_indirect", false);
    EXPECT_EQ(Recorded, std::vector<std::string>{"dtrec|x;dtrec injected|$dt_words"});
}

TEST_F(DispatchTest, EchoJoinsItsWords)
{
    C_RunText("echo a;echo b", false);
    C_RunText("echo \"a;b\"", false);
    C_RunText("echo $dt_words", false);
    C_RunText("echo", false);
    // A blank follows each word, so "a" prints as "a " and an echo without words prints an empty
    // line.
    EXPECT_EQ(console.Text(), "a \nb \na;b \nA B \n");
}

TEST_F(DispatchTest, NestedRunsKeepTheOuterWords)
{
    Alias("dt_nest_alias", "\"dtreentry inner from alias\"");
    // Four ways to reach the same command object again while it is running: directly, through an
    // alias, through if, and with a further level of nesting.
    const char* nested[] = {
        "dtreentry inner 1 2 3",
        "dt_nest_alias",
        "if dt_flag eq 0 dtreentry inner 4",
        "dtreentry outer \"dtreentry inner 5\"",
    };
    for (const char* text : nested)
    {
        SCOPED_TRACE(text);
        Recorded.clear();
        const char* words[] = {"dtreentry", "outer", text};
        // Building the line quotes the nested text, so that it arrives as the single word argv[2]
        // even when it holds quotes itself.
        C_RunText(C_BuildCommandLine(3, words).c_str(), false);
        ASSERT_FALSE(Recorded.empty());
        // The inner runs record first, so the verdict of the outermost command is the last entry.
        EXPECT_EQ(Recorded.back(), "kept");
    }
    DConsoleCommand* command = C_FindCommand("dtreentry");
    ASSERT_NE(command, nullptr);
    // The words live only as long as the run, so the command must not keep a pointer to them
    // afterwards.
    EXPECT_EQ(command->argc, 0);
    EXPECT_EQ(command->argv, nullptr);
}

TEST_F(DispatchTest, AnErrorLeavesTheDispatcherAsItWas)
{
    TempDir dir;
    dir.Write("throw.cfg", "dtthrow\n");
    Alias("dt_throw_alias", "dtthrow");
    const std::string exec = "exec " + dir.File("throw.cfg");
    // A second run finds no alias still running and no script still on the exec stack.
    for (const std::string& text :
         {std::string("dtthrow a b"), std::string("dt_throw_alias"), exec})
    {
        SCOPED_TRACE(text);
        // The exception has to pass through alias and exec to the caller, and each level must undo
        // its state on the way.
        EXPECT_THROW(C_RunText(text.c_str(), false), CRecoverableError);
        EXPECT_THROW(C_RunText(text.c_str(), false), CRecoverableError);
    }
    // An alias still marked as running or a script left on the stack would have printed a
    // recursion warning in the second run.
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(C_FindCommand("dtthrow")->argc, 0);
    C_RunText("dtrec after", false);
    EXPECT_EQ(Recorded, std::vector<std::string>{"dtrec|after"});
}

TEST_F(DispatchTest, AliasDefinesListsAndDeletes)
{
    // One quoted text is stored as given. Several words are joined again with quotes where needed,
    // which is why the second alias is listed below with "b c" quoted and a blank at its end.
    Alias("dt_two", "\"dtrec c1;dtrec c2\"");
    Alias("dt_words_alias", "dtrec a \"b c\"");
    C_RunText("dt_two; dt_words_alias", false);
    EXPECT_EQ(Recorded, (std::vector<std::string>{"dtrec|c1", "dtrec|c2", "dtrec|a|b c"}));
    EXPECT_EQ(C_KnownNameCount("dt_two"), 1);

    C_RunText("alias", false);
    EXPECT_TRUE(console.Contains("Current alias commands:\n"));
    EXPECT_TRUE(console.Contains("dt_two : dtrec c1;dtrec c2\n"));
    EXPECT_TRUE(console.Contains("dt_words_alias : dtrec a \"b c\" \n"));

    console.Clear();
    // The first command deletes the alias, so the second finds none. A real command can be neither
    // redefined nor deleted through alias.
    C_RunText("alias dt_two; alias dt_two; alias dtrec x; alias dtrec", false);
    EXPECT_EQ(console.Text(), "dt_two: not an alias\n"
                              "dtrec: is a command, can not become an alias\n"
                              "dtrec: is a command, can not become an alias\n");
    EXPECT_EQ(C_FindCommand("dt_two"), nullptr);
    EXPECT_EQ(C_KnownNameCount("dt_two"), 0);
    EXPECT_FALSE(C_FindCommand("dtrec")->IsAlias());
}

TEST_F(DispatchTest, ARecursiveAliasWarnsOnce)
{
    // An alias that is still running is refused when it is met again. In the pair, dt_ping runs
    // dt_pong, whose call back to dt_ping is the one that is ignored, so one warning appears.
    Alias("dt_loop", "dt_loop");
    Alias("dt_ping", "dt_pong");
    Alias("dt_pong", "dt_ping");
    C_RunText("dt_loop", false);
    EXPECT_EQ(console.Text(), "warning: ignored recursive alias\n");
    console.Clear();
    C_RunText("dt_ping", false);
    EXPECT_EQ(console.Text(), "warning: ignored recursive alias\n");
}

TEST_F(DispatchTest, AnAliasMayDeleteOrRedefineItself)
{
    // The alias object goes away while its text is being run, so the rest of that text must not
    // depend on it. The words after dtrec are not quoted and arrive as two.
    Alias("dt_self", "\"alias dt_self; dtrec still running\"");
    C_RunText("dt_self", false);
    EXPECT_EQ(C_FindCommand("dt_self"), nullptr);

    // The first run finishes the old text and records "first"; only the second run uses the new
    // one.
    Alias("dt_again", "\"alias dt_again dtrec redefined; dtrec first\"");
    C_RunText("dt_again", false);
    C_RunText("dt_again", false);
    EXPECT_EQ(Recorded,
              (std::vector<std::string>{"dtrec|still|running", "dtrec|first", "dtrec|redefined"}));
}

TEST_F(DispatchTest, ArchivedAliasesRunTheSameAfterReading)
{
    // The literal stands for a text with quotes, a semicolon, an escaped quote, a variable and
    // backslashes outside quotes. The alias stores it unexpanded, and $dt_words gets its value
    // when the alias runs.
    const std::string text = "dtrec \"a;b\" \"q\\\"uote\" $dt_words C:\\dir\\ ";
    Alias("dt_archived", C_QuoteForArchive(text));
    Alias("$dt odd", C_QuoteForArchive("$dt_words"));
    C_RunText("dt_archived", false);
    ASSERT_EQ(C_FindCommand("dt_archived")->IsAlias(), true);

    TempDir dir;
    FILE* file = fopen(dir.File("aliases.cfg").c_str(), "w");
    ASSERT_NE(file, nullptr);
    C_ArchiveAliases(file);
    fclose(file);
    const std::string archived = ReadFile(dir.File("aliases.cfg"));
    // The dollar signs are doubled in the file, in name and text alike, because exec expands
    // variables when it reads the line back.
    EXPECT_NE(archived.find("alias \"$$dt odd\" \"$$dt_words\"\n"), std::string::npos);

    // With the aliases deleted first, what runs below can only have come from the file.
    C_RunText("alias dt_archived; alias \"$$dt odd\"", false);
    ASSERT_EQ(C_FindCommand("dt_archived"), nullptr);
    C_RunText(("exec " + dir.File("aliases.cfg")).c_str(), false);
    C_RunText("dt_archived", false);
    ASSERT_EQ(Recorded.size(), 2u);
    EXPECT_EQ(Recorded[0], "dtrec|a;b|q\"uote|A B|C:\\dir\\");
    EXPECT_EQ(Recorded[1], Recorded[0]);
    DConsoleCommand* odd = C_FindCommand("$dt odd");
    ASSERT_NE(odd, nullptr);
    // The stored text has its single dollar again, so archiving and reading have cancelled out.
    EXPECT_EQ(static_cast<DConsoleAlias*>(odd)->m_Command, "$dt_words");
}

TEST_F(DispatchTest, CmdlistCountsActionsAndCommands)
{
    Alias("dt_listed_alias", "dtrec");
    // The number of commands without aliases is fetched first, and the console is cleared so that
    // only the output of cmdlist is examined.
    const int entries = C_ListCommands(false);
    console.Clear();
    C_RunText("cmdlist", false);
    const std::string text = console.Text();
    EXPECT_EQ(text.rfind("+use\n-use\n+back\n-back\n", 0), 0u);
    EXPECT_NE(text.find("+showscores\n-showscores\n"), std::string::npos);
    EXPECT_NE(text.find("\ndtrec\n"), std::string::npos);
    EXPECT_EQ(text.find("dt_listed_alias"), std::string::npos);
    // The 36 extra entries are 18 actions, numbered 0 to 17, each listed once with plus and once
    // with minus.
    const std::string count = std::to_string(entries + 36) + " commands\n";
    EXPECT_EQ(text.substr(text.size() - count.size()), count);
    EXPECT_EQ(C_KnownNameCount("+use"), 1);
    EXPECT_EQ(C_KnownNameCount("-showscores"), 1);
}

class DispatchScriptTest : public DispatchTest
{
protected:
    // Returns the full path because the dispatcher's messages quote it.
    std::string Exec(const std::string& name)
    {
        C_RunText(("exec " + dir.File(name)).c_str(), false);
        return dir.File(name);
    }
    TempDir dir;
};

TEST_F(DispatchScriptTest, ScriptsRunLineByLine)
{
    // Carriage returns and empty lines are dropped, and two slashes start a comment. A single
    // slash is no comment and runs as an unknown command, and the last line runs without a
    // newline.
    dir.Write("plain.cfg",
              "dtrec a\r\n// comment\r\n\r\n//\ndtrec \"b;c\"; dtrec d\n/\ndtrec last");
    Exec("plain.cfg");
    EXPECT_EQ(Recorded,
              (std::vector<std::string>{"dtrec|a", "dtrec|b;c", "dtrec|d", "dtrec|last"}));
    EXPECT_EQ(console.Text(), "Unknown command \"/\"\n");

    console.Clear();
    const std::string missing = Exec("missing.cfg");
    EXPECT_EQ(console.Text(), "Could not open \"" + missing + "\"\n");
    // Nothing is checked here except that exec without a file name returns.
    C_RunText("exec", false);
}

TEST_F(DispatchScriptTest, OnlyARegularFileOfSaneSizeRunsAsAScript)
{
    // Opening a pipe that nobody writes to would normally block, so a script reader that does not
    // look at the file type would hang here.
    ASSERT_EQ(mkfifo(dir.File("fifo.cfg").c_str(), 0600), 0);
    // The one command lies behind a full limit's worth of newlines. It must not run, and the
    // message shows that the file is refused as a whole rather than cut.
    dir.Write("huge.cfg", std::string(MAX_SCRIPT_FILE_BYTES, '\n') + "dtrec late\n");
    struct Case
    {
        const char* name;
        const char* problem;
    };
    const Case cases[] = {
        {"fifo.cfg", "not a regular file"},
        {"huge.cfg", "larger than 1048576 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        console.Clear();
        const std::string path = Exec(c.name);
        EXPECT_EQ(console.Text(), "Could not read \"" + path + "\": " + c.problem + "\n");
    }
    EXPECT_TRUE(Recorded.empty());
}

TEST_F(DispatchScriptTest, ASelfExecutingScriptIsRefusedAndGoesOn)
{
    // The inner exec is refused, but the script that asked for it carries on with its next line.
    dir.Write("self.cfg", "exec " + dir.File("self.cfg") + "\ndtrec next\n");
    const std::string path = Exec("self.cfg");
    EXPECT_EQ(console.Text(), "Ignoring recursive exec \"" + path + "\"\n");
    EXPECT_EQ(Recorded, std::vector<std::string>{"dtrec|next"});
    // The stack is empty again, so the same script runs once more.
    Exec("self.cfg");
    EXPECT_EQ(Recorded.size(), 2u);
}

TEST_F(DispatchScriptTest, ExecNestsThirtyTwoDeep)
{
    // Each script starts the next one before its own dtrec. s1 to s32 fill the stack and s33 is
    // refused, so the records come while the chain unwinds, with 32 first and 1 last.
    constexpr int CHAIN = 33;
    for (int i = 1; i <= CHAIN; ++i)
        dir.Write("s" + std::to_string(i), "exec " + dir.File("s" + std::to_string(i + 1)) +
                                               "\ndtrec " + std::to_string(i) + "\n");
    Exec("s1");
    EXPECT_EQ(console.Text(), "Ignoring recursive exec \"" + dir.File("s33") + "\"\n");
    ASSERT_EQ(Recorded.size(), 32u);
    EXPECT_EQ(Recorded.front(), "dtrec|32");
    EXPECT_EQ(Recorded.back(), "dtrec|1");
}

TEST_F(DispatchScriptTest, ConditionsChooseOneBranch)
{
    // The line after #endif runs for both values, which shows that skipping ends there.
    dir.Write("cond.cfg", "#if dt_flag eq 1\ndtrec yes\n#else\ndtrec no\n#endif\ndtrec both\n");
    for (const char* value : {"1", "0"})
    {
        SCOPED_TRACE(value);
        Recorded.clear();
        dt_flag.Set(value);
        Exec("cond.cfg");
        const std::string branch = std::string(value) == "1" ? "dtrec|yes" : "dtrec|no";
        EXPECT_EQ(Recorded, (std::vector<std::string>{branch, "dtrec|both"}));
    }
    dt_flag.Set("0");
    EXPECT_TRUE(console.Text().empty());
}

TEST_F(DispatchScriptTest, ConditionsOutliveTheirScript)
{
    // The open #if belongs to the dispatcher, not to the file. dt_flag is 0, so the next script
    // starts out skipped and its own #else switches the lines back on; its #endif then closes the
    // condition for later tests.
    dir.Write("open.cfg", "#if dt_flag eq 1\n");
    dir.Write("body.cfg", "dtrec skipped\n#else\ndtrec taken\n#endif\n");
    Exec("open.cfg");
    Exec("body.cfg");
    EXPECT_EQ(Recorded, std::vector<std::string>{"dtrec|taken"});
}

TEST_F(DispatchScriptTest, StrayDirectivesAreReported)
{
    // Without an open condition the directives are reported and ignored, and the script goes on.
    dir.Write("stray.cfg", "#else\n#endif\ndtrec ok\n");
    Exec("stray.cfg");
    EXPECT_EQ(console.Text(), "Ignoring stray #else\nIgnoring stray #endif\n");
    EXPECT_EQ(Recorded, std::vector<std::string>{"dtrec|ok"});
}

TEST_F(DispatchTest, LongWordsAreCutAtTheTokenLimit)
{
    const std::string longWord(20000, 'x');
    // A word is cut after 8191 characters, whether plain, quoted or taken from a variable. The
    // surplus is dropped rather than turned into another word, so "tail" is still the next one.
    C_RunText(("dtrec " + longWord + " \"" + longWord + "\" tail").c_str(), false);
    cvar_t big("dt_big", longWord.c_str(), 0);
    C_RunText("dtrec $dt_big", false);
    const std::string cut = "dtrec|" + std::string(8191, 'x');
    EXPECT_EQ(Recorded,
              (std::vector<std::string>{cut + "|" + std::string(8191, 'x') + "|tail", cut}));
}

class DispatchCommandLineTest : public DispatchTest
{
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        // Args is global to the process; the copy allows TearDown to put back the real arguments.
        m_Saved = Args.All();
    }
    void TearDown() override
    {
        Args.SetArgs(m_Saved);
        DispatchTest::TearDown();
    }

private:
    std::vector<std::string> m_Saved;
};

TEST_F(DispatchCommandLineTest, PlusCommandsRunByKind)
{
    cvar_t value("dt_cmdline", "0", 0);
    // A plus word takes the following words until one that begins with plus or minus. That drops
    // "-opt x", and it also cuts "-5" from the last +set, which is left without a value.
    Args.SetArgs({"tovsrv", "plain", "+dtrec", "a", "b c", "-opt", "x", "+set", "dt_cmdline", "7",
                  "+dtrec", "c;dtrec d", "$dt_words", "+set", "dt_cmdline", "-5"});
    // The first pass runs the +set commands and the second the others. The failed +set prints its
    // usage text here and must not appear again in the second pass.
    C_RunCommandLine(true);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_EQ(value.string, "7");
    EXPECT_EQ(console.Text(), "usage: set <variable> <value>\n");

    console.Clear();
    C_RunCommandLine(false);
    // Each argument stays one word as it was passed: the semicolon does not split it, and
    // $dt_words is not expanded.
    EXPECT_EQ(Recorded, (std::vector<std::string>{"dtrec|a|b c", "dtrec|c;dtrec d|$dt_words"}));
    EXPECT_EQ(value.string, "7");
    EXPECT_TRUE(console.Text().empty());
}

TEST(DispatchDeathTest, SecretVariablesAreShownMasked)
{
    ExpectChildPasses(
        []
        {
            ConsoleCapture console;
            // ForceSet puts the value in even if the variable is write protected at this point.
            rcon_password.ForceSet("hunter2");
            C_RunText("rcon_password", false);
            C_RunText("echo $rcon_password", false);
            // Substitution treats the secret like an unknown variable and leaves the name as
            // typed, so echo can not be used to get round the mask.
            EXPECT_EQ(console.Text(), "\"rcon_password\" is \"********\"\n$rcon_password \n");
        });
}

} // namespace
