// Console variables: registration, numbers, flags, latching, hooks and the variable commands.
// Cases that lock, enable callbacks or apply latched values run in a child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "child_checks.h"
#include "test_support.h"

namespace
{
// Frees a variable that set created on the heap, so later suites see the list as it was.
void DeleteUserMade(const char* name)
{
    cvar_t* var = C_FindCvar(name);
    ASSERT_NE(var, nullptr) << name;
    // Only an object that set allocated may be deleted here; deleting one with static or automatic
    // storage would be undefined. The destructor also takes it off the list.
    ASSERT_TRUE(var->flags & CVF_HEAP) << name;
    delete var;
}

// The console text a command line prints, without time stamps.
std::string Console(const std::string& line)
{
    ConsoleCapture console;
    C_RunText(line.c_str(), false);
    return console.Text();
}

std::string Archived()
{
    char* buffer = nullptr;
    size_t size = 0;
    // The memory stream sets buffer and size reliably only once it is flushed or closed, so the
    // text is copied after fclose. The buffer then belongs to the caller and must be freed.
    FILE* file = open_memstream(&buffer, &size);
    C_ArchiveCvars(file);
    fclose(file);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// The counter runs on across tests in one process; a test that reads it sets it to 0 at the point
// where counting should begin.
int CallbackRuns = 0;
void CountCallback(cvar_t& /*var*/)
{
    ++CallbackRuns;
}

std::vector<std::string> CalledBack;
void RecordCallback(cvar_t& var)
{
    CalledBack.push_back(var.name);
}

// Text and flags are copied during the call, so a test sees the state the notifier saw, not what
// the variable became afterwards.
int NotifierRuns = 0;
std::string NotifiedText;
uint32_t NotifiedFlags = 0;
void RecordNotification(cvar_t& var)
{
    ++NotifierRuns;
    NotifiedText = var.string;
    NotifiedFlags = var.flags;
}
} // namespace

TEST(CvarTest, ConstructionLinksAtTheHeadAndDestructionUnlinks)
{
    {
        cvar_t older("test_older", "1", CVF_ARCHIVE);
        cvar_t var("test_construct", "42", CVF_ARCHIVE);
        EXPECT_EQ(C_FirstCvar(), &var);
        EXPECT_EQ(var.next, &older);
        EXPECT_EQ(var.string, "42");
        EXPECT_EQ(var.defaultString, "42");
        EXPECT_FLOAT_EQ(var.value, 42);
        // CVF_DEFAULT is added by the constructor and marks a value that nobody has set yet.
        EXPECT_EQ(var.flags, CVF_ARCHIVE | CVF_DEFAULT);

        // The impossible pointer shows that C_FindCvar really writes null for the list head,
        // rather than leaving prev as it was.
        cvar_t* prev = reinterpret_cast<cvar_t*>(1);
        EXPECT_EQ(C_FindCvar("TEST_Construct", &prev), &var);
        EXPECT_EQ(prev, nullptr);
        EXPECT_EQ(C_FindCvar("test_older", &prev), &older);
        EXPECT_EQ(prev, &var);
    }
    // Both objects left their scope, newest first, so each was the list head when its destructor
    // ran.
    EXPECT_EQ(C_FindCvar("test_construct"), nullptr);
    EXPECT_EQ(C_FindCvar("test_older"), nullptr);
}

TEST(CvarTest, UnnamedVariablesAreNeverListed)
{
    cvar_t* head = C_FirstCvar();
    // A null name and an empty one both keep the variable off the list, yet its value still works.
    cvar_t unnamed(nullptr, "5", 0);
    cvar_t empty("", "6", 0);
    EXPECT_EQ(C_FirstCvar(), head);
    EXPECT_EQ(unnamed.string, "5");
    EXPECT_EQ(C_FindCvar(""), nullptr);
}

TEST(CvarTest, ValueIsTheLeadingNumberOfTheText)
{
    // As with strtod, leading blanks are skipped and reading stops at the first character that can
    // not belong to the number: "-.5x" gives -0.5. Text without a number counts as 0, and the text
    // itself is kept unchanged in each case.
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        {"20", 20}, {"2.5", 2.5f}, {"-3", -3}, {"1e3", 1000}, {"12abc", 12},
        {"abc", 0}, {"", 0},       {" 7", 7},  {"0.1", 0.1f}, {"-.5x", -0.5f},
    };
    cvar_t var("test_value", nullptr, 0);
    for (const auto& c : cases)
    {
        var.Set(c.text);
        EXPECT_EQ(var.value, c.value) << c.text;
        EXPECT_EQ(var.string, c.text);
    }
    // Null is accepted and stored as the empty text, the same as the null default in the
    // constructor above.
    var.Set(nullptr);
    EXPECT_EQ(var.string, "");
}

