// What the real server does with the messages of connected clients, seen from test clients and
// the console: the effect of each message, and the faults a client is disconnected for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_session.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Cases send exactly 12800 and -12800 as legal speeds and one step further, 12801 or -12801, as
// cheats. These fit an int16_t, so a value over the limit reaches the server as written instead of
// wrapping round to a legal one.
constexpr int16_t TOP_SPEED = 12800;
// A line of 128 characters is broadcast whole. One of 129 is dropped entirely, not shortened to
// fit.
constexpr size_t LONGEST_CHAT = 128;
// A pong from far in the future: no real round trip gives it.
constexpr uint32_t FUTURE_TIME = 0x7FFFFFFF;

// One move message in the form WriteMove takes it: the tic belongs to the current command, and the
// earlier command stands for tic - 1.
struct Move
{
    int32_t tic;
    TcMoveCommand earlier; // the command for the tic before
    TcMoveCommand current;
};

// The limits are computed as int and narrowed to int16_t here; -TOP_SPEED - 1 is -12801 and still
// fits. Fields other than the two speeds keep their defaults.
TcMoveCommand Speeds(int16_t forward, int16_t side)
{
    TcMoveCommand command;
    command.forwardmove = forward;
    command.sidemove = side;
    return command;
}

// Each test sees the server through the console and through a watcher that joined before any other
// client. Many tests run a table of cases against one server, so prints the watcher has collected
// must be cleared between cases, or an old line would satisfy a new wait.
class IntakeTest : public GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        // StartServer reports trouble through fatal assertions, which end only the function they
        // are in. The wrapper passes the failure on, so no join is tried against a server that did
        // not start.
        ASSERT_NO_FATAL_FAILURE(StartServer());
        m_Watcher = Join("watcher");
        ASSERT_NE(m_Watcher, nullptr) << m_Server->Output();
    }

    // A client on the server whose body is in the world: its first tic has run.
    std::unique_ptr<TestClient> JoinSpawned(const std::string& name)
    {
        std::unique_ptr<TestClient> client = Join(name);
        EXPECT_NE(client, nullptr) << m_Server->Output();
        // A missed tic is recorded as a failure but the client is still returned, so callers need
        // to check only for null, which means the join itself failed.
        if (client && !WaitForDatagrams(*client, 2)) ADD_FAILURE() << "no tic ran after the join";
        return client;
    }

    std::unique_ptr<TestClient> m_Watcher;
};

