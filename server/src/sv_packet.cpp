// One datagram per client and tic: its sequence number, the reliable and unreliable streams
// under the bandwidth limit, optional compression, and the resend of reliable data lost.
#include "sv_packet.h"

#include <algorithm>
#include <cstring>
#include <memory>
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
// svc_resend's type, sequence and size before the resent bytes.
constexpr uint32_t SVC_RESEND_HEADER_BYTES = 7;
constexpr uint32_t RESEND_SEQUENCE_AT = 1;
constexpr uint32_t RESEND_SIZE_AT = 5;

// A reliable part this size still fits the target when it has to be resent.
constexpr uint32_t RELIABLE_PART_TARGET = DATAGRAM_TARGET - SEQUENCE_SIZE - SVC_RESEND_HEADER_BYTES;

uint32_t FirstMessageLength(const MessageBuffer& stream)
{
    for (const uint32_t start : stream.message_starts)
        if (start > 0) return start;
    return stream.length;
}

// The reliable bytes this datagram carries: the run of whole messages that fits the target, or
// the first message alone when it is larger; 0 with data waiting when that message is larger
// than any datagram.
uint32_t ReliablePart(const MessageBuffer& reliable)
{
    const uint32_t within = SZ_WholeMessagesWithin(reliable, RELIABLE_PART_TARGET);
    if (within > 0 || reliable.length == 0) return within;
    const uint32_t first = FirstMessageLength(reliable);
    return first <= MAX_RELIABLE_IN_DATAGRAM ? first : 0;
}

