// A crowd of headless clients in one process, each sending a move every tic in a pattern of
// its own, with the traffic it receives counted: for load tests and measurements.
#include "tc_bots.h"

#include <algorithm>
#include <string>

#include "version.h"

REGISTER_VERSION(tc_bots_cpp);

namespace
{
constexpr int QUERY_TIMEOUT_MS = 2000;
constexpr int QUERY_ATTEMPTS = 3;
constexpr int16_t RUN_SPEED = 12800;
constexpr int16_t STRAFE_SPEED = 10240;
// A bot turns a little every tic and changes direction of strafing every two seconds.
constexpr int16_t TURN_PER_TIC = 300;
constexpr int32_t STRAFE_PERIOD_TICS = 70;
constexpr int32_t FIRE_PERIOD_TICS = 70;
constexpr int32_t FIRE_HELD_TICS = 50;
constexpr uint8_t TC_BT_ATTACK = 1;
// Addresses 127.0.x.1 .. 127.0.x.250.
constexpr size_t HOSTS_PER_SUBNET = 250;
} // namespace

TcMoveCommand TC_BotMove(size_t bot, int32_t tic, bool firing)
{
    TcMoveCommand move;
    const int32_t phase = tic + static_cast<int32_t>(bot) * 17;
    move.yaw = static_cast<int16_t>((static_cast<int32_t>(bot) * 4099 + phase * TURN_PER_TIC));
    move.forwardmove = RUN_SPEED;
    move.sidemove = (phase / STRAFE_PERIOD_TICS) % 2 == 0 ? STRAFE_SPEED : -STRAFE_SPEED;
    if (firing && phase % FIRE_PERIOD_TICS < FIRE_HELD_TICS) move.buttons = TC_BT_ATTACK;
    return move;
}

std::string TC_BotAddress(size_t bot)
{
    return "127.0." + std::to_string(bot / HOSTS_PER_SUBNET) + "." +
           std::to_string(bot % HOSTS_PER_SUBNET + 1);
}

std::string TC_BotName(size_t bot)
{
    return "bot" + std::to_string(bot + 1);
}

TcUserInfo TcBotCrowd::InfoOf(size_t index)
{
    TcUserInfo info;
    info.netname = TC_BotName(index);
    return info;
}

bool TcBotCrowd::Connect(size_t count, int32_t rate)
{
    for (size_t i = 0; i < count; ++i)
    {
        const size_t index = m_Bots.size();
        auto bot = std::make_unique<TestClient>(m_Port, TC_BotAddress(index).c_str());
        if (!bot->Ok() || !bot->QueryStatus(QUERY_TIMEOUT_MS) ||
            !bot->Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, InfoOf(index), rate))
            return false;
        m_Bots.push_back(std::move(bot));
    }
    return true;
}

bool TcBotCrowd::ConnectAtOnce(size_t count, int32_t rate)
{
    const size_t first = m_Bots.size();
    for (size_t i = 0; i < count; ++i)
    {
        auto bot = std::make_unique<TestClient>(m_Port, TC_BotAddress(m_Bots.size()).c_str());
        if (!bot->Ok() || !bot->SendStatusQuery()) return false;
        m_Bots.push_back(std::move(bot));
    }
    if (!AwaitTokens(first)) return false;
    for (size_t i = first; i < m_Bots.size(); ++i)
        if (!m_Bots[i]->Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, InfoOf(i), rate))
            return false;
    return true;
}

// A crowd asking at once puts the server's reply budget under pressure: an address then gets one
// reply a second, which addresses whose budget slots meet share, so a bot can be left without
// one. It asks again, as a real client would.
bool TcBotCrowd::AwaitTokens(size_t first)
{
    std::vector<TestClient*> waiting;
    for (size_t i = first; i < m_Bots.size(); ++i)
        waiting.push_back(m_Bots[i].get());
    for (int attempt = 0; attempt < QUERY_ATTEMPTS && !waiting.empty(); ++attempt)
    {
        if (attempt > 0)
            for (TestClient* bot : waiting)
                if (!bot->SendStatusQuery()) return false;
        // Once one bot waited the whole time, the others take only what already came.
        int wait = QUERY_TIMEOUT_MS;
        std::erase_if(waiting,
                      [&wait](TestClient* bot)
                      {
                          if (bot->AwaitStatus(wait)) return true;
                          wait = 0;
                          return false;
                      });
    }
    return waiting.empty();
}

void TcBotCrowd::Count(size_t index)
{
    TestClient& bot = *m_Bots[index];
    for (const TcDatagram& datagram : bot.Datagrams())
    {
        ++m_Stats.datagrams;
        m_Stats.bytes += datagram.bytes.size();
        m_Stats.largestDatagram = std::max(m_Stats.largestDatagram, datagram.bytes.size());
    }
    if (m_Stats.errors == 0 && !bot.Errors().empty())
        m_Stats.firstError = "bot " + std::to_string(index) + ": " + bot.Errors().front();
    m_Stats.errors += bot.Errors().size();
    // A long run must not keep every message it ever read.
    bot.ClearReceived();
}

void TcBotCrowd::Tic()
{
    for (size_t i = 0; i < m_Bots.size(); ++i)
    {
        TestClient& bot = *m_Bots[i];
        bot.Poll(0);
        Count(i);
        bot.WriteMove(m_Tic, TC_BotMove(i, m_Tic - 1), TC_BotMove(i, m_Tic));
        bot.Send();
    }
    ++m_Tic;
}
