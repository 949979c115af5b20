// Replay of a match journal: the recorded start-up again on the same data files, then every
// recorded datagram, console line and tic fed to the intake and the ticker as fast as the
// machine can, with the journal's clock readings and no network; compares the world hashes.
#include "sv_replay.h"

#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "d_main.h"
#include "dobject.h"
#include "g_level.h"
#include "g_worldhash.h"
#include "i_error.h"
#include "i_exit.h"
#include "i_net.h"
#include "m_argv.h"
#include "m_random.h"
#include "sv_connectionless.h"
#include "sv_journal.h"
#include "sv_main.h"
#include "version.h"
#include "w_wad.h"

// Reads a recorded match from a memory-mapped journal and drives the server with it event by
// event. SV_ReplayPrepare must run before the configuration does: it decodes the header, swaps in
// the recorded arguments and puts a fake loop clock in place. Start-up then proceeds, and
// SV_RunReplay restores the recorded state and pulls events through PeekEvent and TakeEvent until
// the event frames stop. Clock events are taken from inside the game code through the clock hooks,
// and the events that close a tic are taken by CompareTicEnd; ReplayEvent handles the others.
// Everything shares State, and the replay ends through exit or a fatal error.
REGISTER_VERSION(sv_replay_cpp);

namespace
{
constexpr uint32_t DEFAULT_PRINT_INTERVAL = 35;
// Beside the replay's configuration file, where relative ban file names are found.
constexpr const char* REPLAY_BAN_FILE = "tovsrv.bans";

// Settings that a replay sets for itself: it keeps the recorded bans in a file of its own, and
// it binds whatever port is free.
bool ReplayOwnSetting(const std::string& name)
{
    return name == "sv_banfile" || name == "port";
}

struct ReplayOptions
{
    std::string path;
    // Unset means that the replay runs to the end of the journal.
    std::optional<int32_t> until;
    bool verify = false;
    uint32_t printInterval = DEFAULT_PRINT_INTERVAL;
};

// The event being read: its kind and a cursor over the frame it sits in.
struct EventCursor
{
    // Empty before the first event frame and after the frames have ended.
    std::optional<JournalCursor> fields;
    FrameRead lastRead; // why the frames ended, once they have
};

struct Replay
{
    bool requested = false;
    ReplayOptions options;
    // Nothing here unmaps the file, so the frames and cursors that read from it can be used until
    // the process ends.
    std::span<const uint8_t> file;
    std::optional<JournalFrames> frames;
    JournalHeader header;
    std::string tempDir;
    EventCursor events;
    TicEndWatch watch;
    // Clock events hold differences, so these two are running sums from 0: recorded numbers 1000,
    // 28 and 29 give readings of 1000, 1028 and 1057.
    uint64_t lastMillis = 0;
    int64_t lastWall = 0;
    int32_t ticsRun = 0;
    int32_t hashesCompared = 0;
    // -1 until a first hash has agreed.
    int32_t lastAgreedTic = -1;
    bool parted = false; // the replay left the recording
    // Taken from the real steady clock, because the game's own clocks repeat the journal while the
    // replay runs.
    std::chrono::steady_clock::time_point started;
};

// One global instance, because the clock hooks and exit handlers are plain functions that get no
// context argument.
Replay State;

// Names the journal's path in its message, so State.options has to be filled before anything can
// refuse.
[[noreturn]] void Refuse(const std::string& why)
{
    I_RaiseFatal("Replay refused: %s: %s", State.options.path.c_str(), why.c_str());
}

// The status tells a calling script what happened: 0 for a replay that ran as far as the journal
// or -until allowed, 1 for one that differed from the recording, 2 for a journal that could not be
// read further.
[[noreturn]] void Finish(int status)
{
    exit(status);
}

[[noreturn]] void Diverged(const char* what)
{
    C_Print(PRINT_NORMAL, "Replay left the recording at tic %d: %s\n", GameTic, what);
    // Set before the exit, since EndReplay runs during it and must not report that all hashes were
    // the same.
    State.parted = true;
    Finish(1);
}

[[noreturn]] void Malformed(uint64_t offset)
{
    C_Print(PRINT_NORMAL,
            "Replay stopped: the event at offset %llu is malformed; replayed up to tic %d\n",
            static_cast<unsigned long long>(offset), GameTic);
    Finish(2);
}

ReplayOptions ReadOptions()
{
    ReplayOptions options;
    // SV_ReplayPrepare has already checked that -replay has a value, so this is not null.
    options.path = Args.CheckValue("-replay");
    if (const char* until = Args.CheckValue("-until")) options.until = atoi(until);
    options.verify = Args.CheckParm("-verify") != 0;
    if (const char* every = Args.CheckValue("-hashtics"))
        options.printInterval = static_cast<uint32_t>(std::max(0, atoi(every)));
    return options;
}

std::span<const uint8_t> MapFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Refuse(strerror(errno));
    struct stat info
    {
    };
    // An empty file is turned away here because mmap fails on a length of zero.
    if (fstat(fd, &info) != 0 || info.st_size == 0)
    {
        close(fd);
        Refuse("it is not a journal");
    }
    void* bytes = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // A mapping outlives the descriptor it was made from, so the descriptor can go at once.
    close(fd);
    if (bytes == MAP_FAILED) Refuse(strerror(errno));
    return {static_cast<const uint8_t*>(bytes), static_cast<size_t>(info.st_size)};
}

