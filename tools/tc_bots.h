// A crowd of headless clients in one process, each sending a move every tic in a pattern of
// its own, with the traffic it receives counted: for load tests and measurements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_client.h"

// What the bots received, summed over the crowd.
struct TcTrafficStats
{
    uint64_t datagrams = 0;
    uint64_t bytes = 0;
    size_t largestDatagram = 0;
    uint64_t errors = 0;
    std::string firstError; // with the number of the bot that met it
};

// The move bot number bot sends at client tic tic: it runs, strafes and turns on a cycle of its
// own, so the crowd spreads over the map and keeps meeting. A firing bot also holds the attack
// button for 50 tics of every 70, so it both keeps firing and presses anew.
TcMoveCommand TC_BotMove(size_t bot, int32_t tic, bool firing = false);

// The address bot number bot speaks from: one of its own on 127/8 for each.
std::string TC_BotAddress(size_t bot);
// The name bot number bot plays under: "bot1" for the first.
std::string TC_BotName(size_t bot);

class TcBotCrowd
{
public:
    explicit TcBotCrowd(int serverPort) : m_Port(serverPort) {}

    // Connects count more bots as players; false, with the bots connected so far kept, when
    // one got no token or its request could not be sent.
    bool Connect(size_t count, int32_t rate);
    // The same with every bot asking for its token at once and then sending its request at
    // once, as a crowd arriving together would.
    bool ConnectAtOnce(size_t count, int32_t rate);
    // One tic: every bot takes what arrived (acknowledging it) and sends its next move.
    void Tic();
    size_t Size() const { return m_Bots.size(); }
    TestClient& Bot(size_t index) { return *m_Bots[index]; }
    const TcTrafficStats& Stats() const { return m_Stats; }

private:
    // Waits for the status replies of the bots from first on; false when one never came.
    bool AwaitTokens(size_t first);
    void Count(size_t index);
    static TcUserInfo InfoOf(size_t index);

    int m_Port;
    int32_t m_Tic = 1;
    std::vector<std::unique_ptr<TestClient>> m_Bots;
    TcTrafficStats m_Stats;
};
