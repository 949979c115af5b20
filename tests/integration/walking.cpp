// Test clients steered about the map by their move commands: where a client's body is, walks
// along way points, presses of the use key, and the ring of way points around the sample
// deathmatch hall's column.
#include "walking.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "game_session.h"

namespace
{
constexpr int32_t FRAC = 65536;
constexpr int16_t RUN = 12800;
// Generous: a busy machine runs many servers and clients at once.
constexpr int WALK_TIMEOUT_MS = 15000;
constexpr int MOVES_PER_STEP = 6;
// Datagrams a step waits for its moves to show in the position before it takes them as lost.
constexpr int LOST_MOVE_WAITS = 12;
// Sight between two bodies is traced every few tics; this many datagrams cover a retrace.
constexpr size_t SIGHT_SETTLE_DATAGRAMS = 8;
constexpr Point HALL_CENTRE{768, 768};
constexpr double RING = 200;
constexpr uint8_t BT_USE_BUTTON = 2;

// The move command's yaw: the high half of the binary angle.
int16_t Yaw(double turns)
{
    const double full = std::fmod(turns + 1.0, 1.0) * 4294967296.0;
    return int16_t(uint16_t(uint32_t(full) >> 16));
}
} // namespace

double Distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

int16_t YawToward(Point from, Point to)
{
    return Yaw(std::atan2(to.y - from.y, to.x - from.x) / (2 * M_PI));
}

const TcActorView* OwnBody(const TestClient& client)
{
    const TcPlayerView* own = client.World().OwnPlayer();
    return own != nullptr && own->netid != 0 ? client.World().Actor(own->netid) : nullptr;
}

std::optional<Point> Where(const TestClient& client)
{
    const TcActorView* body = OwnBody(client);
    if (body == nullptr) return std::nullopt;
    return Point{double(body->x) / FRAC, double(body->y) / FRAC};
}

bool HasBody(const TestClient& client)
{
    return Where(client).has_value();
}

std::string PlaceText(const TestClient& client)
{
    const std::optional<Point> at = Where(client);
    return at ? std::to_string(int(at->x)) + "," + std::to_string(int(at->y)) : "nowhere";
}

bool KnowsBodyOf(const TestClient& observer, int player)
{
    const TcPlayerView* view = observer.World().Player(uint8_t(player));
    return view != nullptr && view->netid != 0 && observer.World().Actor(view->netid) != nullptr;
}

uint16_t BodyNetid(const TestClient& observer, int player)
{
    const TcPlayerView* view = observer.World().Player(uint8_t(player));
    return view != nullptr ? view->netid : 0;
}

std::optional<Point> BodyOfPlayer(const TestClient& observer, int player)
{
    const TcActorView* body = observer.World().Actor(BodyNetid(observer, player));
    if (body == nullptr) return std::nullopt;
    return Point{double(body->x) / FRAC, double(body->y) / FRAC};
}

void Walker::Step()
{
    // The position comes every few tics, naming the latest move it includes: steer only from a
    // position that shows every move sent.
    const std::optional<Point> at = Where(m_Client);
    if (!at) return;
    // A lost move is never shown: after a while the walk goes on from where the body is.
    if (m_Client.World().last_client_tic < m_Tic && ++m_Waits < LOST_MOVE_WAITS) return;
    m_Waits = 0;
    while (!Arrived() && Distance(*at, m_Route[m_Next]) < Tolerance())
        ++m_Next;
    TcMoveCommand move;
    if (!Arrived())
    {
        const Point to = m_Route[m_Next];
        move.yaw = YawToward(*at, to);
        const bool last = m_Next + 1 == m_Route.size();
        const double speed = last ? std::min(double(RUN), 150.0 * Distance(*at, to)) : RUN;
        move.forwardmove = int16_t(speed);
    }
    // Each move runs the player's think at once: a few per step make the walk quicker.
    for (int i = 0; i < MOVES_PER_STEP; ++i)
    {
        m_Client.WriteMove(m_Tic + 1, m_Previous, move);
        m_Client.Send();
        m_Previous = move;
        ++m_Tic;
    }
}

bool WalkAll(std::vector<Walker>& walkers, std::vector<TestClient*> clients)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(WALK_TIMEOUT_MS);
    while (std::chrono::steady_clock::now() < deadline)
    {
        bool all = true;
        for (size_t i = 0; i < walkers.size(); ++i)
        {
            if (clients[i]->Poll(5) > 0) walkers[i].Step();
            all = all && walkers[i].Arrived();
        }
        if (all) return true;
    }
    return false;
}

int32_t WalkRoute(TestClient& client, std::vector<Point> route, int32_t lastTic)
{
    std::vector<Walker> walker{Walker(client, std::move(route), lastTic)};
    return WalkAll(walker, {&client}) ? walker[0].Tic() : -1;
}

int32_t PressUse(TestClient& client, double degrees, int32_t lastTic)
{
    TcMoveCommand previous, facing;
    facing.yaw = Yaw(degrees / 360);
    TcMoveCommand pressing = facing;
    pressing.buttons = BT_USE_BUTTON;
    // Turned first, then pressed, then released.
    for (const TcMoveCommand* move : {&facing, &facing, &pressing, &facing, &facing})
    {
        client.WriteMove(++lastTic, previous, *move);
        client.Send();
        previous = *move;
    }
    return lastTic;
}

Point RingPoint(int index)
{
    const double turn = (index % 8) * M_PI / 4;
    return {HALL_CENTRE.x + RING * std::cos(turn), HALL_CENTRE.y + RING * std::sin(turn)};
}

std::vector<Point> RingRoute(Point from, int to)
{
    int nearest = 0;
    for (int i = 1; i < 8; ++i)
        if (Distance(from, RingPoint(i)) < Distance(from, RingPoint(nearest))) nearest = i;
    const int ahead = ((to - nearest) % 8 + 8) % 8;
    const int step = ahead <= 4 ? 1 : -1;
    std::vector<Point> route{RingPoint(nearest)};
    for (int i = nearest; i != (to + 8) % 8;)
    {
        i = ((i + step) % 8 + 8) % 8;
        route.push_back(RingPoint(i));
    }
    return route;
}

bool WalkToRing(std::vector<TestClient*> clients, std::vector<int> points)
{
    std::vector<Walker> walkers;
    for (size_t i = 0; i < clients.size(); ++i)
    {
        if (!clients[i]->WaitFor(HasBody, SESSION_WAIT_MS)) return false;
        walkers.emplace_back(*clients[i], RingRoute(*Where(*clients[i]), points[i]));
    }
    return WalkAll(walkers, clients);
}

void Settle(std::vector<TestClient*> clients)
{
    for (TestClient* client : clients)
        WaitForDatagrams(*client, SIGHT_SETTLE_DATAGRAMS);
}