void ReadHeader()
{
    State.frames.emplace(State.file);
    const std::string problem = State.frames->CheckPreamble();
    if (!problem.empty()) Refuse(problem);
    const FrameRead first = State.frames->Next();
    // The header must be the very first frame; the replay needs its arguments and configuration
    // before any event.
    if (first.status != FrameStatus::Frame || first.frame.kind != JF_HEADER)
        Refuse("it has no header: " + JF_Describe(first));
    std::string error;
    std::optional<JournalHeader> header =
        JH_Decode(first.frame.payload, first.frame.offset + 5, error);
    if (!header) Refuse(error);
    State.header = std::move(*header);
}

// The recorded arguments without what names files of the recording run; option words that
// take a value drop it too.
std::vector<std::string> ReplayArguments(const std::string& config)
{
    // For example, "tovsrv -journal m.jnl +set sv_banfile my.bans -x" keeps only "tovsrv" and
    // "-x", and then gains "-config" with the replay's file. Word 0 is the program name and is
    // kept whatever it says.
    const std::vector<std::string>& recorded = State.header.args;
    std::vector<std::string> args;
    for (size_t i = 0; i < recorded.size(); ++i)
    {
        const std::string& word = recorded[i];
        if (i > 0 && (word == "-journal" || word == "-config"))
        {
            ++i;
            continue;
        }
        if (word == "+set" && i + 1 < recorded.size() && recorded[i + 1] == "sv_banfile")
        {
            // Together with the loop's own increment this passes three words: "+set", the
            // setting's name and its value.
            i += 2;
            continue;
        }
        args.push_back(word);
    }
    // Word 0 has to be a program name, otherwise "-config" would stand in its place.
    if (args.empty()) args.emplace_back("tovsrv");
    args.emplace_back("-config");
    args.push_back(config);
    return args;
}

void RemoveTempDir()
{
    if (!State.tempDir.empty()) std::filesystem::remove_all(State.tempDir);
}

// The recorded configuration and bans in a directory of the replay's own, so the replay
// neither reads nor rewrites the operator's files; the log stays off.
std::string WriteReplayConfig()
{
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/tovreplay.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Refuse(std::string("no temporary directory: ") + strerror(errno));
    State.tempDir = pattern;
    // Registered as soon as the directory exists, so that a refusal further down does not leave it
    // behind.
    I_AddExitHandler(RemoveTempDir);
    const std::string path = State.tempDir + "/tovsrv.cfg";
    std::ofstream config(path, std::ios::binary);
    if (State.header.config) config << *State.header.config;
    // Written after the recorded text so that these lines override what it set. The leading
    // newline keeps them apart from a recorded last line that had no line end.
    config << "\nset sv_banfile \"" << REPLAY_BAN_FILE << "\"\nlogfile\n";
    if (!config.flush()) Refuse("cannot write " + path);
    // A journal without recorded bans gets no ban file, as opposed to an empty one.
    if (State.header.bans)
    {
        const std::string bansPath = State.tempDir + "/" + REPLAY_BAN_FILE;
        std::ofstream bans(bansPath, std::ios::binary);
        if (!(bans << *State.header.bans).flush()) Refuse("cannot write " + bansPath);
    }
    return path;
}

uint64_t FakeTic = 0;

uint64_t FakeCurrentTic()
{
    return FakeTic;
}

