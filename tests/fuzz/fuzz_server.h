// What the fuzz targets that run the server share: a fake clock, a quiet console, the sample
// data set loaded, a level with clients in it, the tic, and the console commands no input may
// reach because they end the process or touch files and the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "i_net.h"
#include "test_socket.h"

struct player_t;

// The console copy discarded, the fake millisecond clock installed, the server's settings for
// fuzzing and the tables of the start-up.
void FZ_SetUpServer();
// The game data beside the program; false, with the reason printed, when it cannot be loaded.
bool FZ_LoadSampleData();
// The commands that end the process, read or write files or look up host names do nothing.
void FZ_DisableOutsideCommands();
// Removes the aliases and the variables that console text created, so inputs do not pile up.
void FZ_ForgetConsoleState();

// One game tic as the main loop runs it; the clock moves on by a tic.
void FZ_RunTic();
// Moves the fake clock on; budgets that count per second open again.
void FZ_AdvanceMilliseconds(uint32_t milliseconds);

// A client's record at that address in the game, with a body old enough to give up; nullptr
// when the server is full.
player_t* FZ_AddClient(const NetAddress& address, int team, const char* name);
// The connected record with that address, or nullptr.
player_t* FZ_FindClient(const NetAddress& address);
// Starts the map with the clients' addresses in the game; the clients of earlier inputs leave.
void FZ_StartGame(const char* map, bool deathmatch, bool teamplay, const NetAddress* clients,
                  size_t count);

// A client's socket on a free port of a loopback address, sending to the server's socket.
class FuzzClientSocket
{
public:
    FuzzClientSocket(const char* host, uint16_t serverPort);

    const NetAddress& Address() const { return m_Address; }
    void Send(const std::vector<uint8_t>& datagram) const;
    // Reads every datagram waiting; the sequence number of the newest, or the last one seen.
    int32_t Drain();

private:
    TestSocket m_Socket;
    uint16_t m_ServerPort;
    NetAddress m_Address;
    int32_t m_LastSequence = 0;
};

// The server's own socket on a free port; that port.
uint16_t FZ_OpenServerSocket();
