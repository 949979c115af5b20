// The adaptive Huffman coder of compressed datagrams: code tables built from byte counts, each
// client's pair of alternating tables, and the receiving end's mirror of their switching.
#pragma once

#include "i_net.h"

#include <cstddef>
#include <cstdint>

constexpr int HUFFMAN_SYMBOLS = 256;
constexpr int HUFFMAN_NODES = 2 * HUFFMAN_SYMBOLS - 1;
constexpr int32_t HUFFMAN_NO_NODE = -1;

struct HuffmanEntry
{
    int32_t symbol;
    uint32_t frequency;
    uint32_t code;   // the first branch from the root is the most significant of `length` bits
    uint32_t length; // 0 when the byte value has no leaf and cannot be coded
};

// Nodes refer to each other by pool index, so a copied codec stays valid.
struct HuffmanNode
{
    int32_t left;
    int32_t right;
    int32_t weight;
    int32_t symbol; // -1 for an inner node
};

// One code table. Both ends of a connection build it from the same counts by the same rules,
// so every detail of counting and tree building is part of the protocol.
struct HuffmanCodec
{
    HuffmanEntry entries[HUFFMAN_SYMBOLS]; // entry i describes byte value i
    uint32_t total;
    bool dirty; // the tree is rebuilt before the next encode or decode
    HuffmanNode nodes[HUFFMAN_NODES];
    int32_t root;
};

void HuffmanCodec_Init(HuffmanCodec& codec);
// Adds the byte frequencies of the buffer, halving all of them while the total exceeds 65000.
void HuffmanCodec_Count(HuffmanCodec& codec, const uint8_t* bytes, size_t n);
// Rebuilds the tree and the codes when the counts changed; encode and decode do it themselves.
void HuffmanCodec_Build(HuffmanCodec& codec);

// Codes n bytes into output; capacity holds the room on entry and the coded size on success.
// Fails when the room runs short or when the receiver could not get exactly the input back:
// a byte value without a leaf, a one-leaf tree, or a last byte that no code can pad safely.
bool HuffmanCodec_Encode(HuffmanCodec& codec, const uint8_t* input, size_t n, uint8_t* output,
                         size_t& capacity);
// The inverse; capacity holds the room on entry and the decoded size on success. Input that ends
// inside a code ends the output. Fails, touching nothing outside the two buffers, when the
// output does not fit the room.
bool HuffmanCodec_Decode(HuffmanCodec& codec, const uint8_t* input, size_t n, uint8_t* output,
                         size_t& capacity);

// Codes data[header, length) behind the header and `reserve` zero bytes left for the caller.
// Succeeds only when the result is shorter than the original, and then sets length to the
// result's size; otherwise data and length stay as they were. The whole result lies within
// data[0, original length), so capacity only sizes the coder's room.
bool Huffman_CompressInPlace(HuffmanCodec& codec, uint8_t* data, size_t& length, size_t capacity,
                             size_t header, size_t reserve);
// The same on a whole buffer; success leaves it holding only the coded datagram, so a write
// overflow of the content that was coded no longer counts.
bool MSG_CompressHuffman(HuffmanCodec& codec, MessageBuffer& buffer, size_t header, size_t reserve);
// Receiving end: decodes NetMessage from the read cursor to its end and makes the result the
// whole message, read from its start. False, with the cursor at the end, when it does not fit.
bool MSG_DecompressHuffman(HuffmanCodec& codec);

// Each client's adaptive state. The sending end samples a packet, and once the client has
// acknowledged it, switches to the sample and names the new table in the packet header.
struct HuffmanCompressor
{
    HuffmanCodec codec[2];
    HuffmanCodec sample;
    uint8_t switch_bit;          // 0: codec[1] is in use, 1: codec[0]
    uint8_t peer_switch_pending; // receiving end: its sample waits for the table bit to change
    int32_t sample_sequence;     // the packet the sample was taken from
    int32_t last_switch_sequence;
    int32_t acks_since_sample; // up to HUFFMAN_SAMPLE_PATIENCE
    bool sample_pending;       // sending end: the sample waits for its acknowledgement
};

// Acknowledgements of other packets after which a sample counts as lost. The tables in use then
// stay as they are for the rest of the connection.
constexpr int32_t HUFFMAN_SAMPLE_PATIENCE = 256;

void Huffman_Init(HuffmanCompressor& compressor);
HuffmanCodec& Huffman_InUse(HuffmanCompressor& compressor);

// Sending end. PacketSent is told of every packet that left compressed, with its uncompressed
// payload; true means the packet became the new sample and must be marked so. A new sample is
// taken only once the last one was confirmed.
bool Huffman_PacketSent(HuffmanCompressor& compressor, int32_t sequence, const uint8_t* payload,
                        size_t n);
void Huffman_Ack(HuffmanCompressor& compressor, int32_t sequence);

// Receiving end. PeerTable gives the table that decodes a packet carrying a table bit. A bit
// that changed on a packet newer than the last change installs the pending sample; an older
// packet that arrives late still decodes with the table it names. nullptr when the bit changed
// but no sample was pending: the tables no longer match the sender's.
HuffmanCodec* Huffman_PeerTable(HuffmanCompressor& compressor, int32_t sequence, uint8_t table_bit);
// A packet marked as a sample, with its decoded payload, after PeerTable. Ignored while a sample
// is pending: the sender takes no other before that one is installed.
void Huffman_PeerSample(HuffmanCompressor& compressor, int32_t sequence, const uint8_t* payload,
                        size_t n);