// A fault must show in three places: the reason on the console, a disconnect at the faulty client
// and a notice to the watcher.
TEST_F(IntakeTest, FaultyMessagesDisconnectWithTheirReason)
{
    struct Case
    {
        const char* name;
        Bytes datagram;
        const char* console;
    };
    // The first byte of a datagram is the message type, and "badread (N)" names the type whose
    // data ran out. In the case after a good message, type 7 takes the four bytes 0x40 0x1F 0 0,
    // least significant first, as 8000, so reading goes on correctly at 12, which is unknown.
    const Case cases[] = {
        {"type 0", {0}, "SV_ParseCommands: Unknown client message 0."},
        {"type 1", {1}, "SV_ParseCommands: Unknown client message 1."},
        {"type 12", {12}, "SV_ParseCommands: Unknown client message 12."},
        {"type 17", {17}, "SV_ParseCommands: Unknown client message 17."},
        {"type 255", {255}, "SV_ParseCommands: Unknown client message 255."},
        {"unknown after a good one",
         {7, 0x40, 0x1F, 0, 0, 12},
         "SV_ParseCommands: Unknown client message 12."},
        {"chat without its mode", {3}, "SV_ReadClientMessage: badread (3)"},
        {"move cut in its tic", {4, 1, 0}, "SV_ReadClientMessage: badread (4)"},
        {"userinfo cut after the name", {5, 'a', 'b', 0}, "SV_ReadClientMessage: badread (5)"},
        {"rate cut short", {7, 1}, "SV_ReadClientMessage: badread (7)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The console output grows over all cases, and two of them expect the same text for type
        // 12. Searching from this offset keeps the second from passing on the line of the first.
        const size_t offset = m_Server->Output().size();
        std::unique_ptr<TestClient> client = Join("faulty");
        ASSERT_NE(client, nullptr) << m_Server->Output();
        ASSERT_TRUE(client->SendRaw(c.datagram));
        EXPECT_TRUE(WaitForConsole(c.console, offset)) << OutputSince(offset);
        EXPECT_TRUE(WaitForDisconnect(*client));
        EXPECT_TRUE(WaitForPrint(*m_Watcher, "client faulty disconnected\n"));
        // Every case joins as "faulty", so a disconnect notice left over from this one would
        // satisfy the next wait at once.
        m_Watcher->ClearReceived();
    }
}

TEST_F(IntakeTest, ALeaveEndsTheDatagram)
{
    const size_t offset = m_Server->Output().size();
    std::unique_ptr<TestClient> client = Join("leaver");
    ASSERT_NE(client, nullptr);
    // Type 2 is the leave, and 12 is a type that would be reported as unknown if reading went on
    // after it.
    ASSERT_TRUE(client->SendRaw({2, 12}));
    // Once this notice is out the server has handled the leave, so the search for an error about
    // the byte behind it does not come too early.
    EXPECT_TRUE(WaitForPrint(*m_Watcher, "client leaver disconnected\n"));
    Console("");
    const std::string printed = OutputSince(offset);
    EXPECT_EQ(printed.find("Unknown client message"), std::string::npos) << printed;
    // Leaving is the client's own doing: nobody tells it to go.
    client->Poll(0);
    EXPECT_EQ(client->Find<TcDisconnect>(), nullptr);
}

TEST_F(IntakeTest, StatusQueriesFromAPlayerAreSkipped)
{
    std::unique_ptr<TestClient> client = Join("asker");
    ASSERT_NE(client, nullptr);
    // As a message type, the first byte would be 163. The client must not be dropped for it as for
    // an unknown type: Sync succeeds only while the server still serves this client.
    ASSERT_TRUE(client->SendRaw({0xA3, 0xDB, 0x0B, 0x00}));
    EXPECT_TRUE(Sync(*client));
}

// A command is checked when it is applied: the earlier command of a pair only when one was lost
// on the way, and nothing of a pair whose tic is not newer than the last one applied.
TEST_F(IntakeTest, MoveSpeedsAboveTheLimitAreCheats)
{
    const TcMoveCommand still{};
    const TcMoveCommand cheat = Speeds(TOP_SPEED + 1, 0);
    struct Case
    {
        const char* name;
        std::vector<Move> moves;
        bool cheats;
    };
    // With tics 1 and 3 sent, tic 2 was lost, so the earlier command of the second move is applied
    // in its place and its cheat is noticed. With tics 1 and 2 nothing is missing and the same
    // cheat stays unread. For a first move at tic 5 there is no applied tic to measure a gap from.
    const Case cases[] = {
        {"forward at the limit", {{1, still, Speeds(TOP_SPEED, 0)}}, false},
        {"backward at the limit", {{1, still, Speeds(-TOP_SPEED, 0)}}, false},
        {"sideways at the limit", {{1, still, Speeds(0, TOP_SPEED)}}, false},
        {"forward above the limit", {{1, still, Speeds(TOP_SPEED + 1, 0)}}, true},
        {"backward above the limit", {{1, still, Speeds(-TOP_SPEED - 1, 0)}}, true},
        {"sideways above the limit", {{1, still, Speeds(0, TOP_SPEED + 1)}}, true},
        {"leftwards above the limit", {{1, still, Speeds(0, -TOP_SPEED - 1)}}, true},
        {"a lost command is applied late", {{1, still, still}, {3, cheat, still}}, true},
        {"no command lost, the earlier one is not replayed",
         {{1, still, still}, {2, cheat, still}},
         false},
        {"nothing is replayed before the first move", {{5, cheat, still}}, false},
        {"the same tic again is skipped", {{4, still, still}, {4, still, cheat}}, false},
        {"an older tic is skipped", {{4, still, still}, {3, still, cheat}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestClient> client = JoinSpawned("mover");
        ASSERT_NE(client, nullptr);
        for (const Move& move : c.moves)
            client->WriteMove(move.tic, move.earlier, move.current);
        // All moves of a case leave in one datagram, so the network can't drop or reorder one of
        // them and make a gap the case did not intend.
        ASSERT_TRUE(client->Send());
        if (c.cheats)
        {
            EXPECT_TRUE(WaitForPrint(*m_Watcher, "mover tried to cheat!\n"));
            EXPECT_TRUE(WaitForDisconnect(*client));
        }
        else
        {
            // The sync shows that the player was not thrown out. The leave that follows gives the
            // watcher a line that comes after any cheat notice, which makes the check for its
            // absence meaningful.
            EXPECT_TRUE(Sync(*client));
            client->WriteLeave();
            client->Send();
            EXPECT_TRUE(WaitForPrint(*m_Watcher, "client mover disconnected\n"));
            EXPECT_FALSE(HasPrint(*m_Watcher, "mover tried to cheat!\n"));
        }
        m_Watcher->ClearReceived();
    }
}

// Every chat line from the speaker is followed by a marker line in the same datagram: once the
// marker arrives, a line that was broadcast, whole or cut, arrived before it.
TEST_F(IntakeTest, ChatLines)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool broadcast;
    };
    const Case cases[] = {
        {"a line", "hello there", true},
        {"the longest line", std::string(LONGEST_CHAT, 'x'), true},
        {"one character too long", std::string(LONGEST_CHAT + 1, 'y'), false},
        {"an empty line", "", false},
    };
    int marker = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestClient> speaker = Join("speaker");
        ASSERT_NE(speaker, nullptr);
        m_Watcher->ClearReceived();
        // The counter runs on over the cases, so a marker is never mistaken for that of an earlier
        // speaker.
        const std::string markerText = "marker " + std::to_string(++marker);
        speaker->WriteChat(0, c.text);
        speaker->WriteChat(0, markerText);
        ASSERT_TRUE(speaker->Send());
        ASSERT_TRUE(WaitForPrint(*m_Watcher, "speaker: " + markerText + "\n"));
        // The marker accounts for one line, the text for the second. Counting by the "speaker: "
        // prefix also catches a line that was broadcast in shortened form, which the exact
        // comparison below would miss.
        EXPECT_EQ(CountPrintsContaining(*m_Watcher, PRINT_LEVEL_CHAT, "speaker: "),
                  c.broadcast ? 2 : 1);
        EXPECT_EQ(CountPrints(*m_Watcher, "speaker: " + c.text + "\n"), c.broadcast ? 1 : 0);
        speaker->WriteLeave();
        speaker->Send();
    }
}

