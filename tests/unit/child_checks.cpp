// Runs test code in a forked child with its EXPECT failures reported back, for cases that
// change process-wide state (locks, enabled callbacks, the exit-handler stack).
#include "child_checks.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "i_error.h"

namespace
{
// Turns whatever the body throws into a recorded failure, so an exception reaches the same results
// list as a failed EXPECT and the child still ends with its own exit code.
void RunCatching(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const CVarkError& error)
    {
        ADD_FAILURE() << "error: " << error.GetMessage();
    }
    catch (const std::exception& error)
    {
        ADD_FAILURE() << "exception: " << error.what();
    }
    catch (...)
    {
        ADD_FAILURE() << "unknown exception";
    }
}

[[noreturn]] void RunAndReport(const std::function<void()>& body)
{
    ::testing::TestPartResultArray results;
    {
        // Only failures raised on this thread are collected; those from threads the body starts
        // are not. The inner scope ends the interception before the results are read.
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        RunCatching(body);
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i)
    {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (!result.failed()) continue;
        ++failures;
        fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?",
                result.line_number(), result.message());
    }
    // _exit neither flushes stdio buffers nor runs exit handlers, so the messages are flushed by
    // hand.
    fflush(stderr);
    _exit(failures == 0 ? 0 : 1);
}
} // namespace

void ExpectChildPasses(const std::function<void()>& body)
{
    // The body runs in the child, so its changes to memory never reach the parent. The empty
    // pattern accepts any error output, leaving the exit code to decide.
    EXPECT_EXIT(RunAndReport(body), ::testing::ExitedWithCode(0), "");
}
