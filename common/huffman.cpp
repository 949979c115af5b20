// The adaptive Huffman coder of compressed datagrams: code tables built from byte counts, each
// client's pair of alternating tables, and the receiving end's mirror of their switching.
#include "huffman.h"

#include "version.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

REGISTER_VERSION(huffman_cpp);

namespace
{
// Halving keeps the total, and so every weight and code length, small.
constexpr uint32_t FREQUENCY_LIMIT = 65000;
// Room kept free before each code, more than the longest code can fill.
constexpr size_t ENCODE_MARGIN = 17;
constexpr int32_t NO_SYMBOL = -1;

// Grown to the largest datagram ever coded or decoded, never shrunk.
std::vector<uint8_t> scratch;

uint8_t* Scratch(size_t size)
{
    if (scratch.size() < size) scratch.resize(size);
    return scratch.data();
}

bool IsLeaf(const HuffmanNode& node)
{
    return node.symbol >= 0;
}

// Signed distance of two sequence numbers, so the comparison survives wrap-around.
bool IsNewer(int32_t sequence, int32_t than)
{
    return int32_t(uint32_t(sequence) - uint32_t(than)) > 0;
}

void HalveFrequencies(HuffmanCodec& codec)
{
    for (HuffmanEntry& entry : codec.entries)
    {
        codec.total -= entry.frequency;
        entry.frequency /= 2;
        codec.total += entry.frequency;
    }
}

// One leaf per counted byte value from the start of the pool, in symbol order.
int32_t PlaceLeaves(HuffmanCodec& codec)
{
    int32_t count = 0;
    for (const HuffmanEntry& entry : codec.entries)
    {
        if (entry.frequency > 0)
            codec.nodes[count++] = {HUFFMAN_NO_NODE, HUFFMAN_NO_NODE, int32_t(entry.frequency),
                                    entry.symbol};
    }
    return count;
}

// The order in which the peer's tree building picks nodes: the lightest first and, among equal
// weights, the one created later. As a heap comparison: true when a is picked after b.
struct PickedAfter
{
    const HuffmanNode* nodes;
    bool operator()(int32_t a, int32_t b) const
    {
        if (nodes[a].weight != nodes[b].weight) return nodes[a].weight > nodes[b].weight;
        return a < b;
    }
};

int32_t PopFirstPicked(int32_t* queue, int32_t& queued, const PickedAfter& order)
{
    std::pop_heap(queue, queue + queued, order);
    return queue[--queued];
}

// Joins the two nodes picked first until one is left, the first picked on the left; joined
// nodes drop to weight 0 as the peer leaves them. Returns the root.
int32_t MergeNodes(HuffmanCodec& codec, int32_t leaves)
{
    const PickedAfter order{codec.nodes};
    int32_t queue[HUFFMAN_SYMBOLS];
    std::iota(queue, queue + leaves, 0);
    std::make_heap(queue, queue + leaves, order);
    int32_t queued = leaves;
    int32_t count = leaves;
    while (queued > 1)
    {
        const int32_t left = PopFirstPicked(queue, queued, order);
        const int32_t right = PopFirstPicked(queue, queued, order);
        codec.nodes[count] = {left, right, codec.nodes[left].weight + codec.nodes[right].weight,
                              -1};
        codec.nodes[left].weight = 0;
        codec.nodes[right].weight = 0;
        queue[queued++] = count++;
        std::push_heap(queue, queue + queued, order);
    }
    return count - 1;
}

// Byte values without a leaf get length 0, so the encoder refuses them instead of sending a
// stale code the peer's tree does not know.
void AssignCodes(HuffmanCodec& codec)
{
    for (HuffmanEntry& entry : codec.entries)
    {
        entry.code = 0;
        entry.length = 0;
    }
    struct Visit
    {
        int32_t node;
        uint32_t code;
        uint32_t length;
    };
    Visit stack[HUFFMAN_NODES];
    int top = 0;
    stack[top++] = {codec.root, 0, IsLeaf(codec.nodes[codec.root]) ? 1u : 0u};
    while (top > 0)
    {
        const Visit visit = stack[--top];
        const HuffmanNode& node = codec.nodes[visit.node];
        if (IsLeaf(node))
        {
            codec.entries[node.symbol].code = visit.code;
            codec.entries[node.symbol].length = visit.length;
            continue;
        }
        stack[top++] = {node.left, visit.code << 1, visit.length + 1};
        stack[top++] = {node.right, visit.code << 1 | 1, visit.length + 1};
    }
}

// The first code, in symbol order, longer than the free bits: its first bits end inside the
// tree, so the peer's decoder stops at the end of the input without an extra byte.
int32_t PaddingSymbol(const HuffmanCodec& codec, uint32_t freeBits)
{
    for (const HuffmanEntry& entry : codec.entries)
    {
        if (entry.length > freeBits) return entry.symbol;
    }
    return NO_SYMBOL;
}

// Codes the input MSB first; bits not yet forming a whole byte stay in the low end of pending.
bool EncodeSymbols(const HuffmanCodec& codec, const uint8_t* input, size_t n, uint8_t* output,
                   size_t capacity, size_t& bytes, uint64_t& pending, uint32_t& pendingBits)
{
    for (size_t i = 0; i < n; ++i)
    {
        if (bytes + ENCODE_MARGIN >= capacity) return false;
        const HuffmanEntry& entry = codec.entries[input[i]];
        if (entry.length == 0) return false;
        pending = pending << entry.length | entry.code;
        pendingBits += entry.length;
        while (pendingBits >= 8)
        {
            pendingBits -= 8;
            output[bytes++] = uint8_t(pending >> pendingBits);
        }
    }
    return true;
}

bool PadLastByte(const HuffmanCodec& codec, uint8_t* output, size_t& bytes, uint64_t pending,
                 uint32_t pendingBits)
{
    const uint32_t freeBits = 8 - pendingBits;
    const int32_t symbol = PaddingSymbol(codec, freeBits);
    if (symbol == NO_SYMBOL) return false;
    const HuffmanEntry& pad = codec.entries[symbol];
    output[bytes++] = uint8_t(pending << freeBits | pad.code >> (pad.length - freeBits));
    return true;
}

void TakeSample(HuffmanCompressor& compressor, int32_t sequence, const uint8_t* payload, size_t n)
{
    compressor.sample_sequence = sequence;
    compressor.sample = Huffman_InUse(compressor);
    HuffmanCodec_Count(compressor.sample, payload, n);
}

// The sample replaces the table not in use, which then becomes the one in use.
void InstallSample(HuffmanCompressor& compressor, int32_t sequence)
{
    compressor.codec[compressor.switch_bit] = compressor.sample;
    compressor.switch_bit ^= 1;
    compressor.last_switch_sequence = sequence;
}
} // namespace