TEST(CvarTest, SetValueKeepsTheNumber)
{
    // Six significant digits would turn 1234567 into 1.23457e+06, so the text needs more
    // precision, but 0.1 must still not grow a tail of digits. Negative zero loses its sign, and a
    // number as large as 1e20 goes over to an exponent.
    const struct
    {
        double number;
        const char* text;
    } cases[] = {
        {20, "20"}, {1234567, "1234567"}, {-3, "-3"},      {2.5, "2.5"}, {0.1, "0.1"},
        {0, "0"},   {-0.0, "0"},          {1e20, "1e+20"},
    };
    cvar_t var("test_setvalue", nullptr, 0);
    for (const auto& c : cases)
    {
        var.SetValue(c.number);
        EXPECT_EQ(var.string, c.text) << c.number;
    }
    var.SetValue(1.0 / 3);
    // One third has no short decimal form, so the test asks for a text that reads back as exactly
    // the same double instead of fixing its digits.
    EXPECT_EQ(strtod(var.cstring(), nullptr), 1.0 / 3) << var.string;
}

TEST(CvarTest, ChangesMarkTheVariable)
{
    cvar_t var("test_marks", "a", CVF_ARCHIVE);
    EXPECT_FALSE(var.flags & CVF_CHANGED);
    var.Set("b");
    // Comparing the whole flag word shows that Set also removed CVF_DEFAULT, while CVF_ARCHIVE
    // stayed.
    EXPECT_EQ(var.flags, CVF_ARCHIVE | CVF_CHANGED);
}

TEST(CvarTest, ReRegistrationTakesOverTheTextAndUnlinksTheOldOne)
{
    // The heap object lets the test destroy the replaced variable while its successor is still
    // alive, the reverse of the usual scope order.
    auto first = std::make_unique<cvar_t>("test_twice", "one", CVF_ARCHIVE);
    first->Set("kept");
    {
        cvar_t second("TEST_TWICE", "two", 0);
        EXPECT_EQ(second.string, "kept");
        // The text is taken over but the flags are not: CVF_ARCHIVE and CVF_CHANGED of the first
        // object are gone, and CVF_DEFAULT is set although "kept" is not the default "two".
        EXPECT_EQ(second.flags, CVF_DEFAULT);
        EXPECT_EQ(C_FindCvar("test_twice"), &second);

        // The replaced object's destructor must leave the new one linked.
        first.reset();
        EXPECT_EQ(C_FindCvar("test_twice"), &second);
    }
    EXPECT_EQ(C_FindCvar("test_twice"), nullptr);
}

TEST(CvarTest, ReRegistrationDeletesAVariableMadeBySet)
{
    // This is the order in which a config file sets a variable before the code that owns it
    // registers it.
    Console("set test_heapfirst hello");
    ASSERT_NE(C_FindCvar("test_heapfirst"), nullptr);
    // LeakSanitizer reports the heap object if it is not deleted here.
    cvar_t var("test_heapfirst", "default", CVF_ARCHIVE);
    EXPECT_EQ(var.string, "hello");
    EXPECT_EQ(C_FindCvar("test_heapfirst"), &var);
    // The list is walked to its end because C_FindCvar stops at a match and would hide a second
    // entry of the same name.
    int named = 0;
    for (const cvar_t* v = C_FirstCvar(); v != nullptr; v = v->next)
        if (v->name == "test_heapfirst") ++named;
    EXPECT_EQ(named, 1);
}

