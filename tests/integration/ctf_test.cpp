// Capture the flag on the real server: test clients of two teams on the sample data set's flag
// map take, carry, drop (dying and leaving), return (by touch, by time-out and by hand) and
// capture the flags up to the score limit, and every client, one that joins in the middle too,
// is told the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_session.h"
#include "walking.h"

namespace
{
using Clock = std::chrono::steady_clock;

// These double as indexes into the per-team arrays (scores, flag states, carriers, status teams),
// so their values matter as well as their names.
constexpr uint8_t BLUE = 0, RED = 1;
constexpr int16_t BLUE_FLAG_TYPE = 161, RED_FLAG_TYPE = 162, BLUE_DROPPED_TYPE = 164;
// The event codes the tests compare. Code 0 is the full update a client gets on joining, and
// FlagEvents leaves it out.
constexpr uint8_t TAKEN = 2, RETURNED = 3, CAPTURED = 4, DROPPED = 5;
constexpr const char* CTF_MAP = "MAP03";
// Actor positions are fixed point with 16 fractional bits, so one map unit is 65536.
constexpr int32_t FRAC = 65536;
constexpr int WALK_TIMEOUT_MS = 15000;

// The flags stand on the daises of the two bases, which the south corridors and the court join.
constexpr Point BLUE_FLAG{192, 384}, RED_FLAG{2112, 384};
// Listed from west to east. ToBlueFlag walks the same points backwards, so a change here moves
// both routes.
const std::vector<Point> SOUTH_WAY_EAST = {{400, 192}, {1000, 192}, {1600, 192}, {1900, 192}};

std::vector<Point> ToRedFlag()
{
    std::vector<Point> route = SOUTH_WAY_EAST;
    route.push_back(RED_FLAG);
    return route;
}

// The reverse iterators give 1900, 1600, 1000 and 400 in that order, then the blue dais at 192,
// 384.
std::vector<Point> ToBlueFlag()
{
    std::vector<Point> route(SOUTH_WAY_EAST.rbegin(), SOUTH_WAY_EAST.rend());
    route.push_back(BLUE_FLAG);
    return route;
}

// A shot fired from the ready weapon with the trigger released in between is never spread.
constexpr int MOVES_BETWEEN_SHOTS = 24;
// An upper bound that ends ShootUntil when the shots don't bring its condition about: 80 shots of
// 25 moves each, 2000 moves at most.
constexpr int MOST_SHOTS = 80;
constexpr uint8_t BT_ATTACK = 1;

// What a flag event says, the player by number.
struct Event
{
    // The points are the player's running total after the event, not what the event earned: taking
    // a flag and then capturing it reads 3, then 28.
    uint8_t event, team, player;
    int32_t points;
    std::vector<int32_t> scores; // empty: not compared
};

// Scans all the messages the client holds, in order, so the size of the result is the count of
// flag events since it joined. The events are copies and stay good while the client reads on.
std::vector<TcCTF> FlagEvents(const TestClient& client)
{
    std::vector<TcCTF> events;
    for (const TcServerMessage& message : client.Messages())
        if (const TcCTF* ctf = std::get_if<TcCTF>(&message); ctf && ctf->event != 0)
            events.push_back(*ctf);
    return events;
}

void ExpectEvents(const TestClient& client, const std::vector<Event>& expected)
{
    const std::vector<TcCTF> events = FlagEvents(client);
    // The sizes must match before the loop indexes both lists. A mismatch ends only this helper,
    // and the calling test goes on.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(events[i].event, expected[i].event);
        EXPECT_EQ(events[i].team, expected[i].team);
        EXPECT_EQ(events[i].player, expected[i].player);
        EXPECT_EQ(events[i].points, expected[i].points);
        if (expected[i].scores.empty()) continue;
        EXPECT_EQ(
            std::vector<int32_t>(std::begin(events[i].teamscore), std::end(events[i].teamscore)),
            expected[i].scores);
    }
}

// Counts what stands in the client's world now, not what it was ever told. A flag that is carried
// or lying dropped therefore isn't counted under its home type.
size_t CountActors(const TestClient& client, int16_t type)
{
    return std::count_if(client.World().actors.begin(), client.World().actors.end(),
                         [type](const TcActorView& actor) { return actor.actortype == type; });
}

