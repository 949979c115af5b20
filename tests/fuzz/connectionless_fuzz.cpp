// Fuzz target of the connection-less dispatch: any datagram from a stranger, from any port
// of 127.0.0.1. No socket is open, so whatever the server would answer goes nowhere.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "c_output.h"
#include "i_net.h"
#include "i_system.h"
#include "sv_connectionless.h"

namespace
{
uint32_t FakeMs = 0;
uint32_t ReadFakeMs()
{
    return FakeMs;
}

void Discard(const char*) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    C_SetRemoteConsoleCopy(Discard);
    I_SetMilliCounter(ReadFakeMs);
    return 0;
}

// Input: two bytes of sender port, then the datagram.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size - 2 >= MAX_DATAGRAM) return 0;
    // A second per input, so the reply budget never stands between the fuzzer and the reply.
    FakeMs += 1000;
    NetFrom = NetAddress{{127, 0, 0, 1}, static_cast<uint16_t>(data[0] | data[1] << 8)};
    MSG_LoadNetMessage(data + 2, static_cast<uint32_t>(size - 2));
    SV_HandleConnectionless();
    return 0;
}
