// The exit-handler stack: work that must happen at every orderly end of the process.
#pragma once

constexpr int MAX_TERMS = 16;

using ExitHandler = void (*)();

// Pushes a handler; the seventeenth push is a fatal error.
void I_AddExitHandler(ExitHandler handler);
// Pops and runs every handler, last pushed first; each runs at most once.
void I_RunExitHandlers();