// Returns the first match, or null when there is none. The pointer leads into the client's own
// world, so take what is needed from it before the client polls again.
const TcActorView* ActorOfType(const TestClient& client, int16_t type)
{
    for (const TcActorView& actor : client.World().actors)
        if (actor.actortype == type) return &actor;
    return nullptr;
}

Point PointOf(const TcActorView& actor)
{
    // The cast comes before the division to keep the fraction: 12582912 becomes 192.0, and half a
    // unit more becomes 192.5.
    return {double(actor.x) / FRAC, double(actor.y) / FRAC};
}

// Keeps the clients of one game and, for each, the number of its last move. Walk and Send both
// continue from that number and store it back, so a client can walk, shoot and walk again with its
// moves numbered in one rising row.
class CTFGameTest : public GameSessionTest
{
protected:
    void StartGame(const std::vector<std::string>& settings)
    {
        std::vector<std::string> args = {"+set", "usectf", "1"};
        args.insert(args.end(), settings.begin(), settings.end());
        // The map comes last, after the settings of the test.
        args.insert(args.end(), {"+map", CTF_MAP});
        ASSERT_NO_FATAL_FAILURE(StartServer(args));
    }

    // A player of the team with its body on the map.
    TestClient* Add(const std::string& name, uint8_t team)
    {
        // A failed join is stored as null too, which is why Walk and ReadOn test each entry. The
        // raw pointers handed out stay valid as the list grows, because the list holds owning
        // pointers and not the clients themselves.
        m_Clients.push_back(Join(name, TC_CONNECT_PLAY, team));
        TestClient* client = m_Clients.back().get();
        if (client == nullptr || !client->WaitFor(HasBody, SESSION_WAIT_MS)) return nullptr;
        // The numbering starts from the last tic in the client's world view, so the first move
        // sent by Walk or Send comes after it.
        m_Tics[client] = client->World().last_client_tic;
        return client;
    }

    // Every client reads on while the mover walks its route, until it arrives or has read that
    // many flag events: a touch that ends the level leaves the walker short of its goal.
    bool Walk(TestClient& mover, std::vector<Point> route, size_t events = SIZE_MAX)
    {
        Walker walker(mover, std::move(route), m_Tics[&mover]);
        const Clock::time_point deadline =
            Clock::now() + std::chrono::milliseconds(WALK_TIMEOUT_MS);
        // The event count is the total since the mover joined, not since this walk began: the
        // second leg of a game waits for 2. With the default no count is large enough, so only
        // arriving ends the walk.
        auto done = [&] { return walker.Arrived() || FlagEvents(mover).size() >= events; };
        // The mover steps only when its poll read something, so the server's datagrams set the
        // pace. The others are polled in the same round to keep their worlds current.
        while (!done() && Clock::now() < deadline)
            for (const auto& client : m_Clients)
                if (client && client->Poll(2) > 0 && client.get() == &mover) walker.Step();
        // Stored after a time-out as well, so the next walk or shot doesn't reuse move numbers.
        m_Tics[&mover] = walker.Tic();
        return done();
    }

