// The journal's file format: the preamble, checksummed frames, and the field coding inside
// them, both ways; readers report truncation and corruption with the byte offset.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr uint8_t JOURNAL_MAGIC[4] = {'T', 'V', 'J', 'L'};
constexpr uint16_t JOURNAL_FORMAT_VERSION = 1;
constexpr size_t JOURNAL_PREAMBLE_SIZE = 6; // the magic, then the version, little-endian
// A frame: kind (1 byte), payload length (4 bytes), payload, CRC-32 of all before (4 bytes).
constexpr size_t JOURNAL_FRAME_OVERHEAD = 9;
// Larger lengths can only come from damage; writers cut frames long before this.
constexpr uint32_t JOURNAL_MAX_PAYLOAD = 1u << 24;

enum JournalFrameKind : uint8_t
{
    JF_HEADER = 'H', // start-up inputs and state; the first frame
    JF_EVENTS = 'P', // a run of events, in the order they happened
    JF_END = 'E',    // the journal was stopped in order
};

// The events inside an events frame: one kind byte, then the fields.
enum JournalEventKind : uint8_t
{
    JE_DATAGRAM = 'D',  // sender ip (4), port (2, network order), length, bytes
    JE_DEPARTED = 'R',  // the intake removed the records of departed players
    JE_CONSOLE = 'C',   // an operator's console line: text
    JE_TIC = 'T',       // one game tic starts
    JE_PASS_END = 'Z',  // the tics of a main-loop pass ended; destroyed objects go
    JE_MILLIS = 'K',    // the game read the millisecond clock: signed change from the last
    JE_WALLCLOCK = 'W', // the game read the calendar clock: signed change in seconds
    JE_HASH = 'X',      // world hash after a tic: tic, hash (8 bytes)
    JE_MAP = 'M',       // a tic ended on a newly loaded map: name
    JE_DATAFILES = 'F', // a tic ended with other data files: count, then each name and digest
};

// Appends fields: integers as unsigned LEB128 (signed ones zig-zag coded first), texts and
// byte runs with their length in front.
class JournalWriter
{
public:
    void Byte(uint8_t value) { m_Bytes.push_back(value); }
    void Varint(uint64_t value);
    void Signed(int64_t value);
    void Fixed64(uint64_t value);
    void Raw(std::span<const uint8_t> bytes);
    void Blob(std::span<const uint8_t> bytes);
    void Text(std::string_view text);

    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    size_t Size() const { return m_Bytes.size(); }
    void Clear() { m_Bytes.clear(); }

private:
    std::vector<uint8_t> m_Bytes;
};

void JF_AppendPreamble(std::vector<uint8_t>& out);
void JF_AppendFrame(std::vector<uint8_t>& out, uint8_t kind, std::span<const uint8_t> payload);

// Reads fields back. The first read past the end or of a malformed field sets the error, and
// every later read returns zero or empty; callers test Bad() once after a whole record.
class JournalCursor
{
public:
    // base: the file offset of the first byte, for messages.
    JournalCursor(std::span<const uint8_t> bytes, uint64_t base) : m_Bytes(bytes), m_Base(base) {}

    uint8_t Byte();
    uint64_t Varint();
    int64_t Signed();
    uint64_t Fixed64();
    std::span<const uint8_t> Raw(size_t n);
    std::span<const uint8_t> Blob();
    std::string Text();

    // For values that parse but cannot be right, such as a count larger than the bytes left.
    void Fail() { m_Bad = true; }
    bool Bad() const { return m_Bad; }
    bool AtEnd() const { return m_Pos >= m_Bytes.size(); }
    uint64_t Offset() const { return m_Base + m_Pos; }

private:
    std::span<const uint8_t> m_Bytes;
    uint64_t m_Base;
    size_t m_Pos = 0;
    bool m_Bad = false;
};

// One event with its fields; which fields hold something depends on the kind.
struct JournalEvent
{
    uint8_t kind = 0;
    uint64_t offset = 0;
    uint8_t ip[4] = {};
    uint16_t port = 0; // network order, as the address holds it
    std::span<const uint8_t> bytes;
    int64_t number = 0; // a clock's change, or the tic of a hash
    uint64_t hash = 0;
    std::vector<std::string> texts; // a console line, a map, or each data file's name and digest
};

// Reads the event at the cursor; false when it is malformed or of no known kind.
bool JF_ReadEvent(JournalCursor& in, JournalEvent& event);

struct JournalFrame
{
    uint8_t kind = 0;
    std::span<const uint8_t> payload;
    uint64_t offset = 0; // of the kind byte
};

enum class FrameStatus
{
    Frame,     // a whole frame with a good checksum
    End,       // the file ends where a frame would begin
    Truncated, // the file ends inside a frame
    Corrupt,   // a checksum, length or kind that no writer produces
};

struct FrameRead
{
    FrameStatus status = FrameStatus::End;
    JournalFrame frame;
    uint64_t offset = 0; // where the frame, or the problem, begins
};

// Walks the frames of a whole journal held in memory.
class JournalFrames
{
public:
    explicit JournalFrames(std::span<const uint8_t> file) : m_File(file) {}

    // "" when the preamble names a format this reader knows, else the reason it does not.
    std::string CheckPreamble();
    FrameRead Next();

private:
    std::span<const uint8_t> m_File;
    size_t m_Pos = 0;
};

// "the file ends inside the record at offset N" and the like, for the operator.
std::string JF_Describe(const FrameRead& read);
