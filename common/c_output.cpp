// The one console output path: time stamps, remote-console copies, log file, standard output.
#include "c_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "c_cvars.h"
#include "version.h"

REGISTER_VERSION(c_output_cpp);

cvar_t developer("developer", "0", 0);

namespace
{
constexpr size_t PRINT_BUFFER = 8192;

bool Dying = false;
FILE* LogFile = nullptr;
RemoteConsoleCopy RconCopy = nullptr;

void WriteAll(FILE* file, const std::string& text)
{
    // Console output never fails visibly.
    if (fwrite(text.data(), 1, text.size(), file) != text.size()) clearerr(file);
}

void AppendEscaped(std::string& out, unsigned char c)
{
    switch (c)
    {
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
    {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    }
}

// Every control character of a line made visible; a line holds no newline.
void AppendVisible(std::string& out, std::string_view line)
{
    for (const char byte : line)
    {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c < 32 || c == 127)
            AppendEscaped(out, c);
        else
            out += byte;
    }
}

// Every line of the message with the stamp in front; an empty line after the first stays
// empty, so a text that ends with a blank line still does. Each finished line also goes to
// the remote consoles.
std::string StampedLines(const std::string& stamp, std::string_view message)
{
    std::string text;
    size_t start = 0;
    for (bool first = true;; first = false)
    {
        const size_t end = std::min(message.find('\n', start), message.size());
        const std::string_view line = message.substr(start, end - start);
        const size_t lineStart = text.size();
        if (!line.empty() || first)
        {
            text += stamp;
            text += ' ';
            AppendVisible(text, line);
        }
        text += '\n';
        if (RconCopy != nullptr) RconCopy(text.c_str() + lineStart);
        if (end + 1 >= message.size()) return text;
        start = end + 1;
    }
}
} // namespace

std::string C_EscapeControlCharacters(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '\n')
        --end;

    std::string out;
    out.reserve(text.size() + 16);
    AppendVisible(out, std::string_view(text).substr(0, end));
    out.append(text, end, std::string::npos);
    return out;
}

std::string C_Timestamp()
{
    const time_t now = time(nullptr);
    struct tm local;
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return "";
    char stamp[32];
    snprintf(stamp, sizeof stamp, "[%.2d:%.2d:%.2d]", local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

int C_PrintText(int /*level*/, const char* format, va_list args)
{
    if (Dying) return 0;

    char message[PRINT_BUFFER];
    vsnprintf(message, sizeof message, format, args);

    // The system's own line breaks start stamped lines of their own; text from peers comes
    // with its line breaks made visible already, so it cannot start one.
    const std::string text = StampedLines(C_Timestamp(), message);
    if (LogFile != nullptr)
    {
        WriteAll(LogFile, text);
        fflush(LogFile);
    }
    WriteAll(stdout, text);
    return static_cast<int>(text.size());
}

void C_Print(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    C_PrintText(level, format, args);
    va_end(args);
}

void C_DebugPrint(const char* format, ...)
{
    if (developer.value == 0) return;
    va_list args;
    va_start(args, format);
    C_PrintText(PRINT_NORMAL, format, args);
    va_end(args);
}

void C_DebugTrace(const char* format, ...)
{
    if (developer.value == 0 || Dying) return;
    char message[PRINT_BUFFER];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string text = C_Timestamp() + ' ';
    AppendVisible(text, std::string_view(message).substr(0, strcspn(message, "\n")));
    text += '\n';
    WriteAll(stdout, text);
}

void C_SetRemoteConsoleCopy(RemoteConsoleCopy copy)
{
    RconCopy = copy;
}

bool C_OpenLog(const char* path)
{
    C_CloseLog();
    LogFile = fopen(path, "w");
    return LogFile != nullptr;
}

void C_CloseLog()
{
    if (LogFile != nullptr) fclose(LogFile);
    LogFile = nullptr;
}

bool C_LogIsOpen()
{
    return LogFile != nullptr;
}

void C_SetDying()
{
    Dying = true;
}
bool C_IsDying()
{
    return Dying;
}

void C_WriteFatalRecord(const char* message)
{
    if (LogFile == nullptr) return;
    fprintf(LogFile, "\n**** DIED WITH FATAL ERROR:\n%s\n", message);
    fflush(LogFile);
}