    // Moves of the client, one think each, while the others read on.
    void Send(TestClient& client, const TcMoveCommand& move, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Each command travels with the one before it. If the last move was 100, a shot is
            // move 101 and the 24 moves after it are 102 to 125.
            client.WriteMove(m_Tics[&client] + 1, m_Previous[&client], move);
            client.Send();
            m_Previous[&client] = move;
            ++m_Tics[&client];
        }
        ReadOn();
    }

    void ReadOn()
    {
        for (const auto& client : m_Clients)
            if (client) client->Poll(0);
    }

    // Single shots at the target player's body until the condition holds.
    bool ShootUntil(TestClient& shooter, int target, const std::function<bool()>& done)
    {
        // The condition is tested before each shot, so nothing is fired once it holds.
        for (int shot = 0; shot < MOST_SHOTS && !done(); ++shot)
        {
            // Both places are looked up anew for each shot, since either body may have moved.
            // Without a known body there is nothing to aim at, and the caller gets false.
            const std::optional<Point> body = BodyOfPlayer(shooter, target);
            const std::optional<Point> at = Where(shooter);
            if (!body || !at) return false;
            TcMoveCommand aim;
            aim.yaw = YawToward(*at, *body);
            TcMoveCommand fire = aim;
            fire.buttons = BT_ATTACK;
            Send(shooter, fire, 1);
            // The same aim with the trigger released, so that the next shot counts as a single
            // one.
            Send(shooter, aim, MOVES_BETWEEN_SHOTS);
            // The moves go out in a burst. Waiting for a datagram here lets the next round aim by
            // newer positions.
            WaitForDatagrams(shooter, 1);
        }
        return done();
    }

    // Every client still playing has read that many flag events.
    bool AllRead(size_t count, const std::vector<TestClient*>& clients)
    {
        // The clients are waited for in turn, each with its own time limit. More events than asked
        // for also pass, so the exact number is left to ExpectEvents.
        for (TestClient* client : clients)
            if (!client->WaitFor([count](const TestClient& c)
                                 { return FlagEvents(c).size() >= count; },
                                 SESSION_WAIT_MS))
                return false;
        ReadOn();
        return true;
    }

    std::vector<std::unique_ptr<TestClient>> m_Clients;
    std::map<const TestClient*, int32_t> m_Tics;
    // The last command Send wrote for each client. A client's first Send finds a default command
    // here.
    std::map<const TestClient*, TcMoveCommand> m_Previous;
};

