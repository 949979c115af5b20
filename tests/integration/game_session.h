// A real server with test clients in it: started with the settings a test needs, clients joined
// from hosts of their own, and waits for what the clients and the console are told.
#pragma once

#include "server_process.h"
#include "test_client.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

constexpr int SESSION_WAIT_MS = 5000;
constexpr uint8_t NO_TEAM = 4;
// Print levels: remote-console copy, normal messages, chat.
constexpr uint8_t PRINT_LEVEL_ECHO = 1;
constexpr uint8_t PRINT_LEVEL_NORMAL = 2;
constexpr uint8_t PRINT_LEVEL_CHAT = 3;

// The texts of every svc_print the client read, whatever their level.
int CountPrints(const TestClient& client, const std::string& text);
bool HasPrint(const TestClient& client, const std::string& text);
bool WaitForPrint(TestClient& client, const std::string& text, int timeoutMs = SESSION_WAIT_MS);
// Prints at that level whose text holds the fragment: remote-console copies carry the console's
// time stamp.
int CountPrintsContaining(const TestClient& client, uint8_t level, const std::string& fragment);
bool WaitForDisconnect(TestClient& client, int timeoutMs = SESSION_WAIT_MS);
// The server sends each client one datagram a tic: more datagrams, more tics run.
bool WaitForDatagrams(TestClient& client, size_t more, int timeoutMs = SESSION_WAIT_MS);
// The number the welcome gave the client's player, 0 before it came.
int PlayerNumber(const TestClient& client);

// Checks the condition every interval until it holds or the time-out passes; for conditions
// that cost the server a reply, such as status queries.
bool Eventually(const std::function<bool()>& condition, int intervalMs,
                int timeoutMs = SESSION_WAIT_MS);

// The latest svc_playerinfo about that player, nullptr when none came.
const TcPlayerInfo* LatestPlayerInfo(const TestClient& client, int player);

// The first line of the text holding the fragment, without its newline; "" when none does.
std::string LineWith(const std::string& text, const std::string& fragment);

// The first lines of a text patch.
constexpr const char* PATCH_HEADER =
    "Patch File for Modwerks v3.0\nVark version = 19\nPatch format = 6\n\n";
// Text patch sections that leave every monster where it stands, never attacking, for tests of
// something else on maps with monsters: they still wake, turn and feel pain.
std::string StillMonstersPatch();

class GameSessionTest : public ServerTest
{
protected:
    void TearDown() override;

    // Starts the server with these command-line words; returns once a level runs.
    void StartServer(const std::vector<std::string>& args = {});
    void StopServer();

    // A client connected from a loopback host no other client of this test uses, so each gets
    // a token of its own. Returns once its welcome arrived and the console printed what the join
    // made it print; nullptr when the welcome did not come.
    std::unique_ptr<TestClient> Join(const std::string& name, int type = TC_CONNECT_PLAY,
                                     uint8_t team = NO_TEAM);
    std::unique_ptr<TestClient> Join(const TcUserInfo& info, int type = TC_CONNECT_PLAY);
    // How the server writes the client's address: "127.0.0.N:port".
    std::string AddressOf(const TestClient& client) const;
    // Sends a chat line and waits until it came back to the client and the observer: the server
    // then read everything the client sent before it, and kept the client. Chat lines count
    // against the client's chat budget.
    bool Sync(TestClient& client, TestClient* observer = nullptr);

    // Runs console lines and returns all they printed: the console works through its lines in
    // order, so everything is there once a marker echoed after them appears.
    std::string Console(const std::string& lines);
    // Console output printed from the given offset on.
    std::string OutputSince(size_t offset) const;
    // Waits for a console line holding the fragment, printed from the offset on.
    bool WaitForConsole(const std::string& fragment, size_t offset,
                        int timeoutMs = SESSION_WAIT_MS);
    // The number of in-game players a status query reports, -1 without a reply. Status replies
    // to one address are limited to 10 a second.
    int InGamePlayers();

    std::unique_ptr<ServerProcess> m_Server;
    int m_Port = 0;
    std::string m_Map;

private:
    struct Joined
    {
        std::string host;
        std::string netname;
    };
    std::map<const TestClient*, Joined> m_Joined;
    int m_NextHost = 10;
    int m_Markers = 0;
    int m_Syncs = 0;
};