TEST(CvarTest, SetCreatesUnknownNames)
{
    EXPECT_EQ(Console("set test_typed 5"), "");
    const cvar_t* typed = C_FindCvar("test_typed");
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->string, "5");
    // CVF_CHANGED is masked out, so the test does not depend on whether creation counts as a
    // change.
    EXPECT_EQ(typed->flags & ~CVF_CHANGED, CVF_USERMADE | CVF_HEAP);

    // While a config is loading, a variable made by set also gets CVF_ARCHIVE, so it is written
    // out again. The mode is global and has to be switched off before the next command.
    C_SetConfigLoading(true);
    Console("set test_loaded 6");
    C_SetConfigLoading(false);
    const cvar_t* loaded = C_FindCvar("test_loaded");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->flags & ~CVF_CHANGED, CVF_USERMADE | CVF_HEAP | CVF_ARCHIVE);

    // No scope owns these two objects, so without this they would stay on the list for later
    // tests.
    DeleteUserMade("test_typed");
    DeleteUserMade("test_loaded");
}

TEST(CvarTest, SetNeedsANameAndOneValue)
{
    // New variables are linked at the head, so an unchanged head shows that none of the refused
    // lines created one.
    cvar_t* head = C_FirstCvar();
    for (const char* line : {"set", "set test_usage", "set test_usage a b", "set \"\" x"})
        EXPECT_EQ(Console(line), "usage: set <variable> <value>\n") << line;
    EXPECT_EQ(C_FirstCvar(), head);
}

TEST(CvarTest, GetPrintsTheRegisteredName)
{
    cvar_t var("test_Get", "v a l", 0);
    // The lookup ignores case, but the answer shows the spelling used at registration. For an
    // unknown name the typed word is all there is to show.
    EXPECT_EQ(Console("get TEST_GET"), "\"test_Get\" is \"v a l\"\n");
    EXPECT_EQ(Console("get test_nothing_here"), "\"test_nothing_here\" is unset\n");
    EXPECT_EQ(Console("get"), "get: need variable name\n");
}

TEST(CvarTest, ToggleFlipsBetweenZeroAndOne)
{
    // The switch goes by the number, not the text: "abc" and "" read as 0 and become 1, while any
    // other number, such as 2.5, becomes 0.
    const struct
    {
        const char* from;
        const char* to;
    } cases[] = {{"abc", "1"}, {"0", "1"}, {"1", "0"}, {"2.5", "0"}, {"", "1"}};
    cvar_t var("test_toggle", nullptr, 0);
    for (const auto& c : cases)
    {
        var.Set(c.from);
        EXPECT_EQ(Console("toggle test_toggle"),
                  std::string("\"test_toggle\" is \"") + c.to + "\"\n")
            << c.from;
        EXPECT_EQ(var.string, c.to);
    }
    // A missing name and an unknown one are both ignored without a message.
    EXPECT_EQ(Console("toggle"), "");
    EXPECT_EQ(Console("toggle test_nothing_here"), "");
}

TEST(CvarTest, CvarlistShowsFlagsNewestFirstAndTheCount)
{
    // Declared in the reverse of the expected output, because the list runs from the newest to the
    // oldest.
    cvar_t plain("test_list_plain", "p", 0);
    cvar_t made("test_list_made", "m", CVF_USERMADE);
    cvar_t latch("test_list_latch", "l", CVF_LATCH | CVF_USERMADE);
    cvar_t all("test_list_all", "x y",
               CVF_ARCHIVE | CVF_USERINFO | CVF_SERVERINFO | CVF_WRITEPROTECT | CVF_LATCH |
                   CVF_USERMADE);
    // Other variables of the process are on the list too, so the total is counted here rather than
    // written as a fixed number.
    int count = 0;
    for (const cvar_t* var = C_FirstCvar(); var != nullptr; var = var->next)
        ++count;

    const std::string text = Console("cvarlist");
    // The first three columns stand for archive, userinfo and serverinfo. The fourth has room for
    // one mark: write protection wins over the latch, and the latch wins over user made, so
    // test_list_all shows "-" though it has all three flags.
    const std::string expected = "AUS- test_list_all \"x y\"\n"
                                 "   L test_list_latch \"l\"\n"
                                 "   * test_list_made \"m\"\n"
                                 "     test_list_plain \"p\"\n";
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    const std::string countLine = std::to_string(count) + " cvars\n";
    EXPECT_EQ(text.substr(text.size() - countLine.size()), countLine);
}