void HuffmanCodec_Init(HuffmanCodec& codec)
{
    for (int32_t i = 0; i < HUFFMAN_SYMBOLS; ++i)
        codec.entries[i] = {i, 1, 0, 0};
    codec.total = HUFFMAN_SYMBOLS;
    codec.dirty = true;
    std::memset(codec.nodes, 0, sizeof(codec.nodes));
    codec.root = 0;
}

void HuffmanCodec_Count(HuffmanCodec& codec, const uint8_t* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        ++codec.entries[bytes[i]].frequency;
    codec.total += uint32_t(n);
    while (codec.total > FREQUENCY_LIMIT)
        HalveFrequencies(codec);
    codec.dirty = true;
}

void HuffmanCodec_Build(HuffmanCodec& codec)
{
    if (!codec.dirty) return;
    const int32_t leaves = PlaceLeaves(codec);
    codec.root = leaves <= 1 ? 0 : MergeNodes(codec, leaves);
    AssignCodes(codec);
    codec.dirty = false;
}

bool HuffmanCodec_Encode(HuffmanCodec& codec, const uint8_t* input, size_t n, uint8_t* output,
                         size_t& capacity)
{
    if (n == 0)
    {
        capacity = 0;
        return true;
    }
    HuffmanCodec_Build(codec);
    // A one-leaf tree decodes without reading a bit, so nothing coded with it comes back.
    if (IsLeaf(codec.nodes[codec.root])) return false;
    size_t bytes = 0;
    uint64_t pending = 0;
    uint32_t pendingBits = 0;
    if (!EncodeSymbols(codec, input, n, output, capacity, bytes, pending, pendingBits))
        return false;
    if (pendingBits > 0 && !PadLastByte(codec, output, bytes, pending, pendingBits)) return false;
    capacity = bytes;
    return true;
}

bool HuffmanCodec_Decode(HuffmanCodec& codec, const uint8_t* input, size_t n, uint8_t* output,
                         size_t& capacity)
{
    if (n == 0)
    {
        capacity = 0;
        return true;
    }
    HuffmanCodec_Build(codec);
    const size_t totalBits = n * 8;
    size_t bit = 0;
    size_t produced = 0;
    for (;;)
    {
        int32_t node = codec.root;
        while (!IsLeaf(codec.nodes[node]))
        {
            // Input that ends inside a code is the padding of the last byte.
            if (bit == totalBits)
            {
                capacity = produced;
                return true;
            }
            const HuffmanNode& inner = codec.nodes[node];
            node = (input[bit >> 3] >> (7 - (bit & 7)) & 1) ? inner.right : inner.left;
            ++bit;
        }
        if (produced == capacity) return false;
        output[produced++] = uint8_t(codec.nodes[node].symbol);
    }
}