// Both flags home at the start; blue takes the red flag twice and brings it home twice; a
// client joining while it is carried is told where it is and the scores so far.
TEST_F(CTFGameTest, TwoTeamsPlayToTheScoreLimitAndEveryoneIsToldTheSame)
{
    ASSERT_NO_FATAL_FAILURE(StartGame({"+set", "scorelimit", "2"}));
    TestClient* bluey = Add("bluey", BLUE);
    TestClient* reddy = Add("reddy", RED);
    ASSERT_TRUE(bluey && reddy);
    EXPECT_NE(Console("ctf").find("Yes.\n"), std::string::npos);
    // The server names players by number in its events, so the expected events are built from it.
    const uint8_t b = uint8_t(PlayerNumber(*bluey));
    for (TestClient* client : {bluey, reddy})
    {
        ASSERT_TRUE(client->WaitFor(
            [](const TestClient& c)
            { return CountActors(c, BLUE_FLAG_TYPE) == 1 && CountActors(c, RED_FLAG_TYPE) == 1; },
            SESSION_WAIT_MS));
        const TcCTF* full = client->Find<TcCTF>();
        ASSERT_NE(full, nullptr) << "the full update places the flags";
        EXPECT_EQ(full->event, 0);
    }

    // Three legs: out to take the flag, home to capture it, out to take it again. After the third,
    // bluey stands in the red base with the flag, the state the late joiner must be told of.
    for (size_t events = 1; events <= 3; ++events)
    {
        ASSERT_TRUE(Walk(*bluey, events % 2 == 1 ? ToRedFlag() : ToBlueFlag(), events))
            << "stopped at " << PlaceText(*bluey);
        ASSERT_TRUE(AllRead(events, {bluey, reddy}));
    }

    TestClient* late = Add("late", RED);
    ASSERT_NE(late, nullptr);
    const TcCTF* full = late->Find<TcCTF>();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->event, 0);
    EXPECT_EQ(full->flagstate[BLUE], 0);
    EXPECT_EQ(full->carrier[BLUE], 0);
    EXPECT_EQ(full->flagstate[RED], 2) << "carried";
    EXPECT_EQ(full->carrier[RED], b);
    const TcTeamScores* scores = late->Find<TcTeamScores>();
    ASSERT_NE(scores, nullptr) << "the joiner learns the scores with the rest";
    EXPECT_EQ(scores->scores[BLUE], 1);
    EXPECT_EQ(CountActors(*late, RED_FLAG_TYPE), 0u) << "a carried flag is in nobody's world";

    ASSERT_TRUE(Walk(*bluey, ToBlueFlag(), 4)) << "stopped at " << PlaceText(*bluey);
    ASSERT_TRUE(AllRead(4, {bluey, reddy}));
    // The late client joined after three events, so the last capture is the first one it reads.
    ASSERT_TRUE(AllRead(1, {late}));
    // Taking the flag earns 3 points and capturing it 25, so the total runs 3, 28, 31, 56. The
    // team scores are those after the event: only a capture raises blue's.
    const std::vector<Event> game = {
        {TAKEN, RED, b, 3, {0, 0, 0}},
        {CAPTURED, RED, b, 28, {1, 0, 0}},
        {TAKEN, RED, b, 31, {1, 0, 0}},
        {CAPTURED, RED, b, 56, {2, 0, 0}},
    };
    for (TestClient* client : {bluey, reddy})
        ExpectEvents(*client, game);
    ExpectEvents(*late, {game.back()});
    for (TestClient* client : {bluey, reddy, late})
    {
        SCOPED_TRACE(client == bluey ? "bluey" : client == reddy ? "reddy" : "late");
        ASSERT_TRUE(WaitForPrint(*client, "BLUE team wins!\n"));
        EXPECT_EQ(CountPrintsContaining(*client, PRINT_LEVEL_NORMAL,
                                        "bluey has captured the RED flag (held for "),
                  client == late ? 1 : 2);
        EXPECT_EQ(client->World().team_scores[BLUE], 2);
        EXPECT_EQ(client->World().team_scores[RED], 0);
        // A default flag view means the flag is at home with no carrier, which holds for both
        // flags after the capture.
        for (int team : {BLUE, RED})
            EXPECT_EQ(client->World().flags[team], TcFlagView{});
        EXPECT_TRUE(client->Errors().empty()) << client->Errors().front();
        EXPECT_EQ(client->World().anomaly_count, 0u) << client->World().anomalies.front();
    }
    // The level's end goes in the stream the rate holds back from a busy client: the one that
    // stood still is told.
    EXPECT_TRUE(
        reddy->WaitFor([](const TestClient& c) { return c.World().level_ended; }, SESSION_WAIT_MS));
    EXPECT_EQ(CountPrints(*reddy, "bluey has taken the RED flag\n"), 2);
    // Server browsers see the game and its scores.
    TestClient browser(m_Port, "127.0.0.1");
    const std::optional<TcStatus> status = browser.QueryStatus(SESSION_WAIT_MS);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->ctf);
    EXPECT_EQ(status->scorelimit, 2);
    EXPECT_TRUE(status->teams[BLUE].enabled && status->teams[RED].enabled);
    EXPECT_FALSE(status->teams[2].enabled);
    EXPECT_EQ(status->teams[BLUE].score, 2);
    // Both takes came before this client joined, and old messages aren't repeated to it.
    EXPECT_EQ(CountPrints(*late, "bluey has taken the RED flag\n"), 0);
}

