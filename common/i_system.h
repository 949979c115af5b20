// Platform services: the millisecond and tic clocks, short sleeps and the process's directories.
#pragma once

#include <cstdint>
#include <string>

constexpr int TICS_PER_SECOND = 35;

// Milliseconds since the first call, which returns 0; never decreases.
uint64_t I_MilliTime();
// Tics since the first clock reading: I_MilliTime() * 35 / 1000.
uint64_t I_TicTime();
// Sleeps in 1 ms steps until the tic clock has passed t; returns the tic that ended the wait.
uint64_t I_WaitPastTic(uint64_t t);
// Milliseconds from now until the tic after the current one begins (at least 1).
uint64_t I_MillisToNextTic();
void I_Sleep(unsigned milliseconds);

// The raw 32-bit millisecond counter the clock extends; replaceable so tests can drive the
// wrap-around and the origin.
using MilliCounter = uint32_t (*)();
void I_SetMilliCounter(MilliCounter counter);
// Forgets the clock's origin: the next reading becomes time 0 again (tests only).
void I_ResetClock();

// Set at process entry: where the executable lives and the working directory at start-up.
extern std::string ProgramDir;
extern std::string StartDir;

// The directory of the executable, with '/' separators and without a trailing separator.
std::string I_ProgramDirectory();
// The working directory, or "./" when it cannot be read.
std::string I_WorkingDirectory();
// ProgramDir, a separator, then name.
std::string I_ProgramPath(const std::string& name);
