// The server's console: the operator's input line, the console line store and the commands
// that manage the log file and the console itself.
#pragma once

#include <cstdint>
#include <string>

// The completed line without its terminator, or "" when no complete line is waiting.
// Never blocks.
std::string I_ReadConsoleLine();

// Reads operator input from fd from now on; a terminal gets unechoed key-by-key input, and
// anything else (a pipe, a file) is read as lines.
void I_SetConsoleInput(int fd);
// Puts a terminal back the way it was found. Safe inside a signal handler.
void I_RestoreTerminal();

void C_InitConsoleBuffer(int width, int height);
void C_Ticker();

constexpr int CONSOLE_LINE_CHARS = 1023;
