// A real server with test clients in it: started with the settings a test needs, clients joined
// from hosts of their own, and waits for what the clients and the console are told.
#include "game_session.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <variant>

#include "info.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Output is read in slices this long while a fragment is looked for past an offset.
constexpr int PUMP_SLICE_MS = 20;
// WaitForConsole hands this to WaitForLine as a line that does not come, so the call spends its
// slice reading output. The control characters keep ordinary console text from matching.
constexpr const char* NEVER_PRINTED = "\x01never printed\x01";

int PortOf(const std::string& boundLine)
{
    // Takes what follows the last space, so a line ending in "port 10666" gives 10666. Without a
    // space, rfind gives npos, adding 1 wraps to 0, and the whole line is parsed.
    return atoi(boundLine.substr(boundLine.rfind(' ') + 1).c_str());
}

bool Contains(const std::string& output, const std::string& fragment)
{
    return output.find(fragment) != std::string::npos;
}
} // namespace

int CountPrints(const TestClient& client, const std::string& text)
{
    int count = 0;
    // The whole text must match, its newline included, and messages from the client's entire
    // history count.
    for (const TcServerMessage& message : client.Messages())
        if (const TcPrint* print = std::get_if<TcPrint>(&message); print && print->text == text)
            ++count;
    return count;
}

bool HasPrint(const TestClient& client, const std::string& text)
{
    return CountPrints(client, text) > 0;
}

bool WaitForPrint(TestClient& client, const std::string& text, int timeoutMs)
{
    // A text the client has already read satisfies this too, so waiting for a new event needs a
    // unique text, such as the numbered markers of Sync.
    return client.WaitFor([&](const TestClient& c) { return HasPrint(c, text); }, timeoutMs);
}

int CountPrintsContaining(const TestClient& client, uint8_t level, const std::string& fragment)
{
    int count = 0;
    for (const TcServerMessage& message : client.Messages())
        if (const TcPrint* print = std::get_if<TcPrint>(&message);
            print && print->level == level && print->text.find(fragment) != std::string::npos)
            ++count;
    return count;
}

bool WaitForDatagrams(TestClient& client, size_t more, int timeoutMs)
{
    // The target counts from what has been read so far: with 5 datagrams read and 2 more asked
    // for, it is 7.
    const size_t wanted = client.Datagrams().size() + more;
    return client.WaitFor([&](const TestClient& c) { return c.Datagrams().size() >= wanted; },
                          timeoutMs);
}

int PlayerNumber(const TestClient& client)
{
    const TcYourPlayer* own = client.Find<TcYourPlayer>();
    return own != nullptr ? own->player : 0;
}

bool WaitForDisconnect(TestClient& client, int timeoutMs)
{
    return client.WaitForMessage<TcDisconnect>(timeoutMs) != nullptr;
}

