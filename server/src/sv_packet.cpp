// One datagram per client and tic: its sequence number, the reliable and unreliable streams
// under the bandwidth limit, optional compression, and the resend of reliable data lost.
#include "sv_packet.h"

#include <cstring>
#include <vector>

#include "c_cvars.h"
#include "c_output.h"
#include "d_main.h"
#include "d_player.h"
#include "huffman.h"
#include "i_system.h"
#include "msg_lzo.h"
#include "sv_client.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "sv_rconecho.h"
#include "version.h"

REGISTER_VERSION(sv_packet_cpp);

cvar_t sv_networkcompression("sv_networkcompression", "0", CVF_ARCHIVE);

namespace
{
// Shared by all clients: each datagram is built and sent before the next one.
MessageBuffer assembly(MAX_DATAGRAM);
// The uncompressed datagram, whose payload a sample is counted from.
std::vector<uint8_t> plainCopy;

// A buffer holds one byte less than its capacity.
constexpr uint32_t MAX_RELIABLE_IN_DATAGRAM = MAX_DATAGRAM - 1 - SEQUENCE_SIZE;
constexpr int32_t EMPTY_SLOT = -1;

bool ReliableTooLong(const client_t& client)
{
    return client.reliable.overflowed || client.reliable.length > MAX_RELIABLE_IN_DATAGRAM;
}

bool Overlaps(uint32_t offset, uint32_t size, int32_t otherOffset, int32_t otherSize)
{
    if (size == 0 || otherSize <= 0) return false;
    return int64_t(offset) < int64_t(otherOffset) + otherSize &&
           int64_t(otherOffset) < int64_t(offset) + size;
}

// After the store restarts, older slots may point at the bytes about to be written: they are
// emptied so a resend never sends another datagram's bytes.
void EmptyOverwrittenSlots(client_t& client, uint32_t offset, uint32_t size)
{
    for (int j = 0; j < RESEND_SLOTS; ++j)
    {
        if (client.resend_sequence[j] == EMPTY_SLOT) continue;
        if (Overlaps(offset, size, client.resend_offset[j], client.resend_size[j]))
            client.resend_sequence[j] = EMPTY_SLOT;
    }
}

void RecordReliable(client_t& client)
{
    const uint32_t size = client.reliable.length;
    uint32_t offset = client.resend_store.length;
    if (uint64_t(offset) + size >= client.resend_store.capacity)
    {
        SZ_Clear(client.resend_store);
        offset = 0;
    }
    EmptyOverwrittenSlots(client, offset, size);
    const uint8_t slot = client.resend_slot;
    client.resend_offset[slot] = int32_t(offset);
    client.resend_size[slot] = int32_t(size);
    client.resend_sequence[slot] = client.next_sequence;
    if (size > 0) SZ_Write(client.resend_store, client.reliable.data, size);
    client.resend_slot = uint8_t(slot + 1);
    ++client.next_sequence;
}

bool BandwidthAllows(const client_t& client)
{
    const int64_t t = GameTic % TICS_PER_SECOND;
    const int64_t sent = int64_t(client.unreliable_bytes) + client.reliable_bytes;
    const int64_t estimate = t != 0 ? sent * TICS_PER_SECOND / t : 0;
    return estimate < client.rate;
}

void AppendStreams(client_t& client)
{
    if (client.reliable.length > 0)
    {
        SZ_Write(assembly, client.reliable.data, client.reliable.length);
        client.reliable_bytes += int32_t(client.reliable.length);
    }
    const uint32_t unreliable = client.unreliable.length;
    if (BandwidthAllows(client) && unreliable > 0 &&
        unreliable < assembly.capacity - assembly.length)
    {
        SZ_Write(assembly, client.unreliable.data, unreliable);
        client.unreliable_bytes += int32_t(unreliable);
    }
}

// At most once a second per client, so a client acknowledging garbage cannot flood the log.
void NoticeFullUpdate(player_t& player)
{
    client_t& client = player.client;
    if (client.full_update_noticed && GameTic >= client.full_update_notice_tic &&
        GameTic - client.full_update_notice_tic < TICS_PER_SECOND)
        return;
    client.full_update_noticed = true;
    client.full_update_notice_tic = GameTic;
    C_Print(PRINT_NORMAL, "need full update\n");
}

int FindSlot(const client_t& client, int32_t sequence)
{
    for (int j = 0; j < RESEND_SLOTS; ++j)
        if (client.resend_sequence[j] == sequence) return j;
    return -1;
}

// Stops at the first gap the store cannot fill, and when the reliable stream overflows: the next
// send then drops the client.
void ResendLost(player_t& player, int64_t first, int64_t last)
{
    client_t& client = player.client;
    for (int64_t m = first; m <= last; ++m)
    {
        const int slot = FindSlot(client, int32_t(m));
        if (slot >= 0)
            SVC_WriteResend(client.reliable, int32_t(m), client.resend_store,
                            uint32_t(client.resend_offset[slot]),
                            uint16_t(client.resend_size[slot]));
        if (slot < 0 || client.reliable.overflowed)
        {
            NoticeFullUpdate(player);
            return;
        }
    }
}

// The payload is counted into a sample exactly as it was before compression.
uint32_t KeepPlainCopy(const MessageBuffer& buffer)
{
    if (plainCopy.size() < buffer.capacity) plainCopy.resize(buffer.capacity);
    std::memcpy(plainCopy.data(), buffer.data, buffer.length);
    return buffer.length;
}
} // namespace

