// Sector movers on the real server, started by the developer command: a client in the game
// follows a lift's floor and state, and a client joining while movers run is sent the heights
// they left behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_session.h"

namespace
{
constexpr int32_t FRAC = 65536;
// MAP02's lift (tag 3) stands at 64 between the hall at 0 and the upper room at 64, under a
// ceiling of 192; it goes down 4 units a tic. Its exit door (tag 9) is closed at 64 between
// rooms with ceilings of 192 and 160, so it opens to 156.
constexpr int LIFT_FLOOR = 64;
constexpr int LIFT_CEILING = 192;
constexpr int DOOR_CLOSED = 64;
constexpr int DOOR_OPEN = 156;
constexpr uint8_t LIFT_DOWN = 1, LIFT_WAITING = 2, LIFT_STOPPED = 3;

bool HasBody(const TestClient& client)
{
    const TcPlayerView* own = client.World().OwnPlayer();
    return own != nullptr && own->netid != 0;
}

std::vector<TcMovingSector> MovingReports(const TestClient& client)
{
    std::vector<TcMovingSector> reports;
    for (const TcServerMessage& message : client.Messages())
        if (const auto* report = std::get_if<TcMovingSector>(&message)) reports.push_back(*report);
    return reports;
}

std::vector<TcSectorHeights> Heights(const TestClient& client)
{
    std::vector<TcSectorHeights> heights;
    for (const TcServerMessage& message : client.Messages())
        if (const auto* h = std::get_if<TcSectorHeights>(&message)) heights.push_back(*h);
    return heights;
}

class MoverSessionTest : public GameSessionTest
{
};

TEST_F(MoverSessionTest, ClientsSeeMovingSectorsAndAJoinerGetsTheirCurrentHeights)
{
    ASSERT_NO_FATAL_FAILURE(
        StartServer({"+set", "deathmatch", "0", "+set", "developer", "1", "+map", "MAP02"}));
    std::unique_ptr<TestClient> watcher = Join("watcher");
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(watcher->WaitFor(HasBody, SESSION_WAIT_MS));
    EXPECT_TRUE(Heights(*watcher).empty()) << "nothing had moved when it joined";

    const std::string started = Console("startmover lift 3\nstartmover opendoor 9");
    EXPECT_NE(started.find("startmover: lift on tag 3"), std::string::npos) << started;
    EXPECT_NE(started.find("startmover: opendoor on tag 9"), std::string::npos) << started;

    // On its way down the lift is stopped where it happens to be.
    ASSERT_TRUE(watcher->WaitFor([](const TestClient& c) { return !MovingReports(c).empty(); },
                                 SESSION_WAIT_MS));
    Console("startmover stoplift 3");
    ASSERT_TRUE(watcher->WaitFor([](const TestClient& c)
                                 { return MovingReports(c).back().platstatus == LIFT_STOPPED; },
                                 SESSION_WAIT_MS));
    const std::vector<TcMovingSector> reports = MovingReports(*watcher);
    const int16_t lift = reports.front().sector;
    int32_t previous = LIFT_FLOOR * FRAC;
    for (const TcMovingSector& report : reports)
    {
        EXPECT_EQ(report.sector, lift) << "the door is no floor mover";
        EXPECT_EQ(report.ceilingheight, LIFT_CEILING * FRAC);
        EXPECT_LE(report.floorheight, previous) << "only down";
        EXPECT_TRUE(report.platstatus == LIFT_DOWN || report.platstatus == LIFT_WAITING ||
                    report.platstatus == LIFT_STOPPED);
        previous = report.floorheight;
    }
    const int32_t stopped = reports.back().floorheight;
    EXPECT_LT(stopped, LIFT_FLOOR * FRAC);
    EXPECT_EQ(stopped % (4 * FRAC), 0) << "whole steps of 4 units";

    // The joiner is sent where the lift stands and how far the door opened.
    std::unique_ptr<TestClient> joiner = Join("joiner");
    ASSERT_NE(joiner, nullptr);
    ASSERT_TRUE(joiner->WaitFor([](const TestClient& c) { return Heights(c).size() >= 2; },
                                SESSION_WAIT_MS));
    const std::vector<TcSectorHeights> heights = Heights(*joiner);
    ASSERT_EQ(heights.size(), 2u) << "the two sectors movers drove";
    const TcSectorHeights& liftHeights = heights[0].sector == lift ? heights[0] : heights[1];
    const TcSectorHeights& doorHeights = heights[0].sector == lift ? heights[1] : heights[0];
    EXPECT_EQ(liftHeights.sector, lift);
    EXPECT_EQ(liftHeights.floorheight, stopped / FRAC) << "where the lift is, not where it was";
    EXPECT_EQ(liftHeights.ceilingheight, LIFT_CEILING);
    EXPECT_TRUE(liftHeights.textures);
    EXPECT_EQ(doorHeights.floorheight, DOOR_CLOSED);
    EXPECT_GT(doorHeights.ceilingheight, DOOR_CLOSED) << "the door is open";
    EXPECT_LE(doorHeights.ceilingheight, DOOR_OPEN);

    // In the game, the joiner follows the stopped lift too.
    ASSERT_TRUE(joiner->WaitFor(HasBody, SESSION_WAIT_MS));
    ASSERT_TRUE(joiner->WaitFor([](const TestClient& c) { return !MovingReports(c).empty(); },
                                SESSION_WAIT_MS));
    EXPECT_EQ(MovingReports(*joiner).back(),
              (TcMovingSector{lift, stopped, LIFT_CEILING * FRAC, LIFT_STOPPED,
                              reports.back().platcount}));
    EXPECT_TRUE(watcher->World().anomalies.empty());
    EXPECT_TRUE(joiner->World().anomalies.empty());
}

TEST_F(MoverSessionTest, TheCommandNeedsTheDeveloperSetting)
{
    ASSERT_NO_FATAL_FAILURE(StartServer({"+map", "MAP02"}));
    EXPECT_NE(Console("startmover lift 3")
                  .find("startmover is a developer command: set developer 1 first"),
              std::string::npos);
}
} // namespace
