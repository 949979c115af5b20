// Platform services on Linux: monotonic millisecond clock, tic clock, sleeps, directories.
#include "i_system.h"

#include <climits>
#include <ctime>
#include <unistd.h>

#include "version.h"

// Extends a wrapping 32-bit millisecond counter to a 64-bit clock that starts at 0, and derives
// tics and waits from it. Every time query passes through I_MilliTime, which updates the shared
// LastReading, so even a plain query changes state. The directory functions ask the system for a
// path and return it with forward slashes.
REGISTER_VERSION(i_system_cpp);

std::string ProgramDir;
std::string StartDir;

namespace
{
uint32_t MonotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // The cut to 32 bits makes this counter wrap about every 49.7 days; I_MilliTime undoes that.
    return static_cast<uint32_t>(ms);
}

MilliCounter Counter = MonotonicMilliseconds;
uint64_t LastReading = 0;
uint64_t Origin = 0;
bool Started = false;

std::string ForwardSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}
} // namespace

uint64_t I_MilliTime()
{
    const uint32_t raw = Counter();
    uint64_t high = LastReading & 0xffffffff00000000ull;
    // A raw value below the low half of the last reading means one wrap: after 0xfffffff0, a raw
    // 0x10 gives 0x100000010. Two wraps between readings would count as one.
    if (Started && raw < static_cast<uint32_t>(LastReading)) high += 0x100000000ull;
    LastReading = high | raw;
    if (!Started)
    {
        Origin = LastReading;
        Started = true;
    }
    return LastReading - Origin;
}

uint64_t I_TicTime()
{
    return I_MilliTime() * TICS_PER_SECOND / 1000;
}

uint64_t I_WaitPastTic(uint64_t t)
{
    for (;;)
    {
        const uint64_t now = I_TicTime();
        if (now > t) return now;
        I_Sleep(1);
    }
}

uint64_t I_MillisToNextTic()
{
    const uint64_t ms = I_MilliTime();
    const uint64_t nextTic = ms * TICS_PER_SECOND / 1000 + 1;
    // The first millisecond at which the tic clock reads nextTic.
    const uint64_t boundary = (nextTic * 1000 + TICS_PER_SECOND - 1) / TICS_PER_SECOND;
    // At ms 0, nextTic is 1 and boundary is 1034 / 35 = 29. Rounding down would give 28, where the
    // tic clock still reads 0.
    return boundary > ms ? boundary - ms : 1;
}

void I_Sleep(unsigned milliseconds)
{
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in wait, so the next round sleeps only the
    // remainder.
    while (nanosleep(&wait, &wait) != 0)
    {
    }
}

void I_SetMilliCounter(MilliCounter counter)
{
    // The origin and last reading stay, so a new counter that starts lower looks like a wrap
    // unless I_ResetClock follows.
    Counter = counter ? counter : MonotonicMilliseconds;
}

void I_ResetClock()
{
    Started = false;
    LastReading = 0;
    Origin = 0;
}

std::string I_ProgramDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminator, so the string is built from length.
    if (length <= 0) return "";
    const std::string full = ForwardSlashes(std::string(path, static_cast<size_t>(length)));
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? "" : full.substr(0, slash);
}

std::string I_WorkingDirectory()
{
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr) return "./";
    return ForwardSlashes(path);
}

std::string I_ProgramPath(const std::string& name)
{
    std::string path = ProgramDir;
    if (path.empty() || path.back() != '/') path += '/';
    return path + name;
}
