// The system heap wrappers: empty requests still give a block, and an exhausted heap is the
// fatal error of the request, with its byte count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "child_checks.h"
#include "i_error.h"
#include "m_alloc.h"

namespace
{
TEST(SystemHeapTest, EmptyRequestsStillGiveABlock)
{
    void* grown = M_Malloc(16);
    const std::function<void*()> requests[] = {
        [] { return M_Malloc(0); },
        [] { return M_Calloc(0, 8); },
        [] { return M_Calloc(8, 0); },
        // The system's realloc frees the block for a size of 0 and returns nothing.
        [&grown] { return M_Realloc(grown, 0); },
    };
    for (const auto& request : requests)
    {
        void* block = request();
        EXPECT_NE(block, nullptr);
        std::free(block);
    }
}

// The address sanitizer ends the process on a failed allocation unless told otherwise when
// the process starts, so each child is started afresh with that option.
class SystemHeapDeathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* options = getenv("ASAN_OPTIONS");
        m_Saved = options != nullptr ? options : "";
        m_HadOptions = options != nullptr;
        setenv("ASAN_OPTIONS", (m_Saved + ":allocator_may_return_null=1").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_HadOptions)
            setenv("ASAN_OPTIONS", m_Saved.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
    }

private:
    std::string m_Saved;
    bool m_HadOptions = false;
};

TEST_F(SystemHeapDeathTest, ExhaustionIsFatalWithTheRequestedSize)
{
    constexpr size_t HUGE_SIZE = size_t(1) << 62;
    struct Case
    {
        std::function<void()> request;
        std::string message;
    };
    const Case cases[] = {
        {[] { M_Malloc(HUGE_SIZE); }, "Could not malloc " + std::to_string(HUGE_SIZE) + " bytes"},
        {[] { M_Calloc(HUGE_SIZE, 2); },
         "Could not calloc " + std::to_string(2 * HUGE_SIZE) + " bytes"},
        // A product that does not fit is shown as the largest size.
        {[] { M_Calloc(SIZE_MAX / 2, 4); },
         "Could not calloc " + std::to_string(SIZE_MAX) + " bytes"},
        {[] { M_Realloc(M_Malloc(16), HUGE_SIZE); },
         "Could not realloc " + std::to_string(HUGE_SIZE) + " bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        ExpectChildPasses(
            [&c]
            {
                std::string message = "(no error)";
                try
                {
                    c.request();
                }
                catch (const CFatalError& error)
                {
                    message = error.GetMessage();
                }
                EXPECT_EQ(message.substr(0, message.find('\n')), c.message);
            });
    }
}
} // namespace
