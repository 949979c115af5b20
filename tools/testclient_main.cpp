// The test client program: connects a number of headless clients to a server on this machine
// and prints every message each of them receives, one line per message; or, as bots, has them
// run about and reports the traffic they received.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tc_bots.h"
#include "test_client.h"
#include "version.h"

// Parses a port, a client count and a duration, then takes one of two paths. The plain path
// connects the clients one after another, then polls them in turn until the time is up, printing
// and clearing what each received. The bot path hands the clients to a TcBotCrowd, steps it once
// per tic and prints the traffic totals. A usage error exits with 2; a failed connection, or
// errors counted in a bot run, with 1.
REGISTER_VERSION(testclient_main_cpp);

namespace
{
using Clock = std::chrono::steady_clock;

const char* const Usage = "usage: testclient [--bots] PORT [CLIENTS [SECONDS]]\n"
                          "  Connects CLIENTS (default 1) players to the server at\n"
                          "  127.0.0.1:PORT and prints what each receives for SECONDS\n"
                          "  (default 10). With --bots they move every tic instead and\n"
                          "  the traffic they received is reported at the end.\n";
constexpr int QUERY_TIMEOUT_MS = 2000;
constexpr int POLL_MS = 50;
constexpr int32_t RATE = 8000;

// Accepts text only when strtol consumed all of it: an empty argument leaves end at text, and
// "80x" leaves it at the x. Numbers too big for a long come back clamped and so fail the range
// check. value is written only on success.
bool ParseCount(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// Line breaks as \n and other control characters as ?, so every message keeps to its line.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        // The cast below matters where char is signed: bytes from 0x80 up would be negative there,
        // compare below 0x20 and print as ?.
        if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20)
            out += '?';
        else
            out += c;
    }
    return out;
}

void PrintMessage(size_t client, const TcServerMessage& message)
{
    std::visit(
        [client](const auto& m)
        {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, TcPrint>)
                printf("client %zu: %s %d \"%s\"\n", client, T::name, m.level,
                       Escaped(m.text).c_str());
            else
                printf("client %zu: %s\n", client, T::name);
        },
        message);
}

// Tokens are tied to the asker's address, so each client speaks from an address of its own.
std::unique_ptr<TestClient> ConnectClient(int port, size_t index)
{
    const std::string address = TC_BotAddress(index);
    auto client = std::make_unique<TestClient>(port, address.c_str());
    TcUserInfo info;
    info.netname = "tester" + std::to_string(index + 1);
    // The chain stops at the first failure, so Connect runs only after QueryStatus has succeeded.
    // Whichever step fails, the caller gets null.
    if (!client->Ok() || !client->QueryStatus(QUERY_TIMEOUT_MS) ||
        !client->Connect(TC_PROTOCOL_VERSION, TC_CONNECT_PLAY, info, RATE))
    {
        fprintf(stderr, "testclient: client %zu got no token from port %d\n", index + 1, port);
        return nullptr;
    }
    return client;
}

// Prints what arrived since the last call and forgets it.
void Report(size_t index, TestClient& client)
{
    for (const TcServerMessage& message : client.Messages())
        PrintMessage(index + 1, message);
    for (const std::string& error : client.Errors())
        printf("client %zu: error: %s\n", index + 1, error.c_str());
    client.ClearReceived();
}
// Integer division makes a tic 28571 microseconds, so 35 tics come to 999985, just short of a
// second.
constexpr auto TIC = std::chrono::microseconds(1000000 / 35);

int RunBots(int port, int count, int seconds)
{
    TcBotCrowd crowd(port);
    if (!crowd.Connect(static_cast<size_t>(count), RATE))
    {
        fprintf(stderr, "testclient: bot %zu got no token from port %d\n", crowd.Size() + 1, port);
        return 1;
    }
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end)
    {
        crowd.Tic();
        // The deadline advances from the previous one, not from now, so a slow tic doesn't shift
        // later ones; after a stall sleep_until returns at once until the schedule is caught up.
        next += TIC;
        std::this_thread::sleep_until(next);
    }
    const TcTrafficStats& stats = crowd.Stats();
    // Zero seconds is a legal argument, and the max keeps the rates below from dividing by zero.
    // For 4 bots over 10 seconds the divisor is 40.
    const double perClientSecond = static_cast<double>(count) * std::max(seconds, 1);
    printf("bots %d seconds %d datagrams %llu bytes %llu errors %llu\n", count, seconds,
           static_cast<unsigned long long>(stats.datagrams),
           static_cast<unsigned long long>(stats.bytes),
           static_cast<unsigned long long>(stats.errors));
    printf("per client: %.0f bytes/s, %.1f datagrams/s, mean datagram %.0f bytes, largest %zu\n",
           static_cast<double>(stats.bytes) / perClientSecond,
           static_cast<double>(stats.datagrams) / perClientSecond,
           stats.datagrams != 0 ? static_cast<double>(stats.bytes) / stats.datagrams : 0.0,
           stats.largestDatagram);
    return stats.errors == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const bool bots = argc > 1 && std::string(argv[1]) == "--bots";
    if (bots)
    {
        // Dropping the flag puts the port at argv[1] in both modes: "--bots 5000 4" goes from argc
        // 4 to 3. The flag is recognised only as the first argument.
        --argc;
        ++argv;
    }
    int port = 0, count = 1, seconds = 10;
    if (argc < 2 || argc > 4 || !ParseCount(argv[1], 1, 65535, port) ||
        (argc > 2 && !ParseCount(argv[2], 1, 255, count)) ||
        (argc > 3 && !ParseCount(argv[3], 0, 86400, seconds)))
    {
        fputs(Usage, stderr);
        return 2;
    }
    if (bots) return RunBots(port, count, seconds);
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < count; ++i)
    {
        clients.push_back(ConnectClient(port, static_cast<size_t>(i)));
        if (!clients.back()) return 1;
    }
    // The time starts once all clients are connected. It is checked only between full rounds, so a
    // run can last up to one round of polls longer.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end)
        for (size_t i = 0; i < clients.size(); ++i)
        {
            clients[i]->Poll(POLL_MS);
            Report(i, *clients[i]);
        }
    return 0;
}
