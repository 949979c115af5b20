// The server's console variables: the limits their changes keep and the messages the password
// settings print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_checks.h"
#include "sv_cvars.h"
#include "test_support.h"

namespace
{
// Passes tables of settings through cvar_t::Set and compares what is left in the variable, and for
// the passwords also the exact console text. A case refers to the live variable itself, so its Set
// changes shared state. Both tests run their body through ExpectChildPasses and call
// C_EnableCvarCallbacks there before the first Set.
struct ClampCase
{
    cvar_t& var;
    const char* text;
    const char* kept;
};

TEST(ServerCvarsTest, LimitsAreKeptOnEveryChange)
{
    ExpectChildPasses(
        []
        {
            C_EnableCvarCallbacks();
            // Takes one value beyond each end and one inside. maxplayers keeps to 0..255, so 300
            // becomes 255 and -1 becomes 0. skill keeps to 1..5, so 0 becomes 1 and 9 becomes 5.
            const ClampCase cases[] = {
                {maxplayers, "300", "255"}, {maxplayers, "-1", "0"}, {maxplayers, "8", "8"},
                {skill, "0", "1"},          {skill, "9", "5"},       {skill, "3", "3"},
            };
            for (const ClampCase& c : cases)
            {
                // Both are latched: the value waits for the next map, and is clamped then.
                c.var.Set(c.text);
                C_SetLatchedCvars();
                EXPECT_EQ(c.var.string, c.kept) << c.var.name << " " << c.text;
            }
        });
}

// printed holds the expected lines in order, and an empty list demands silence. kept is the
// variable's text after the Set.
struct PasswordCase
{
    const char* what;
    cvar_t& var;
    const char* text;
    std::vector<std::string> printed;
    const char* kept;
};

TEST(ServerCvarsTest, PasswordSettingsSayWhatTheyDo)
{
    ExpectChildPasses(
        []
        {
            {
                // The inner block ends this capture before the cases open their own.
                ConsoleCapture startup;
                C_EnableCvarCallbacks();
                EXPECT_FALSE(startup.Contains("password")) << "nothing to report at start-up";
            }
            const std::string unchecked =
                "The connection protocol carries no password: it is not checked\n";
            // The order matters for the rcon cases, which share one variable. "secret" is set and
            // then cleared with a message; "abcd", one character short, leaves it empty; setting
            // "" on the empty value then prints nothing.
            const PasswordCase cases[] = {
                {"join password",
                 password,
                 "letmein",
                 {"join password set\n", unchecked},
                 "letmein"},
                {"spectator password",
                 spectate_password,
                 "watch",
                 {"spectate password set\n", unchecked},
                 "watch"},
                {"rcon password", rcon_password, "secret", {"rcon password set\n"}, "secret"},
                {"rcon password cleared", rcon_password, "", {"rcon password cleared\n"}, ""},
                {"rcon password too short",
                 rcon_password,
                 "abcd",
                 {"rcon password must be at least 5 characters\n"},
                 ""},
                {"nothing set, nothing cleared", rcon_password, "", {}, ""},
                {"exactly five characters",
                 rcon_password,
                 "abcde",
                 {"rcon password set\n"},
                 "abcde"},
            };
            for (const PasswordCase& c : cases)
            {
                ConsoleCapture console;
                c.var.Set(c.text);
                std::string expected;
                for (const std::string& line : c.printed)
                    expected += line;
                // The whole text is compared, so an extra or reordered line fails as well as a
                // missing one.
                EXPECT_EQ(console.Text(), expected) << c.what;
                EXPECT_EQ(c.var.string, c.kept) << c.what;
            }
        });
}
} // namespace
