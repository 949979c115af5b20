// Line specials on the real server and the sample data set's cooperative map: a client walks
// and uses lines to switch on a light, open the door into the hall and ride the lift up, while
// every client is told the lines it triggered, the switches it flipped and the lift's moves;
// a client joining afterwards is sent the switch that stays flipped and the sectors that moved.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game_session.h"
#include "walking.h"

namespace
{
constexpr int32_t FRAC = 65536;
constexpr uint8_t USED = 1;
constexpr uint8_t SWITCH_BOTTOM = 2;
constexpr int32_t BUTTON_TICS = 35;
// MAP02: the lift stands 64 high in the hall's north-east; the upper room beyond it is as high.
constexpr int LIFT_TOP = 64;
constexpr uint8_t LIFT_WAITING = 2;

template <class T> std::vector<T> All(const TestClient& client)
{
    std::vector<T> found;
    for (const TcServerMessage& message : client.Messages())
        if (const T* m = std::get_if<T>(&message)) found.push_back(*m);
    return found;
}

template <class T> bool HasAtLeast(const TestClient& client, size_t count)
{
    return All<T>(client).size() >= count;
}

// The sector of the latest moving-sector report, -1 before any came.
int MovingSector(const TestClient& client)
{
    const std::vector<TcMovingSector> reports = All<TcMovingSector>(client);
    return reports.empty() ? -1 : reports.back().sector;
}

double OwnZ(const TestClient& client)
{
    const TcActorView* body = OwnBody(client);
    return body != nullptr ? double(body->z) / FRAC : -1;
}

class SpecialsSessionTest : public GameSessionTest
{
protected:
    // Presses use facing the angle and waits until the walker and the watcher have been told of
    // one more triggered line.
    void UseAndWaitForTrigger(double degrees)
    {
        const size_t before = All<TcLineTrigger>(*m_Walker).size();
        m_Tic = PressUse(*m_Walker, degrees, m_Tic);
        for (TestClient* client : {m_Walker.get(), m_Watcher.get()})
            ASSERT_TRUE(client->WaitFor([&](const TestClient& c)
                                        { return HasAtLeast<TcLineTrigger>(c, before + 1); },
                                        SESSION_WAIT_MS))
                << PlaceText(*m_Walker);
    }

    void Walk(std::vector<Point> route)
    {
        m_Tic = WalkRoute(*m_Walker, std::move(route), m_Tic);
        ASSERT_NE(m_Tic, -1) << "stuck at " << PlaceText(*m_Walker);
    }

