// Compressed datagrams: the framing both ends share, LZO1X-1 compression of an outgoing datagram
// behind its header, and the receiving end's inverse on the datagram being parsed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "i_net.h"

// The byte after the sequence number that marks a compressed datagram; no message has this type.
constexpr uint8_t COMPRESSED_DATAGRAM = 200;

// Bits of the flags byte that follows the marker.
enum DatagramFlags : uint8_t
{
    DATAGRAM_HUFFMAN = 1,
    DATAGRAM_TABLE0 = 2, // the Huffman table in use is codec[0]
    DATAGRAM_SAMPLE = 4,
    DATAGRAM_LZO = 8,
};

constexpr uint8_t DATAGRAM_KNOWN_FLAGS =
    DATAGRAM_HUFFMAN | DATAGRAM_TABLE0 | DATAGRAM_SAMPLE | DATAGRAM_LZO;

// Datagrams this short are sent as they are: LZO seldom gains on them.
constexpr uint32_t MINILZO_MAX_UNTRIED = 254;

// Compresses data[header, length) behind the header and `reserve` zero bytes left for the
// caller. Succeeds only when the result is shorter than the original; otherwise the buffer stays
// as it was.
bool MSG_CompressMinilzo(MessageBuffer& buffer, size_t header, size_t reserve);
// Receiving end: decompresses NetMessage from the read cursor to its end and makes the result the
// whole message, read from its start. False, with the cursor at the end, when that fails.
bool MSG_DecompressMinilzo();
