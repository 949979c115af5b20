// Download requests to the real server: which requests name a loaded data file, which are
// refused with a disconnect, and the setting that turns downloading off.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "game_session.h"
#include "md5.h"

namespace
{
constexpr const char* DATA_SET = "FREEVARK.WAD";
// It has the 32 hexadecimal digits of an MD5 digest, so only its value sets it apart from the
// right one.
constexpr const char* WRONG_DIGEST = "0123456789ABCDEF0123456789ABCDEF";

// The sample data set the server loads, beside the server.
std::filesystem::path DataSetPath()
{
    // The name on disk is in lower case, while requests and the console line use the upper-case
    // DATA_SET, so the two are not interchangeable on a case-sensitive file system.
    return std::filesystem::path(ServerPath()).parent_path() / "freevark.wad";
}

std::string LowerCase(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

class DownloadTest : public GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        const std::optional<MD5Digest> digest = MD5_File(DataSetPath().string());
        // A fatal failure in SetUp makes gtest skip the test body, so no case runs with an empty
        // digest, which would turn it into a request by name alone.
        ASSERT_TRUE(digest.has_value()) << DataSetPath();
        m_Digest = MD5_Hex(*digest);
        // Offsets in a request are int32_t, so the sample must stay below 2 GiB for this cast to
        // keep its size.
        m_Size = static_cast<int32_t>(std::filesystem::file_size(DataSetPath()));
    }

    std::string DownloadLine(const TestClient& client) const
    {
        // Call this only after Join has returned a client: before the welcome PlayerNumber gives
        // 0.
        return "> client " + std::to_string(PlayerNumber(client)) + " is downloading " + DATA_SET;
    }

    std::string m_Digest;
    int32_t m_Size = 0;
};

TEST_F(DownloadTest, RequestsNameALoadedFileAndAPlaceInIt)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    struct Case
    {
        const char* name;
        std::string file;
        std::string md5;
        int32_t offset;
        bool accepted;
    };
    // The valid offsets run from 0 to the file size inclusive. For a file of 1000 bytes, 0, 500
    // and 1000 are accepted, while -1 and 1001, the nearest values outside, are refused.
    const Case cases[] = {
        {"the data set by name and digest", DATA_SET, m_Digest, 0, true},
        {"by name alone", DATA_SET, "", 0, true},
        {"a digest in lower case", DATA_SET, LowerCase(m_Digest), 0, true},
        {"from the middle", DATA_SET, m_Digest, m_Size / 2, true},
        {"from the end", DATA_SET, m_Digest, m_Size, true},
        {"a wrong digest", DATA_SET, WRONG_DIGEST, 0, false},
        {"a file that is not loaded", "NOSUCH.WAD", "", 0, false},
        {"the path of a loaded file", DataSetPath().string(), "", 0, false},
        {"a path climbing out", std::string("../") + DATA_SET, "", 0, false},
        {"an offset before the start", DATA_SET, m_Digest, -1, false},
        {"an offset beyond the end", DATA_SET, m_Digest, m_Size + 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case joins anew because a refused request ends in a disconnect.
        std::unique_ptr<TestClient> client = Join("fetcher", TC_CONNECT_DOWNLOAD);
        ASSERT_NE(client, nullptr) << m_Server->Output();
        const size_t offset = m_Server->Output().size();
        client->WriteDownload(c.file, c.md5, c.offset);
        ASSERT_TRUE(client->Send());
        if (c.accepted)
        {
            // Sync comes first: once its chat line is back, the server has read the request and
            // kept the client, so the check for a missing refusal below does not simply run too
            // early.
            EXPECT_TRUE(Sync(*client));
            EXPECT_TRUE(WaitForConsole(DownloadLine(*client), offset)) << OutputSince(offset);
            EXPECT_FALSE(HasPrint(*client, "Server: Bad wad request\n"));
        }
        else
        {
            EXPECT_TRUE(WaitForDisconnect(*client));
            EXPECT_EQ(CountPrints(*client, "Server: Bad wad request\n"), 1);
            // The marker that Console waits for brings in whatever was printed before it, so the
            // missing announcement is not just one still unread.
            Console("");
            EXPECT_EQ(OutputSince(offset).find("is downloading"), std::string::npos)
                << OutputSince(offset);
        }
        client->WriteLeave();
        client->Send();
    }
}

TEST_F(DownloadTest, AskingForTheSameFileAgainIsNotAnnouncedAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::unique_ptr<TestClient> client = Join("fetcher", TC_CONNECT_DOWNLOAD);
    ASSERT_NE(client, nullptr);
    const size_t offset = m_Server->Output().size();
    client->WriteDownload(DATA_SET, m_Digest, 0);
    // The second request differs in digest and offset but names the same file, and both leave in
    // one Send.
    client->WriteDownload(DATA_SET, "", m_Size / 2);
    ASSERT_TRUE(client->Send());
    ASSERT_TRUE(Sync(*client));
    Console("");
    const std::string printed = OutputSince(offset);
    const size_t first = printed.find(DownloadLine(*client));
    ASSERT_NE(first, std::string::npos) << printed;
    // Searching from one character past the first match finds only a second announcement.
    EXPECT_EQ(printed.find(DownloadLine(*client), first + 1), std::string::npos) << printed;
}

// A player who asks for a file leaves the game for the download.
TEST_F(DownloadTest, APlayerWhoDownloadsLeavesTheGame)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::unique_ptr<TestClient> client = Join("player");
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(InGamePlayers(), 1);
    const size_t offset = m_Server->Output().size();
    client->WriteDownload(DATA_SET, "", 0);
    ASSERT_TRUE(client->Send());
    ASSERT_TRUE(Sync(*client));
    EXPECT_TRUE(WaitForConsole(DownloadLine(*client), offset)) << OutputSince(offset);
    // A status query without a reply gives -1, so it cannot pass for an empty game.
    EXPECT_EQ(InGamePlayers(), 0);
}

TEST_F(DownloadTest, NothingIsOfferedWhenDownloadingIsOff)
{
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "waddownload", "0"}));
    std::unique_ptr<TestClient> client = Join("fetcher", TC_CONNECT_DOWNLOAD);
    ASSERT_NE(client, nullptr);
    const size_t offset = m_Server->Output().size();
    // The first test has this same request accepted, so the setting alone accounts for the
    // refusal.
    client->WriteDownload(DATA_SET, m_Digest, 0);
    ASSERT_TRUE(client->Send());
    EXPECT_TRUE(WaitForDisconnect(*client));
    EXPECT_EQ(CountPrints(*client, "Server: Downloading is disabled\n"), 1);
    Console("");
    EXPECT_EQ(OutputSince(offset).find("is downloading"), std::string::npos) << OutputSince(offset);
}
} // namespace
