// Benchmarks of the Huffman coder on datagrams of typical sizes, with a table trained on
// similar traffic, and of the tree rebuild that follows each confirmed sample.
#include "huffman.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Low byte first, whatever the host's byte order: 12345 (0x3039) with size 4 gives 39 30 00 00. A
// size above 4 would shift a 32-bit value too far.
void AppendLittle(Bytes& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// Movement updates as the world replication writes them: a message type, a 16-bit object
// number and three fixed-point coordinates near each other.
Bytes Datagram(std::mt19937& rng, size_t size)
{
    std::uniform_int_distribution<int> type(1, 40);
    std::uniform_int_distribution<uint32_t> netid(1, 300);
    std::normal_distribution<double> position(0.0, 2000.0);
    Bytes bytes;
    AppendLittle(bytes, 12345, 4);
    // Each pass adds 1 + 2 + 12 = 15 bytes and may overshoot, so the resize below cuts the last
    // record. For size 200, 14 passes reach 4 + 210 = 214 bytes, then 14 are dropped.
    while (bytes.size() < size)
    {
        bytes.push_back(uint8_t(type(rng)));
        AppendLittle(bytes, netid(rng), 2);
        // The cast drops the fraction before scaling, so the two low bytes of every coordinate are
        // zero.
        for (int axis = 0; axis < 3; ++axis)
            AppendLittle(bytes, uint32_t(int32_t(position(rng)) * 65536), 4);
    }
    bytes.resize(size);
    return bytes;
}

// The generator is taken by reference and moves on, so a datagram drawn afterwards differs from
// the 20 training samples. All samples are counted before the single build.
HuffmanCodec TrainedCodec(std::mt19937& rng)
{
    HuffmanCodec codec;
    HuffmanCodec_Init(codec);
    for (int i = 0; i < 20; ++i)
    {
        const Bytes sample = Datagram(rng, 1000);
        HuffmanCodec_Count(codec, sample.data(), sample.size());
    }
    HuffmanCodec_Build(codec);
    return codec;
}

void BM_Huffman_Encode(benchmark::State& state)
{
    std::mt19937 rng(1);
    HuffmanCodec codec = TrainedCodec(rng);
    const Bytes input = Datagram(rng, size_t(state.range(0)));
    Bytes output(input.size() * 2 + 67);
    size_t coded = 0;
    for (auto _ : state)
    {
        // The size goes in as the buffer's capacity and comes back as the coded length, so it must
        // be reset before each call.
        coded = output.size();
        if (!HuffmanCodec_Encode(codec, input.data(), input.size(), output.data(), coded))
            state.SkipWithError("the datagram could not be coded");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.counters["ratio"] = double(coded) / double(input.size());
}
BENCHMARK(BM_Huffman_Encode)->Arg(200)->Arg(600)->Arg(1400);

// The same seed and order of draws as in the encode benchmark give the same input for each size.
// Coding happens once, before the timed loop.
void BM_Huffman_Decode(benchmark::State& state)
{
    std::mt19937 rng(1);
    HuffmanCodec codec = TrainedCodec(rng);
    const Bytes input = Datagram(rng, size_t(state.range(0)));
    Bytes coded(input.size() * 2 + 67);
    size_t codedSize = coded.size();
    if (!HuffmanCodec_Encode(codec, input.data(), input.size(), coded.data(), codedSize))
    {
        state.SkipWithError("the datagram could not be coded");
        return;
    }
    Bytes output(8192);
    for (auto _ : state)
    {
        size_t decoded = output.size();
        if (!HuffmanCodec_Decode(codec, coded.data(), codedSize, output.data(), decoded))
            state.SkipWithError("the datagram could not be decoded");
        benchmark::DoNotOptimize(output.data());
    }
    // Counts plain bytes, not coded ones, so the rate compares directly with encoding.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_Huffman_Decode)->Arg(200)->Arg(600)->Arg(1400);

// Once per confirmed sample, on both ends.
void BM_Huffman_Rebuild(benchmark::State& state)
{
    std::mt19937 rng(1);
    HuffmanCodec codec = TrainedCodec(rng);
    for (auto _ : state)
    {
        // TrainedCodec has already built the tree, so the flag is raised again before each build.
        codec.dirty = true;
        HuffmanCodec_Build(codec);
        benchmark::DoNotOptimize(codec.root);
    }
}
BENCHMARK(BM_Huffman_Rebuild);
} // namespace
