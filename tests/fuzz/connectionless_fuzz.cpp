// Fuzz target of the connection-less dispatch on a running level: datagrams from strangers on
// 127.0.0.0/24, whose connect requests may carry a valid token, so admission is fuzzed past the
// token check too: a banned range (127.0.0.200/29), the limit of 2 records an address, a full
// server of 3, every kind of connection, and the tic after. Every input starts with no clients.
// No socket is open, so whatever the server answers goes nowhere.
//
// Input: a flag byte (bit 0: bytes 4-7 of the datagram become a token issued to the sender;
// bits 1-2: the datagram is sent 1 to 4 times; bit 3: each time from the next address), the
// last octet of the sender's address, two bytes of its port, then the datagram.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "c_dispatch.h"
#include "fuzz_server.h"
#include "i_error.h"
#include "i_net.h"
#include "sv_bans.h"
#include "sv_connectionless.h"
#include "sv_cvars.h"
#include "sv_main.h"

namespace
{
constexpr size_t HEADER = 4;
constexpr size_t TOKEN_OFFSET = 4;
constexpr uint8_t STAMP_TOKEN = 1;
constexpr uint8_t NEXT_ADDRESS = 8;

uint8_t Datagram[MAX_DATAGRAM];

void StampToken(size_t size)
{
    if (size < TOKEN_OFFSET + 4) return;
    const uint32_t token = static_cast<uint32_t>(SV_IssueChallenge(NetFrom));
    for (size_t i = 0; i < 4; ++i)
        Datagram[TOKEN_OFFSET + i] = static_cast<uint8_t>(token >> (8 * i));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpServer();
    if (!FZ_LoadSampleData()) return 1;
    maxplayers.ForceSet("3");
    sv_maxclientsperip.ForceSet("2");
    C_RunText("ban 127.0.0.200/29 0 fuzzing", false);
    FZ_StartGame("MAP01", true, false, nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER || size - HEADER >= MAX_DATAGRAM) return 0;
    // A second per input, so the reply budget never stands between the fuzzer and the reply.
    FZ_AdvanceMilliseconds(1000);
    SV_DisconnectAllClients();
    const size_t length = size - HEADER;
    const int sends = 1 + ((data[0] >> 1) & 3);
    try
    {
        // From other ports of the address: one that is a client's would reach its parser.
        for (int i = 0; i < sends; ++i)
        {
            const uint8_t host = static_cast<uint8_t>(data[1] + (data[0] & NEXT_ADDRESS ? i : 0));
            NetFrom = {{127, 0, 0, host}, static_cast<uint16_t>((data[2] | data[3] << 8) + i)};
            if (length > 0) memcpy(Datagram, data + HEADER, length);
            if (data[0] & STAMP_TOKEN) StampToken(length);
            MSG_LoadNetMessage(Datagram, static_cast<uint32_t>(length));
            SV_HandleConnectionless();
        }
        FZ_RunTic();
    }
    catch (const CRecoverableError&)
    {
        // The server abandons the level and starts the next one.
        FZ_StartGame("MAP01", true, false, nullptr, 0);
    }
    return 0;
}
