// The real server on the sample data set: the first map at start, the rotation the operator
// builds on the console played in its order, an entry whose data file is missing, and a map
// command for a map that is not there.
#include <gtest/gtest.h>

#include <string>

#include "server_process.h"

namespace
{
std::string MapLine(const std::string& map)
{
    return "--- " + map + ": \"";
}

class MapRotationTest : public ServerTest
{
protected:
    // Deathmatch with no rotation replays the start map: the data set's first.
    static void WaitForFirstMap(ServerProcess& server)
    {
        ASSERT_FALSE(server.WaitForLine(MapLine("MAP01")).empty())
            << server.Output() << server.Errors();
    }
    static void Quit(ServerProcess& server)
    {
        server.Send("quit\n");
        EXPECT_EQ(server.WaitForExit(), 0) << server.Errors();
        EXPECT_EQ(server.Output().find("ERROR:"), std::string::npos) << server.Output();
    }
};
} // namespace

TEST_F(MapRotationTest, TheRotationLoadsEachSampleMapInTurn)
{
    ServerProcess server(WithConfig({}));
    ASSERT_NO_FATAL_FAILURE(WaitForFirstMap(server));
    server.Send("addmap MAP02\naddmap MAP03\naddmap MAP04\naddmap MAP01\nmaplist\n");
    ASSERT_FALSE(server.WaitForLine(" ^ Map: MAP01").empty()) << server.Output();
    size_t previous = server.Output().find(MapLine("MAP01"));
    for (const char* map : {"MAP02", "MAP03", "MAP04"})
    {
        SCOPED_TRACE(map);
        server.Send("maplist_next\n");
        ASSERT_FALSE(server.WaitForLine(MapLine(map)).empty()) << server.Output();
        const size_t at = server.Output().find(MapLine(map));
        EXPECT_GT(at, previous);
        previous = at;
    }
    Quit(server);
}

TEST_F(MapRotationTest, AMapThatIsNotThereIsReported)
{
    ServerProcess server(WithConfig({}));
    ASSERT_NO_FATAL_FAILURE(WaitForFirstMap(server));
    server.Send("map NOSUCH\n");
    EXPECT_FALSE(server.WaitForLine("Map NOSUCH not found.").empty()) << server.Output();
    server.Send("map MAP03\n");
    EXPECT_FALSE(server.WaitForLine(MapLine("MAP03")).empty()) << server.Output();
    Quit(server);
}

// Loading the entry would swap the data set for the standard one, on which the maps of the
// later entries may be missing: the entry is passed over and the data set stays.
TEST_F(MapRotationTest, AnEntryWhoseDataFileIsMissingIsSkipped)
{
    ServerProcess server(
        WithConfig({"+addmap", "MAP03", "+addmap", "MAP02", "nosuch.wad", "+addmap", "MAP04"}));
    ASSERT_FALSE(server.WaitForLine(MapLine("MAP03")).empty()) << server.Output();
    server.Send("maplist_next\n");
    ASSERT_FALSE(server.WaitForLine(MapLine("MAP04")).empty()) << server.Output();
    const std::string& output = server.Output();
    const size_t skipped = output.find("Skipping map MAP02: could not find WAD nosuch.wad\n");
    ASSERT_NE(skipped, std::string::npos) << output;
    EXPECT_LT(skipped, output.find(MapLine("MAP04")));
    EXPECT_EQ(output.find("adding ", skipped), std::string::npos) << "the data set stays";
    EXPECT_EQ(output.find(MapLine("MAP02")), std::string::npos) << output;
    Quit(server);
}