// Returns at once instead of sleeping: waiting past tic 41 sets the clock to 42. This is the only
// place where the fake clock moves.
uint64_t FakeWaitPastTic(uint64_t tic)
{
    FakeTic = tic + 1;
    return FakeTic;
}

uint64_t FakeMillisToNextTic()
{
    return 1;
}

// The next event's kind, leaving the cursor on it; 0 when the frames ended.
uint8_t PeekEvent()
{
    EventCursor& events = State.events;
    // A loop and not a single test, because an event frame may hold no events and the next one
    // must then be read.
    while (!events.fields || events.fields->AtEnd())
    {
        events.fields.reset();
        const FrameRead read = State.frames->Next();
        if (read.status != FrameStatus::Frame || read.frame.kind != JF_EVENTS)
        {
            events.lastRead = read;
            return 0;
        }
        events.fields.emplace(read.frame.payload, read.frame.offset + 5);
    }
    // Reading the kind from a copy leaves the real cursor in front of the event, so TakeEvent can
    // decode it whole.
    JournalCursor peek = *events.fields;
    return peek.Byte();
}

// Takes the event PeekEvent named; a malformed one ends the replay.
JournalEvent TakeEvent()
{
    JournalEvent event;
    // Needs a cursor that stands on an event, so a PeekEvent that returned a kind other than 0
    // must come first.
    if (!JF_ReadEvent(*State.events.fields, event)) Malformed(event.offset);
    return event;
}

uint64_t ReplayMillis()
{
    // The recorded readings are matched by position: one reading too many or too few in the game
    // code shows up as a divergence here or in ReplayEvent.
    if (PeekEvent() != JE_MILLIS) Diverged("the game read the clock where the recording did not");
    State.lastMillis += static_cast<uint64_t>(TakeEvent().number);
    return State.lastMillis;
}

int64_t ReplayWall()
{
    if (PeekEvent() != JE_WALLCLOCK)
        Diverged("the game read the calendar where the recording did not");
    State.lastWall += TakeEvent().number;
    return State.lastWall;
}

// The first exit handler, however the replay ends (a recorded quit too): the handlers after it
// may read the clocks, and the recorder had stopped when they ran.
void EndReplay()
{
    // Must come first: with the replay's hooks still in place, a later clock reading would take a
    // journal event or report a divergence in the middle of the exit.
    SV_SetGameClocks(SV_LiveGameClocks());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - State.started).count();
    C_Print(PRINT_NORMAL, "Replayed %d tics in %.3f s: %.0f tics a second\n", State.ticsRun,
            seconds, seconds > 0 ? State.ticsRun / seconds : 0.0);
    if (State.options.verify && !State.parted)
        C_Print(PRINT_NORMAL, "Verify: %d world hashes compared, all the same\n",
                State.hashesCompared);
}

void CheckDataFiles()
{
    const std::vector<JournalDataFile>& recorded = State.header.dataFiles;
    if (recorded.size() != WadDigests.size())
        Refuse("the journal was recorded with " + std::to_string(recorded.size()) +
               " data files; this start-up found " + std::to_string(WadDigests.size()));
    // Files are matched by load order and digest alone. Their paths may differ between the two
    // machines, so the recorded one is only named in the message.
    for (size_t i = 0; i < recorded.size(); ++i)
        if (recorded[i].digest != WadDigests[i])
            Refuse("data file " + WadFiles[i] + " has digest " + WadDigests[i] +
                   "; the journal was recorded with " + recorded[i].path + ", digest " +
                   recorded[i].digest);
}

// A script the configuration ran may have changed since; the journal's values hold.
void ApplyRecordedSettings()
{
    for (const auto& [name, value] : State.header.settings)
    {
        // These two differ from the recording on purpose and would otherwise be set back to the
        // recorded values.
        if (ReplayOwnSetting(name)) continue;
        cvar_t* var = C_FindCvar(name.c_str());
        if (var != nullptr && var->string == value) continue;
        C_Print(PRINT_NORMAL,
                "Replay: setting %s differs from the recording; using the journal's\n",
                name.c_str());
        if (var != nullptr)
        {
            var->ForceSet(value.c_str());
            continue;
        }
        // No variable of that name exists here, so the console's "set" command is run, with the
        // words joined by C_BuildCommandLine and not pasted together by hand.
        const std::array<const char*, 3> words = {"set", name.c_str(), value.c_str()};
        C_RunText(C_BuildCommandLine(3, words.data()).c_str(), false);
    }
}

