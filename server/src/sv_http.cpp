// The HTTP endpoints for monitoring, on threads of their own: GET /metrics and GET /status,
// answered from the latest published snapshot and never from the world itself.
#include "sv_http.h"

#include <atomic>
#include <chrono>
#include <httplib.h>
#include <memory>
#include <thread>

#include "c_cvars.h"
#include "c_output.h"
#include "i_net.h"
#include "i_signal.h"
#include "sv_metrics.h"
#include "sv_snapshot.h"
#include "version.h"

REGISTER_VERSION(sv_http_cpp);

cvar_t sv_httpport("sv_httpport", "0", CVF_ARCHIVE | CVF_WRITEPROTECT);
cvar_t sv_httpaddress("sv_httpaddress", "127.0.0.1", CVF_ARCHIVE | CVF_WRITEPROTECT);

namespace
{
// Both endpoints take GET only, so no request needs a body.
constexpr size_t MAX_REQUEST_BODY = 1024;
// A slow client holds one worker for at most this long.
constexpr time_t CLIENT_TIMEOUT_SECONDS = 2;
constexpr size_t WORKERS = 2;

constexpr const char* PROMETHEUS_TYPE = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* JSON_TYPE = "application/json";
constexpr const char* TEXT_TYPE = "text/plain; charset=utf-8";

struct Endpoints
{
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> finished{false};
};
std::unique_ptr<Endpoints> Running;

using SnapshotFormat = std::string (*)(const ServerSnapshot&);

void Answer(httplib::Response& response, SnapshotFormat format, const char* type)
{
    ServerSnapshot snapshot;
    if (!SV_LatestSnapshot(snapshot))
    {
        response.status = 503;
        response.set_content("starting up\n", TEXT_TYPE);
        return;
    }
    response.set_content(format(snapshot), type);
}

// The library's default shares the port with any other socket that asks (SO_REUSEPORT), so a
// second server on the same port would bind too and take half the requests.
void ExclusivePort(socket_t socket)
{
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void Configure(httplib::Server& server)
{
    server.set_socket_options(ExclusivePort);
    // A header and its body go out in separate writes; without this the body waits for the
    // client's delayed acknowledgement on a kept connection.
    server.set_tcp_nodelay(true);
    server.new_task_queue = [] { return new httplib::ThreadPool(WORKERS); };
    server.set_payload_max_length(MAX_REQUEST_BODY);
    server.set_read_timeout(CLIENT_TIMEOUT_SECONDS);
    server.set_write_timeout(CLIENT_TIMEOUT_SECONDS);
    server.set_keep_alive_timeout(CLIENT_TIMEOUT_SECONDS);
    server.Get("/metrics", [](const httplib::Request&, httplib::Response& response)
               { Answer(response, SV_MetricsText, PROMETHEUS_TYPE); });
    server.Get("/status", [](const httplib::Request&, httplib::Response& response)
               { Answer(response, SV_StatusJsonText, JSON_TYPE); });
    server.set_error_handler(
        [](const httplib::Request&, httplib::Response& response)
        { response.set_content("error " + std::to_string(response.status) + "\n", TEXT_TYPE); });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr)
        {
            response.status = 500;
            response.set_content("error 500\n", TEXT_TYPE);
        });
}

int Bind(httplib::Server& server, const std::string& address, int port)
{
    if (port == 0) return server.bind_to_any_port(address);
    return server.bind_to_port(address, port) ? port : 0;
}
} // namespace

void SV_StartHttp()
{
    if (sv_httpport.string == "0") return;
    uint16_t port = 0;
    if (!NET_ParsePort(sv_httpport.string, port))
    {
        C_Print(PRINT_NORMAL, "sv_httpport %s is not a port number: HTTP endpoints are off\n",
                sv_httpport.cstring());
        return;
    }
    SV_StartHttpOn(sv_httpaddress.string, port);
}

int SV_StartHttpOn(const std::string& address, int port)
{
    SV_StopHttp();
    auto endpoints = std::make_unique<Endpoints>();
    Configure(endpoints->server);
    const int bound = Bind(endpoints->server, address, port);
    if (bound <= 0)
    {
        C_Print(PRINT_NORMAL, "HTTP endpoints could not bind %s:%d\n", address.c_str(), port);
        return 0;
    }
    Endpoints& started = *endpoints;
    started.thread = std::thread(
        [&started]
        {
            I_BlockQuitSignals();
            started.server.listen_after_bind();
            started.finished = true;
        });
    Running = std::move(endpoints);
    C_Print(PRINT_NORMAL, "HTTP endpoints on %s:%d\n", address.c_str(), bound);
    return bound;
}

void SV_StopHttp()
{
    if (!Running) return;
    // A stop before the listener runs does nothing, so it is asked again until it ends.
    while (!Running->finished)
    {
        Running->server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Running->thread.join();
    Running.reset();
}

bool SV_HttpRunning()
{
    return Running != nullptr;
}
