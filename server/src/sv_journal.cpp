// The match journal's recorder: the start-up inputs, then every datagram that reached the
// intake, console line, tic and clock reading, buffered and flushed at least once a second; and
// the clocks game logic reads, which a replay feeds from the journal instead.
#include "sv_journal.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "d_main.h"
#include "g_level.h"
#include "g_worldhash.h"
#include "i_exit.h"
#include "i_net.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "m_random.h"
#include "sv_bans.h"
#include "sv_connectionless.h"
#include "version.h"
#include "w_wad.h"

// Records what a running server takes in, so that it can be replayed. While Journal.active is set,
// each input becomes an event in one open frame; the end of a main-loop pass closes that frame
// into a buffer, which Flush hands to the sink when enough bytes or time have gathered.
// SV_JournalStartupInputsRead must run before SV_JournalStartupDone, because the header is built
// from what it kept. The recorder is shared by all these functions without a lock, so they belong
// on one thread.
REGISTER_VERSION(sv_journal_cpp);

// Read when a recording begins; a later change leaves the running one as it is. Values below 1
// turn the world hashes off.
cvar_t sv_journalhashtics("sv_journalhashtics", "35", CVF_ARCHIVE);

namespace
{
// A datagram flood between two tics still goes out in frames of bounded size.
constexpr size_t FRAME_CUT_BYTES = 64 * 1024;
constexpr size_t FLUSH_BYTES = 1024 * 1024;
constexpr uint64_t FLUSH_INTERVAL_MS = 1000;

uint64_t LiveMillis()
{
    return I_MilliTime();
}

int64_t LiveWall()
{
    return static_cast<int64_t>(time(nullptr));
}

// Only game logic reads through these. Flush timing calls I_MilliTime directly, so replaced clocks
// do not disturb it.
GameClocks Clocks = {LiveMillis, LiveWall};

struct Recorder
{
    bool active = false;
    std::string name;
    JournalSink sink;
    JournalWriter events;     // the frame being filled
    std::vector<uint8_t> out; // whole frames not yet handed to the sink
    // Counts only what the sink has accepted, not what still waits in out or events.
    uint64_t written = 0;
    uint64_t lastFlushMs = 0;
    // Both last readings start at zero, so the first event of each clock carries the full reading
    // and later ones only the change.
    uint64_t lastMillis = 0;
    int64_t lastWall = 0;
    uint32_t hashInterval = 0;
    TicEndWatch watch;
};

Recorder Journal;

// What start-up read before the configuration ran, kept until the header is written.
std::vector<std::string> StartupArgs;
std::optional<std::string> StartupConfig;

// Only a regular file was read as the configuration or the bans; a device or a pipe could
// never be read to its end.
std::optional<std::string> ReadRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

uint32_t HashInterval()
{
    const int tics = static_cast<int>(sv_journalhashtics.value);
    return tics > 0 ? static_cast<uint32_t>(tics) : 0;
}

// Replacing the recorder drops its sink, and with the last copy of a file's sink the descriptor
// closes. The name, the byte count and any buffered data go too, so report them first.
void CloseSink()
{
    Journal = Recorder{};
}

// A failed write stops the journal, never the server.
void Flush()
{
    if (Journal.out.empty()) return;
    const int error = Journal.sink(Journal.out);
    if (error != 0)
    {
        C_Print(PRINT_NORMAL, "Journal stopped: writing %s failed: %s\n", Journal.name.c_str(),
                strerror(error));
        // Code that goes on after Flush must test Journal.active again, as BeginRecording and
        // SV_JournalStop do.
        CloseSink();
        return;
    }
    Journal.written += Journal.out.size();
    Journal.out.clear();
    Journal.lastFlushMs = I_MilliTime();
}

void CloseEventFrame()
{
    // A frame without events is never written.
    if (Journal.events.Size() == 0) return;
    JF_AppendFrame(Journal.out, JF_EVENTS, Journal.events.Bytes());
    Journal.events.Clear();
}

void FlushWhenDue()
{
    // Asked only when a pass ends, so the interval is kept as closely as passes follow each other.
    if (Journal.out.size() >= FLUSH_BYTES ||
        I_MilliTime() - Journal.lastFlushMs >= FLUSH_INTERVAL_MS)
        Flush();
}

// Returns 0 or the errno of the failed write. A write may take only part: if 60 of 100 bytes go
// out, the loop tries again with the other 40.
int WriteAll(int fd, std::span<const uint8_t> bytes)
{
    while (!bytes.empty())
    {
        const ssize_t done = write(fd, bytes.data(), bytes.size());
        if (done < 0)
        {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<size_t>(done));
    }
    return 0;
}

void StopAtExit()
{
    SV_JournalStop();
}

void BeginRecording(JournalSink sink, const std::string& name)
{
    if (Journal.active) SV_JournalStop();
    Journal.active = true;
    Journal.name = name;
    Journal.sink = std::move(sink);
    Journal.hashInterval = HashInterval();
    Journal.lastFlushMs = I_MilliTime();
    const JournalHeader header = SV_JournalCurrentHeader();
    // The header already describes this map and these files, so the first tic end must not report
    // them as changes.
    Journal.watch = {LevelState.mapname, WadDigests};
    JF_AppendPreamble(Journal.out);
    JF_AppendFrame(Journal.out, JF_HEADER, JH_Encode(header));
    // The header goes out at once, so a sink that cannot be written to shows up here and
    // SV_JournalStart returns false.
    Flush();
    if (Journal.active) C_Print(PRINT_NORMAL, "Journal recording to %s\n", name.c_str());
}
} // namespace