TEST_F(IntakeTest, TeamChatIsShownOnTheConsoleOnly)
{
    std::unique_ptr<TestClient> speaker = Join("speaker");
    ASSERT_NE(speaker, nullptr);
    const size_t offset = m_Server->Output().size();
    // Mode 1 goes first and mode 0 second, in one datagram. When the public line has reached the
    // watcher, a team line sent to it would have arrived too.
    speaker->WriteChat(1, "between us");
    speaker->WriteChat(0, "to all");
    ASSERT_TRUE(speaker->Send());
    ASSERT_TRUE(WaitForPrint(*m_Watcher, "speaker: to all\n"));
    EXPECT_TRUE(WaitForConsole("speaker> between us", offset)) << OutputSince(offset);
    EXPECT_FALSE(HasPrint(*m_Watcher, "speaker> between us\n"));
}

// A burst of lines from one client reaches the others only up to its budget, and its sender
// is told once.
TEST_F(IntakeTest, AChatBurstIsCutToTheBudget)
{
    constexpr int BURST = 12;
    std::unique_ptr<TestClient> speaker = Join("flooder");
    ASSERT_NE(speaker, nullptr);
    // Both streams must have the entry notice before they are cleared. Arriving later, it could be
    // counted among the notices checked at the end.
    ASSERT_TRUE(WaitForPrint(*m_Watcher, "flooder entered the game\n"));
    ASSERT_TRUE(WaitForPrint(*speaker, "flooder entered the game\n"));
    speaker->ClearReceived();
    m_Watcher->ClearReceived();
    for (int i = 1; i <= BURST; ++i)
        speaker->WriteChat(0, "line " + std::to_string(i));
    ASSERT_TRUE(speaker->Send());
    // The watcher's own line follows the burst in both clients' streams.
    m_Watcher->WriteChat(0, "after the burst");
    m_Watcher->Send();
    ASSERT_TRUE(WaitForPrint(*m_Watcher, "watcher: after the burst\n"));
    ASSERT_TRUE(WaitForPrint(*speaker, "watcher: after the burst\n"));
    int delivered = 0;
    for (int i = 1; i <= BURST; ++i)
        delivered += CountPrints(*m_Watcher, "flooder: line " + std::to_string(i) + "\n");
    EXPECT_TRUE(HasPrint(*m_Watcher, "flooder: line 1\n"));
    EXPECT_FALSE(HasPrint(*m_Watcher, "flooder: line " + std::to_string(BURST) + "\n"));
    // The size of the budget is left open: from 1 to 11 of the 12 lines may pass, as long as the
    // first does and the last does not.
    EXPECT_GE(delivered, 1);
    EXPECT_LT(delivered, BURST);
    // However many lines were dropped, the sender gets a single notice, not one per line.
    EXPECT_EQ(CountPrintsContaining(*speaker, PRINT_LEVEL_NORMAL, ""), 1)
        << "one notice to the sender";
    EXPECT_EQ(CountPrintsContaining(*m_Watcher, PRINT_LEVEL_NORMAL, ""), 0)
        << "no notice to others";
}

