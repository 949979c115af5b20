// The one console output path: time-stamped lines to remote-console clients, the log file
// and standard output; also the log file itself and the silence that follows a fatal error.
#pragma once

#include <cstdarg>
#include <string>

class cvar_t;
extern cvar_t developer;

constexpr int PRINT_HIGH = 1; // master list, remote-console echo, obituaries
constexpr int PRINT_NORMAL = 2;
constexpr int PRINT_CHAT = 3;
constexpr int PRINT_TEAMCHAT = 4;

int C_PrintText(int level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
void C_Print(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void C_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// With `developer` on, one stamped line to standard output only: such traces come too often
// for the log file and the remote consoles.
void C_DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "[hh:mm:ss]" in local time, or an empty string when the local time is unavailable.
std::string C_Timestamp();

// Receives every printed line, unchanged, for the remote-console clients.
using RemoteConsoleCopy = void (*)(const char* text);
void C_SetRemoteConsoleCopy(RemoteConsoleCopy copy);

// Makes the control characters of a line visible, keeping its final newlines, so text that
// came from a peer cannot forge a console or log line.
std::string C_EscapeControlCharacters(const std::string& text);

bool C_OpenLog(const char* path);
void C_CloseLog();
bool C_LogIsOpen();

// Once set, nothing is printed any more; it is never cleared.
void C_SetDying();
bool C_IsDying();
// The fatal error's record in the log file, written even though the console is silent.
void C_WriteFatalRecord(const char* message);
