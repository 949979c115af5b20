// A small pool of worker threads that share out the items of one batch of independent work at
// a time with the calling thread, which waits until every item is done.
#include "m_workpool.h"

#include <algorithm>

#include "version.h"

REGISTER_VERSION(m_workpool_cpp);

namespace
{
// Items taken at a time: few enough to balance uneven items, enough to keep the lock quiet.
constexpr size_t CHUNK = 16;
} // namespace

WorkPool::~WorkPool()
{
    StopWorkers();
}

void WorkPool::StopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Wake.notify_all();
    for (std::thread& worker : m_Workers)
        worker.join();
    m_Workers.clear();
    m_Stop = false;
}

void WorkPool::Resize(size_t workers)
{
    if (workers == m_Workers.size()) return;
    StopWorkers();
    for (size_t i = 0; i < workers; ++i)
        m_Workers.emplace_back([this, seen = m_Generation] { WorkerLoop(seen); });
}

void WorkPool::Run(size_t count, int threads, const std::function<void(size_t)>& work)
{
    Resize(static_cast<size_t>(std::max(threads, 1) - 1));
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Work = &work;
        m_Count = count;
        m_Next = 0;
        m_Busy = m_Workers.size();
        ++m_Generation;
    }
    m_Wake.notify_all();
    Share();
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Finished.wait(lock, [this] { return m_Busy == 0; });
    m_Work = nullptr;
}

void WorkPool::Share()
{
    for (;;)
    {
        size_t first;
        const std::function<void(size_t)>* work;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Next >= m_Count) return;
            first = m_Next;
            m_Next = std::min(m_Count, m_Next + CHUNK);
            work = m_Work;
        }
        const size_t end = std::min(m_Count, first + CHUNK);
        for (size_t i = first; i < end; ++i)
            (*work)(i);
    }
}

void WorkPool::WorkerLoop(size_t seen)
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Wake.wait(lock, [&] { return m_Stop || m_Generation != seen; });
            if (m_Stop) return;
            seen = m_Generation;
        }
        Share();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            --m_Busy;
        }
        m_Finished.notify_one();
    }
}
