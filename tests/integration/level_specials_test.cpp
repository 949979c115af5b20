// Level-start specials on the real server and the sample data set's cooperative map: a client
// standing idle on the start room's conveyor is carried along it, and is told where it went.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "game_session.h"
#include "walking.h"

namespace
{
// MAP02's conveyor runs along the start room's south wall, 48 units deep from x 256 to 512.
constexpr Point ON_THE_CONVEYOR{352, 24};
constexpr double CONVEYOR_DEPTH = 48;
constexpr int IDLE_MOVES = 70;

// Sends one empty move for every datagram the server sends, so the body thinks once a tic
// without steering, until count moves went out and a position including them came back.
bool StandIdle(TestClient& client, int count, int32_t& tic)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    const TcMoveCommand idle;
    for (int sent = 0; sent < count && std::chrono::steady_clock::now() < deadline;)
    {
        if (client.Poll(5) <= 0) continue;
        client.WriteMove(++tic, idle, idle);
        client.Send();
        ++sent;
    }
    const int32_t last = tic;
    return client.WaitFor([last](const TestClient& c) { return c.World().last_client_tic >= last; },
                          SESSION_WAIT_MS);
}

class LevelSpecialsSessionTest : public GameSessionTest
{
};

TEST_F(LevelSpecialsSessionTest, TheConveyorCarriesAnIdleBodyAlongTheWall)
{
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "deathmatch", "0", "+map", "MAP02"}));
    std::unique_ptr<TestClient> rider = Join("rider");
    ASSERT_NE(rider, nullptr);
    ASSERT_TRUE(rider->WaitFor(HasBody, SESSION_WAIT_MS));
    int32_t tic = WalkRoute(*rider, {{ON_THE_CONVEYOR.x, 96}, ON_THE_CONVEYOR}, 0);
    ASSERT_NE(tic, -1) << "stuck at " << PlaceText(*rider);
    // Settled first: the walk's own momentum dies down within a few tics.
    ASSERT_TRUE(StandIdle(*rider, 4, tic));
    const Point on = *Where(*rider);
    ASSERT_LT(on.y, CONVEYOR_DEPTH + 16) << "overlapping the conveyor";
    ASSERT_TRUE(StandIdle(*rider, IDLE_MOVES, tic));
    const Point after = *Where(*rider);
    EXPECT_GT(std::abs(after.x - on.x), 24.0) << "from " << on.x << " to " << after.x;
    EXPECT_LT(after.y, CONVEYOR_DEPTH + 16) << "carried along the wall, not off it";
    EXPECT_TRUE(rider->World().anomalies.empty());
}
} // namespace