void RestoreState()
{
    const JournalHeader& header = State.header;
    // Another server version is only reported, since it may still replay the match the same way;
    // different data files are refused.
    if (header.serverVersion != ServerVersionText())
        C_Print(PRINT_NORMAL, "Replay: the journal was recorded by %s; this is %s\n",
                header.serverVersion.c_str(), ServerVersionText().c_str());
    CheckDataFiles();
    ApplyRecordedSettings();
    if (!SV_SetTokenSecret(header.tokenSecret)) Refuse("its token keys have the wrong size");
    // The random indexes and the tic are set after the settings, so nothing that applying a
    // setting does can move them away from the recorded start.
    prndindex = header.playRandomIndex;
    mrndindex = header.miscRandomIndex;
    GameTic = header.gameTic;
    // The baseline for the first CompareTicEnd: the map and data files that start-up has loaded.
    State.watch = {LevelState.mapname, WadDigests};
}

// A recoverable error ends only the current step, and the replay goes on with the next event once
// D_RecoverFromError returns. Other exceptions pass through.
template <typename Step> void Guarded(Step&& step)
{
    try
    {
        step();
    }
    catch (const CRecoverableError& error)
    {
        D_RecoverFromError(error);
    }
}

void ReplayDatagram(const JournalEvent& event)
{
    if (!MSG_LoadNetMessage(event.bytes.data(), static_cast<uint32_t>(event.bytes.size())))
        Malformed(event.offset);
    // SV_RouteDatagram takes no arguments: the message and its sender reach it through globals, so
    // both must be in place before the call.
    memcpy(NetFrom.ip, event.ip, sizeof NetFrom.ip);
    NetFrom.port = event.port;
    Guarded(SV_RouteDatagram);
}

void CompareHash(int32_t tic, uint64_t recorded, uint64_t replayed)
{
    if (!State.options.verify) return;
    if (recorded != replayed)
    {
        C_Print(PRINT_NORMAL,
                "Verify: the world differs from the recording at tic %d (recorded %016" PRIx64
                ", replayed %016" PRIx64 "); the last tic that agreed is %d\n",
                tic, recorded, replayed, State.lastAgreedTic);
        State.parted = true;
        Finish(1);
    }
    ++State.hashesCompared;
    State.lastAgreedTic = tic;
}

// Both events are of the same kind, which CompareTicEnd has checked. A map event with equal texts
// also reaches the last test and passes it.
void CompareTicEndEvent(const JournalEvent& recorded, const JournalEvent& replayed)
{
    if (replayed.kind == JE_HASH)
        CompareHash(static_cast<int32_t>(recorded.number), recorded.hash, replayed.hash);
    else if (replayed.kind == JE_MAP && recorded.texts != replayed.texts)
        Diverged(("the recording loaded " + recorded.texts.front()).c_str());
    else if (recorded.texts != replayed.texts)
        Refuse("the data files loaded during the game differ from the recording's");
}

bool EndsATic(uint8_t kind)
{
    return kind == JE_MAP || kind == JE_DATAFILES || kind == JE_HASH;
}

// The events the recorder wrote after the tic against those this tic makes here.
void CompareTicEnd()
{
    JournalWriter own;
    // The tic's closing events are produced in the journal's own format, with the recorded hash
    // interval, and decoded again, so both sides are compared as like events in the same order. If
    // this tic gives a map and a hash while the recording has only the hash, the first comparison
    // already reports the map.
    SV_JournalTicEndEvents(own, State.watch, State.header.hashInterval);
    JournalCursor mine(own.Bytes(), 0);
    while (!mine.AtEnd())
    {
        JournalEvent replayed;
        JF_ReadEvent(mine, replayed);
        if (PeekEvent() != replayed.kind)
            Diverged(replayed.kind == JE_HASH ? "the recording has no world hash here"
                     : replayed.kind == JE_MAP
                         ? "a map was loaded that the recording did not load"
                         : "data files were loaded that the recording did not load");
        CompareTicEndEvent(TakeEvent(), replayed);
    }
    // What is left over after this tic's own events were matched is something the recording did
    // and the replay did not.
    if (EndsATic(PeekEvent()))
        Diverged("the recording loaded a map, data files or hashed the world here");
}

void PrintHash()
{
    const uint32_t every = State.options.printInterval;
    // With the default of 35, hashes are printed at tics 35, 70, 105 and so on, whether or not
    // -verify was given.
    if (every != 0 && GameTic % static_cast<int32_t>(every) == 0)
        C_Print(PRINT_NORMAL, "Tic %d world %016" PRIx64 "\n", GameTic, WH_HashWorld());
}

