// The download pump: how often chunks go out for how many records, which records are served,
// the file's size ahead of the first chunk only, a file reassembled from its chunks, resumed
// downloads, and files that cannot be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "client_streams.h"
#include "d_main.h"
#include "d_player.h"
#include "md5.h"
#include "sv_download.h"
#include "sv_main.h"
#include "test_support.h"

namespace
{
// Drives SV_SendDownloads one tic at a time over hand-made records and decodes what it queued in
// their reliable buffers. The fixture writes the files to a temporary directory, AddRecord points
// a record at a path, and PumpAt sets the tic, runs the pump and empties the buffer. The records,
// GameTic and maxplayers are process-wide, so SetUp and TearDown reset them around each test. The
// progress carried between pumps is download_offset, which tests set to choose where reading
// starts and read to see how far it got.
constexpr int32_t FILE_SIZE = 2500;

// The seed is fixed, so each call gives the same bytes: SetUp writes them to data.wad and the
// resume test compares against a second copy.
std::string FileContent()
{
    std::string content(FILE_SIZE, '\0');
    uint32_t value = 12345;
    for (char& c : content)
    {
        value = value * 1103515245 + 12345;
        // The low byte of this generator repeats after 256 steps, which would make the chunks at 0
        // and 1024 identical and hide a wrong offset. Bits 16 to 23 have a far longer period.
        c = static_cast<char>(value >> 16);
    }
    return content;
}

class DownloadPumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the override below, so that TearDown can put the old text back.
        m_SavedMaxplayers = maxplayers.string;
        maxplayers.ForceSet("16");
        C_SetLatchedCvars();
        players.clear();
        GameTic = 0;
        m_Dir.Write("data.wad", FileContent());
        m_Dir.Write("empty.wad", "");
    }

    void TearDown() override
    {
        players.clear();
        GameTic = 0;
        maxplayers.ForceSet(m_SavedMaxplayers.c_str());
        C_SetLatchedCvars();
    }

    // Records move when the array grows: take references after the last one is added.
    player_t& AddRecord(uint8_t state, const std::string& path)
    {
        player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
        player.playerstate = state;
        player.client.version = PROTOCOL_VERSION;
        player.client.download_path = path;
        return player;
    }

    std::string File(const char* name) const { return m_Dir.File(name); }

    // Runs the pump at one tic and takes what it wrote for the record.
    static Messages PumpAt(int tic, player_t& player)
    {
        GameTic = tic;
        SV_SendDownloads();
        const Messages written = CS_Reliable(player);
        // Emptied so that the next call returns just what its own tic wrote.
        SZ_Clear(player.client.reliable);
        return written;
    }

private:
    TempDir m_Dir;
    std::string m_SavedMaxplayers;
};

TEST_F(DownloadPumpTest, ChunksGoOutEveryTwoTicsPerRecordPlusTwo)
{
    // The interval is 2 * records + 2 tics: 4 for one record, 8 for three and 12 for five.
    const struct
    {
        int records;
        std::vector<int> sendingTics; // within 0..24
    } cases[] = {
        {1, {0, 4, 8, 12, 16, 20, 24}},
        {3, {0, 8, 16, 24}},
        {5, {0, 12, 24}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.records);
        players.clear();
        AddRecord(PST_DOWNLOAD, File("data.wad"));
        // The added records download nothing, yet they count towards the interval.
        for (int i = 1; i < c.records; ++i)
            AddRecord(PST_LIVE, "");
        player_t& fetcher = players[0];
        std::vector<int> sent;
        for (int tic = 0; tic <= 24; ++tic)
        {
            // From the start every time, so the file never runs out.
            fetcher.client.download_offset = 0;
            if (!PumpAt(tic, fetcher).empty()) sent.push_back(tic);
        }
        EXPECT_EQ(sent, c.sendingTics);
    }
}