uint64_t SV_GameMilliTime()
{
    const uint64_t now = Clocks.millis();
    if (Journal.active)
    {
        Journal.events.Byte(JE_MILLIS);
        // The unsigned difference read as signed also covers a clock that steps back: 1000 then
        // 1016 gives 16, then 1010 gives -6. A change of 0 is recorded too, so that there is one
        // event for each reading.
        Journal.events.Signed(static_cast<int64_t>(now - Journal.lastMillis));
        Journal.lastMillis = now;
    }
    return now;
}

int64_t SV_GameWallTime()
{
    const int64_t now = Clocks.wall();
    if (Journal.active)
    {
        Journal.events.Byte(JE_WALLCLOCK);
        Journal.events.Signed(now - Journal.lastWall);
        Journal.lastWall = now;
    }
    return now;
}

void SV_SetGameClocks(const GameClocks& clocks)
{
    Clocks = clocks;
}

GameClocks SV_LiveGameClocks()
{
    return {LiveMillis, LiveWall};
}

void SV_JournalStartupInputsRead()
{
    StartupArgs = Args.All();
    StartupConfig = ReadRegularFile(M_ConfigPath());
}

void SV_JournalStartupDone()
{
    // Ban expiry decides whether a client gets in, so the bans read the game's calendar.
    SV_SetBanClock(SV_GameWallTime);
    if (const char* path = Args.CheckValue("-journal")) SV_JournalStart(path);
}

bool SV_JournalStart(const std::string& path)
{
    // The header holds the token secret and the text of the settings, so a newly created file is
    // readable by its owner alone.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        C_Print(PRINT_NORMAL, "Journal not started: cannot create %s: %s\n", path.c_str(),
                strerror(errno));
        return false;
    }
    // The sink owns the descriptor: it closes when the recorder lets go of it.
    auto file = std::shared_ptr<int>(new int(fd),
                                     [](int* f)
                                     {
                                         close(*f);
                                         delete f;
                                     });
    BeginRecording([file](std::span<const uint8_t> bytes) { return WriteAll(*file, bytes); }, path);
    static bool exitHandlerAdded = false;
    // One handler serves every recording of the process, as SV_JournalStop does nothing when none
    // is active.
    if (!exitHandlerAdded)
    {
        I_AddExitHandler(StopAtExit);
        exitHandlerAdded = true;
    }
    return Journal.active;
}

void SV_JournalStartWithSink(JournalSink sink, const std::string& name)
{
    BeginRecording(std::move(sink), name);
}

void SV_JournalStop()
{
    if (!Journal.active) return;
    // The open events must become a frame before the end frame is added, or they would be lost
    // when the recorder is reset.
    CloseEventFrame();
    JournalWriter end;
    end.Signed(GameTic);
    JF_AppendFrame(Journal.out, JF_END, end.Bytes());
    const std::string name = Journal.name;
    Flush();
    // After a failed write, Flush has already printed its message and reset the recorder.
    if (Journal.active)
        C_Print(PRINT_NORMAL, "Journal stopped: %s, %llu bytes\n", name.c_str(),
                static_cast<unsigned long long>(Journal.written));
    CloseSink();
}

bool SV_JournalRecording()
{
    return Journal.active;
}

// Falls back to 0 once the recording has stopped.
uint64_t SV_JournalBytesWritten()
{
    return Journal.written;
}

