// Start-up and the main loop: the fixed start-up order, then one pass after another of
// network intake, console input and the game tics the 35 Hz clock has made due.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CRecoverableError;

extern int GameTic;
extern char StartMap[9];

// The clock the loop and the recovery pause use; tests replace it with a fake one.
struct TicClock
{
    uint64_t (*currentTic)();
    uint64_t (*waitPastTic)(uint64_t tic);
    uint64_t (*millisToNextTic)();
};
extern TicClock LoopClock;
// The tic clock value up to which the tics have run.
extern uint64_t LastRunTic;

constexpr int RECOVERY_PAUSE_TICS = 350;

void D_ServerMain();
[[noreturn]] void D_ServerLoop();
// One pass of the main loop: the network, then, when a tic is due, the console and that tic.
void SV_RunFrame();
// One game tic: the console tic, the game tic and the master-server tic, counted in GameTic.
void D_RunTic();
// One pass, absorbing a recoverable error: clients dropped, a pause, then the next map.
void D_RunGuardedFrame();
void D_RecoverFromError(const CRecoverableError& error);

// Loads the game data; returns the positions in files of those that could not be found.
std::vector<int> D_LoadDataFiles(const std::vector<std::string>& files);
// Map names are lump names; a longer name names no map.
constexpr size_t MAP_NAME_LENGTH = 8;
// True when the loaded data has a map of that name: its marker and the ten map lumps.
bool D_MapExists(const std::string& name);