TEST_F(DownloadPumpTest, OnlyDownloadingRecordsWithAFileAreServed)
{
    AddRecord(PST_DOWNLOAD, File("data.wad"));
    AddRecord(PST_DOWNLOAD, "");
    AddRecord(PST_LIVE, File("data.wad"));
    AddRecord(PST_SPECTATE, File("data.wad"));
    AddRecord(PST_DOWNLOAD, File("data.wad"));
    // Tic 0 sends for any number of records. With these five the next sending tic would be 12.
    GameTic = 0;
    SV_SendDownloads();
    const bool served[] = {true, false, false, false, true};
    for (size_t i = 0; i < players.size(); ++i)
    {
        EXPECT_EQ(players[i].client.reliable.length != 0, served[i]) << "record " << i;
        // One pump moves a served record on by one chunk of 1024 bytes, and a skipped record keeps
        // its 0.
        EXPECT_EQ(players[i].client.download_offset, served[i] ? 1024 : 0) << "record " << i;
    }
}

TEST_F(DownloadPumpTest, TheWholeFileArrivesInChunksWithItsSizeFirstAndThenNothingMore)
{
    AddRecord(PST_DOWNLOAD, File("data.wad"));
    AddRecord(PST_DOWNLOAD, File("data.wad"));
    AddRecord(PST_LIVE, "");
    player_t& fetcher = players[0];
    std::vector<uint8_t> received;
    std::vector<int32_t> offsets;
    int sizes = 0;
    // Three records give an interval of 8, so each step lands on a sending tic. The file takes the
    // first three of the six pumps, and the other three must bring nothing.
    for (int tic = 0; tic <= 8 * 5; tic += 8)
    {
        const Messages messages = PumpAt(tic, fetcher);
        for (const TcFileSize& size : CS_Only<TcFileSize>(messages))
        {
            EXPECT_EQ(size.size, FILE_SIZE);
            EXPECT_TRUE(offsets.empty()) << "the size comes before the first chunk only";
            ++sizes;
        }
        for (const TcFileChunk& chunk : CS_Only<TcFileChunk>(messages))
        {
            // A chunk has to start where the received bytes end, so a gap or an overlap fails
            // here. The 2500 bytes come as 1024, 1024 and 452.
            EXPECT_EQ(chunk.offset, static_cast<int32_t>(received.size()));
            offsets.push_back(chunk.offset);
            received.insert(received.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
    }
    EXPECT_EQ(sizes, 1);
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 1024, 2048}));
    EXPECT_EQ(fetcher.client.download_offset, FILE_SIZE);
    const std::optional<MD5Digest> expected = MD5_File(File("data.wad"));
    // Stops the test here, as the empty optional would be dereferenced next.
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(MD5_Hex(MD5_Sum(received)), MD5_Hex(*expected));
}

// From offset 2000 there are 500 bytes left, which fit in one chunk. Exactly one message therefore
// means that no size was sent with it.
TEST_F(DownloadPumpTest, AResumedDownloadContinuesWithoutTheSize)
{
    player_t& fetcher = AddRecord(PST_DOWNLOAD, File("data.wad"));
    fetcher.client.download_offset = 2000;
    const Messages messages = PumpAt(0, fetcher);
    ASSERT_EQ(messages.size(), 1u);
    const auto* chunk = std::get_if<TcFileChunk>(&messages[0]);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->offset, 2000);
    const std::string content = FileContent();
    EXPECT_EQ(std::string(chunk->bytes.begin(), chunk->bytes.end()), content.substr(2000));
    EXPECT_EQ(fetcher.client.download_offset, FILE_SIZE);
}

TEST_F(DownloadPumpTest, FilesThatCannotBeReadSendNothing)
{
    const struct
    {
        const char* title;
        std::string path;
        int32_t offset;
    } cases[] = {
        {"no such file", File("missing.wad"), 0},
        {"a directory", File(""), 0},
        {"an empty file", File("empty.wad"), 0},
        {"past the end", File("data.wad"), FILE_SIZE + 10},
        {"a negative offset", File("data.wad"), -1},
    };
    // Tic 0 is a sending tic and the record is downloading, so the silence comes from the path or
    // the offset and not from the timing. The offset must also stay as it was, even at -1 or 2510.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        players.clear();
        player_t& fetcher = AddRecord(PST_DOWNLOAD, c.path);
        fetcher.client.download_offset = c.offset;
        EXPECT_TRUE(PumpAt(0, fetcher).empty());
        EXPECT_EQ(fetcher.client.download_offset, c.offset);
    }
}
} // namespace
