// The match journal's recorder: the start-up inputs, then every datagram that reached the
// intake, console line, tic and clock reading, buffered and flushed at least once a second; and
// the clocks game logic reads, which a replay feeds from the journal instead.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sv_jformat.h"
#include "sv_jheader.h"

// Start-up: after the response files were expanded (the arguments and the configuration file
// are remembered), and at its end (the header is written and recording starts).
void SV_JournalStartupInputsRead();
void SV_JournalStartupDone();

// The main loop's seams.
void SV_JournalDatagram(); // NetMessage from NetFrom reached the intake
void SV_JournalDeparted();
void SV_JournalConsoleLine(const std::string& line);
void SV_JournalTicStarted();
void SV_JournalTicEnded();
void SV_JournalPassEnded();

// The clocks as game logic reads them: every reading is journaled while recording.
uint64_t SV_GameMilliTime();
int64_t SV_GameWallTime(); // seconds since 1970
struct GameClocks
{
    uint64_t (*millis)();
    int64_t (*wall)();
};
// The live clocks unless a replay installed its own.
void SV_SetGameClocks(const GameClocks& clocks);
GameClocks SV_LiveGameClocks();

// Writes bytes out; 0, or the errno of the failure.
using JournalSink = std::function<int(std::span<const uint8_t>)>;
// Starts recording into a file created mode 0600 (it holds the settings, passwords too);
// false, with a message, when it cannot be created.
bool SV_JournalStart(const std::string& path);
void SV_JournalStartWithSink(JournalSink sink, const std::string& name);
// Ends the journal in order: the end record, the last flush, the file closed.
void SV_JournalStop();
bool SV_JournalRecording();
// Bytes handed to the sink so far.
uint64_t SV_JournalBytesWritten();

// The header of this run as the recorder writes it; a replay compares its own with the
// journal's.
JournalHeader SV_JournalCurrentHeader();

// What a tic's end records beyond the tic itself: data files and a map that are new since the
// last look, and the world hash every interval tics.
struct TicEndWatch
{
    std::string map;
    std::vector<std::string> digests;
};
void SV_JournalTicEndEvents(JournalWriter& out, TicEndWatch& watch, uint32_t hashInterval);
