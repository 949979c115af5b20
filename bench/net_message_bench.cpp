// Benchmark of the message primitives: writing and parsing a typical mix of messages, so the
// cost per message can be set against the budget of one tic.
#include "i_net.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
constexpr int MESSAGES_PER_ROUND = 3;

// A position update, a sound and a line of text: the usual content of a client's streams.
void WriteMix(MessageBuffer& buffer, int i)
{
    MSG_WriteMarker(buffer, 10);
    MSG_WriteShort(buffer, i);
    MSG_WriteLong(buffer, i * 65536);
    MSG_WriteLong(buffer, -i * 65536);
    MSG_WriteLong(buffer, 0x40000000);
    MSG_WriteByte(buffer, i);

    MSG_WriteMarker(buffer, 20);
    MSG_WriteShort(buffer, i);
    MSG_WriteByte(buffer, 2);
    MSG_WriteByte(buffer, 127);

    MSG_WriteMarker(buffer, 30);
    MSG_WriteByte(buffer, 2);
    MSG_WriteString(buffer, "Player joined the game.\n");
}

// Field by field, in the order written.
int ReadMix()
{
    int sum = MSG_ReadByte();
    sum += MSG_ReadShort();
    sum += MSG_ReadLong();
    sum += MSG_ReadLong();
    sum += MSG_ReadLong();
    sum += MSG_ReadByte();

    sum += MSG_ReadByte();
    sum += MSG_ReadShort();
    sum += MSG_ReadByte();
    sum += MSG_ReadByte();

    sum += MSG_ReadByte();
    sum += MSG_ReadByte();
    return sum + static_cast<int>(strlen(MSG_ReadString()));
}

void BM_MessageWrite(benchmark::State& state)
{
    MessageBuffer buffer(MAX_DATAGRAM);
    int i = 0;
    for (auto _ : state)
    {
        // One datagram's worth of rounds, then start again, as a stream is per tic.
        if (buffer.length > MAX_DATAGRAM - 256) SZ_Clear(buffer);
        WriteMix(buffer, ++i);
        benchmark::DoNotOptimize(buffer.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MESSAGES_PER_ROUND);
}
BENCHMARK(BM_MessageWrite);

void BM_MessageRead(benchmark::State& state)
{
    MessageBuffer source(MAX_DATAGRAM);
    int rounds = 0;
    while (source.length <= MAX_DATAGRAM - 256)
        WriteMix(source, ++rounds);
    memcpy(NetMessage.data, source.data, source.length);
    NetMessage.length = source.length;
    int done = rounds;
    for (auto _ : state)
    {
        if (done == rounds)
        {
            MsgReadCount = 0;
            MsgBadRead = false;
            done = 0;
        }
        benchmark::DoNotOptimize(ReadMix());
        ++done;
    }
    if (MsgBadRead) state.SkipWithError("the mix did not read back");
    state.SetItemsProcessed(int64_t(state.iterations()) * MESSAGES_PER_ROUND);
}
BENCHMARK(BM_MessageRead);
} // namespace
