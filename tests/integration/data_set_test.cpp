// The real server started without data arguments: it finds the resource file and the sample
// data set the build puts beside it, loads both and names the game they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "server_process.h"

namespace
{
std::string BesideServer(const char* name)
{
    return (std::filesystem::path(ServerPath()).parent_path() / name).string();
}

// The printed texts of the output's lines, time stamps removed.
std::vector<std::string> Texts(const std::string& output)
{
    std::vector<std::string> texts;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        texts.push_back(StartsWithTimestamp(line) ? line.substr(line.find("] ") + 2) : line);
    return texts;
}

// " (N lumps)" with N above zero.
bool IsLumpCount(const std::string& text)
{
    const std::string head = " (", tail = " lumps)";
    if (text.size() <= head.size() + tail.size() || text.rfind(head, 0) != 0) return false;
    if (text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
    return number[0] != '0' &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class DataSetTest : public ServerTest
{
};
} // namespace

TEST_F(DataSetTest, ResourceFileAndSampleDataSetAreFoundBesideTheServer)
{
    ServerProcess server(WithConfig({}));
    ASSERT_FALSE(server.WaitForLine(SERVER_BANNER).empty()) << server.Output() << server.Errors();
    server.Send("echo end of input\n");
    EXPECT_FALSE(server.WaitForLine("end of input").empty()) << server.Output();
    server.Send("quit\n");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Errors();

    const std::vector<std::string> texts = Texts(server.Output());
    // The sample is a data set of numbered maps, named before the files are opened.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "VARK II"), texts.end()) << server.Output();
    auto from = texts.begin();
    for (const char* file : {"tovrik.wad", "freevark.wad"})
    {
        SCOPED_TRACE(file);
        from = std::find(from, texts.end(), "adding " + BesideServer(file));
        ASSERT_NE(from, texts.end()) << "missing or out of order: " << server.Output();
        ASSERT_NE(++from, texts.end()) << server.Output();
        EXPECT_TRUE(IsLumpCount(*from)) << *from;
    }
}

TEST_F(DataSetTest, WithoutTheResourceFileTheServerStopsAtStartUp)
{
    // A copy of the server in a directory of its own, where no resource file lies beside it.
    const std::string lonely = Path("tovsrv");
    std::filesystem::copy_file(ServerPath(), lonely);
    std::filesystem::permissions(lonely, std::filesystem::perms::owner_all);
    ServerProcess server(WithConfig({"-waddir", m_Dir}), lonely);
    EXPECT_EQ(server.WaitForExit(), 255);
    EXPECT_NE(server.Errors().find("Cannot find tovrik.wad"), std::string::npos) << server.Errors();
}
