// Damage, death and pickups end to end on the sample data set: two players on the deathmatch
// hall shoot at each other until one dies, both see the same kill and scores, the server prints
// the obituary and the dead one is reborn; in a cooperative game a player walks over shells and
// a shotgun and carries them into the next map.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_session.h"
#include "walking.h"

namespace
{
constexpr uint8_t BT_ATTACK = 1, BT_USE = 2;
constexpr int32_t MOD_PISTOL = 2;
// Ring points 0 (east) and 1 (north-east) of MAP01 see each other past the column.
constexpr int EAST_POINT = 0, NORTH_EAST_POINT = 1;
constexpr int FIGHT_TIMEOUT_MS = 30000;
// MAP02's start room holds a shotgun with a box of shells beside it.
constexpr Point SHELLS{416, 448};
constexpr int16_t TYPE_SHELLS = 69, TYPE_SHOTGUN = 77;
constexpr uint8_t WP_SHOTGUN = 2;
constexpr int AM_SHELL = 1;

const TcKillActor* KillOf(const TestClient& client, uint16_t target)
{
    for (const TcServerMessage& message : client.Messages())
        if (const auto* kill = std::get_if<TcKillActor>(&message);
            kill && kill->target_netid == target)
            return kill;
    return nullptr;
}

bool WasRemoved(const TestClient& client, uint16_t netid)
{
    for (const TcServerMessage& message : client.Messages())
        if (const auto* removal = std::get_if<TcRemoveActor>(&message);
            removal && removal->netid == netid)
            return true;
    return false;
}

class DamageTest : public GameSessionTest
{
protected:
    // The client's next command, numbered after every one the server took.
    void Move(TestClient& client, const TcMoveCommand& move)
    {
        int32_t& tic = m_Tics[&client];
        tic = std::max(tic, client.World().last_client_tic) + 1;
        client.WriteMove(tic, move, move);
        client.Send();
    }

    std::map<const TestClient*, int32_t> m_Tics;
};
} // namespace

TEST_F(DamageTest, TwoPlayersFightUntilOneDiesAndTheDeadOneIsReborn)
{
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "deathmatch", "1", "+map", "MAP01"}));
    std::unique_ptr<TestClient> alice = Join("alice");
    std::unique_ptr<TestClient> bob = Join("bob");
    ASSERT_TRUE(alice && bob);
    const std::vector<TestClient*> both{alice.get(), bob.get()};
    ASSERT_TRUE(WalkToRing(both, {EAST_POINT, NORTH_EAST_POINT}));
    Settle(both);
    const int numbers[2] = {PlayerNumber(*alice), PlayerNumber(*bob)};
    for (TestClient* client : both)
        client->ClearReceived();
    const size_t consoleFrom = m_Server->Output().size();

    // Each aims at the other and holds the trigger until one of the two bodies is killed.
    uint16_t bodies[2] = {BodyNetid(*alice, numbers[0]), BodyNetid(*alice, numbers[1])};
    ASSERT_NE(bodies[0], 0);
    ASSERT_NE(bodies[1], 0);
    int victim = -1;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FIGHT_TIMEOUT_MS);
    while (victim < 0 && std::chrono::steady_clock::now() < deadline)
    {
        for (int i = 0; i < 2; ++i)
        {
            TestClient& client = *both[size_t(i)];
            const std::optional<Point> at = Where(client);
            const std::optional<Point> other = BodyOfPlayer(client, numbers[1 - i]);
            if (!at || !other) continue;
            TcMoveCommand fire;
            fire.buttons = BT_ATTACK;
            fire.yaw = YawToward(*at, *other);
            Move(client, fire);
            client.Poll(10);
        }
        for (int i = 0; i < 2 && victim < 0; ++i)
            if (KillOf(*alice, bodies[i]) != nullptr) victim = i;
    }
    ASSERT_GE(victim, 0) << "nobody died";
    const int killer = 1 - victim;
    for (TestClient* client : both)
        Move(*client, TcMoveCommand{});

    // Both are told of the same kill, by the killer's pistol, and see the same scores.
    for (TestClient* client : both)
    {
        ASSERT_TRUE(client->WaitFor([&](const TestClient& c)
                                    { return KillOf(c, bodies[victim]) != nullptr; },
                                    SESSION_WAIT_MS));
        const TcKillActor& kill = *KillOf(*client, bodies[victim]);
        EXPECT_EQ(kill.source_netid, bodies[killer]);
        EXPECT_EQ(kill.inflictor_netid, bodies[killer]);
        EXPECT_EQ(kill.mod, MOD_PISTOL);
        EXPECT_LE(kill.health, 0);
        EXPECT_TRUE(client->WaitFor(
            [&](const TestClient& c)
            {
                const TcPlayerView* k = c.World().Player(uint8_t(numbers[killer]));
                const TcPlayerView* v = c.World().Player(uint8_t(numbers[victim]));
                return k && v && k->score == 1 && k->deathcount == 0 && v->score == 0 &&
                       v->deathcount == 1;
            },
            SESSION_WAIT_MS));
        EXPECT_TRUE(client->Errors().empty()) << client->Errors().front();
        EXPECT_EQ(client->World().anomaly_count, 0u) << client->World().anomalies.front();
    }
    const std::string names[2] = {"alice", "bob"};
    const std::string obituary = names[victim] + " was picked off by " + names[killer];
    EXPECT_TRUE(WaitForConsole(obituary + "\n", consoleFrom)) << m_Server->Output();
    EXPECT_EQ(LineWith(OutputSince(consoleFrom), " was ").substr(11), obituary);

    // The dead one asks to be reborn and both see his new body.
    TestClient& dead = *both[size_t(victim)];
    TcMoveCommand use;
    use.buttons = BT_USE;
    Move(dead, use);
    for (TestClient* client : both)
        EXPECT_TRUE(client->WaitFor(
            [&](const TestClient& c)
            {
                const uint16_t body = BodyNetid(c, numbers[victim]);
                return body != 0 && body != bodies[victim];
            },
            SESSION_WAIT_MS))
            << "the reborn body is not seen";
    const TcActorView* corpse = alice->World().Actor(bodies[victim]);
    ASSERT_NE(corpse, nullptr) << "the old body stays as a corpse";
    EXPECT_EQ(corpse->player, 0);
    EXPECT_TRUE(corpse->killed);
}