bool Eventually(const std::function<bool()>& condition, int intervalMs, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so it is checked at least once, and once more
    // after the last sleep even if that overran the deadline.
    while (!condition())
    {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    return true;
}

const TcPlayerInfo* LatestPlayerInfo(const TestClient& client, int player)
{
    const TcPlayerInfo* latest = nullptr;
    for (const TcServerMessage& message : client.Messages())
        if (const TcPlayerInfo* info = std::get_if<TcPlayerInfo>(&message);
            info && info->player == player)
            latest = info;
    // This points into the client's own messages, so it must not outlive the client.
    return latest;
}

std::string StillMonstersPatch()
{
    // The flying skull charges through its missile state.
    constexpr int32_t MT_SKULL = 18;
    std::string sections;
    // Patch sections number things from 1 and the table from 0, so type 18 becomes "Thing 19". The
    // skull is named apart so that it is included whether or not it has MF_COUNTKILL.
    for (int32_t type = 0; type < NUMMOBJTYPES; ++type)
        if ((mobjinfo[type].flags & MF_COUNTKILL) || type == MT_SKULL)
            sections += "\nThing " + std::to_string(type + 1) +
                        "\nSpeed = 0\nFar attack frame = 0\nClose attack frame = 0\n";
    return sections;
}

std::string LineWith(const std::string& text, const std::string& fragment)
{
    const size_t at = text.find(fragment);
    if (at == std::string::npos) return "";
    const size_t start = text.rfind('\n', at);
    const size_t begin = start == std::string::npos ? 0 : start + 1;
    // For "ab\ncd\n" and "d", the match is at 4 and the newline before it at 2, so the line starts
    // at 3 and is 2 long: "cd". On a last line without a newline, the huge length makes substr run
    // to the end.
    return text.substr(begin, text.find('\n', at) - begin);
}

void GameSessionTest::TearDown()
{
    StopServer();
    ServerTest::TearDown();
}

// A failed ASSERT returns from this function only, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to end the test as well.
void GameSessionTest::StartServer(const std::vector<std::string>& args)
{
    // A server of an earlier case saved its settings there at exit.
    std::filesystem::remove(Config());
    m_Server = std::make_unique<ServerProcess>(WithConfig(args));
    const std::string bound = m_Server->WaitForLine("Bound to local port ");
    ASSERT_FALSE(bound.empty()) << m_Server->Output() << m_Server->Errors();
    m_Port = PortOf(bound);
    // Datagrams that come before the first level runs are dropped.
    Console("");
    TestClient browser(m_Port, "127.0.0.1");
    const std::optional<TcStatus> status = browser.QueryStatus(SESSION_WAIT_MS);
    ASSERT_TRUE(status.has_value()) << m_Server->Output();
    m_Map = status->mapname;
}

void GameSessionTest::StopServer()
{
    // Tests may stop the server themselves; the call from TearDown then finds no server and does
    // nothing.
    if (!m_Server) return;
    m_Server->Send("quit\n");
    EXPECT_EQ(m_Server->WaitForExit(), 0) << m_Server->Errors();
    EXPECT_FALSE(Contains(m_Server->Output(), "ERROR:")) << m_Server->Output();
    m_Server.reset();
}

std::unique_ptr<TestClient> GameSessionTest::Join(const std::string& name, int type, uint8_t team)
{
    TcUserInfo info;
    info.netname = name;
    info.team = team;
    return Join(info, type);
}

std::unique_ptr<TestClient> GameSessionTest::Join(const TcUserInfo& info, int type)
{
    // The number goes up even when the join fails, and StopServer does not reset it, so hosts are
    // not reused across the servers of one test.
    const std::string host = "127.0.0." + std::to_string(m_NextHost++);
    auto client = std::make_unique<TestClient>(m_Port, host.c_str());
    if (!client->Ok() || !client->QueryStatus(SESSION_WAIT_MS)) return nullptr;
    constexpr int32_t RATE = 8000;
    if (!client->Connect(TC_PROTOCOL_VERSION, type, info, RATE)) return nullptr;
    // Sync and AddressOf look clients up here by pointer. Assignment replaces the entry of a
    // destroyed client whose address is used again.
    m_Joined[client.get()] = {host, info.netname};
    // Only a playing client has to see the level load; the other types count as welcomed once the
    // server settings arrive.
    const bool welcomed =
        type == TC_CONNECT_PLAY
            ? client->WaitForMessage<TcLoadMap>(SESSION_WAIT_MS) != nullptr
            : client->WaitForMessage<TcServerSettings>(SESSION_WAIT_MS) != nullptr;
    if (!welcomed) return nullptr;
    // What the join printed is read now, so offsets taken later come after it.
    Console("");
    return client;
}

std::string GameSessionTest::AddressOf(const TestClient& client) const
{
    const auto joined = m_Joined.find(&client);
    return joined == m_Joined.end()
               ? ""
               : joined->second.host + ":" + std::to_string(client.LocalPort());
}

bool GameSessionTest::Sync(TestClient& client, TestClient* observer)
{
    const auto joined = m_Joined.find(&client);
    if (joined == m_Joined.end()) return false;
    const std::string marker = "sync " + std::to_string(++m_Syncs);
    client.WriteChat(0, marker);
    if (!client.Send()) return false;
    // The awaited line looks like "player: sync 3". The number keeps an earlier chat line from
    // matching, and a client that did not come from Join has no name to build it with.
    const std::string line = joined->second.netname + ": " + marker + "\n";
    return WaitForPrint(client, line) && (observer == nullptr || WaitForPrint(*observer, line));
}

std::string GameSessionTest::Console(const std::string& lines)
{
    // The offset is taken before sending, so the reply lies wholly after it.
    const size_t offset = m_Server->Output().size();
    const std::string marker = "console marker " + std::to_string(++m_Markers);
    // A newline is added only where one is missing, and empty input sends the echo alone, which
    // makes Console("") a plain wait for the console to catch up. The returned text includes the
    // marker.
    m_Server->Send(lines + (lines.empty() || lines.back() == '\n' ? "" : "\n") + "echo " + marker +
                   "\n");
    EXPECT_TRUE(WaitForConsole(marker, offset)) << m_Server->Output();
    return OutputSince(offset);
}

std::string GameSessionTest::OutputSince(size_t offset) const
{
    const std::string& output = m_Server->Output();
    // The comparison matters because substr throws when the offset is past the end.
    return offset < output.size() ? output.substr(offset) : std::string();
}

bool GameSessionTest::WaitForConsole(const std::string& fragment, size_t offset, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Contains(OutputSince(offset), fragment))
    {
        if (Clock::now() >= deadline) return false;
        // Called only to read more output, so its result is ignored. The loop then searches again
        // from the offset, which also finds a fragment that arrived in two pieces.
        m_Server->WaitForLine(NEVER_PRINTED, PUMP_SLICE_MS);
    }
    return true;
}

int GameSessionTest::InGamePlayers()
{
    TestClient browser(m_Port, "127.0.0.1");
    const std::optional<TcStatus> status = browser.QueryStatus(SESSION_WAIT_MS);
    return status ? status->players : -1;
}