// Arguments and configuration are those kept from start-up; the bans, data files, settings, random
// indexes and tic are as they stand at the call.
JournalHeader SV_JournalCurrentHeader()
{
    JournalHeader header;
    header.serverVersion = ServerVersionText();
    header.args = StartupArgs;
    header.config = StartupConfig;
    header.bans = ReadRegularFile(SV_BanFilePath());
    for (size_t i = 0; i < WadFiles.size() && i < WadDigests.size(); ++i)
        header.dataFiles.push_back({WadFiles[i], WadDigests[i]});
    for (const cvar_t* var = C_FirstCvar(); var != nullptr; var = var->next)
        header.settings.emplace_back(var->name, var->string);
    header.playRandomIndex = prndindex;
    header.miscRandomIndex = mrndindex;
    header.tokenSecret = SV_TokenSecret();
    header.gameTic = GameTic;
    header.hashInterval = HashInterval();
    return header;
}

// Works only on the writer and watch it is given, so it does not depend on a recording being
// active. The order of data files, map, hash is part of what a reader sees.
void SV_JournalTicEndEvents(JournalWriter& out, TicEndWatch& watch, uint32_t hashInterval)
{
    if (WadDigests != watch.digests)
    {
        watch.digests = WadDigests;
        out.Byte(JE_DATAFILES);
        out.Varint(WadDigests.size());
        for (size_t i = 0; i < WadDigests.size(); ++i)
        {
            // The count written is that of the digests, so a missing name still needs an empty
            // text to keep the pairs aligned.
            out.Text(i < WadFiles.size() ? WadFiles[i] : "");
            out.Text(WadDigests[i]);
        }
    }
    if (watch.map != LevelState.mapname)
    {
        watch.map = LevelState.mapname;
        out.Byte(JE_MAP);
        out.Text(watch.map);
    }
    // Zero is ruled out first because it would be a division by zero. With 35, tics 35 and 70 are
    // hashed.
    if (hashInterval != 0 && GameTic % static_cast<int32_t>(hashInterval) == 0)
    {
        out.Byte(JE_HASH);
        out.Signed(GameTic);
        out.Fixed64(WH_HashWorld());
    }
}

void SV_JournalDatagram()
{
    if (!Journal.active) return;
    Journal.events.Byte(JE_DATAGRAM);
    Journal.events.Raw(NetFrom.ip);
    // The low byte of the stored number goes first, as ReadEventFields puts it together again:
    // 0x1234 is written as 0x34, 0x12.
    const uint8_t port[2] = {static_cast<uint8_t>(NetFrom.port),
                             static_cast<uint8_t>(NetFrom.port >> 8)};
    Journal.events.Raw(port);
    Journal.events.Blob({NetMessage.data, NetMessage.length});
    // Tested after the datagram is in, so a frame may exceed the 65536 bytes by its last event.
    // Closing only moves it to the buffer; nothing is written to the sink here.
    if (Journal.events.Size() >= FRAME_CUT_BYTES) CloseEventFrame();
}

void SV_JournalDeparted()
{
    if (Journal.active) Journal.events.Byte(JE_DEPARTED);
}

void SV_JournalConsoleLine(const std::string& line)
{
    if (!Journal.active) return;
    Journal.events.Byte(JE_CONSOLE);
    Journal.events.Text(line);
}

void SV_JournalTicStarted()
{
    if (Journal.active) Journal.events.Byte(JE_TIC);
}

void SV_JournalTicEnded()
{
    if (Journal.active) SV_JournalTicEndEvents(Journal.events, Journal.watch, Journal.hashInterval);
}

void SV_JournalPassEnded()
{
    if (!Journal.active) return;
    // The mark must be in before the frame closes, so that it ends the pass it belongs to. A pass
    // with no other event still makes a frame of 10 bytes: one of payload and nine around it.
    Journal.events.Byte(JE_PASS_END);
    CloseEventFrame();
    FlushWhenDue();
}

BEGIN_COMMAND(journal)
{
    if (argc >= 2 && strcmp(argv[1], "stop") == 0)
    {
        if (!Journal.active) C_Print(PRINT_NORMAL, "Journal: not recording\n");
        SV_JournalStop();
        return;
    }
    if (argc >= 2)
    {
        // A replay starts from the start-up the header describes, so a journal begun in the
        // middle of a game could not be replayed.
        C_Print(PRINT_NORMAL,
                "Journal: recording starts with the server: -journal FILE on its command line\n");
        return;
    }
    if (Journal.active)
        C_Print(PRINT_NORMAL, "Journal: recording to %s, %llu bytes written\n",
                Journal.name.c_str(), static_cast<unsigned long long>(Journal.written));
    else
        C_Print(PRINT_NORMAL, "Journal: not recording\n");
}