TEST_F(CTFGameTest, AKilledCarrierDropsTheFlagWhichItsTeamReturnsByTouch)
{
    ASSERT_NO_FATAL_FAILURE(StartGame({}));
    TestClient* bluey = Add("bluey", BLUE);
    TestClient* reddy = Add("reddy", RED);
    // Neither carries nor shoots, so it shows what a bystander is told.
    TestClient* watcher = Add("watcher", RED);
    ASSERT_TRUE(bluey && reddy && watcher);
    const uint8_t b = uint8_t(PlayerNumber(*bluey)), r = uint8_t(PlayerNumber(*reddy));

    ASSERT_TRUE(Walk(*reddy, ToBlueFlag(), 1)) << "stopped at " << PlaceText(*reddy);
    ASSERT_TRUE(AllRead(1, {bluey, reddy, watcher}));
    // ShootUntil gives up at once if the shooter doesn't know the target's body.
    ASSERT_TRUE(
        bluey->WaitFor([r](const TestClient& c) { return KnowsBodyOf(c, r); }, SESSION_WAIT_MS));
    // Bluey's second flag event is the drop, which comes when the carrier dies.
    ASSERT_TRUE(ShootUntil(*bluey, r, [&] { return FlagEvents(*bluey).size() >= 2; }));
    ASSERT_TRUE(AllRead(2, {bluey, reddy, watcher}));
    EXPECT_EQ(CountPrintsContaining(*watcher, PRINT_LEVEL_NORMAL,
                                    "reddy has dropped the BLUE flag (held for "),
              1);
    // The flag lies where the body fell.
    ASSERT_TRUE(bluey->WaitFor([](const TestClient& c)
                               { return ActorOfType(c, BLUE_DROPPED_TYPE) != nullptr; },
                               SESSION_WAIT_MS));
    const TcActorView* dropped = ActorOfType(*bluey, BLUE_DROPPED_TYPE);
    const TcActorView* corpse = bluey->World().Actor(BodyNetid(*bluey, r));
    ASSERT_NE(corpse, nullptr);
    EXPECT_TRUE(corpse->killed);
    // The last shot pushes the body on a little after it dropped the flag.
    EXPECT_LT(Distance(PointOf(*dropped), PointOf(*corpse)), 32) << PlaceText(*reddy);
    // A dropped flag is an actor of another type, so the home type must be gone from the world.
    EXPECT_EQ(CountActors(*bluey, BLUE_FLAG_TYPE), 0u);

    ASSERT_TRUE(Walk(*bluey, {PointOf(*dropped)}, 3)) << "stopped at " << PlaceText(*bluey);
    ASSERT_TRUE(AllRead(3, {bluey, reddy, watcher}));
    // Dropping the flag leaves reddy's total at 3, and the return earns bluey 5. The team scores
    // stay at zero.
    const std::vector<Event> game = {
        {TAKEN, BLUE, r, 3, {}}, {DROPPED, BLUE, r, 3, {}}, {RETURNED, BLUE, b, 5, {0, 0, 0}}};
    for (TestClient* client : {bluey, reddy, watcher})
    {
        ExpectEvents(*client, game);
        EXPECT_EQ(CountPrints(*client, "bluey has returned the BLUE flag\n"), 1);
        ASSERT_TRUE(client->WaitFor(
            [](const TestClient& c) {
                return CountActors(c, BLUE_FLAG_TYPE) == 1 &&
                       CountActors(c, BLUE_DROPPED_TYPE) == 0;
            },
            SESSION_WAIT_MS))
            << "the flag stands at home again";
        EXPECT_EQ(client->World().flags[BLUE], TcFlagView{});
        EXPECT_EQ(client->World().anomaly_count, 0u) << client->World().anomalies.front();
    }
}

TEST_F(CTFGameTest, ACarrierWhoLeavesDropsTheFlagWhichComesHomeInItsTime)
{
    constexpr int TIMEOUT_TICS = 35;
    ASSERT_NO_FATAL_FAILURE(StartGame({"+set", "ctf_flagtimeout", std::to_string(TIMEOUT_TICS)}));
    TestClient* bluey = Add("bluey", BLUE);
    TestClient* reddy = Add("reddy", RED);
    TestClient* watcher = Add("watcher", RED);
    ASSERT_TRUE(bluey && reddy && watcher);
    const uint8_t r = uint8_t(PlayerNumber(*reddy));

    ASSERT_TRUE(Walk(*reddy, ToBlueFlag(), 1)) << "stopped at " << PlaceText(*reddy);
    ASSERT_TRUE(AllRead(1, {bluey, reddy, watcher}));
    reddy->WriteLeave();
    reddy->Send();
    // Reddy has left and is not waited for. The three events are the take, the drop and the return
    // by time-out.
    ASSERT_TRUE(AllRead(3, {bluey, watcher}));
    for (TestClient* client : {bluey, watcher})
    {
        // Nobody brought this flag back, so the return carries player 0 and no points.
        ExpectEvents(*client, {{TAKEN, BLUE, r, 3, {}},
                               {DROPPED, BLUE, r, 3, {}},
                               {RETURNED, BLUE, 0, 0, {0, 0, 0}}});
        EXPECT_EQ(CountPrintsContaining(*client, PRINT_LEVEL_NORMAL,
                                        "reddy has dropped the BLUE flag (held for "),
                  1);
        EXPECT_EQ(CountPrints(*client, "BLUE flag timed out\n"), 1);
        // One datagram a tic: the return came no sooner than the time-out.
        std::vector<int32_t> sequences;
        // Messages and their sequence numbers are parallel lists, so one index serves both.
        for (size_t i = 0; i < client->Messages().size(); ++i)
            if (const TcCTF* ctf = std::get_if<TcCTF>(&client->Messages()[i]);
                ctf && (ctf->event == DROPPED || ctf->event == RETURNED))
                sequences.push_back(client->MessageSequences()[i]);
        ASSERT_EQ(sequences.size(), 2u);
        // If the drop came in datagram 500, the return may come in 535 at the earliest.
        EXPECT_GE(sequences[1] - sequences[0], TIMEOUT_TICS);
        ASSERT_TRUE(client->WaitFor(
            [](const TestClient& c) {
                return CountActors(c, BLUE_DROPPED_TYPE) == 0 &&
                       CountActors(c, BLUE_FLAG_TYPE) == 1;
            },
            SESSION_WAIT_MS));
        EXPECT_EQ(client->World().anomaly_count, 0u) << client->World().anomalies.front();
    }
}