TEST(CvarTest, ArchiveWritesArchivedVariablesAndWaitingValues)
{
    cvar_t skipped("test_arch_skipped", "s", 0);
    cvar_t plain("test_arch_plain", "a b", CVF_ARCHIVE);
    cvar_t latch("test_arch_latch", "old", CVF_ARCHIVE | CVF_LATCH);
    // A latched variable keeps its present text, and the new one waits beside it. The archive
    // writes the waiting text, or the change would be lost if the program ended before the next
    // map.
    latch.Set("waiting");
    EXPECT_EQ(latch.string, "old");

    const std::string text = Archived();
    EXPECT_EQ(text.rfind("set test_arch_latch \"waiting\"\nset test_arch_plain \"a b\"\n", 0), 0u)
        << text;
    EXPECT_EQ(text.find("test_arch_skipped"), std::string::npos);
}

TEST(CvarTest, LatchedSetWaitsAndSaysSo)
{
    cvar_t var("test_latched", "1", CVF_LATCH);
    // Setting the value it already has is no change, so no notice appears.
    EXPECT_EQ(Console("set test_latched 1"), "");
    EXPECT_EQ(Console("set test_latched 2"), "test_latched will be changed for next game.\n");
    EXPECT_EQ(Console("get test_latched"), "\"test_latched\" is \"1\"\n");
    // The waiting text sits in its own field; both string and value stay at 1 until it is applied.
    EXPECT_EQ(var.latched, "2");
    EXPECT_FLOAT_EQ(var.value, 1);
}

TEST(CvarDeathTest, LatchedValuesApplyAtTheNextMap)
{
    ExpectChildPasses(
        []
        {
            cvar_t var("test_latched", "1", CVF_LATCH | CVF_ARCHIVE, CountCallback);
            cvar_t changed("test_changed", "a", 0);
            C_EnableCvarCallbacks();
            // Enabling callbacks already runs those that are registered, so the count starts after
            // it.
            CallbackRuns = 0;
            var.Set("2");
            changed.Set("b");
            // A latched set does not call back yet; the one call comes when C_SetLatchedCvars
            // applies the value.
            EXPECT_EQ(CallbackRuns, 0);

            C_SetLatchedCvars();
            EXPECT_EQ(var.string, "2");
            EXPECT_FLOAT_EQ(var.value, 2);
            EXPECT_EQ(var.latched, std::nullopt);
            EXPECT_EQ(CallbackRuns, 1);
            // The whole flag word is compared: applying the latched values also clears
            // CVF_CHANGED, even on "test_changed", which is not latched.
            EXPECT_EQ(var.flags, CVF_LATCH | CVF_ARCHIVE);
            EXPECT_EQ(changed.flags, 0u);
            EXPECT_EQ(Console("get test_latched"), "\"test_latched\" is \"2\"\n");
        });
}

TEST(CvarDeathTest, TheNextMapTakesTheLastValueSetEvenAnEmptyOne)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> sets;
        const char* atNextMap;
    };
    // "Nothing set" and "set to empty" must end differently, so an empty text can not serve as the
    // mark for "no value waiting"; latched is an optional for this reason. With several sets
    // before the map, the last one counts: "def" and then "" gives "".
    const Case cases[] = {
        {"nothing set", {}, "abc"},
        {"a new text", {"def"}, "def"},
        {"back to empty", {""}, ""},
        {"empty, then a text", {"", "def"}, "def"},
        {"a text, then empty", {"def", ""}, ""},
    };
    // A child, because the next map applies every latched variable of the process.
    ExpectChildPasses(
        [&cases]
        {
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                // Each case gets a new variable, which leaves the list at the end of the loop
                // body, so no waiting value can pass into the next case.
                cvar_t var("test_latched_empty", "abc", CVF_LATCH);
                for (const char* text : c.sets)
                    var.Set(text);
                EXPECT_EQ(var.string, "abc") << "nothing changes before the next map";
                C_SetLatchedCvars();
                EXPECT_EQ(var.string, c.atNextMap);
                EXPECT_EQ(var.latched, std::nullopt);
            }
        });
}

