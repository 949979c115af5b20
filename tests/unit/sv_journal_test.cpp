// The journal's recorder: what reaches the intake, the console and the clocks is written in
// the order it happened; frames go out at least once a second and at the end; a sink that
// fails stops the journal with a message and nothing else.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "d_main.h"
#include "fake_clock.h"
#include "i_net.h"
#include "i_system.h"
#include "sv_jformat.h"
#include "sv_journal.h"
#include "test_support.h"

namespace
{
// What the recorder handed its sink: each write, and a failure to give from a write on.
struct FakeSink
{
    std::vector<std::vector<uint8_t>> writes;
    size_t failFrom = SIZE_MAX;
    int error = ENOSPC;

    JournalSink Sink()
    {
        return [this](std::span<const uint8_t> bytes)
        {
            if (writes.size() >= failFrom) return error;
            writes.emplace_back(bytes.begin(), bytes.end());
            return 0;
        };
    }
    std::vector<uint8_t> All() const
    {
        std::vector<uint8_t> all;
        for (const std::vector<uint8_t>& write : writes)
            all.insert(all.end(), write.begin(), write.end());
        return all;
    }
};

// The frames of a journal: kinds and payloads.
std::vector<JournalFrame> Frames(const std::vector<uint8_t>& file)
{
    JournalFrames frames(file);
    EXPECT_EQ(frames.CheckPreamble(), "");
    std::vector<JournalFrame> all;
    for (FrameRead read = frames.Next(); read.status == FrameStatus::Frame; read = frames.Next())
        all.push_back(read.frame);
    return all;
}

class JournalRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FC_Start();
        GameTic = 0;
    }
    void TearDown() override
    {
        SV_JournalStop();
        I_SetMilliCounter(nullptr);
    }

    void ArriveFrom(uint8_t host, uint16_t port, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(MSG_LoadNetMessage(bytes.data(), uint32_t(bytes.size())));
        NetFrom = {};
        NetFrom.ip[0] = 127;
        NetFrom.ip[3] = host;
        NetFrom.port = port;
        SV_JournalDatagram();
    }

    FakeSink m_Sink;
};
} // namespace

TEST_F(JournalRecorderTest, EventsAreWrittenInTheOrderTheyHappened)
{
    SV_JournalStartWithSink(m_Sink.Sink(), "test");
    ArriveFrom(5, 0x1234, {9, 8, 7});
    SV_JournalConsoleLine("say hello");
    SV_JournalTicStarted();
    FC_SetTic(3);
    const uint64_t first = SV_GameMilliTime();
    const uint64_t second = SV_GameMilliTime();
    ++GameTic;
    SV_JournalPassEnded();
    SV_JournalDeparted();
    SV_JournalStop();

    const std::vector<uint8_t> file = m_Sink.All();
    const std::vector<JournalFrame> frames = Frames(file);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].kind, JF_HEADER);
    ASSERT_EQ(frames[1].kind, JF_EVENTS);
    JournalCursor events(frames[1].payload, 0);
    EXPECT_EQ(events.Byte(), JE_DATAGRAM);
    const std::span<const uint8_t> ip = events.Raw(4);
    EXPECT_EQ(ip[0], 127);
    EXPECT_EQ(ip[3], 5);
    const std::span<const uint8_t> port = events.Raw(2);
    EXPECT_EQ(port[0] | port[1] << 8, 0x1234);
    const std::span<const uint8_t> bytes = events.Blob();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(events.Byte(), JE_CONSOLE);
    EXPECT_EQ(events.Text(), "say hello");
    EXPECT_EQ(events.Byte(), JE_TIC);
    // Clock readings as changes: the first from 0, the second from the first.
    EXPECT_EQ(events.Byte(), JE_MILLIS);
    EXPECT_EQ(events.Signed(), int64_t(first));
    EXPECT_EQ(events.Byte(), JE_MILLIS);
    EXPECT_EQ(events.Signed(), int64_t(second - first));
    EXPECT_EQ(events.Byte(), JE_PASS_END);
    EXPECT_TRUE(events.AtEnd());
    EXPECT_FALSE(events.Bad());
    // What came after the last pass goes out with the end.
    ASSERT_EQ(frames[2].kind, JF_EVENTS);
    EXPECT_EQ(frames[2].payload.size(), 1u);
    EXPECT_EQ(frames[2].payload[0], JE_DEPARTED);
    ASSERT_EQ(frames[3].kind, JF_END);
    JournalCursor end(frames[3].payload, 0);
    EXPECT_EQ(end.Signed(), 1);
}

TEST_F(JournalRecorderTest, PassesAreBufferedAndFlushedOnceASecond)
{
    SV_JournalStartWithSink(m_Sink.Sink(), "test");
    ASSERT_EQ(m_Sink.writes.size(), 1u) << "the header goes out at once";
    const uint64_t flushTics[] = {34, 35, 36, 69, 70};
    const size_t writesAfter[] = {1, 2, 2, 2, 3};
    for (size_t i = 0; i < std::size(flushTics); ++i)
    {
        FC_SetTic(flushTics[i]);
        SV_JournalTicStarted();
        SV_JournalPassEnded();
        EXPECT_EQ(m_Sink.writes.size(), writesAfter[i]) << "at tic " << flushTics[i];
    }
    EXPECT_EQ(SV_JournalBytesWritten(), m_Sink.All().size());
}

TEST_F(JournalRecorderTest, AFailingSinkStopsTheJournalAndNothingElse)
{
    m_Sink.failFrom = 1;
    SV_JournalStartWithSink(m_Sink.Sink(), "full.jnl");
    ASSERT_TRUE(SV_JournalRecording());
    ConsoleCapture console;
    ArriveFrom(1, 1, {1});
    FC_SetTic(40);
    SV_JournalPassEnded();
    EXPECT_FALSE(SV_JournalRecording());
    EXPECT_TRUE(console.Contains("Journal stopped: writing full.jnl failed: " +
                                 std::string(strerror(ENOSPC))))
        << console.Text();
    // The seams go on working without a journal, and the clock still tells the time.
    ArriveFrom(2, 2, {2});
    SV_JournalTicStarted();
    EXPECT_EQ(SV_GameMilliTime(), I_MilliTime());
    SV_JournalPassEnded();
    SV_JournalStop();
    EXPECT_EQ(m_Sink.writes.size(), 1u);
}

TEST_F(JournalRecorderTest, AFileThatCannotBeCreatedIsReportedAndNoJournalRuns)
{
    TempDir dir;
    ConsoleCapture console;
    EXPECT_FALSE(SV_JournalStart(dir.Path() + "/no/such/dir/x.jnl"));
    EXPECT_FALSE(SV_JournalRecording());
    EXPECT_TRUE(console.Contains("Journal not started: cannot create ")) << console.Text();
}