// With manual return a team picks its dropped flag up and must carry it home.
TEST_F(CTFGameTest, ByHandTheDroppedFlagIsCarriedHome)
{
    ASSERT_NO_FATAL_FAILURE(StartGame({"+set", "ctf_manualreturn", "1"}));
    TestClient* bluey = Add("bluey", BLUE);
    TestClient* reddy = Add("reddy", RED);
    ASSERT_TRUE(bluey && reddy);
    const uint8_t b = uint8_t(PlayerNumber(*bluey)), r = uint8_t(PlayerNumber(*reddy));

    ASSERT_TRUE(Walk(*reddy, ToBlueFlag(), 1)) << "stopped at " << PlaceText(*reddy);
    // Carries the flag out of the base before leaving, so that it drops away from its stand and
    // has to be brought home. No event count is given: this walk ends by arriving.
    ASSERT_TRUE(Walk(*reddy, {{400, 192}, {700, 192}})) << "stopped at " << PlaceText(*reddy);
    reddy->WriteLeave();
    reddy->Send();
    ASSERT_TRUE(AllRead(2, {bluey}));
    ASSERT_TRUE(bluey->WaitFor([](const TestClient& c)
                               { return ActorOfType(c, BLUE_DROPPED_TYPE) != nullptr; },
                               SESSION_WAIT_MS));
    // The third event is bluey picking the flag up, and the level goes on with the flag in its
    // hands.
    ASSERT_TRUE(Walk(*bluey, {{400, 192}, PointOf(*ActorOfType(*bluey, BLUE_DROPPED_TYPE))}, 3))
        << "stopped at " << PlaceText(*bluey);
    ASSERT_TRUE(AllRead(3, {bluey}));
    EXPECT_TRUE(WaitForPrint(*bluey, "bluey is recovering the BLUE flag\n"));
    EXPECT_EQ(bluey->World().flags[BLUE], (TcFlagView{TcFlagView::carried, b}));
    ASSERT_TRUE(Walk(*bluey, {{400, 192}, BLUE_FLAG}, 4)) << "stopped at " << PlaceText(*bluey);
    ASSERT_TRUE(AllRead(4, {bluey}));
    // Picking up one's own flag is sent as a take with the player's own team: 3 points for that
    // and 5 for bringing it home make 8.
    ExpectEvents(*bluey, {{TAKEN, BLUE, r, 3, {}},
                          {DROPPED, BLUE, r, 3, {}},
                          {TAKEN, BLUE, b, 3, {}},
                          {RETURNED, BLUE, b, 8, {}}});
    EXPECT_TRUE(WaitForPrint(*bluey, "bluey has returned the BLUE flag\n"));
    EXPECT_EQ(bluey->World().flags[BLUE], TcFlagView{});
}
} // namespace
