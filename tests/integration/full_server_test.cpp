// A full server: a whole crowd of bots arriving together on the largest sample map, one of them
// on a lossy link, all kept for half a minute of play and reading every datagram.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "game_session.h"
#include "tc_bots.h"

namespace
{
constexpr size_t CROWD = 255;
constexpr int32_t RATE = 8000;
constexpr auto PLAY = std::chrono::seconds(30);
// The bot whose link loses every seventh datagram on its way in.
constexpr size_t LOSSY_BOT = 100;
constexpr int32_t LOSS_PERIOD = 7;
// A sanitised server runs this crowd's tics slower than the clock, but it reads its console and
// its clients between any two of them.
constexpr int CONSOLE_WAIT_MS = 20000;

class FullServerTest : public GameSessionTest
{
};

TEST_F(FullServerTest, ACrowdArrivingAtOnceStaysAndReadsEveryDatagram)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(
        {"+set", "maxplayers", std::to_string(CROWD), "+set", "deathmatch", "1", "+map", "MAP04"}));
    const size_t offset = m_Server->Output().size();
    TcBotCrowd crowd(m_Port);
    ASSERT_TRUE(crowd.ConnectAtOnce(CROWD, RATE)) << "a bot got no token";
    crowd.Bot(LOSSY_BOT).DropIncoming([](const TcDatagram& datagram)
                                      { return datagram.sequence % LOSS_PERIOD == 3; });
    const auto end = std::chrono::steady_clock::now() + PLAY;
    while (std::chrono::steady_clock::now() < end)
    {
        crowd.Tic();
        // Paced by the server's tic.
        crowd.Bot(0).Poll(40);
    }
    const std::string output = OutputSince(offset);
    EXPECT_EQ(output.find("disconnected"), std::string::npos) << LineWith(output, "disconnected");
    EXPECT_EQ(output.find("timed out"), std::string::npos) << LineWith(output, "timed out");
    EXPECT_EQ(output.find("overflow"), std::string::npos) << LineWith(output, "overflow");
    const size_t asked = m_Server->Output().size();
    m_Server->Send("clientcount\n");
    EXPECT_TRUE(WaitForConsole("\"clientcount\" is \"" + std::to_string(CROWD) + "\"", asked,
                               CONSOLE_WAIT_MS));
    EXPECT_EQ(crowd.Stats().errors, 0u) << crowd.Stats().firstError;
    // The lossy bot's too: its resends of resends are no larger than the first.
    EXPECT_LE(crowd.Stats().largestDatagram, 1400u);
    EXPECT_FALSE(crowd.Bot(LOSSY_BOT).DroppedSequences().empty());
    for (size_t i = 0; i < crowd.Size(); ++i)
    {
        SCOPED_TRACE(i);
        const TestClient& bot = crowd.Bot(i);
        // Every player's information is reliable: a bot that lost some got it again.
        EXPECT_EQ(bot.World().players.size(), CROWD);
    }
    for (size_t i = 0; i < crowd.Size(); ++i)
    {
        crowd.Bot(i).WriteLeave();
        crowd.Bot(i).Send();
    }
    EXPECT_TRUE(WaitForConsole("client " + TC_BotName(CROWD - 1) + " disconnected", asked,
                               CONSOLE_WAIT_MS));
    const std::string left = OutputSince(asked);
    for (size_t i = 0; i < crowd.Size(); ++i)
        EXPECT_NE(left.find("client " + TC_BotName(i) + " disconnected\n"), std::string::npos)
            << TC_BotName(i) << " was not seen leaving";
}
} // namespace
