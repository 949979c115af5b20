// The server's console: the operator's input line, the console line store and the commands
// that manage the log file and the console itself.
#include "c_console.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "c_dispatch.h"
#include "c_output.h"
#include "version.h"

REGISTER_VERSION(c_console_cpp);

extern int GameTic;

namespace
{
constexpr unsigned char KEY_BACKSPACE = 8;
constexpr unsigned char KEY_DELETE = 127;
constexpr size_t READ_CHUNK = 4096;

struct ConsoleInput
{
    int fd = STDIN_FILENO;
    bool terminal = false;
    bool configured = false;
    bool endOfInput = false;
    termios savedMode{};
    bool modeSaved = false;
    std::string pending; // bytes read but not yet taken as keys
    size_t pendingPos = 0;
    std::string line;
};

ConsoleInput Input;

void ConfigureInput()
{
    Input.configured = true;
    Input.terminal = isatty(Input.fd) == 1;
    if (!Input.terminal || tcgetattr(Input.fd, &Input.savedMode) != 0) return;
    Input.modeSaved = true;
    termios raw = Input.savedMode;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(Input.fd, TCSANOW, &raw);
}

void Echo(const char* text, size_t length)
{
    if (!Input.terminal) return;
    if (fwrite(text, 1, length, stdout) != length) clearerr(stdout);
    fflush(stdout);
}

// Reads whatever is waiting, without blocking; end of input stops the polling for good.
void FillPending()
{
    if (Input.endOfInput || Input.pendingPos < Input.pending.size()) return;
    Input.pending.clear();
    Input.pendingPos = 0;

    pollfd ready{Input.fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return;

    char chunk[READ_CHUNK];
    const ssize_t got = read(Input.fd, chunk, sizeof chunk);
    if (got > 0)
        Input.pending.assign(chunk, static_cast<size_t>(got));
    else if (got == 0 || (errno != EAGAIN && errno != EINTR))
        Input.endOfInput = true;
}

// Takes one key; true when it ended the line.
bool TakeKey(unsigned char key)
{
    if (key == '\n' || key == '\r')
    {
        Echo("\n", 1);
        return true;
    }
    if (key == KEY_BACKSPACE || key == KEY_DELETE)
    {
        if (!Input.line.empty())
        {
            Input.line.pop_back();
            Echo("\b \b", 3);
        }
        return false;
    }
    // Keys beyond the line's room are dropped; Enter still ends the line.
    if (Input.line.size() < CONSOLE_LINE_CHARS)
    {
        Input.line += static_cast<char>(key);
        Echo(reinterpret_cast<const char*>(&key), 1);
    }
    return false;
}

std::string HandOutLine()
{
    std::string done;
    done.swap(Input.line);
    return done;
}
} // namespace

void I_SetConsoleInput(int fd)
{
    I_RestoreTerminal();
    Input = ConsoleInput{};
    Input.fd = fd;
}

void I_RestoreTerminal()
{
    if (Input.modeSaved) tcsetattr(Input.fd, TCSANOW, &Input.savedMode);
}

std::string I_ReadConsoleLine()
{
    if (!Input.configured) ConfigureInput();
    for (;;)
    {
        FillPending();
        if (Input.pendingPos >= Input.pending.size()) break;
        while (Input.pendingPos < Input.pending.size())
        {
            const auto key = static_cast<unsigned char>(Input.pending[Input.pendingPos++]);
            if (TakeKey(key)) return HandOutLine();
        }
    }
    // A last line without its terminator still counts once the input has ended.
    if (Input.endOfInput && !Input.line.empty()) return HandOutLine();
    return "";
}

namespace
{
constexpr int BLINK_TICS = 17;

// Lines of a flags byte, a length byte and their characters, plus one spare byte. The server
// never stores its own output here; only `clear` touches it.
struct ConsoleLineStore
{
    int columns = 0;
    int lines = 0;
    std::vector<uint8_t> bytes;
};

ConsoleLineStore LineStore;
int BlinkCounter = BLINK_TICS;
bool CursorPhase = false;
int LastConsoleTic = 0;

// The earlier input lines; the server never adds to it.
std::vector<std::string> History;

std::string CalendarTime()
{
    const time_t now = time(nullptr);
    struct tm local;
    char text[64];
    if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr) return "\n";
    return text;
}
} // namespace

void C_InitConsoleBuffer(int width, int height)
{
    LineStore.columns = width / 8 - 2;
    LineStore.lines = height / 8 * 10;
    LineStore.bytes.assign(static_cast<size_t>(LineStore.lines * (LineStore.columns + 2) + 1), 0);
}

void C_Ticker()
{
    if (BlinkCounter <= 1)
    {
        CursorPhase = !CursorPhase;
        BlinkCounter = BLINK_TICS;
    }
    else
    {
        --BlinkCounter;
    }
    LastConsoleTic = GameTic;
}

BEGIN_COMMAND(logfile)
{
    const std::string when = CalendarTime();
    if (C_LogIsOpen())
    {
        C_Print(PRINT_NORMAL, "Log stopped: %s\n", when.c_str());
        C_CloseLog();
    }
    if (argc < 2) return;
    if (C_OpenLog(argv[1]))
        C_Print(PRINT_NORMAL, "Log started: %s\n", when.c_str());
    else
        C_Print(PRINT_NORMAL, "Could not start log\n");
}

BEGIN_COMMAND(history)
{
    for (const std::string& line : History)
        C_Print(PRINT_NORMAL, "   %s\n", line.c_str());
}

BEGIN_COMMAND(clear)
{
    for (int i = 0; i < LineStore.lines; ++i)
        LineStore.bytes[static_cast<size_t>(i * (LineStore.columns + 2) + 1)] = 0;
}
