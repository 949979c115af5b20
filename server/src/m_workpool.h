// A small pool of worker threads that share out the items of one batch of independent work at
// a time with the calling thread, which waits until every item is done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkPool
{
public:
    WorkPool() = default;
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Runs work(i) for every i below count, on the calling thread and threads - 1 workers,
    // items taken in chunks; returns when all are done. work must not throw.
    void Run(size_t count, int threads, const std::function<void(size_t)>& work);

private:
    void Resize(size_t workers);
    void StopWorkers();
    // seen: the last batch this worker took part in.
    void WorkerLoop(size_t seen);
    // Takes chunks of the current batch until none is left.
    void Share();

    std::vector<std::thread> m_Workers;
    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Finished;
    const std::function<void(size_t)>* m_Work = nullptr;
    size_t m_Count = 0;
    size_t m_Next = 0;
    size_t m_Generation = 0;
    // Workers still inside the current batch.
    size_t m_Busy = 0;
    bool m_Stop = false;
};
