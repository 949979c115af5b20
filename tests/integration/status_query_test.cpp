// Server-browser status queries against the real server: the reply read field by field, the
// echoed bytes, and the budget that holds a burst from one address to ten replies a second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

#include "server_process.h"
#include "test_socket.h"

namespace
{
// Sends status queries from a test socket to a freshly started server and checks what comes back.
// Start launches the server with known settings and gives the test its port; Parse walks a reply
// with Reader into a Status, which the first test compares with those settings. The second test
// sends a burst and compares the replies received with the server's own counts. Fields carry no
// tags, so the order of reads in Parse has to match the order the server writes.
const Bytes QUERY = {0xA3, 0xDB, 0x0B, 0x00};

// Any small file in the WAD format: the reply lists it after the resource file.
const Bytes EXTRA_WAD = {'P', 'W', 'A', 'D', 1,   0,   0,   0,   17, 0, 0,
                         0,   'h', 'e', 'l', 'l', 'o', 12,  0,   0,  0, 5,
                         0,   0,   0,   'D', 'U', 'M', 'M', 'Y', 0,  0, 0};
// Belongs to the exact bytes of EXTRA_WAD: change one byte there and the digest the server returns
// changes too.
const char* const EXTRA_WAD_MD5 = "56504F9C0463094B7F0901D5BA455388";

// Reads a reply as a browser does; any read past the end marks the reply short.
class Reader
{
public:
    explicit Reader(const Bytes& bytes) : m_Bytes(bytes) {}
    // Builds a number from 1, 2 or 4 bytes, lowest byte first. A read past the end consumes
    // nothing, returns 0 and sets m_Short, which no later read clears.
    int64_t Number(size_t size, bool isSigned)
    {
        if (m_Pos + size > m_Bytes.size())
        {
            m_Short = true;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= uint64_t{m_Bytes[m_Pos + i]} << (8 * i);
        m_Pos += size;
        // Sign extension by subtraction: two bytes FF FF give 65535, the sign bit 0x8000 is set,
        // and 65535 - 65536 is -1. Read unsigned, they stay 65535.
        const uint64_t sign = uint64_t{1} << (8 * size - 1);
        return isSigned && (value & sign) ? static_cast<int64_t>(value) - int64_t(sign << 1)
                                          : static_cast<int64_t>(value);
    }
    int Byte() { return static_cast<int>(Number(1, false)); }
    int Short() { return static_cast<int>(Number(2, true)); }
    int32_t Long() { return static_cast<int32_t>(Number(4, true)); }
    std::string String()
    {
        std::string text;
        while (m_Pos < m_Bytes.size() && m_Bytes[m_Pos] != 0)
            text += static_cast<char>(m_Bytes[m_Pos++]);
        // Without a terminating zero the loop stops at the end of the bytes: the text so far is
        // returned, but the reply counts as short. The step below then moves past the end, so
        // later reads fail too.
        if (m_Pos == m_Bytes.size()) m_Short = true;
        ++m_Pos;
        return text;
    }
    // Bytes left over fail this just as missing ones do, so an extra field at the tail is noticed.
    bool AtEnd() const { return !m_Short && m_Pos == m_Bytes.size(); }

private:
    // A reference, not a copy: the bytes must outlive the Reader.
    const Bytes& m_Bytes;
    size_t m_Pos = 0;
    bool m_Short = false;
};

struct Status
{
    int32_t magic = 0;
    std::optional<int32_t> echo;
    std::string hostname;
    int players = -1;
    std::vector<std::string> files, digests;
    int skill = -1, teamplay = -1, ctf = -1;
    std::string website, email;
    int version = 0, timelimit = -1, minutesLeft = -1, fraglimit = -1;
    Bytes rules;
    // A failed read yields 0 or a cut string, and 0 is the expected value for players, teamplay
    // and ctf, so those checks mean little unless this is true.
    bool complete = false;
};

// No players are on a fresh server, so the per-player fields are absent.
Status Parse(const Bytes& reply, bool echoed)
{
    Reader in(reply);
    Status s;
    s.magic = in.Long();
    in.Long(); // the connection token
    if (echoed) s.echo = in.Long();
    s.hostname = in.String();
    s.players = in.Byte();
    in.Byte();   // maxplayers
    in.String(); // the map
    // One count serves two lists: with 2 here, two names follow at once and two digests come
    // later, after the ctf byte.
    s.files.resize(static_cast<size_t>(in.Byte()));
    for (std::string& name : s.files)
        name = in.String();
    in.Byte(); // deathmatch
    s.skill = in.Byte();
    s.teamplay = in.Byte();
    s.ctf = in.Byte();
    for (size_t i = 0; i < s.files.size(); ++i)
        s.digests.push_back(in.String());
    s.website = in.String();
    s.version = in.Short();
    s.email = in.String();
    s.timelimit = in.Short();
    s.minutesLeft = in.Short();
    s.fraglimit = in.Short();
    for (int i = 0; i < 14; ++i)
        s.rules.push_back(static_cast<uint8_t>(in.Byte()));
    s.complete = in.AtEnd();
    return s;
}

class StatusQueryTest : public ServerTest
{
protected:
    // Starts the server with a few settings a browser shows; returns its port once its main
    // loop runs.
    int Start()
    {
        // The temporary stream closes at the end of this statement, so the file is written out
        // before the server starts.
        std::ofstream(Path("extra.wad"), std::ios::binary)
            .write(reinterpret_cast<const char*>(EXTRA_WAD.data()),
                   static_cast<std::streamsize>(EXTRA_WAD.size()));
        m_Server = std::make_unique<ServerProcess>(WithConfig({"-file",
                                                               Path("extra.wad"),
                                                               "+set",
                                                               "hostname",
                                                               "Integration Server",
                                                               "+set",
                                                               "email",
                                                               "ops@example.org",
                                                               "+set",
                                                               "website",
                                                               "http://example.org/",
                                                               "+set",
                                                               "timelimit",
                                                               "15",
                                                               "+set",
                                                               "fraglimit",
                                                               "25",
                                                               "+set",
                                                               "allowjump",
                                                               "1"}));
        const std::string bound = m_Server->WaitForLine("Bound to local port ");
        // A fatal assertion cannot be used in a function that returns a value; a missing line is
        // passed on as port 0, which the tests assert against.
        EXPECT_FALSE(bound.empty()) << m_Server->Output() << m_Server->Errors();
        // The text comes back only once the server handles console input, so no query is sent
        // before that.
        m_Server->Send("echo main loop running\n");
        EXPECT_FALSE(m_Server->WaitForLine("main loop running").empty())
            << m_Server->Output() << m_Server->Errors();
        return bound.empty() ? 0 : atoi(bound.substr(bound.rfind(' ') + 1).c_str());
    }

