// Monsters on the real server, in a cooperative game on the sample data set's second map: a
// client opens the door into the hall, where the zombies wake, come for him and shoot him, and
// he shoots back until one of them is dead.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_session.h"
#include "walking.h"

namespace
{
constexpr int32_t FRAC = 65536;
constexpr uint8_t BT_ATTACK = 1;
constexpr int16_t TYPE_ZOMBIE = 1;
constexpr int FULL_HEALTH = 100;
// MAP02: the start room's door east into the hall, where two zombies stand 400 units on.
constexpr Point BEFORE_DOOR{490, 256};
constexpr Point IN_HALL{640, 256};
constexpr int FIGHT_TIMEOUT_MS = 12000;

Point Place(const TcActorView& actor)
{
    return {double(actor.x) / FRAC, double(actor.y) / FRAC};
}

// The zombies the client knows, by netid, where it was first told they stand.
std::map<uint16_t, Point> Zombies(const TestClient& client)
{
    std::map<uint16_t, Point> zombies;
    for (const TcActorView& actor : client.World().actors)
        if (actor.actortype == TYPE_ZOMBIE) zombies.emplace(actor.netid, Place(actor));
    return zombies;
}

// The nearest zombie still standing, as far as the client knows.
std::optional<Point> NearestZombie(const TestClient& client, Point from)
{
    std::optional<Point> nearest;
    double best = std::numeric_limits<double>::max();
    for (const TcActorView& actor : client.World().actors)
    {
        if (actor.actortype != TYPE_ZOMBIE || actor.killed) continue;
        const double distance = Distance(from, Place(actor));
        if (distance < best)
        {
            best = distance;
            nearest = Place(actor);
        }
    }
    return nearest;
}

// The lowest health the server told the client its own player has.
int LeastOwnHealth(const TestClient& client)
{
    int least = FULL_HEALTH;
    for (const TcServerMessage& message : client.Messages())
        if (const auto* damage = std::get_if<TcPlayerDamage>(&message);
            damage && damage->player == client.World().own_player)
            least = std::min<int>(least, damage->health);
    return least;
}

// A zombie the client's own body killed.
bool KilledAZombie(const TestClient& client, uint16_t body,
                   const std::map<uint16_t, Point>& zombies)
{
    for (const TcServerMessage& message : client.Messages())
        if (const auto* kill = std::get_if<TcKillActor>(&message);
            kill && kill->source_netid == body && zombies.count(kill->target_netid) != 0)
            return true;
    return false;
}

// A zombie reported somewhere else than it started: it woke and walked.
bool AZombieMoved(const TestClient& client, const std::map<uint16_t, Point>& zombies)
{
    for (const auto& [netid, start] : zombies)
        if (const TcActorView* actor = client.World().Actor(netid);
            actor != nullptr && Distance(Place(*actor), start) > 8)
            return true;
    return false;
}

class MonsterSessionTest : public GameSessionTest
{
};

TEST_F(MonsterSessionTest, ZombiesWakeAndHurtAPlayerWhoShootsOneDead)
{
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "deathmatch", "0", "+set", "nomonsters", "0",
                                         "+set", "skill", "3", "+map", "MAP02"}));
    std::unique_ptr<TestClient> fighter = Join("fighter");
    ASSERT_NE(fighter, nullptr);
    ASSERT_TRUE(fighter->WaitFor(HasBody, SESSION_WAIT_MS));
    ASSERT_TRUE(fighter->WaitFor([](const TestClient& c) { return Zombies(c).size() >= 2; },
                                 SESSION_WAIT_MS))
        << "the hall's zombies are introduced";
    const std::map<uint16_t, Point> zombies = Zombies(*fighter);
    const uint16_t body = OwnBody(*fighter)->netid;

    int32_t tic = WalkRoute(*fighter, {BEFORE_DOOR}, 0);
    ASSERT_NE(tic, -1) << "stuck at " << PlaceText(*fighter);
    tic = PressUse(*fighter, 0, tic);
    tic = WalkRoute(*fighter, {IN_HALL}, tic);
    ASSERT_NE(tic, -1) << "the door did not let him through: " << PlaceText(*fighter);

    // He turns to the nearest zombie standing and holds the trigger.
    TcMoveCommand previous;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FIGHT_TIMEOUT_MS);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline)
    {
        if (fighter->Poll(10) == 0) continue;
        const std::optional<Point> at = Where(*fighter);
        const std::optional<Point> zombie = at ? NearestZombie(*fighter, *at) : std::nullopt;
        if (zombie)
        {
            TcMoveCommand fire;
            fire.buttons = BT_ATTACK;
            fire.yaw = YawToward(*at, *zombie);
            fighter->WriteMove(++tic, previous, fire);
            fighter->Send();
            previous = fire;
        }
        done = LeastOwnHealth(*fighter) < FULL_HEALTH && KilledAZombie(*fighter, body, zombies);
    }
    EXPECT_TRUE(AZombieMoved(*fighter, zombies)) << "no zombie came for him";
    EXPECT_LT(LeastOwnHealth(*fighter), FULL_HEALTH) << "nobody hurt him";
    EXPECT_TRUE(KilledAZombie(*fighter, body, zombies)) << "his shots killed none";
    EXPECT_TRUE(fighter->Errors().empty()) << fighter->Errors().front();
    EXPECT_EQ(fighter->World().anomaly_count, 0u) << fighter->World().anomalies.front();
    EXPECT_FALSE(fighter->World().told_to_disconnect) << "the level was abandoned";
}
} // namespace