void ReplayTic()
{
    // Tested before the tic runs: with -until 100, the tic event met while GameTic is 100 is not
    // run, but datagrams recorded ahead of it have been replayed.
    if (State.options.until && GameTic >= *State.options.until)
    {
        C_Print(PRINT_NORMAL, "Replay stopped at tic %d, as -until asked\n", GameTic);
        Finish(0);
    }
    Guarded(D_RunTic);
    ++State.ticsRun;
    CompareTicEnd();
    PrintHash();
}

void ReplayEvent()
{
    const JournalEvent event = TakeEvent();
    switch (event.kind)
    {
    case JE_DATAGRAM:
        ReplayDatagram(event);
        break;
    case JE_DEPARTED:
        Guarded(
            []
            {
                // Guarded does not intercept this, because exit ends the process without throwing.
                if (SV_RemoveDepartedPlayers() == 0) Diverged("no player had left to be removed");
            });
        break;
    case JE_CONSOLE:
        Guarded([&event] { C_RunText(event.texts.front().c_str(), false); });
        break;
    case JE_TIC:
        ReplayTic();
        break;
    case JE_PASS_END:
        // Destroyed objects are freed at the recorded point and not after each tic, so they live
        // exactly as long as the journal's passes say.
        DObject::DeleteDestroyed();
        break;
    // A clock event is normally taken by ReplayMillis or ReplayWall during the step that reads the
    // clock, so one met here was left unread by the step before it.
    case JE_MILLIS:
    case JE_WALLCLOCK:
        Diverged("the recording read a clock here that the replay did not");
    // Map, data file and hash events belong directly behind a tic, where CompareTicEnd takes them.
    default:
        Diverged("the recording ended a tic here");
    }
}

[[noreturn]] void ReportEnd()
{
    // Left by the PeekEvent call that returned 0.
    const FrameRead& end = State.events.lastRead;
    if (end.status == FrameStatus::Frame && end.frame.kind == JF_END)
    {
        C_Print(PRINT_NORMAL, "Replay: the journal ends in order at tic %d\n", GameTic);
        Finish(0);
    }
    if (end.status == FrameStatus::Corrupt)
    {
        C_Print(PRINT_NORMAL, "Replay stopped: %s; replayed up to tic %d\n",
                JF_Describe(end).c_str(), GameTic);
        Finish(2);
    }
    // Neither an event frame, which PeekEvent would have entered, nor the end frame.
    if (end.status == FrameStatus::Frame)
    {
        C_Print(PRINT_NORMAL,
                "Replay stopped: a second header at offset %llu; replayed up to tic %d\n",
                static_cast<unsigned long long>(end.offset), GameTic);
        Finish(2);
    }
    // A recording that simply breaks off still counts as success, because everything it holds has
    // been replayed.
    C_Print(PRINT_NORMAL, "Replay: the journal was cut short: %s; replayed up to tic %d\n",
            JF_Describe(end).c_str(), GameTic);
    Finish(0);
}
} // namespace

void SV_ReplayPrepare()
{
    if (Args.CheckValue("-replay") == nullptr) return;
    State.requested = true;
    // Read before SetArgs below, which replaces the command line these options came from.
    State.options = ReadOptions();
    State.file = MapFile(State.options.path);
    ReadHeader();
    Args.SetArgs(ReplayArguments(WriteReplayConfig()));
    LoopClock = {FakeCurrentTic, FakeWaitPastTic, FakeMillisToNextTic};
}

bool SV_ReplayRequested()
{
    return State.requested;
}

void SV_RunReplay()
{
    // No datagram reaches the network from here on: sends fail on the closed socket.
    NET_CloseSocket();
    RestoreState();
    C_Print(PRINT_NORMAL, "Replaying %s from tic %d\n", State.options.path.c_str(), GameTic);
    // Set only after RestoreState: from here on each clock reading uses up a journal event, and
    // readings made while restoring have none.
    SV_SetGameClocks({ReplayMillis, ReplayWall});
    // Registered this late so that a refusal from RestoreState does not print a summary of a
    // replay that never began.
    I_AddExitHandler(EndReplay);
    State.started = std::chrono::steady_clock::now();
    while (PeekEvent() != 0)
        ReplayEvent();
    ReportEnd();
}