    void TearDown() override
    {
        if (m_Server)
        {
            m_Server->Send("quit\n");
            EXPECT_EQ(m_Server->WaitForExit(), 0) << m_Server->Errors();
        }
        ServerTest::TearDown();
    }

    std::unique_ptr<ServerProcess> m_Server;
};

TEST_F(StatusQueryTest, QueriesOfFourSixAndEightBytes)
{
    const int port = Start();
    ASSERT_NE(port, 0);
    struct Case
    {
        const char* name;
        Bytes query;
        std::optional<int32_t> echo;
    };
    // The last case's bytes 12 34 56 78 come back as 0x78563412 because Reader takes the lowest
    // byte first. Six bytes bring no echo, so Parse is told to expect none, as with four.
    const Case cases[] = {
        {"the number alone", QUERY, std::nullopt},
        {"two bytes more", {0xA3, 0xDB, 0x0B, 0x00, 0x12, 0x34}, std::nullopt},
        {"four bytes more, echoed", {0xA3, 0xDB, 0x0B, 0x00, 0x12, 0x34, 0x56, 0x78}, 0x78563412},
    };
    TestSocket browser;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(browser.SendTo(static_cast<uint16_t>(port), c.query));
        const std::optional<Bytes> reply = browser.Receive(5000);
        ASSERT_TRUE(reply.has_value());
        const Status s = Parse(*reply, c.echo.has_value());
        EXPECT_TRUE(s.complete) << "the reply ends after its last field";
        EXPECT_EQ(s.magic, 5560020);
        EXPECT_EQ(s.echo, c.echo);
        EXPECT_EQ(s.hostname, "Integration Server");
        EXPECT_EQ(s.players, 0);
        EXPECT_EQ(s.files, (std::vector<std::string>{"FREEVARK.WAD", "EXTRA.WAD"}));
        ASSERT_EQ(s.digests.size(), 2u);
        EXPECT_EQ(s.digests.back(), EXTRA_WAD_MD5);
        EXPECT_EQ(s.skill, 5);
        EXPECT_EQ(s.teamplay, 0);
        EXPECT_EQ(s.ctf, 0);
        EXPECT_EQ(s.website, "http://example.org/");
        EXPECT_EQ(s.version, 64);
        EXPECT_EQ(s.email, "ops@example.org");
        EXPECT_EQ(s.timelimit, 15);
        // The query comes right after the start, so the time left still equals the whole limit.
        EXPECT_EQ(s.minutesLeft, 15);
        EXPECT_EQ(s.fraglimit, 25);
        ASSERT_EQ(s.rules.size(), 14u);
        EXPECT_EQ(s.rules[8], 1) << "allowjump";
    }
}

TEST_F(StatusQueryTest, ABurstFromOneAddressGetsAtMostTenRepliesASecond)
{
    const int port = Start();
    ASSERT_NE(port, 0);
    // Well above the 20 replies that two budget seconds allow, so some queries must be dropped.
    constexpr int BURST = 60;
    TestSocket browser;
    for (int i = 0; i < BURST; ++i)
        ASSERT_TRUE(browser.SendTo(static_cast<uint16_t>(port), QUERY));
    int replies = 0;
    // Ends at the first wait that brings nothing, so the number is final before the server is
    // asked for its counts.
    while (browser.Receive(1000).has_value())
        ++replies;
    // Ten for the second the burst began in, ten more at most if it ran into the next one.
    EXPECT_GE(replies, 10);
    EXPECT_LE(replies, 20);

    m_Server->Send("querystats\n");
    const std::string counts = m_Server->WaitForLine("Status replies: ");
    const std::string expected = "Status replies: " + std::to_string(replies) + " sent";
    EXPECT_NE(counts.find(expected), std::string::npos) << counts;
    // Sent and dropped must add up to the burst: 10 replies received call for 50 dropped.
    EXPECT_NE(counts.find(", " + std::to_string(BURST - replies) + " dropped over budget"),
              std::string::npos)
        << counts;
}
} // namespace
