// The work pool: every item of a batch runs exactly once, whatever the number of items and
// threads, batch after batch, with the pool growing and shrinking between them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "m_workpool.h"

namespace
{
TEST(WorkPoolTest, EveryItemRunsOnceInEveryBatch)
{
    WorkPool pool;
    const struct
    {
        size_t items;
        int threads;
    } batches[] = {{0, 4},    {1, 4},  {15, 2}, {16, 2},  {17, 2}, {1000, 4},
                   {1000, 1}, {33, 8}, {5, 0},  {200, 3}, {200, 3}};
    for (const auto& batch : batches)
    {
        SCOPED_TRACE(testing::Message() << batch.items << " items on " << batch.threads);
        std::vector<std::atomic<int>> runs(batch.items);
        pool.Run(batch.items, batch.threads, [&](size_t i) { ++runs[i]; });
        for (size_t i = 0; i < batch.items; ++i)
            ASSERT_EQ(runs[i].load(), 1) << "item " << i;
    }
}

// Workers take items while the calling thread is busy with one: the first item waits until
// another thread has run one.
TEST(WorkPoolTest, ItemsAreSharedWithTheWorkers)
{
    WorkPool pool;
    constexpr size_t ITEMS = 256;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    auto distinct = [&]
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    };
    pool.Run(ITEMS, 4,
             [&](size_t i)
             {
                 {
                     const std::lock_guard<std::mutex> lock(mutex);
                     threads.insert(std::this_thread::get_id());
                 }
                 const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                 while (i == 0 && distinct() < 2 && std::chrono::steady_clock::now() < limit)
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
             });
    EXPECT_GT(threads.size(), 1u);
    EXPECT_LE(threads.size(), 4u);
}
} // namespace
