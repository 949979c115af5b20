// Fuzz target of connected clients in a running game: each input starts a level of the sample
// data set in one kind of game with three players in it, each with a body old enough to give
// up, then sends their datagrams from sockets of their own through the server's socket and the
// real receive path, and runs tics, in the order the input says. The server's datagrams, whole
// or compressed as the input chooses, come back to the clients, which may acknowledge them.
//
// Input: one byte choosing the game (bits 0-1: deathmatch, team play, cooperative, capture the
// flag; bit 2: the server compresses its datagrams), then records of a byte and a length byte.
// The low two bits of the first pick a client (0-2), or 3 runs as many tics as the length says
// (at most 63). A client's record is followed by that many bytes of its datagram; when bit 2 of
// the record's first byte is set, the datagram starts with an acknowledgement of the newest
// datagram the client received, less the byte's top five bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_server.h"
#include "i_error.h"
#include "i_net.h"
#include "sv_main.h"
#include "sv_packet.h"
#include "sv_rproto.h"

namespace
{
constexpr size_t CLIENTS = 3;
constexpr int RUN_TICS = 3;
constexpr uint8_t MAX_TICS_PER_RECORD = 63;
constexpr uint8_t ACKNOWLEDGE = 4;
constexpr unsigned ACK_LAG_SHIFT = 3;
// The server answers at once on the loopback; this only bounds a stall.
constexpr unsigned ARRIVAL_WAIT_MS = 100;

struct Game
{
    const char* map;
    bool deathmatch;
    bool teamplay;
    bool ctf;
};
// Capture the flag is played on the flag map, with its players on teams.
constexpr Game GAMES[] = {
    {"MAP01", true, false, false},
    {"MAP03", true, true, false},
    {"MAP02", false, false, false},
    {"MAP03", true, true, true},
};

std::vector<std::unique_ptr<FuzzClientSocket>> Clients;

void DrainClients()
{
    for (auto& client : Clients)
        client->Drain();
}

void RunTics(size_t count)
{
    for (size_t tic = 0; tic < count; ++tic)
        FZ_RunTic();
    DrainClients();
}

// Through the server's socket: the intake finds the sender by its address, as for any client.
void Deliver(size_t slot, uint8_t flags, const uint8_t* data, size_t size)
{
    FuzzClientSocket& client = *Clients[slot];
    std::vector<uint8_t> datagram;
    if (flags & ACKNOWLEDGE)
    {
        const int32_t sequence = client.Drain() - int32_t{flags >> ACK_LAG_SHIFT};
        datagram = {uint8_t(clc_ack), uint8_t(sequence), uint8_t(sequence >> 8),
                    uint8_t(sequence >> 16), uint8_t(sequence >> 24)};
    }
    datagram.insert(datagram.end(), data, data + size);
    client.Send(datagram);
    if (NET_WaitForPacket(ARRIVAL_WAIT_MS)) SV_ReceivePackets();
}

void RunRecords(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at + 2 <= size)
    {
        const uint8_t flags = data[at];
        const size_t slot = flags & 3;
        const size_t length = data[at + 1];
        at += 2;
        if (slot == CLIENTS)
        {
            RunTics(length & MAX_TICS_PER_RECORD);
            continue;
        }
        const size_t taken = std::min(length, size - at);
        Deliver(slot, flags, data + at, taken);
        at += taken;
    }
    RunTics(RUN_TICS);
}

void StartGame(uint8_t choice)
{
    const Game& game = GAMES[choice & 3];
    sv_networkcompression.ForceSet(choice & 4 ? "1" : "0");
    usectf.ForceSet(game.ctf ? "1" : "0");
    NetAddress addresses[CLIENTS];
    for (size_t i = 0; i < CLIENTS; ++i)
        addresses[i] = Clients[i]->Address();
    FZ_StartGame(game.map, game.deathmatch, game.teamplay, addresses, CLIENTS);
    DrainClients();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpServer();
    if (!FZ_LoadSampleData()) return 1;
    const uint16_t server = FZ_OpenServerSocket();
    for (const char* host : {"127.0.0.10", "127.0.0.11", "127.0.0.12"})
        Clients.push_back(std::make_unique<FuzzClientSocket>(host, server));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    try
    {
        StartGame(data[0]);
        RunRecords(data + 1, size - 1);
    }
    catch (const CRecoverableError&)
    {
        // The server abandons the level and starts the next one; so does the next input.
    }
    return 0;
}
