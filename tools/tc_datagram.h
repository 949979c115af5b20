// The test client's receiving end of a server datagram: its sequence number, LZO and Huffman
// undone with the table the datagram names, and the samples that keep both ends' tables alike.
#pragma once

#include <cstdint>

#include "huffman.h"

enum class TCDatagramError : uint8_t
{
    None,
    Truncated,       // shorter than its framing
    UnknownFlags,    // marked compressed, but with flags no server sends
    TablesOutOfStep, // names a table switch the client holds no sample for
    Lzo,
    Huffman,
};

struct TCDatagram
{
    int32_t sequence = 0;
    uint8_t flags = 0; // 0 for a datagram sent uncompressed
    TCDatagramError error = TCDatagramError::None;
};

// NetMessage holds one whole datagram from the server. On success its plain messages are left
// at the read cursor for the message readers; on failure the cursor is at the end.
TCDatagram TC_ReadDatagram(HuffmanCompressor& compressor);
const char* TC_DatagramErrorText(TCDatagramError error);