// The information a client announces is clamped before anybody sees it.
TEST_F(IntakeTest, UserInfoChangesReachEveryClient)
{
    struct Case
    {
        const char* name;
        std::string netname;
        int32_t gender;
        int32_t aimdist;
        const char* shownName;
        int32_t shownGender;
        int32_t shownAimdist;
    };
    // Names keep 15 characters, gender is held to 0..2 and the aim distance to 0..5000. So 7
    // becomes 2, -3 becomes 0, 9000 becomes 5000 and -1 becomes 0.
    const Case cases[] = {
        {"a new name", "renamed", 1, 100, "renamed", 1, 100},
        {"a name cut to 15 characters", "abcdefghijklmnopqrst", 0, 0, "abcdefghijklmno", 0, 0},
        {"a gender above the last", "gendered", 7, 0, "gendered", 2, 0},
        {"a negative gender", "negative", -3, 0, "negative", 0, 0},
        {"an aim distance above the limit", "farsight", 0, 9000, "farsight", 0, 5000},
        {"a negative aim distance", "nearsight", 0, -1, "nearsight", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Numbers come free again when their players leave.
        m_Watcher->ClearReceived();
        std::unique_ptr<TestClient> client = Join("changer");
        ASSERT_NE(client, nullptr);
        const int number = PlayerNumber(*client);
        TcUserInfo info;
        info.netname = c.netname;
        info.gender = c.gender;
        info.aimdist = c.aimdist;
        client->WriteUserInfo(info);
        ASSERT_TRUE(client->Send());
        // The join announced the player as "changer" first.
        ASSERT_TRUE(m_Watcher->WaitFor(
            [&](const TestClient& watcher)
            {
                // The newest announcement for this number counts. It may still be missing or carry
                // the joining name, and no case renames the player to "changer", so a different
                // name marks the update.
                const TcPlayerInfo* shown = LatestPlayerInfo(watcher, number);
                return shown != nullptr && shown->netname != "changer";
            },
            SESSION_WAIT_MS));
        const TcPlayerInfo* shown = LatestPlayerInfo(*m_Watcher, number);
        EXPECT_EQ(shown->netname, c.shownName);
        EXPECT_EQ(shown->gender, c.shownGender);
        // The announcement is checked for name and gender; the aim distance is checked in this
        // listing. The space after each searched value makes it match whole: a name cut too late,
        // or 50000 in place of 5000, would not pass.
        const std::string listing = Console("playerinfo " + std::to_string(number));
        EXPECT_NE(listing.find(std::string(" userinfo.netname - ") + c.shownName + " "),
                  std::string::npos)
            << listing;
        EXPECT_NE(listing.find(" userinfo.gender  - " + std::to_string(c.shownGender) + " "),
                  std::string::npos)
            << listing;
        EXPECT_NE(listing.find(" userinfo.aimdist - " + std::to_string(c.shownAimdist) + " "),
                  std::string::npos)
            << listing;
        client->WriteLeave();
        client->Send();
    }
}

TEST_F(IntakeTest, APongSetsThePingWhoShows)
{
    std::unique_ptr<TestClient> client = Join("pinger");
    ASSERT_NE(client, nullptr);
    const std::string before = LineWith(Console("who"), "): pinger - ");
    EXPECT_TRUE(before.ends_with(" ping:0")) << before;
    client->WritePong(FUTURE_TIME);
    // The pong has no Send of its own, so it goes out with the sync, whose answer shows that the
    // server has read it before "who" is asked again.
    ASSERT_TRUE(Sync(*client));
    const std::string after = LineWith(Console("who"), "): pinger - ");
    // The huge time from the future shows as 999, not as a negative or wrapped number.
    EXPECT_TRUE(after.ends_with(" ping:999")) << after;
}
} // namespace