TEST(CvarDeathTest, CallbacksRunOnlyOnceEnabled)
{
    ExpectChildPasses(
        []
        {
            cvar_t older("test_cb_older", "1", 0, RecordCallback);
            cvar_t var("test_cb", "1", 0, RecordCallback);
            var.Set("2");
            // Before callbacks are enabled a change is stored, but its callback stays silent.
            EXPECT_TRUE(CalledBack.empty());

            C_EnableCvarCallbacks();
            // Enabling calls back at once, newest variable first, so that values set earlier take
            // effect. The untouched "test_cb_older" is called as well.
            EXPECT_EQ(CalledBack, (std::vector<std::string>{"test_cb", "test_cb_older"}));

            CalledBack.clear();
            var.Set("3");
            // From here on a change calls back for its own variable alone.
            EXPECT_EQ(CalledBack, std::vector<std::string>{"test_cb"});
        });
}

TEST(CvarDeathTest, ServerInfoChangesAreReappliedAndNotifiedOnce)
{
    ExpectChildPasses(
        []
        {
            cvar_t var("test_serverinfo", "1", CVF_SERVERINFO, CountCallback);
            C_EnableCvarCallbacks();
            C_SetServerInfoNotifier(RecordNotification);
            CallbackRuns = 0;
            NotifierRuns = 0;

            var.Set("7");
            // One set runs the callback twice, once for the change and once when the value is
            // applied again, while the notifier hears of it a single time.
            EXPECT_EQ(CallbackRuns, 2);
            EXPECT_EQ(NotifierRuns, 1);
            EXPECT_EQ(NotifiedText, "7");
            EXPECT_TRUE(NotifiedFlags & CVF_SERVERINFO);
            // The variable must come out with CVF_SERVERINFO still set and without a CVF_LATCH
            // left over from the change.
            EXPECT_EQ(var.flags & (CVF_SERVERINFO | CVF_LATCH), CVF_SERVERINFO);

            // A null notifier switches the reports off; the change itself still takes place, as
            // the last check shows.
            C_SetServerInfoNotifier(nullptr);
            var.Set("8");
            EXPECT_EQ(NotifierRuns, 1);
            EXPECT_EQ(var.string, "8");
        });
}

TEST(CvarDeathTest, WriteProtectionHoldsOnlyAfterTheLock)
{
    ExpectChildPasses(
        []
        {
            cvar_t var("test_port", "10666", CVF_WRITEPROTECT);
            // The set command prints its refusal for the flag alone, even before the lock, when
            // the value does change to 1.
            EXPECT_EQ(Console("set test_port 1"), "test_port is write protected.\n");
            EXPECT_EQ(var.string, "1");

            C_LockWriteProtected();
            EXPECT_EQ(Console("set test_port 2"), "test_port is write protected.\n");
            EXPECT_EQ(var.string, "1");
            // After the lock a direct Set is refused too, so code that has to change such a value
            // must use ForceSet.
            var.Set("3");
            EXPECT_EQ(var.string, "1");
            var.ForceSet("4");
            EXPECT_EQ(var.string, "4");
        });
}

TEST(CvarDeathTest, SecretsAreMaskedOnTheConsoleButNotInTheArchive)
{
    ExpectChildPasses(
        []
        {
            // The mask goes by the variable's name: nothing but CVF_ARCHIVE is passed in here, and
            // still the value is hidden.
            for (const char* name : {"rcon_password", "password", "spectate_password"})
            {
                cvar_t secret(name, "", CVF_ARCHIVE);
                // An empty secret is shown as empty, so an operator can tell that no password is
                // set.
                secret.Set("");
                EXPECT_EQ(Console(std::string("get ") + name),
                          "\"" + std::string(name) + "\" is \"\"\n");
                secret.Set("hunter2");
                // Eight stars stand for a value of seven characters, so the mask does not give
                // away the length.
                const std::string shown = "\"" + std::string(name) + "\" is \"********\"\n";
                EXPECT_EQ(Console(std::string("get ") + name), shown);
                // Typing the bare name prints the variable along a different path than get, and it
                // has to hide the value as well.
                EXPECT_EQ(Console(name), shown);
                const std::string list = Console("cvarlist");
                EXPECT_NE(list.find(std::string(name) + " \"********\""), std::string::npos);
                EXPECT_EQ(list.find("hunter2"), std::string::npos);
                // The archive is read back as commands, so it needs the real text; a mask written
                // here would become the password at the next start.
                EXPECT_NE(Archived().find("set " + std::string(name) + " \"hunter2\"\n"),
                          std::string::npos);
            }
        });
}
