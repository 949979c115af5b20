// The test client's receiving end of a server datagram: its sequence number, LZO and Huffman
// undone with the table the datagram names, and the samples that keep both ends' tables alike.
#include "tc_datagram.h"

#include "i_net.h"
#include "msg_lzo.h"
#include "version.h"

REGISTER_VERSION(tc_datagram_cpp);

namespace
{
TCDatagram Failed(TCDatagram datagram, TCDatagramError error)
{
    MsgReadCount = NetMessage.length;
    datagram.error = error;
    return datagram;
}

bool IsCompressed()
{
    return MSG_BytesLeft() > 0 && NetMessage.data[MsgReadCount] == COMPRESSED_DATAGRAM;
}

bool FlagsKnown(uint8_t flags)
{
    return (flags & ~DATAGRAM_KNOWN_FLAGS) == 0 && (flags & (DATAGRAM_HUFFMAN | DATAGRAM_LZO));
}

// LZO was applied last, so it is undone first; the table is looked up before either, as every
// compressed datagram may carry a table switch.
TCDatagram Decompress(HuffmanCompressor& compressor, TCDatagram datagram)
{
    HuffmanCodec* table =
        Huffman_PeerTable(compressor, datagram.sequence, datagram.flags & DATAGRAM_TABLE0);
    if (table == nullptr) return Failed(datagram, TCDatagramError::TablesOutOfStep);
    if ((datagram.flags & DATAGRAM_LZO) && !MSG_DecompressMinilzo())
        return Failed(datagram, TCDatagramError::Lzo);
    if ((datagram.flags & DATAGRAM_HUFFMAN) && !MSG_DecompressHuffman(*table))
        return Failed(datagram, TCDatagramError::Huffman);
    if (datagram.flags & DATAGRAM_SAMPLE)
        Huffman_PeerSample(compressor, datagram.sequence, NetMessage.data, NetMessage.length);
    return datagram;
}
} // namespace

TCDatagram TC_ReadDatagram(HuffmanCompressor& compressor)
{
    TCDatagram datagram;
    MsgReadCount = 0;
    MsgBadRead = false;
    datagram.sequence = MSG_ReadLong();
    if (MsgBadRead) return Failed(datagram, TCDatagramError::Truncated);
    if (!IsCompressed()) return datagram;
    MSG_ReadByte();
    datagram.flags = uint8_t(MSG_ReadByte());
    if (MsgBadRead) return Failed(datagram, TCDatagramError::Truncated);
    if (!FlagsKnown(datagram.flags)) return Failed(datagram, TCDatagramError::UnknownFlags);
    return Decompress(compressor, datagram);
}

const char* TC_DatagramErrorText(TCDatagramError error)
{
    switch (error)
    {
    case TCDatagramError::None:
        return "no error";
    case TCDatagramError::Truncated:
        return "datagram shorter than its header";
    case TCDatagramError::UnknownFlags:
        return "compressed datagram with unknown flags";
    case TCDatagramError::TablesOutOfStep:
        return "datagram switches to a Huffman table the client never sampled";
    case TCDatagramError::Lzo:
        return "LZO decompression failed";
    case TCDatagramError::Huffman:
        return "Huffman decoding failed";
    }
    return "unknown error";
}