    std::unique_ptr<TestClient> m_Walker, m_Watcher;
    int32_t m_Tic = 0;
};

TEST_F(SpecialsSessionTest, AWalkerSwitchesALightOpensTheDoorAndRidesTheLift)
{
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "deathmatch", "0", "+map", "MAP02"}));
    m_Walker = Join("walker");
    m_Watcher = Join("watcher");
    ASSERT_NE(m_Walker, nullptr);
    ASSERT_NE(m_Watcher, nullptr);
    ASSERT_TRUE(m_Walker->WaitFor(HasBody, SESSION_WAIT_MS));
    ASSERT_TRUE(m_Watcher->WaitFor(HasBody, SESSION_WAIT_MS));
    const uint16_t walker = BodyNetid(*m_Watcher, PlayerNumber(*m_Walker));

    // The light switch on the start room's west wall, used once.
    ASSERT_NO_FATAL_FAILURE(Walk({{20, 256}}));
    ASSERT_NO_FATAL_FAILURE(UseAndWaitForTrigger(180));
    const TcLineTrigger light = All<TcLineTrigger>(*m_Watcher).back();
    EXPECT_EQ(light.netid, walker);
    EXPECT_EQ(light.side, 0);
    EXPECT_EQ(light.kind, USED);
    ASSERT_TRUE(m_Watcher->WaitFor(
        [](const TestClient& c) { return HasAtLeast<TcSwitchState>(c, 1); }, SESSION_WAIT_MS));
    EXPECT_EQ(All<TcSwitchState>(*m_Watcher).back(), (TcSwitchState{light.line, 1, 0, 0}))
        << "once: no button to pop it back";

    // The door east of the start room, then through the hall to the lift's switch.
    ASSERT_NO_FATAL_FAILURE(Walk({{490, 256}}));
    ASSERT_NO_FATAL_FAILURE(UseAndWaitForTrigger(0));
    const TcLineTrigger door = All<TcLineTrigger>(*m_Watcher).back();
    EXPECT_NE(door.line, light.line);
    ASSERT_NO_FATAL_FAILURE(Walk({{620, 256}, {1040, 300}, {1040, 440}, {992, 490}}));

    // The lift comes down, waits for the walker to step on and carries it up.
    ASSERT_NO_FATAL_FAILURE(UseAndWaitForTrigger(90));
    ASSERT_TRUE(m_Watcher->WaitFor(
        [](const TestClient& c) { return HasAtLeast<TcSwitchState>(c, 3); }, SESSION_WAIT_MS));
    const TcSwitchState lever = All<TcSwitchState>(*m_Watcher).back();
    EXPECT_EQ(lever.line, All<TcLineTrigger>(*m_Watcher).back().line);
    EXPECT_EQ(lever.where, SWITCH_BOTTOM);
    EXPECT_EQ(lever.timer, BUTTON_TICS) << "a repeatable switch pops back";
    ASSERT_TRUE(m_Watcher->WaitFor(
        [](const TestClient& c)
        {
            const std::vector<TcMovingSector> reports = All<TcMovingSector>(c);
            return !reports.empty() && reports.back().platstatus == LIFT_WAITING;
        },
        SESSION_WAIT_MS));
    const int lift = MovingSector(*m_Watcher);
    EXPECT_EQ(All<TcMovingSector>(*m_Watcher).back().floorheight, 0);
    ASSERT_NO_FATAL_FAILURE(Walk({{992, 560}}));
    EXPECT_EQ(OwnZ(*m_Walker), 0);
    ASSERT_TRUE(m_Walker->WaitFor([](const TestClient& c) { return OwnZ(c) == LIFT_TOP; },
                                  2 * SESSION_WAIT_MS))
        << "carried up";
    ASSERT_NO_FATAL_FAILURE(Walk({{992, 700}}));
    EXPECT_EQ(OwnZ(*m_Walker), LIFT_TOP) << "in the upper room";
    EXPECT_EQ(MovingSector(*m_Walker), lift) << "the walker was told of the lift too";

    // A client joining now sees the light switch flipped and the door and the lift where they
    // are; the lift's switch has long popped back.
    std::unique_ptr<TestClient> joiner = Join("joiner");
    ASSERT_NE(joiner, nullptr);
    ASSERT_TRUE(joiner->WaitFor([](const TestClient& c) { return HasAtLeast<TcSwitchState>(c, 1); },
                                SESSION_WAIT_MS));
    EXPECT_EQ(All<TcSwitchState>(*joiner), (std::vector<TcSwitchState>{{light.line, 1, 0, 0}}));
    ASSERT_TRUE(joiner->WaitFor(
        [](const TestClient& c) { return HasAtLeast<TcSectorHeights>(c, 2); }, SESSION_WAIT_MS));
    bool liftSent = false;
    for (const TcSectorHeights& heights : All<TcSectorHeights>(*joiner))
        if (heights.sector == lift)
        {
            liftSent = true;
            EXPECT_EQ(heights.floorheight, LIFT_TOP);
        }
    EXPECT_TRUE(liftSent);
    for (TestClient* client : {m_Walker.get(), m_Watcher.get(), joiner.get()})
        EXPECT_TRUE(client->World().anomalies.empty());
}
} // namespace
