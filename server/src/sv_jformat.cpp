// The journal's file format: the preamble, checksummed frames, and the field coding inside
// them, both ways; readers report truncation and corruption with the byte offset.
#include "sv_jformat.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "version.h"

// Turns journal records into bytes and back. JournalWriter appends fields to a byte vector, and
// JF_AppendFrame wraps such a payload in its kind, length and checksum. On the way back,
// CheckPreamble must succeed first, since it moves JournalFrames to the first frame; Next then
// yields one frame per call, and JF_ReadEvent takes the events out of a payload through a
// JournalCursor. Payloads and byte runs are spans into the caller's memory, so that memory must
// outlive them.
REGISTER_VERSION(sv_jformat_cpp);

namespace
{
void AppendLittle(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An empty span gives 0, which is how Fixed64 comes to return zero after a failed read. More than
// eight bytes would shift past the width of the result.
uint64_t ReadLittle(std::span<const uint8_t> bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

uint32_t Checksum(std::span<const uint8_t> bytes)
{
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

bool KnownFrameKind(uint8_t kind)
{
    return kind == JF_HEADER || kind == JF_EVENTS || kind == JF_END;
}
} // namespace

void JournalWriter::Varint(uint64_t value)
{
    while (value >= 0x80)
    {
        // The cast keeps the low seven bits and the flag that says more follow: 300 goes out as
        // 0xAC, then 0x02.
        m_Bytes.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    m_Bytes.push_back(static_cast<uint8_t>(value));
}

void JournalWriter::Signed(int64_t value)
{
    // The right shift gives all ones for a negative value and zero otherwise, so 3 becomes 6 and
    // -3 becomes 5. Small changes of either sign thus stay short.
    Varint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void JournalWriter::Fixed64(uint64_t value)
{
    AppendLittle(m_Bytes, value, 8);
}

void JournalWriter::Raw(std::span<const uint8_t> bytes)
{
    m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
}

void JournalWriter::Blob(std::span<const uint8_t> bytes)
{
    Varint(bytes.size());
    Raw(bytes);
}

void JournalWriter::Text(std::string_view text)
{
    Blob({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void JF_AppendPreamble(std::vector<uint8_t>& out)
{
    out.insert(out.end(), std::begin(JOURNAL_MAGIC), std::end(JOURNAL_MAGIC));
    AppendLittle(out, JOURNAL_FORMAT_VERSION, 2);
}

void JF_AppendFrame(std::vector<uint8_t>& out, uint8_t kind, std::span<const uint8_t> payload)
{
    const size_t start = out.size();
    out.push_back(kind);
    AppendLittle(out, payload.size(), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    // The span is taken once the payload is in, because growing the vector may move its bytes. It
    // begins at start, as out may already hold earlier frames.
    const std::span<const uint8_t> covered{out.data() + start, out.size() - start};
    AppendLittle(out, Checksum(covered), 4);
}

uint8_t JournalCursor::Byte()
{
    const std::span<const uint8_t> byte = Raw(1);
    return byte.empty() ? 0 : byte[0];
}

uint64_t JournalCursor::Varint()
{
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7)
    {
        const uint8_t byte = Byte();
        // Byte returns 0 at the end of the data, which would pass for a last byte, so the error is
        // tested before the value is used.
        if (m_Bad) return 0;
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    m_Bad = true; // more than ten bytes: no writer makes that
    return 0;
}

int64_t JournalCursor::Signed()
{
    const uint64_t coded = Varint();
    // The lowest bit becomes a mask of all zeros or all ones: 5 gives 2 with every bit flipped,
    // which is -3.
    return static_cast<int64_t>((coded >> 1) ^ (~(coded & 1) + 1));
}

uint64_t JournalCursor::Fixed64()
{
    return ReadLittle(Raw(8));
}

std::span<const uint8_t> JournalCursor::Raw(size_t n)
{
    // m_Pos never passes the size, so the subtraction cannot wrap, whereas m_Pos + n could for a
    // huge n. A failed read consumes nothing.
    if (m_Bad || n > m_Bytes.size() - m_Pos)
    {
        m_Bad = true;
        return {};
    }
    const std::span<const uint8_t> bytes = m_Bytes.subspan(m_Pos, n);
    m_Pos += n;
    return bytes;
}

std::span<const uint8_t> JournalCursor::Blob()
{
    const uint64_t length = Varint();
    // The length is compared while it still has 64 bits, before the cast to size_t could cut it.
    if (length > m_Bytes.size() - m_Pos) m_Bad = true;
    return m_Bad ? std::span<const uint8_t>{} : Raw(static_cast<size_t>(length));
}

std::string JournalCursor::Text()
{
    const std::span<const uint8_t> bytes = Blob();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

namespace
{
void ReadDataFiles(JournalCursor& in, JournalEvent& event)
{
    const uint64_t files = in.Varint();
    // Each file takes two bytes at least: a count beyond that is damage.
    for (uint64_t i = 0; i < files && !in.Bad(); ++i)
    {
        event.texts.push_back(in.Text());
        event.texts.push_back(in.Text());
    }
}

bool ReadEventFields(JournalCursor& in, JournalEvent& event)
{
    switch (event.kind)
    {
    case JE_DATAGRAM:
    {
        const std::span<const uint8_t> ip = in.Raw(4);
        const std::span<const uint8_t> port = in.Raw(2);
        event.bytes = in.Blob();
        // A failed Raw returns an empty span, so this test must come before the copy and the
        // port's indexing. The other kinds leave it to JF_ReadEvent.
        if (in.Bad()) return false;
        memcpy(event.ip, ip.data(), sizeof event.ip);
        event.port = static_cast<uint16_t>(port[0] | port[1] << 8);
        return true;
    }
    case JE_CONSOLE:
    case JE_MAP:
        event.texts.push_back(in.Text());
        return true;
    case JE_MILLIS:
    case JE_WALLCLOCK:
        event.number = in.Signed();
        return true;
    case JE_HASH:
        event.number = in.Signed();
        event.hash = in.Fixed64();
        return true;
    case JE_DATAFILES:
        ReadDataFiles(in, event);
        return true;
    case JE_DEPARTED:
    case JE_TIC:
    case JE_PASS_END:
        return true;
    // The size of an unknown kind's fields cannot be known, so reading cannot go on behind it. The
    // cursor's error stays unset here; callers have to look at the result.
    default:
        return false;
    }
}
} // namespace

bool JF_ReadEvent(JournalCursor& in, JournalEvent& event)
{
    // Clears what an earlier call left, since the texts are appended to.
    event = JournalEvent{};
    event.offset = in.Offset();
    event.kind = in.Byte();
    return ReadEventFields(in, event) && !in.Bad();
}

std::string JournalFrames::CheckPreamble()
{
    if (m_File.size() < JOURNAL_PREAMBLE_SIZE ||
        memcmp(m_File.data(), JOURNAL_MAGIC, sizeof JOURNAL_MAGIC) != 0)
        return "it is not a journal";
    const uint64_t version = ReadLittle(m_File.subspan(4, 2));
    if (version > JOURNAL_FORMAT_VERSION || version == 0)
    {
        char text[128];
        snprintf(text, sizeof text,
                 "its format version is %u; this server reads version %u and older",
                 static_cast<unsigned>(version), static_cast<unsigned>(JOURNAL_FORMAT_VERSION));
        return text;
    }
    m_Pos = JOURNAL_PREAMBLE_SIZE;
    return "";
}

// The position moves only past a whole frame with a matching checksum. After any other result,
// calling again gives the same answer; there is no search for a later frame.
FrameRead JournalFrames::Next()
{
    FrameRead read;
    read.offset = m_Pos;
    const size_t left = m_File.size() - m_Pos;
    if (left == 0) return read;
    // Holds for the early returns below, until a check proves otherwise.
    read.status = FrameStatus::Truncated;
    if (left < 5) return read;
    const uint8_t kind = m_File[m_Pos];
    const uint64_t length = ReadLittle(m_File.subspan(m_Pos + 1, 4));
    // Tested before the length is used, so that a damaged length beyond the limit is reported as
    // corruption and not as a file that ends too soon.
    if (!KnownFrameKind(kind) || length > JOURNAL_MAX_PAYLOAD)
    {
        read.status = FrameStatus::Corrupt;
        return read;
    }
    if (left < JOURNAL_FRAME_OVERHEAD + length) return read;
    // The checksum covers kind, length and payload: with a payload of 10 bytes, the first 15 of
    // the frame's 19.
    const std::span<const uint8_t> covered = m_File.subspan(m_Pos, 5 + length);
    if (ReadLittle(m_File.subspan(m_Pos + 5 + length, 4)) != Checksum(covered))
    {
        read.status = FrameStatus::Corrupt;
        return read;
    }
    read.status = FrameStatus::Frame;
    read.frame = {kind, covered.subspan(5), m_Pos};
    m_Pos += JOURNAL_FRAME_OVERHEAD + length;
    return read;
}

std::string JF_Describe(const FrameRead& read)
{
    char text[128];
    switch (read.status)
    {
    case FrameStatus::Truncated:
        snprintf(text, sizeof text, "the file ends inside the record at offset %llu",
                 static_cast<unsigned long long>(read.offset));
        break;
    case FrameStatus::Corrupt:
        snprintf(text, sizeof text, "the record at offset %llu is corrupt",
                 static_cast<unsigned long long>(read.offset));
        break;
    default:
        snprintf(text, sizeof text, "the file ends at offset %llu",
                 static_cast<unsigned long long>(read.offset));
        break;
    }
    return text;
}