bool Huffman_CompressInPlace(HuffmanCodec& codec, uint8_t* data, size_t& length, size_t capacity,
                             size_t header, size_t reserve)
{
    if (length > capacity || length <= header + reserve) return false;
    const size_t room = capacity - header - reserve;
    size_t coded = room + room / 16 + 67;
    uint8_t* output = Scratch(coded);
    if (!HuffmanCodec_Encode(codec, data + header, length - header, output, coded)) return false;
    if (coded >= length - header - reserve) return false;
    std::memset(data + header, 0, reserve);
    std::memcpy(data + header + reserve, output, coded);
    length = header + reserve + coded;
    return true;
}

bool MSG_CompressHuffman(HuffmanCodec& codec, MessageBuffer& buffer, size_t header, size_t reserve)
{
    size_t length = buffer.length;
    if (!Huffman_CompressInPlace(codec, buffer.data, length, buffer.capacity, header, reserve))
        return false;
    buffer.length = uint32_t(length);
    buffer.overflowed = false;
    return true;
}

bool MSG_DecompressHuffman(HuffmanCodec& codec)
{
    const uint32_t start = NetMessage.length - MSG_BytesLeft();
    // One byte short of the capacity, as every buffer holds at most that much.
    size_t decoded = NetMessage.capacity - 1;
    uint8_t* output = Scratch(decoded);
    if (!HuffmanCodec_Decode(codec, NetMessage.data + start, NetMessage.length - start, output,
                             decoded))
    {
        MsgReadCount = NetMessage.length;
        return false;
    }
    std::memcpy(NetMessage.data, output, decoded);
    NetMessage.length = uint32_t(decoded);
    MsgReadCount = 0;
    MsgBadRead = false;
    return true;
}

void Huffman_Init(HuffmanCompressor& compressor)
{
    HuffmanCodec_Init(compressor.codec[0]);
    HuffmanCodec_Init(compressor.codec[1]);
    HuffmanCodec_Init(compressor.sample);
    compressor.switch_bit = 0;
    compressor.peer_switch_pending = 0;
    compressor.sample_sequence = -1;
    compressor.last_switch_sequence = -1;
    compressor.acks_since_sample = 0;
    compressor.sample_pending = false;
}

HuffmanCodec& Huffman_InUse(HuffmanCompressor& compressor)
{
    return compressor.codec[compressor.switch_bit ? 0 : 1];
}

bool Huffman_PacketSent(HuffmanCompressor& compressor, int32_t sequence, const uint8_t* payload,
                        size_t n)
{
    if (compressor.sample_pending) return false;
    TakeSample(compressor, sequence, payload, n);
    compressor.sample_pending = true;
    return true;
}

void Huffman_Ack(HuffmanCompressor& compressor, int32_t sequence)
{
    // An expired sample may still be held by the peer, which installs whatever it holds at the
    // next switch: a late switch or a newer sample would leave the two ends out of step.
    if (!compressor.sample_pending || compressor.acks_since_sample >= HUFFMAN_SAMPLE_PATIENCE)
        return;
    if (sequence == compressor.sample_sequence)
    {
        InstallSample(compressor, sequence);
        compressor.sample_pending = false;
        compressor.acks_since_sample = 0;
    }
    else
        ++compressor.acks_since_sample;
}

HuffmanCodec* Huffman_PeerTable(HuffmanCompressor& compressor, int32_t sequence, uint8_t table_bit)
{
    const uint8_t bit = table_bit ? 1 : 0;
    if (bit != compressor.switch_bit && IsNewer(sequence, compressor.last_switch_sequence))
    {
        if (!compressor.peer_switch_pending) return nullptr;
        InstallSample(compressor, sequence);
        compressor.peer_switch_pending = 0;
    }
    return &compressor.codec[bit ? 0 : 1];
}

void Huffman_PeerSample(HuffmanCompressor& compressor, int32_t sequence, const uint8_t* payload,
                        size_t n)
{
    if (compressor.peer_switch_pending) return;
    TakeSample(compressor, sequence, payload, n);
    compressor.peer_switch_pending = 1;
}