bool ReliableCannotGo(const MessageBuffer& reliable)
{
    return reliable.overflowed || (reliable.length > 0 && ReliablePart(reliable) == 0);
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

uint16_t ShortAt(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

int32_t LongAt(const uint8_t* bytes)
{
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

// A whole svc_resend, as this server writes them: its header and exactly the bytes it names.
bool IsResend(const uint8_t* message, uint32_t length)
{
    return length >= SVC_RESEND_HEADER_BYTES && message[0] == svc_resend &&
           ShortAt(message + RESEND_SIZE_AT) == length - SVC_RESEND_HEADER_BYTES;
}

// Appends to the store the messages of the stream's first `size` bytes that are resends, or
// those that are not, in their order; returns the bytes appended. Bytes before the first noted
// message count as one message of their own.
uint32_t StoreMessages(client_t& client, uint32_t size, bool resends)
{
    const MessageBuffer& stream = client.reliable;
    const std::vector<uint32_t>& starts = stream.message_starts;
    bool noted = !starts.empty() && starts.front() == 0;
    size_t next = noted ? 1 : 0;
    uint32_t stored = 0;
    for (uint32_t begin = 0; begin < size; noted = true, ++next)
    {
        const uint32_t end = next < starts.size() && starts[next] < size ? starts[next] : size;
        if ((noted && IsResend(stream.data + begin, end - begin)) == resends)
        {
            SZ_Write(client.resend_store, stream.data + begin, end - begin);
            stored += end - begin;
        }
        begin = end;
    }
    return stored;
}

// The datagram's own messages are stored first and the resends it carries after them.
void RecordReliable(client_t& client, uint32_t size)
{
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
    StoreMessages(client, size, false);
    client.resend_carried[slot] = int32_t(StoreMessages(client, size, true));
    client.resend_slot = uint8_t(slot + 1);
    ++client.next_sequence;
}

// What the client may still be sent this second: its rate spread evenly over the second's tics
// (the counters start again after the last), less what it was sent already.
int64_t RateAllowance(const client_t& client)
{
    const int64_t ticOfSecond = (GameTic + TICS_PER_SECOND - 1) % TICS_PER_SECOND + 1;
    const int64_t allowed = int64_t(client.rate) * ticOfSecond / TICS_PER_SECOND;
    const int64_t sent = int64_t(client.unreliable_bytes) + client.reliable_bytes;
    return std::max<int64_t>(0, allowed - sent);
}

// Corrections the next due tic sends afresh; other messages that did not fit wait for it.
bool IsRepeated(uint8_t type)
{
    return type == svc_playermove || type == svc_ownposition || type == svc_movingsector ||
           type == svc_actorposition || type == svc_actormomentum;
}

// After the datagram took its run: the messages that wait stay at the front, in their order,
// and the corrections that would be stale by then go. At most a datagram's worth waits, so a
// client whose rate never keeps up is not left with a stream that overflows.
void KeepWaitingMessages(MessageBuffer& stream, uint32_t sent)
{
    SZ_Remove(stream, sent);
    std::vector<uint32_t>& starts = stream.message_starts;
    uint32_t kept = 0;
    size_t keptStarts = 0;
    for (size_t i = 0; i < starts.size(); ++i)
    {
        const uint32_t begin = starts[i];
        const uint32_t end = i + 1 < starts.size() ? starts[i + 1] : stream.length;
        if (IsRepeated(stream.data[begin]) || kept + (end - begin) > DATAGRAM_TARGET) continue;
        std::memmove(stream.data + kept, stream.data + begin, end - begin);
        starts[keptStarts++] = kept;
        kept += end - begin;
    }
    starts.resize(keptStarts);
    stream.length = kept;
}

// The reliable part first; then the unreliable messages that fit both the datagram target and
// the client's rate, whole and in the order written.
void AppendStreams(client_t& client, uint32_t reliablePart)
{
    if (reliablePart > 0)
    {
        SZ_Write(assembly, client.reliable.data, reliablePart);
        client.reliable_bytes += int32_t(reliablePart);
        SZ_Remove(client.reliable, reliablePart);
    }
    const int64_t room = assembly.length < DATAGRAM_TARGET ? DATAGRAM_TARGET - assembly.length : 0;
    const int64_t allowance = std::min(room, RateAllowance(client));
    const uint32_t unreliable = SZ_WholeMessagesWithin(client.unreliable, uint32_t(allowance));
    if (unreliable > 0)
    {
        SZ_Write(assembly, client.unreliable.data, unreliable);
        client.unreliable_bytes += int32_t(unreliable);
    }
    KeepWaitingMessages(client.unreliable, unreliable);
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

// Resends join the stream while it holds less than one datagram's reliable part, so a long gap
// goes out over the next datagrams instead of piling up; the first of a datagram goes whatever
// its size, so a large one is not held back for ever.
bool ResendFits(const client_t& client, uint32_t message)
{
    if (!SZ_Fits(client.reliable, message)) return false;
    return !client.resend_in_stream || client.reliable.length + message <= RELIABLE_PART_TARGET;
}

// The resends a lost datagram carried, each sent again as it went.
void WriteCarriedResends(client_t& client, uint32_t at, uint32_t end)
{
    const uint8_t* store = client.resend_store.data;
    while (at < end)
    {
        const uint16_t size = ShortAt(store + at + RESEND_SIZE_AT);
        SVC_WriteResend(client.reliable, LongAt(store + at + RESEND_SEQUENCE_AT),
                        client.resend_store, at + SVC_RESEND_HEADER_BYTES, size);
        at += SVC_RESEND_HEADER_BYTES + size;
    }
}

// What a lost datagram's resend writes: its own messages in one svc_resend (an empty one too
// when it had nothing reliable at all), then the resends it carried, so a resend of a resend
// is no larger than the first.
struct LostPart
{
    uint32_t offset = 0;
    uint32_t own = 0;
    uint32_t carried = 0;
    bool wrapped = false;

    uint32_t WrapperBytes() const { return wrapped ? SVC_RESEND_HEADER_BYTES + own : 0; }
    uint32_t Bytes() const { return WrapperBytes() + carried; }
};

LostPart LostPartOf(const client_t& client, int slot)
{
    const uint32_t carried = uint32_t(client.resend_carried[slot]);
    const uint32_t own = uint32_t(client.resend_size[slot]) - carried;
    return {uint32_t(client.resend_offset[slot]), own, carried, own > 0 || carried == 0};
}

// Oldest first, as many as fit this datagram; the rest wait for the next. A datagram the store
// no longer holds is reported and skipped.
void WritePendingResends(player_t& player)
{
    client_t& client = player.client;
    std::vector<int32_t>& pending = client.resend_pending;
    size_t taken = 0;
    for (; taken < pending.size(); ++taken)
    {
        const int32_t sequence = pending[taken];
        const int slot = FindSlot(client, sequence);
        const LostPart lost = slot < 0 ? LostPart{} : LostPartOf(client, slot);
        if (slot < 0 || lost.WrapperBytes() > MAX_RELIABLE_IN_DATAGRAM)
        {
            NoticeFullUpdate(player);
            continue;
        }
        if (!ResendFits(client, lost.Bytes())) break;
        if (lost.wrapped)
            SVC_WriteResend(client.reliable, sequence, client.resend_store, lost.offset,
                            uint16_t(lost.own));
        WriteCarriedResends(client, lost.offset + lost.own, lost.offset + lost.own + lost.carried);
        client.resend_in_stream = true;
    }
    pending.erase(pending.begin(), pending.begin() + ptrdiff_t(taken));
}

// Only the last window of datagrams can still be in the store.
void QueueLost(player_t& player, int64_t first, int64_t last)
{
    client_t& client = player.client;
    const int64_t oldestKept = int64_t(client.next_sequence) - RESEND_SLOTS;
    if (first < oldestKept)
    {
        NoticeFullUpdate(player);
        first = oldestKept;
    }
    for (int64_t m = first; m <= last; ++m)
        client.resend_pending.push_back(int32_t(m));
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
    WritePendingResends(player);
    if (ReliableCannotGo(client.reliable))
    {
        SZ_Clear(client.reliable);
        SZ_Clear(client.unreliable);
        SV_ForceDisconnect(player);
        return false;
    }
    if (client.unreliable.overflowed) SZ_Clear(client.unreliable);
    SZ_Clear(assembly);
    const int32_t sequence = client.next_sequence;
    const uint32_t reliablePart = ReliablePart(client.reliable);
    RecordReliable(client, reliablePart);
    MSG_WriteLong(assembly, sequence);
    AppendStreams(client, reliablePart);
    client.resend_in_stream = false;
    if (sv_networkcompression.value != 0 && assembly.length > SEQUENCE_SIZE)
        SV_CompressPacket(assembly, SEQUENCE_SIZE, client);
    NET_SendPacket(assembly, client.address);
    return true;
}

bool SV_SendAllReliable(player_t& player)
{
    do
        if (!SV_SendPacket(player)) return false;
    while (player.client.reliable.length > 0);
    return true;
}

HuffmanCompressor& SV_Compressor(client_t& client)
{
    if (client.huffman == nullptr)
    {
        client.huffman = std::make_unique<HuffmanCompressor>();
        Huffman_Init(*client.huffman);
    }
    return *client.huffman;
}

void SV_CompressPacket(MessageBuffer& buffer, size_t header, client_t& client)
{
    const uint32_t plainLength = KeepPlainCopy(buffer);
    HuffmanCompressor& compressor = SV_Compressor(client);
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
    if (client.huffman != nullptr) Huffman_Ack(*client.huffman, sequence);
    if (acked - client.acked_sequence > 1)
    {
        QueueLost(player, int64_t(client.acked_sequence) + 1, acked - 1);
        WritePendingResends(player);
    }
    client.acked_sequence = sequence;
}
