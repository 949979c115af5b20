// The server side of the fleet manager's SDK, over its local HTTP interface: Ready once a level
// runs, Health every 2 s while tics advance, the player count as a label, Shutdown at the end.
#include "sv_agones.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "c_output.h"
#include "i_net.h"
#include "i_signal.h"
#include "version.h"

// Hands the main loop's state to a background thread, so an update does not wait for an HTTP call.
// SV_AgonesUpdate stores the latest state under the lock; Run copies it, releases the lock and
// lets Act send what differs from Told. Failure texts travel back the same way and are printed by
// a later SV_AgonesUpdate. SV_StopAgones has to join the thread before it frees the Sdk they
// share.
REGISTER_VERSION(sv_agones_cpp);

namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* PORT_VARIABLE = "AGONES_SDK_HTTP_PORT";
// Both the period between health posts and the age at which the last update counts as stalled.
constexpr auto HEALTH_INTERVAL = std::chrono::seconds(2);
// The SDK server is on this machine: anything slower is a failure.
constexpr time_t SDK_TIMEOUT_SECONDS = 1;

// What the main loop asks for; the thread acts on it.
struct Wanted
{
    bool ready = false;
    // -1 until a count is given; Act sends no label for a negative count.
    int players = -1;
    Clock::time_point advanced{}; // when the main loop last said tics advance
    uint64_t generation = 0;      // changes when ready or players do
    bool stop = false;
};

struct Sdk
{
    std::mutex lock;
    std::condition_variable wake;
    Wanted wanted;
    std::string failures; // for the main loop to print
    std::thread thread;
};
std::unique_ptr<Sdk> Running;

// The thread's side: each request once, a failure reported when it differs from the last.
class SdkClient
{
public:
    SdkClient(Sdk& sdk, int port) : m_Sdk(sdk), m_Client("127.0.0.1", port)
    {
        m_Client.set_connection_timeout(SDK_TIMEOUT_SECONDS);
        m_Client.set_read_timeout(SDK_TIMEOUT_SECONDS);
        m_Client.set_write_timeout(SDK_TIMEOUT_SECONDS);
    }

    bool Post(const char* path) { return Check("POST", path, m_Client.Post(path, "{}", JSON)); }
    bool Label(const char* key, const std::string& value)
    {
        const std::string body = nlohmann::json{{"key", key}, {"value", value}}.dump();
        return Check("PUT", LABEL_PATH, m_Client.Put(LABEL_PATH, body, JSON));
    }

private:
    static constexpr const char* JSON = "application/json";
    static constexpr const char* LABEL_PATH = "/metadata/label";

    // Takes the Sdk lock to store a failure, so callers must not hold it: the mutex is not
    // recursive. Success clears the last failure, so the same one is reported again if it returns.
    bool Check(const char* method, const char* path, const httplib::Result& result)
    {
        if (result && result->status == 200)
        {
            m_LastFailure.clear();
            return true;
        }
        const std::string failure = std::string(method) + " " + path + ": " +
                                    (result ? "status " + std::to_string(result->status)
                                            : httplib::to_string(result.error()));
        if (failure != m_LastFailure)
        {
            const std::lock_guard<std::mutex> hold(m_Sdk.lock);
            m_Sdk.failures += failure + "\n";
        }
        m_LastFailure = failure;
        return false;
    }

    Sdk& m_Sdk;
    httplib::Client m_Client;
    std::string m_LastFailure;
};

// What the thread has told the SDK so far.
struct Told
{
    bool ready = false;
    int players = -1;
    uint64_t generation = 0;
    Clock::time_point nextHealth = Clock::now();
};

// Told changes only on success, so a failed ready or label request is tried again on the next
// pass, about 2 s later at most. Counts that change during a slow request collapse: after 3, 4, 5
// only 5 is sent.
void Act(SdkClient& client, const Wanted& wanted, Told& told)
{
    if (wanted.ready && !told.ready) told.ready = client.Post("/ready");
    if (wanted.players >= 0 && wanted.players != told.players &&
        client.Label("players", std::to_string(wanted.players)))
        told.players = wanted.players;
    const Clock::time_point now = Clock::now();
    if (now < told.nextHealth) return;
    // Moved on even when no health is posted; a time left in the past would make Run's wait return
    // at once, over and over.
    told.nextHealth = now + HEALTH_INTERVAL;
    if (told.ready && now - wanted.advanced < HEALTH_INTERVAL) client.Post("/health");
}

void Run(Sdk& sdk, int port)
{
    I_BlockQuitSignals();
    SdkClient client(sdk, port);
    Told told;
    std::unique_lock<std::mutex> hold(sdk.lock);
    for (;;)
    {
        // The first pass does not wait, as nextHealth starts at the current time. Later an
        // unchanged generation keeps the thread asleep until health is due, however often it is
        // notified.
        sdk.wake.wait_until(
            hold, told.nextHealth,
            [&] { return sdk.wanted.stop || sdk.wanted.generation != told.generation; });
        if (sdk.wanted.stop) break;
        const Wanted wanted = sdk.wanted;
        told.generation = wanted.generation;
        hold.unlock();
        Act(client, wanted, told);
        hold.lock();
    }
    hold.unlock();
    client.Post("/shutdown");
}

} // namespace

void SV_StartAgones()
{
    const char* text = getenv(PORT_VARIABLE);
    if (text == nullptr || *text == '\0') return;
    uint16_t port = 0;
    if (!NET_ParsePort(text, port))
    {
        C_Print(PRINT_NORMAL, "%s is not a port number: %s\n", PORT_VARIABLE,
                C_EscapeControlCharacters(text).c_str());
        return;
    }
    SV_StartAgonesOn(port);
}

void SV_StartAgonesOn(int port)
{
    SV_StopAgones();
    Running = std::make_unique<Sdk>();
    Sdk& sdk = *Running;
    // The reference stays valid because the Sdk lives on the heap until SV_StopAgones has joined
    // the thread.
    sdk.thread = std::thread([&sdk, port] { Run(sdk, port); });
    C_Print(PRINT_NORMAL, "Agones SDK at 127.0.0.1:%d\n", port);
}

bool SV_AgonesRunning()
{
    return Running != nullptr;
}

void SV_AgonesUpdate(bool ready, int players)
{
    if (!Running) return;
    std::string failures;
    {
        const std::lock_guard<std::mutex> hold(Running->lock);
        Wanted& wanted = Running->wanted;
        // A repeated call with the same values only refreshes the advanced time, so it causes no
        // extra pass.
        if (wanted.ready != ready || wanted.players != players) ++wanted.generation;
        wanted.ready = ready;
        wanted.players = players;
        wanted.advanced = Clock::now();
        // Taken out under the lock and printed after it is released, so printing does not hold up
        // the thread.
        failures.swap(Running->failures);
    }
    Running->wake.notify_one();
    for (size_t start = 0, end; (end = failures.find('\n', start)) != std::string::npos;
         start = end + 1)
        C_Print(PRINT_NORMAL, "Agones SDK failed: %s\n",
                failures.substr(start, end - start).c_str());
}

void SV_StopAgones()
{
    if (!Running) return;
    {
        // Setting stop under the lock keeps the notification from falling between the thread's
        // check and its sleep.
        const std::lock_guard<std::mutex> hold(Running->lock);
        Running->wanted.stop = true;
    }
    Running->wake.notify_one();
    // Waits for any request in progress and then the shutdown post. The lock must be free here,
    // since the thread needs it to see stop.
    Running->thread.join();
    Running.reset();
}
