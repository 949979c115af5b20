// The UDP transport: buffer capacity and overflow, the writers' and readers' byte layouts and
// short reads, address texts, and a real socket on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "c_cvars.h"
#include "c_output.h"
#include "child_checks.h"
#include "i_error.h"
#include "i_net.h"
#include "m_argv.h"
#include "test_support.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies only the bytes written so far, up to length and not capacity, so the tests can compare a
// buffer with a plain list of bytes.
Bytes Contents(const MessageBuffer& buffer)
{
    return Bytes(buffer.data, buffer.data + buffer.length);
}

// Writes 1, 2, 3 and so on, cut to 8 bits, so lost or moved bytes show up in a comparison. Keep n
// below the buffer's capacity, or the filling itself overflows.
void Fill(MessageBuffer& buffer, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        MSG_WriteByte(buffer, static_cast<int>(i + 1));
}

TEST(MessageBufferTest, SpaceAtTheCapacityEdges)
{
    struct Case
    {
        const char* name;
        uint32_t prefill;
        // With 5 bytes held, a request of UINT32_MAX - 2 makes a 32-bit sum of 2, which would seem
        // to fit. The check must not rely on that sum.
        uint32_t request;
        bool refused;
        // The length after the call. An overflow drops the old bytes first, so 10 held and 6
        // requested leaves 6, while a refused request leaves 0.
        uint32_t length;
        bool overflowed;
    };
    // Capacity 16 throughout: at most 15 bytes fit.
    const Case cases[] = {
        {"the 15th byte fits", 14, 1, false, 15, false},
        {"15 bytes at once fit", 0, 15, false, 15, false},
        {"the 16th byte overflows", 15, 1, false, 1, true},
        {"an overflow keeps only the new bytes", 10, 6, false, 6, true},
        {"the whole capacity is refused", 0, 16, true, 0, true},
        {"a request that would wrap the sum", 5, UINT32_MAX - 2, true, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MessageBuffer buffer(16);
        Fill(buffer, c.prefill);
        // The capture starts after the filling, so the text compared below comes from the one
        // SZ_GetSpace call.
        ConsoleCapture console;
        uint8_t* space = SZ_GetSpace(buffer, c.request);
        EXPECT_EQ(space == nullptr, c.refused);
        if (space != nullptr)
        {
            // The returned pointer is the start of the reserved bytes, and length already counts
            // them, so both ends must meet.
            EXPECT_EQ(space + c.request, buffer.data + buffer.length);
        }
        EXPECT_EQ(buffer.length, c.length);
        EXPECT_EQ(buffer.overflowed, c.overflowed);
        EXPECT_EQ(console.Text(), c.overflowed ? "SZ_GetSpace: overflow\n" : "");
    }
}

TEST(MessageBufferTest, OverflowFlagStaysUntilCleared)
{
    MessageBuffer buffer(16);
    Fill(buffer, 15);
    ConsoleCapture console;
    // The buffer holds 15 bytes, its maximum, so this write discards them and leaves AB as the
    // only content.
    MSG_WriteByte(buffer, 0xAB);
    EXPECT_EQ(Contents(buffer), Bytes{0xAB});
    // This write fits, so it is appended normally. It neither clears the flag nor prints a second
    // notice.
    MSG_WriteShort(buffer, 0x0201);
    EXPECT_EQ(Contents(buffer), (Bytes{0xAB, 0x01, 0x02}));
    EXPECT_TRUE(buffer.overflowed);
    EXPECT_EQ(console.Lines().size(), 1u);

    SZ_Clear(buffer);
    EXPECT_EQ(buffer.length, 0u);
    EXPECT_FALSE(buffer.overflowed);
    // Clearing resets the length and the flag but keeps the storage, so the buffer can be filled
    // again.
    EXPECT_NE(buffer.data, nullptr);
}

TEST(MessageBufferTest, WritersLayOutLittleEndianTruncatedValues)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything. They can
        // still name raw because it is static.
        void (*write)(MessageBuffer&);
        Bytes expected;
    };
    static const uint8_t raw[] = {9, 8, 7};
    const Case cases[] = {
        {"marker", [](MessageBuffer& b) { MSG_WriteMarker(b, 42); }, {42}},
        {"byte keeps the low 8 bits", [](MessageBuffer& b) { MSG_WriteByte(b, 0x1FF); }, {0xFF}},
        {"negative byte", [](MessageBuffer& b) { MSG_WriteByte(b, -2); }, {0xFE}},
        {"short keeps the low 16 bits",
         [](MessageBuffer& b) { MSG_WriteShort(b, 0x12345); },
         {0x45, 0x23}},
        {"negative short", [](MessageBuffer& b) { MSG_WriteShort(b, -2); }, {0xFE, 0xFF}},
        {"long", [](MessageBuffer& b) { MSG_WriteLong(b, 0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"negative long", [](MessageBuffer& b) { MSG_WriteLong(b, INT32_MIN); }, {0, 0, 0, 0x80}},
        {"string", [](MessageBuffer& b) { MSG_WriteString(b, "ab"); }, {'a', 'b', 0}},
        {"empty string", [](MessageBuffer& b) { MSG_WriteString(b, ""); }, {0}},
        {"null string", [](MessageBuffer& b) { MSG_WriteString(b, nullptr); }, {0}},
        {"chunk", [](MessageBuffer& b) { MSG_WriteChunk(b, raw, 3); }, {9, 8, 7}},
        {"empty chunk", [](MessageBuffer& b) { SZ_Write(b, nullptr, 0); }, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MessageBuffer buffer(64);
        // One byte goes in first to show that each writer appends. Writing the short 0x12345 after
        // it must give 55 45 23.
        MSG_WriteByte(buffer, 0x55);
        c.write(buffer);
        Bytes expected{0x55};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Contents(buffer), expected);
        EXPECT_FALSE(buffer.overflowed);
    }
}

TEST(MessageBufferTest, ChunkFromAnotherBufferStaysInsideItsStorage)
{
    // Capacity 32 takes at most 31 bytes, so the storage is one byte longer than the content. The
    // case 30+2 uses that last byte and is copied, while 31+2 would end at 33 and is refused.
    MessageBuffer source(32);
    Fill(source, 31);
    struct Case
    {
        // An offset outside the storage is refused even for zero bytes, as in 33+0. UINT32_MAX+2
        // wraps to 1 in 32 bits, so the offset and the count cannot be judged by their plain sum.
        uint32_t offset;
        uint32_t n;
        bool copied;
    };
    // Stale resend records may name bytes beyond the current length but within the storage.
    const Case cases[] = {{0, 31, true},  {30, 2, true},          {31, 2, false},
                          {33, 0, false}, {UINT32_MAX, 2, false}, {2, UINT32_MAX, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.n);
        MessageBuffer target(64);
        ConsoleCapture console;
        MSG_WriteChunk(target, source, c.offset, c.n);
        // A refused copy is reported through the target's overflow flag, and the target stays
        // empty.
        EXPECT_EQ(target.overflowed, !c.copied);
        const Bytes expected =
            c.copied ? Bytes(source.data + c.offset, source.data + c.offset + c.n) : Bytes{};
        EXPECT_EQ(Contents(target), expected);
    }
}

// A datagram made by hand reads from its start, after whatever was read before; one that does
// not fit leaves the last one as it was.
TEST(MessageBufferTest, LoadedDatagramsReadFromTheirStart)
{
    // One byte of value 7, then the long 1 in little-endian order. The two reads use up all five
    // bytes, so the third one fails.
    const uint8_t first[] = {7, 1, 0, 0, 0};
    ASSERT_TRUE(MSG_LoadNetMessage(first, sizeof first));
    EXPECT_EQ(MSG_ReadByte(), 7);
    EXPECT_EQ(MSG_ReadLong(), 1);
    EXPECT_EQ(MSG_ReadByte(), -1);
    EXPECT_TRUE(MsgBadRead);

    // The failed read above left MsgBadRead set and the cursor at the end. Loading must reset
    // both, or this byte could not be read.
    const uint8_t second[] = {9};
    ASSERT_TRUE(MSG_LoadNetMessage(second, sizeof second));
    EXPECT_FALSE(MsgBadRead);
    EXPECT_EQ(MSG_ReadByte(), 9);

    // One byte more than the storage holds. The refusal has to come before anything is changed, so
    // the length 1 and the byte 9 survive.
    const std::vector<uint8_t> tooLong(NetMessage.capacity + 1, 5);
    EXPECT_FALSE(MSG_LoadNetMessage(tooLong.data(), static_cast<uint32_t>(tooLong.size())));
    EXPECT_EQ(NetMessage.length, 1u);
    EXPECT_EQ(NetMessage.data[0], 9);
}

TEST(MessageBufferTest, MovedBufferKeepsItsStorage)
{
    MessageBuffer first(16);
    MSG_WriteString(first, "abc");
    // The new buffer takes over the storage along with its length of four bytes, three letters and
    // the closing zero.
    MessageBuffer second(std::move(first));
    EXPECT_EQ(Contents(second), (Bytes{'a', 'b', 'c', 0}));

    // The emptied original refuses writes instead of touching freed storage.
    ConsoleCapture console;
    EXPECT_EQ(SZ_GetSpace(first, 1), nullptr);
    EXPECT_TRUE(first.overflowed);
}

// A buffer that keeps its messages gives runs of whole ones and keeps them when the front goes.
TEST(MessageBufferTest, WholeMessageRunsAndRemovalFromTheFront)
{
    MessageBuffer buffer(64);
    // From here on the buffer notes in message_starts the offset at which each marker is written.
    // It must be switched on before the first message.
    SZ_KeepMessages(buffer);
    // Messages of 3, 5 and 2 bytes start at 0, 3 and 8.
    MSG_WriteMarker(buffer, 1);
    MSG_WriteShort(buffer, 0x0202);
    MSG_WriteMarker(buffer, 3);
    MSG_WriteLong(buffer, 0x04040404);
    MSG_WriteMarker(buffer, 5);
    MSG_WriteByte(buffer, 6);
    const struct
    {
        // The run is the longest stretch of whole messages that ends at or before the limit. The
        // second message ends at 8, so limit 7 gives only the first 3 bytes. A limit beyond the
        // content gives all 10.
        uint32_t limit;
        uint32_t run;
    } cases[] = {{0, 0}, {2, 0}, {3, 3}, {7, 3}, {8, 8}, {9, 8}, {10, 10}, {100, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(SZ_WholeMessagesWithin(buffer, c.limit), c.run) << "limit " << c.limit;

    // Taking 3 bytes off the front also moves the remaining starts back by 3, from 3 and 8 to 0
    // and 5. Of the 7 bytes left, limit 6 covers only the 5-byte message.
    SZ_Remove(buffer, 3);
    EXPECT_EQ(Contents(buffer), (Bytes{3, 4, 4, 4, 4, 5, 6}));
    EXPECT_EQ(buffer.message_starts, (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(SZ_WholeMessagesWithin(buffer, 6), 5u);

    // Bytes written without a marker before the first message count as one message.
    MessageBuffer raw(64);
    SZ_KeepMessages(raw);
    const Bytes lead{9, 9, 9, 9};
    // These four bytes have no recorded start, and the marker after them starts at 4. They still
    // form a unit: limit 4 gives them all, limit 3 gives none of them.
    SZ_Write(raw, lead.data(), 4);
    MSG_WriteMarker(raw, 1);
    EXPECT_EQ(SZ_WholeMessagesWithin(raw, 4), 4u);
    EXPECT_EQ(SZ_WholeMessagesWithin(raw, 3), 0u);

    // An overflow empties the buffer of its messages too.
    ConsoleCapture console;
    const Bytes filler(60, 0);
    // The buffer holds 7 bytes and 67 do not fit into 64, so the old content goes and the filler
    // takes offsets 0 to 59. The starts 0 and 5 must go with it, leaving only the next marker's
    // 60.
    SZ_Write(buffer, filler.data(), 60);
    MSG_WriteMarker(buffer, 7);
    EXPECT_EQ(buffer.message_starts, (std::vector<uint32_t>{60}));
    SZ_Clear(buffer);
    EXPECT_TRUE(buffer.message_starts.empty());
}

// The remote-console copy of the overflow notice lands in the buffer that overflowed, as it
// would for an operator's own reliable stream.
MessageBuffer* NoticeTarget = nullptr;
// Keeps the last notice so the test can work out how many bytes it took up in the buffer.
std::string NoticeText;

// Called while SZ_GetSpace is still handling the overflow, so this write enters the same buffer a
// second time. NoticeTarget must point to a live buffer for as long as the copy is installed.
void CopyNoticeIntoTarget(const char* text)
{
    NoticeText = text;
    MSG_WriteString(*NoticeTarget, text);
}

TEST(MessageBufferTest, OverflowNoticeMayWriteIntoTheSameBuffer)
{
    struct Case
    {
        const char* name;
        uint32_t prefill;
        // Both requests overflow 200 bytes: 195+8 and 100+190. The notice takes at least 22 bytes
        // with its closing zero. It fits beside a request of 8, but together with 190 it would
        // pass the 199 usable bytes, so the notice is dropped.
        uint32_t request;
        bool noticeKept;
    };
    const Case cases[] = {
        {"the notice leaves room", 195, 8, true},
        {"the notice gives way to the request", 100, 190, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MessageBuffer buffer(200);
        Fill(buffer, c.prefill);
        NoticeTarget = &buffer;
        C_SetRemoteConsoleCopy(CopyNoticeIntoTarget);
        uint8_t* space = SZ_GetSpace(buffer, c.request);
        // Removed before the checks, because ASSERT_NE can leave the function early and the copy
        // would then write to a buffer that no longer exists.
        C_SetRemoteConsoleCopy(nullptr);

        ASSERT_NE(space, nullptr);
        EXPECT_TRUE(buffer.overflowed);
        EXPECT_NE(NoticeText.find("SZ_GetSpace: overflow"), std::string::npos);
        // MSG_WriteString adds a closing zero, hence the extra 1. A notice that was kept lies
        // first and the reserved space follows it.
        const uint32_t notice = c.noticeKept ? static_cast<uint32_t>(NoticeText.size()) + 1 : 0;
        EXPECT_EQ(buffer.length, notice + c.request);
        EXPECT_EQ(space, buffer.data + notice);
        if (c.noticeKept)
        {
            EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data), NoticeText.c_str());
        }
    }
}

class MessageReadTest : public ::testing::Test
{
protected:
    // Sets the shared read state directly and not through MSG_LoadNetMessage, so a test can put
    // the cursor anywhere, even past the end of the message.
    static void Load(const Bytes& bytes, uint32_t cursor = 0)
    {
        ASSERT_LE(bytes.size(), NetMessage.capacity);
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (!bytes.empty()) memcpy(NetMessage.data, bytes.data(), bytes.size());
        NetMessage.length = static_cast<uint32_t>(bytes.size());
        MsgReadCount = cursor;
        MsgBadRead = false;
    }
    // The message, cursor and flag are global, so they are emptied for whichever test runs next.
    void TearDown() override { Load({}); }
};

TEST_F(MessageReadTest, NumbersAndShortReads)
{
    struct Case
    {
        const char* name;
        // The readers take no arguments. They work on NetMessage, MsgReadCount and MsgBadRead,
        // which Load sets for each case.
        int (*read)();
        Bytes message;
        uint32_t start;
        int value;
        // A failed read returns -1, but the short FF FF is also -1, so only this flag tells the
        // two apart.
        bool bad;
    };
    const Case cases[] = {
        {"byte", MSG_ReadByte, {0xFF}, 0, 255, false},
        {"short FF FF", MSG_ReadShort, {0xFF, 0xFF}, 0, -1, false},
        {"short sign-extends", MSG_ReadShort, {0x01, 0x80}, 0, -32767, false},
        {"short", MSG_ReadShort, {0x34, 0x12}, 0, 0x1234, false},
        {"long", MSG_ReadLong, {0x78, 0x56, 0x34, 0x12}, 0, 0x12345678, false},
        {"long minimum", MSG_ReadLong, {0, 0, 0, 0x80}, 0, INT32_MIN, false},
        {"byte at the end", MSG_ReadByte, {0x10}, 1, -1, true},
        {"byte of an empty message", MSG_ReadByte, {}, 0, -1, true},
        {"short with one byte left", MSG_ReadShort, {0xAA, 0x01}, 1, -1, true},
        {"long with three bytes left", MSG_ReadLong, {0x01, 0x02, 0x03}, 0, -1, true},
        {"cursor past the end", MSG_ReadByte, {0x01, 0x02}, 7, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(c.message, c.start);
        EXPECT_EQ(c.read(), c.value);
        EXPECT_EQ(MsgBadRead, c.bad);
        // A good read here uses up the whole message. A failed one leaves the cursor in place: a
        // short with one byte left stays at 1 and does not consume that byte.
        EXPECT_EQ(MsgReadCount, c.bad ? c.start : c.message.size());
    }
}

TEST_F(MessageReadTest, BytesLeftNeverWraps)
{
    Load({1, 2, 3}, 1);
    EXPECT_EQ(MSG_BytesLeft(), 2u);
    // The cursor is 6 past the length. An unsigned 3 - 9 would give 4294967290 bytes left.
    Load({1, 2, 3}, 9);
    EXPECT_EQ(MSG_BytesLeft(), 0u);
}

TEST_F(MessageReadTest, ChunkInsideAndPastTheEnd)
{
    Load({1, 2, 3, 4, 5});
    const uint8_t* chunk = MSG_ReadChunk(3);
    // The chunk is a pointer into NetMessage and not a copy, so it holds good only until the
    // message is replaced.
    ASSERT_EQ(chunk, NetMessage.data);
    EXPECT_EQ(MsgReadCount, 3u);
    EXPECT_FALSE(MsgBadRead);

    struct Case
    {
        uint32_t start;
        uint32_t n;
    };
    // Starting at 2, a count of UINT32_MAX gives a 32-bit sum of 1, which would look as if it lay
    // inside the message.
    const Case tooLong[] = {{3, 3}, {0, 6}, {2, UINT32_MAX}, {5, 1}};
    for (const Case& c : tooLong)
    {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.n);
        Load({1, 2, 3, 4, 5}, c.start);
        EXPECT_EQ(MSG_ReadChunk(c.n), nullptr);
        EXPECT_TRUE(MsgBadRead);
        // Unlike a failed number read, a failed chunk gives up the rest of the message. With 3+3
        // two bytes were left, and they can no longer be read.
        EXPECT_EQ(MSG_BytesLeft(), 0u);
        EXPECT_EQ(MSG_ReadByte(), -1) << "the cursor must not wrap back into the message";
    }
}

TEST_F(MessageReadTest, StringsAreCutAt2047Characters)
{
    struct Case
    {
        uint32_t characters;
        bool terminated;
        uint32_t returned;
        int next; // the read after the string; -2 for the character at 2047
    };
    // A terminated string is followed by the byte 0x7F.
    const Case cases[] = {
        {0, true, 0, 0x7F},     {0, false, 0, -1},        {3, true, 3, 0x7F},
        {3, false, 3, -1},      {2046, true, 2046, 0x7F}, {2047, true, 2047, 0},
        {2048, true, 2047, -2}, {3000, true, 2047, -2},   {3000, false, 2047, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.characters << (c.terminated ? " terminated" : ""));
        Bytes message;
        // The values run from 1 to 255 and start over, so no character is zero and none ends the
        // string early.
        for (uint32_t i = 0; i < c.characters; ++i)
            message.push_back(static_cast<uint8_t>(i % 255 + 1));
        if (c.terminated) message.insert(message.end(), {0, 0x7F});
        Load(message);

        const std::string text = MSG_ReadString();
        EXPECT_EQ(text, std::string(message.begin(), message.begin() + c.returned));
        // A string that runs to the end of the message without a zero is still a valid read and
        // does not set the flag. Only the read after it fails.
        EXPECT_FALSE(MsgBadRead);
        // A string cut at 2047 leaves the rest unread. With exactly 2047 characters the next byte
        // is the closing zero. With 2048 or more it is character 2047, whose value is 2047 % 255 +
        // 1 = 8.
        EXPECT_EQ(MSG_ReadByte(), c.next == -2 ? message[2047] : c.next);
    }
}

// Takes the port in host order. NET_SetAddressPort turns it into the network order in which the
// address keeps it.
NetAddress MakeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t hostPort)
{
    NetAddress address;
    address.ip[0] = a;
    address.ip[1] = b;
    address.ip[2] = c;
    address.ip[3] = d;
    NET_SetAddressPort(address, hostPort);
    return address;
}

TEST(NetAddressTest, TextToAddress)
{
    struct Case
    {
        std::string text;
        bool ok;
        const char* printed;
    };
    const std::string longPort = "1.2.3.4:" + std::string(247, '0') + "12"; // the 12 is cut off
    const Case cases[] = {
        {"10.0.0.1:10666", true, "10.0.0.1:10666"},
        {"127.0.0.1", true, "127.0.0.1:0"},
        {"localhost", true, "127.0.0.1:0"},
        {"localhost:15000", true, "127.0.0.1:15000"},
        {"1.2.3.4:5:6", true, "1.2.3.4:6"},
        {"1.2.3.4:x", true, "1.2.3.4:0"},
        {longPort, true, "1.2.3.4:0"},
        {"10.0.0.300:1", false, nullptr},
        {"10.0.0", false, nullptr},
        {"1host", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Filled with nines first, so a refused text can be shown to leave the address alone, and
        // a text without a port to set 0 and not keep the 9.
        NetAddress address = MakeAddress(9, 9, 9, 9, 9);
        EXPECT_EQ(NET_StringToAddress(c.text.c_str(), address), c.ok);
        EXPECT_STREQ(NET_AddressToString(address), c.ok ? c.printed : "9.9.9.9:9");
    }
}

TEST(NetAddressTest, PortIsStoredInNetworkOrder)
{
    NetAddress address = MakeAddress(255, 255, 255, 255, 0x1234);
    // Looks at the stored bytes themselves, so the check holds whatever the byte order of the
    // machine. 0x1234 prints as 4660.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address.port);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_STREQ(NET_AddressToString(address), "255.255.255.255:4660");
    EXPECT_STREQ(NET_AddressToString(MakeAddress(0, 0, 0, 0, 65535)), "0.0.0.0:65535");
}

TEST(NetAddressTest, CompareTakesEveryOctetAndThePort)
{
    const NetAddress base = MakeAddress(10, 1, 2, 3, 10666);
    EXPECT_TRUE(NET_CompareAddress(base, MakeAddress(10, 1, 2, 3, 10666)));
    // Each entry differs from the base in one place: the first octet, the last octet or the port.
    const NetAddress different[] = {MakeAddress(11, 1, 2, 3, 10666),
                                    MakeAddress(10, 1, 2, 4, 10666),
                                    MakeAddress(10, 1, 2, 3, 10667)};
    for (const NetAddress& other : different)
        EXPECT_FALSE(NET_CompareAddress(base, other)) << NET_AddressToString(other);
}

// A socket of the test's own on the wildcard address, so the server cannot bind its port.
class PeerSocket
{
public:
    PeerSocket() : m_Fd(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~PeerSocket()
    {
        if (m_Fd >= 0) close(m_Fd);
    }
    // The destructor closes the descriptor, so a copy would lead to closing it twice.
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    // Port 0 lets the kernel choose a free port, which Port() then reports. The address is given
    // in host order and converted here.
    bool Bind(int port, uint32_t hostAddress = INADDR_ANY)
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(hostAddress);
        local.sin_port = htons(static_cast<uint16_t>(port));
        return bind(m_Fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    int Port() const
    {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(m_Fd, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    void SendTo(int port, const Bytes& bytes) const
    {
        const NetAddress to = MakeAddress(127, 0, 0, 1, static_cast<uint16_t>(port));
        sockaddr_in target{};
        target.sin_family = AF_INET;
        memcpy(&target.sin_addr.s_addr, to.ip, 4);
        // The port inside a NetAddress is already in network order, so it is copied without htons.
        target.sin_port = to.port;
        ASSERT_EQ(sendto(m_Fd, bytes.data(), bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&target), sizeof target),
                  static_cast<ssize_t>(bytes.size()));
    }
    std::optional<Bytes> Receive() const
    {
        // Gives up after two seconds, so a datagram that never arrives yields an empty result and
        // does not hang the test.
        timeval wait{2, 0};
        setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        Bytes bytes(16384);
        const ssize_t got = recv(m_Fd, bytes.data(), bytes.size(), 0);
        if (got < 0) return std::nullopt;
        bytes.resize(static_cast<size_t>(got));
        return bytes;
    }

private:
    int m_Fd;
};

// A port nobody had bound a moment ago.
int FreePort()
{
    // The probe closes its socket on return, which frees the port for the caller but also for
    // other processes. The result is 0 if the bind failed.
    PeerSocket probe;
    return probe.Bind(0) ? probe.Port() : 0;
}

bool PortIsFree(int port)
{
    PeerSocket probe;
    return probe.Bind(port);
}

// Runs the real network start on a port of the test's choosing. The command line and the server
// socket are process-wide, so the arguments are saved before each test, and afterwards the socket
// is closed and the arguments are put back.
class NetSocketTest : public ::testing::Test
{
protected:
    void SetUp() override { m_SavedArgs = Args.All(); }
    void TearDown() override
    {
        NET_CloseSocket();
        Args.SetArgs(m_SavedArgs);
    }
    // SV_InitNetwork takes its settings from the command line, so the arguments must be in place
    // before it is called.
    static void StartOn(int firstPort, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"tovsrv", "-port", std::to_string(firstPort)};
        args.insert(args.end(), extra.begin(), extra.end());
        Args.SetArgs(args);
        SV_InitNetwork();
    }
    // Starts the server on a free port and gives a peer bound to 127.0.0.1.
    int StartWithPeer()
    {
        StartOn(FreePort());
        EXPECT_TRUE(m_Peer.Bind(0, INADDR_LOOPBACK));
        // Reads back the port that was really bound, because the server moves on to another one if
        // the first was taken in the meantime.
        return atoi(port.cstring());
    }
    NetAddress PeerAddress() const
    {
        return MakeAddress(127, 0, 0, 1, static_cast<uint16_t>(m_Peer.Port()));
    }

    PeerSocket m_Peer;

private:
    std::vector<std::string> m_SavedArgs;
};

TEST_F(NetSocketTest, BindsTheSixthPortWhenFiveAreTaken)
{
    // Retried, because another process may take one of the ports between the probes.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        // Created anew in each attempt, so the ports held by a failed attempt are released before
        // the next.
        std::vector<PeerSocket> taken(5);
        const int first = FreePort();
        bool ready = first != 0;
        for (int i = 0; ready && i < 5; ++i)
            ready = taken[i].Bind(first + i);
        // The sixth port has to be free as well, or the server would settle on a later one and the
        // expected number would be wrong.
        if (!ready || !PortIsFree(first + 5)) continue;

        ConsoleCapture console;
        StartOn(first);
        EXPECT_EQ(std::string(port.cstring()), std::to_string(first + 5));
        // The whole text is compared: the alternate-port notice appears once and names the first
        // port, although five ports were taken.
        EXPECT_EQ(console.Text(), "using alternate port " + std::to_string(first) +
                                      "\nBound to local port " + std::to_string(first + 5) +
                                      "\nUDP Initialized\n");
        EXPECT_TRUE(multiplayer);
        return;
    }
    FAIL() << "found no run of six free ports";
}

TEST_F(NetSocketTest, NoFreePortAmongSixteenIsFatal)
{
    ExpectChildPasses(
        []
        {
            const int first = FreePort();
            // Holds the sixteen ports from the first one on until the child is done, so every port
            // the server tries is in use.
            std::vector<PeerSocket> taken(16);
            // A port that cannot be bound here is taken by someone else, which serves as well.
            for (int i = 0; i < 16; ++i)
                taken[i].Bind(first + i);
            try
            {
                StartOn(first);
                ADD_FAILURE() << "bound " << port.cstring();
            }
            catch (const CFatalError& error)
            {
                EXPECT_EQ(error.GetMessage().rfind("BindToPort: error\n", 0), 0u)
                    << error.GetMessage();
            }
        });
}

TEST_F(NetSocketTest, MaxClientsWaitsInTheLatchedPlayerLimit)
{
    ExpectChildPasses(
        []
        {
            // Takes over the name, so the test does not depend on which module defines it.
            cvar_t maxplayers("maxplayers", "16", CVF_SERVERINFO | CVF_LATCH | CVF_ARCHIVE);
            StartOn(FreePort(), {"-maxclients", "8"});
            // The setting is latched, so the 8 from the command line waits in latched while string
            // keeps the current 16.
            EXPECT_EQ(maxplayers.latched, "8");
            EXPECT_EQ(maxplayers.string, "16");
        });
}

TEST_F(NetSocketTest, DatagramRoundTrip)
{
    const int serverPort = StartWithPeer();
    // The zero and the 0xFF inside the data show that the length comes from the datagram and not
    // from a string end.
    const Bytes hello{'h', 'e', 'l', 'l', 'o', 0, 0xFF};
    m_Peer.SendTo(serverPort, hello);
    ASSERT_TRUE(NET_WaitForPacket(2000));
    ASSERT_TRUE(NET_GetPacket());
    EXPECT_EQ(Contents(NetMessage), hello);
    EXPECT_TRUE(NET_CompareAddress(NetFrom, PeerAddress())) << NET_AddressToString(NetFrom);
    EXPECT_EQ(MsgReadCount, 0u);

    ConsoleCapture console;
    // With nothing waiting, the call must return at once and print nothing, since an empty socket
    // is no error.
    EXPECT_FALSE(NET_GetPacket()) << "nothing is waiting any more";
    EXPECT_EQ(console.Text(), "");

    MessageBuffer reply(64);
    MSG_WriteString(reply, "welcome");
    EXPECT_EQ(NET_SendPacket(reply, NetFrom), 9);
    // Sending also empties the buffer, so a caller that needs the content again has to keep its
    // own copy.
    EXPECT_EQ(reply.length, 0u);
    EXPECT_EQ(m_Peer.Receive(), (Bytes{'w', 'e', 'l', 'c', 'o', 'm', 'e', 0}));
}

// Reads the largest receive buffer the kernel grants an ordinary process. If the file cannot be
// read the result is 0, and the test stops at its first check.
int KernelReceiveBufferLimit()
{
    std::ifstream limit("/proc/sys/net/core/rmem_max");
    int bytes = 0;
    limit >> bytes;
    return bytes;
}

// The socket gets the receive buffer asked for; beyond the kernel's limit an unprivileged
// server gets the limit and says so.
TEST_F(NetSocketTest, ReceiveBufferIsTheSettingOrTheKernelsLimitWithANotice)
{
    const std::string saved = net_receivebuffer.string;
    const int limit = KernelReceiveBufferLimit();
    ASSERT_GT(limit, 0);
    // Half the limit has to be granted in full. Twice the limit is granted in full only to a
    // process with the right to exceed it, so the checks below accept either outcome for it.
    for (const int requested : {limit / 2, limit * 2})
    {
        SCOPED_TRACE(requested);
        net_receivebuffer.Set(std::to_string(requested).c_str());
        ConsoleCapture console;
        StartOn(FreePort());
        const int granted = NET_ReceiveBufferSize();
        if (granted >= requested)
            EXPECT_FALSE(console.Contains("capped")) << console.Text();
        else
        {
            EXPECT_EQ(granted, limit);
            EXPECT_TRUE(console.Contains("receive buffer of " + std::to_string(requested) +
                                         " bytes capped by the kernel at " + std::to_string(limit) +
                                         " bytes"))
                << console.Text();
        }
        EXPECT_GE(granted, std::min(requested, limit));
        // Closed in each round, so the next start opens a new socket with the next setting.
        NET_CloseSocket();
    }
    net_receivebuffer.Set(saved.c_str());
    // The last round closed the socket, so the size must come back as 0 and not as the last one
    // granted.
    EXPECT_EQ(NET_ReceiveBufferSize(), 0) << "no socket";
}

TEST_F(NetSocketTest, OversizeDatagramIsDroppedWithAWarning)
{
    const int serverPort = StartWithPeer();
    const std::string warning =
        std::string("Warning:  Oversize packet from ") + NET_AddressToString(PeerAddress()) + "\n";
    struct Case
    {
        size_t size;
        bool accepted;
    };
    // The limit itself is allowed: MAX_DATAGRAM bytes are accepted and one more is dropped.
    const Case cases[] = {{MAX_DATAGRAM, true}, {MAX_DATAGRAM + 1, false}, {9000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        m_Peer.SendTo(serverPort, Bytes(c.size, 0x5A));
        ASSERT_TRUE(NET_WaitForPacket(2000));
        ConsoleCapture console;
        // A dropped datagram must still be taken off the socket, or the next round would read it
        // in place of its own.
        EXPECT_EQ(NET_GetPacket(), c.accepted);
        EXPECT_EQ(console.Text(), c.accepted ? "" : warning);
        if (c.accepted)
        {
            EXPECT_EQ(NetMessage.length, c.size);
        }
    }
    // The dropped datagram leaves nothing behind for the next one.
    m_Peer.SendTo(serverPort, {1, 2});
    ASSERT_TRUE(NET_WaitForPacket(2000));
    ASSERT_TRUE(NET_GetPacket());
    EXPECT_EQ(Contents(NetMessage), (Bytes{1, 2}));
}

TEST_F(NetSocketTest, WaitTimesOutWithAndWithoutASocket)
{
    using Clock = std::chrono::steady_clock;
    // Without a socket there is nothing to wait on, yet the call must still take up the time.
    // Otherwise a loop built on it would spin.
    for (const bool withSocket : {true, false})
    {
        SCOPED_TRACE(withSocket ? "socket" : "no socket");
        if (withSocket)
            StartOn(FreePort());
        else
            NET_CloseSocket();
        // A steady clock, so a change of the system time cannot distort the measurement. The check
        // accepts 25 of the 30 milliseconds to allow for timer rounding.
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(NET_WaitForPacket(30));
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25)) << "the wait must sleep";
    }
}
} // namespace
