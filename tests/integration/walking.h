// Test clients steered about the map by their move commands: where a client's body is, walks
// along way points, presses of the use key, and the ring of way points around the sample
// deathmatch hall's column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_client.h"

struct Point
{
    double x, y;
};

double Distance(Point a, Point b);
// The move command's yaw that faces from one point to the other.
int16_t YawToward(Point from, Point to);

const TcActorView* OwnBody(const TestClient& client);
std::optional<Point> Where(const TestClient& client);
bool HasBody(const TestClient& client);
std::string PlaceText(const TestClient& client);
// Whether the observer holds a body for that player.
bool KnowsBodyOf(const TestClient& observer, int player);
uint16_t BodyNetid(const TestClient& observer, int player);
// Where the observer last saw that player's body.
std::optional<Point> BodyOfPlayer(const TestClient& observer, int player);

// One player steered along its way points by clc_move: it turns to the next point and runs,
// slowing down near the last so its momentum does not carry it far past.
class Walker
{
public:
    // Its commands are numbered on from lastTic, or from the latest the server took from the
    // client when none is given.
    Walker(TestClient& client, std::vector<Point> route, std::optional<int32_t> lastTic = {})
        : m_Client(client), m_Route(route), m_Tic(lastTic.value_or(client.World().last_client_tic))
    {
    }

    bool Arrived() const { return m_Next >= m_Route.size(); }
    void Step();
    // The tic of the last move sent.
    int32_t Tic() const { return m_Tic; }

private:
    double Tolerance() const { return m_Next + 1 == m_Route.size() ? 32.0 : 64.0; }

    TestClient& m_Client;
    std::vector<Point> m_Route;
    size_t m_Next = 0;
    int32_t m_Tic;
    int m_Waits = 0;
    TcMoveCommand m_Previous;
};

// Each walker moves one step for every datagram its client reads, until all have arrived.
bool WalkAll(std::vector<Walker>& walkers, std::vector<TestClient*> clients);
// One walker along the route after the moves up to lastTic; the tic of its last move, or -1
// when it did not arrive.
int32_t WalkRoute(TestClient& client, std::vector<Point> route, int32_t lastTic);
// Turns the body to face the angle (degrees, 0 east, 90 north) and presses use once, after the
// moves up to lastTic; the tic of its last move.
int32_t PressUse(TestClient& client, double degrees, int32_t lastTic);

// MAP01's hall has a solid column at its centre; way points on a ring around it. Points 2
// (north) and 6 (south) face each other across the column; 0 (east) sees both.
Point RingPoint(int index);
// From where the player is to the nearest ring point, then around the ring the short way.
std::vector<Point> RingRoute(Point from, int to);
// Walks each client around MAP01's column to its ring point.
bool WalkToRing(std::vector<TestClient*> clients, std::vector<int> points);
// Lets the sight checks of the new positions run.
void Settle(std::vector<TestClient*> clients);
