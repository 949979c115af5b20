// The exit-handler stack: order, overflow and handlers that fail. Each case runs in a child
// process, because the stack is process-wide.
#include <gtest/gtest.h>

#include <string>

#include "child_checks.h"
#include "i_error.h"
#include "i_exit.h"
#include "test_support.h"

namespace
{
// Each handler appends its own digit, so this string records which handlers ran and in what order.
// No case resets it between its own steps.
std::string Order;

void First()
{
    Order += "1";
}
void Second()
{
    Order += "2";
}
void Third()
{
    Order += "3";
}
void Throws()
{
    I_RaiseRecoverable("handler broke");
}

// Starts the child with an empty stack, whatever earlier tests pushed.
void EmptyTheStack()
{
    I_RunExitHandlers();
}
} // namespace

TEST(ExitHandlersDeathTest, RunLastPushedFirstAndOnlyOnce)
{
    ExpectChildPasses(
        []
        {
            EmptyTheStack();
            I_AddExitHandler(First);
            I_AddExitHandler(Second);
            I_AddExitHandler(Third);
            I_RunExitHandlers();
            EXPECT_EQ(Order, "321");
            // Running a handler takes it off the stack, so this second run finds nothing. If the
            // handlers stayed, the text would grow to "321321".
            I_RunExitHandlers();
            EXPECT_EQ(Order, "321");
        });
}

TEST(ExitHandlersDeathTest, AFailingHandlerIsReportedAndTheRestStillRun)
{
    ExpectChildPasses(
        []
        {
            EmptyTheStack();
            ConsoleCapture console;
            I_AddExitHandler(First);
            I_AddExitHandler(Throws);
            I_AddExitHandler(Third);
            I_RunExitHandlers();
            // Third adds 3, Throws adds nothing, and First still adds 1.
            EXPECT_EQ(Order, "31");
            EXPECT_TRUE(console.Contains("handler broke"));
        });
}

TEST(ExitHandlersDeathTest, TheSeventeenthHandlerIsFatal)
{
    ExpectChildPasses(
        []
        {
            EmptyTheStack();
            // These MAX_TERMS pushes stand outside the try because all of them must be accepted.
            // Only the next push may throw.
            for (int i = 0; i < MAX_TERMS; ++i)
                I_AddExitHandler(First);
            try
            {
                I_AddExitHandler(First);
                ADD_FAILURE() << "no error";
            }
            catch (const CFatalError& error)
            {
                // Searching backwards from position 0 can match only at the very start, so a
                // result of 0 means the message begins with this text. Whatever follows it is not
                // checked.
                EXPECT_EQ(
                    error.GetMessage().rfind(
                        "Too many exit functions registered.\nIncrease MAX_TERMS in i_main", 0),
                    0u);
            }
        });
}
