// Compressed datagrams: the framing both ends share, LZO1X-1 compression of an outgoing datagram
// behind its header, and the receiving end's inverse on the datagram being parsed.
#include "msg_lzo.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <vector>

#include "c_output.h"
#include "version.h"

REGISTER_VERSION(msg_lzo_cpp);

namespace
{
// Grown to the largest size asked for and kept, so steady traffic allocates nothing.
std::vector<uint8_t> output;
std::vector<uint8_t> workspace;

uint8_t* Grow(std::vector<uint8_t>& area, size_t size)
{
    if (area.size() < size) area.resize(size);
    return area.data();
}

// LZO1X-1 writes without a bound, so the room covers its worst case for the largest input the
// buffer can hold.
size_t WorstCase(size_t input)
{
    return input + input / 16 + 67;
}
} // namespace

bool MSG_CompressMinilzo(MessageBuffer& buffer, size_t header, size_t reserve)
{
    if (buffer.length <= MINILZO_MAX_UNTRIED || buffer.length <= header + reserve) return false;
    const lzo_uint input = buffer.length - header;
    uint8_t* coded = Grow(output, WorstCase(buffer.capacity - header));
    uint8_t* work = Grow(workspace, LZO1X_1_MEM_COMPRESS);
    lzo_uint codedSize = 0;
    if (lzo1x_1_compress(buffer.data + header, input, coded, &codedSize, work) != LZO_E_OK)
        return false;
    if (codedSize >= buffer.length - header - reserve) return false;
    std::memset(buffer.data + header, 0, reserve);
    std::memcpy(buffer.data + header + reserve, coded, codedSize);
    buffer.length = uint32_t(header + reserve + codedSize);
    buffer.overflowed = false;
    return true;
}

bool MSG_DecompressMinilzo()
{
    const uint32_t start = NetMessage.length - MSG_BytesLeft();
    // One byte short of the capacity, as every buffer holds at most that much.
    lzo_uint decoded = NetMessage.capacity - 1;
    uint8_t* plain = Grow(output, decoded);
    const int result = lzo1x_decompress_safe(NetMessage.data + start, NetMessage.length - start,
                                             plain, &decoded, nullptr);
    if (result != LZO_E_OK)
    {
        C_Print(PRINT_NORMAL, "Error: minilzo packet decompression failed with error %X\n",
                unsigned(result));
        MsgReadCount = NetMessage.length;
        return false;
    }
    std::memcpy(NetMessage.data, plain, decoded);
    NetMessage.length = uint32_t(decoded);
    MsgReadCount = 0;
    MsgBadRead = false;
    return true;
}