bool SV_SendPacket(player_t& player)
{
    client_t& client = player.client;
    SV_EndRemoteConsoleEcho(player);
    if (ReliableTooLong(client))
    {
        SZ_Clear(client.reliable);
        SZ_Clear(client.unreliable);
        SV_ForceDisconnect(player);
        return false;
    }
    if (client.unreliable.overflowed) SZ_Clear(client.unreliable);
    SZ_Clear(assembly);
    const int32_t sequence = client.next_sequence;
    RecordReliable(client);
    MSG_WriteLong(assembly, sequence);
    AppendStreams(client);
    SZ_Clear(client.reliable);
    SZ_Clear(client.unreliable);
    if (sv_networkcompression.value != 0 && assembly.length > SEQUENCE_SIZE)
        SV_CompressPacket(assembly, SEQUENCE_SIZE, client);
    NET_SendPacket(assembly, client.address);
    return true;
}

void SV_CompressPacket(MessageBuffer& buffer, size_t header, client_t& client)
{
    const uint32_t plainLength = KeepPlainCopy(buffer);
    HuffmanCompressor& compressor = client.huffman;
    const uint8_t tableBit = compressor.switch_bit ? DATAGRAM_TABLE0 : 0;
    uint8_t flags = 0;
    size_t lzoHeader = header;
    size_t reserve = 2;
    if (MSG_CompressHuffman(Huffman_InUse(compressor), buffer, header, reserve))
    {
        flags = DATAGRAM_HUFFMAN | tableBit;
        lzoHeader = header + reserve;
        reserve = 0;
    }
    C_DebugTrace("SV_CompressPacket stage 2: %x %d\n", flags, buffer.length);
    if (MSG_CompressMinilzo(buffer, lzoHeader, reserve)) flags |= DATAGRAM_LZO;
    if (flags & (DATAGRAM_HUFFMAN | DATAGRAM_LZO))
    {
        // The selector goes on LZO-only datagrams too, so the client sees every table switch.
        flags |= tableBit;
        if (Huffman_PacketSent(compressor, client.next_sequence - 1, plainCopy.data() + header,
                               plainLength - header))
            flags |= DATAGRAM_SAMPLE;
        buffer.data[header] = COMPRESSED_DATAGRAM;
        buffer.data[header + 1] = flags;
    }
    C_DebugTrace("SV_CompressPacket %x %d\n", flags, buffer.length);
}

void SV_AcknowledgePacket(player_t& player, int32_t sequence)
{
    client_t& client = player.client;
    const int64_t acked = sequence;
    if (acked < client.acked_sequence || acked > int64_t(client.next_sequence) - 1) return;
    Huffman_Ack(client.huffman, sequence);
    if (acked - client.acked_sequence > 1)
        ResendLost(player, int64_t(client.acked_sequence) + 1, acked - 1);
    client.acked_sequence = sequence;
}