TEST_F(DamageTest, PickupsTakenInACooperativeGameAreCarriedIntoTheNextMap)
{
    // The rotation brings MAP02, with its starts for every player: a map command would give
    // the next map a fresh start.
    ASSERT_NO_FATAL_FAILURE(
        StartServer({"+set", "deathmatch", "0", "+addmap", "MAP02", "+maplist_next"}));
    std::unique_ptr<TestClient> walker = Join("walker");
    ASSERT_TRUE(walker && walker->WaitFor(HasBody, SESSION_WAIT_MS));
    ASSERT_EQ(walker->World().mapname, "MAP02");
    uint16_t shells = 0, shotgun = 0;
    ASSERT_TRUE(walker->WaitFor(
        [&](const TestClient& c)
        {
            for (const TcActorView& actor : c.World().actors)
            {
                if (actor.actortype == TYPE_SHELLS) shells = actor.netid;
                if (actor.actortype == TYPE_SHOTGUN) shotgun = actor.netid;
            }
            return shells != 0 && shotgun != 0;
        },
        SESSION_WAIT_MS));

    // The box lies beside the gun: the walk over it touches both.
    std::vector<Walker> walk{Walker(*walker, {SHELLS})};
    ASSERT_TRUE(WalkAll(walk, {walker.get()})) << "stopped at " << PlaceText(*walker);
    // The shells go for everybody; under weaponstay the shotgun stays for the others.
    EXPECT_TRUE(walker->WaitFor([&](const TestClient& c) { return WasRemoved(c, shells); },
                                SESSION_WAIT_MS));
    Settle({walker.get()});
    EXPECT_FALSE(WasRemoved(*walker, shotgun));

    walker->ClearReceived();
    Console("addmap MAP02\nmaplist_next");
    const TcPlayerInventory* inventory = walker->WaitForMessage<TcPlayerInventory>(SESSION_WAIT_MS);
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->weaponowned[WP_SHOTGUN], 1);
    // A clip of shells and the gun's two, doubled on the server's default hardest skill.
    EXPECT_EQ(inventory->ammo[AM_SHELL], 24);
    EXPECT_TRUE(walker->Errors().empty()) << walker->Errors().front();
}
