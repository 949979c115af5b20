// The snapshot as monitoring reads it: the Prometheus text format for /metrics and a JSON
// object for /status.
#include "sv_metrics.h"

#include <cinttypes>
#include <cstdio>

#include "net_status_json.h"
#include "sv_snapshot.h"
#include "version.h"

// Turns one ServerSnapshot into two texts. The metrics text is built by appending to a single
// string: small helpers write a metric's header lines and then its samples, and every number ends
// up in the text overload of Sample. The JSON text starts from the object NET_StatusJson makes and
// adds to it. Both entry points only read the snapshot, and nothing is kept between calls.
REGISTER_VERSION(sv_metrics_cpp);

namespace
{
constexpr const char* PREFIX = "tovrik_";

// Goes once before a metric's samples. The help text is written unescaped, so it must hold no
// newline or backslash.
void Header(std::string& out, const char* name, const char* type, const char* help)
{
    out += "# HELP ";
    out += PREFIX;
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += PREFIX;
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// `labels` is either empty or a complete braced set as Label returns it, since nothing is added
// around it here.
void Sample(std::string& out, const char* name, const std::string& labels, const char* value)
{
    out += PREFIX;
    out += name;
    out += labels;
    out += ' ';
    out += value;
    out += '\n';
}

void Sample(std::string& out, const char* name, const std::string& labels, uint64_t value)
{
    // The largest 64-bit value has 20 digits, so it fits with its terminating zero.
    char text[24];
    snprintf(text, sizeof text, "%" PRIu64, value);
    Sample(out, name, labels, text);
}

void Sample(std::string& out, const char* name, const std::string& labels, double value)
{
    char text[32];
    // Nine significant digits, not nine decimals: 123456.7891 is written as 123456.789.
    snprintf(text, sizeof text, "%.9g", value);
    Sample(out, name, labels, text);
}

void Metric(std::string& out, const char* name, const char* type, const char* help, uint64_t value)
{
    Header(out, name, type, help);
    Sample(out, name, "", value);
}

// Label values are UTF-8 with \, " and newlines escaped; bytes outside printable ASCII,
// which a map name from a data file may hold, become '?'.
std::string Label(const char* name, const std::string& value)
{
    std::string label = "{";
    label += name;
    label += "=\"";
    for (const char c : value)
    {
        if (c == '\\' || c == '"')
            (label += '\\') += c;
        else if (c == '\n')
            label += "\\n";
        else
            label += (c >= ' ' && c <= '~') ? c : '?';
    }
    return label + "\"}";
}

void TicTimeHistogram(std::string& out, const TicTimes& times)
{
    Header(out, "tic_duration_seconds", "histogram", "Time one game tic took to run.");
    uint64_t cumulative = 0;
    for (size_t i = 0; i < TIC_TIME_BOUNDS.size(); ++i)
    {
        // The format wants each bucket to include all the smaller ones: stored counts of 3, 2 and
        // 1 go out as 3, 5 and 6.
        cumulative += times.buckets[i];
        char bound[32];
        snprintf(bound, sizeof bound, "%g", TIC_TIME_BOUNDS[i]);
        Sample(out, "tic_duration_seconds_bucket", Label("le", bound), cumulative);
    }
    // Takes the total count and not the running sum, so this bucket always equals the _count
    // sample below, as the format requires.
    Sample(out, "tic_duration_seconds_bucket", Label("le", "+Inf"), times.count);
    Sample(out, "tic_duration_seconds_sum", "", times.seconds);
    Sample(out, "tic_duration_seconds_count", "", times.count);
}

void Traffic(std::string& out, const NetTraffic& traffic)
{
    Metric(out, "datagrams_received_total", "counter", "UDP datagrams read whole.",
           traffic.datagramsIn);
    Metric(out, "received_bytes_total", "counter", "Bytes of the UDP datagrams read.",
           traffic.bytesIn);
    Metric(out, "datagrams_sent_total", "counter", "UDP datagrams sent whole.",
           traffic.datagramsOut);
    Metric(out, "sent_bytes_total", "counter", "Bytes of the UDP datagrams sent.",
           traffic.bytesOut);
}
} // namespace

std::string SV_MetricsText(const ServerSnapshot& snapshot)
{
    std::string out;
    // Only saves reallocations; a longer text still grows the string.
    out.reserve(4096);
    Metric(out, "tics_total", "counter", "Game tics run since start-up.",
           static_cast<uint64_t>(snapshot.tics));
    TicTimeHistogram(out, snapshot.ticTimes);
    Metric(out, "clients", "gauge", "Connected clients, in the game or not.", snapshot.clients);
    Metric(out, "players", "gauge", "Players in the game.",
           static_cast<uint64_t>(snapshot.status.roster.size()));
    Metric(out, "max_players", "gauge", "Players the server admits.",
           static_cast<uint64_t>(snapshot.status.maxplayers));
    Traffic(out, snapshot.traffic);
    Metric(out, "status_replies_sent_total", "counter", "Status replies sent to browsers.",
           snapshot.queries.repliesSent);
    Metric(out, "status_replies_dropped_total", "counter",
           "Status queries left unanswered over the reply budget.",
           snapshot.queries.repliesDropped);
    Metric(out, "decode_errors_total", "counter",
           "Client datagrams with an unknown message or one cut short.", snapshot.decodeErrors);
    Header(out, "map_info", "gauge", "The map being played, as a label.");
    // A sample's value can only be a number, so the name travels in the label beside a constant 1.
    // A plain int 1 would be ambiguous between the uint64_t and double overloads.
    Sample(out, "map_info", Label("map", snapshot.status.mapname), uint64_t{1});
    return out;
}

std::string SV_StatusJsonText(const ServerSnapshot& snapshot)
{
    nlohmann::json json = NET_StatusJson(snapshot.status);
    nlohmann::json& roster = json["players"];
    // Entries are matched by position, so both lists must be in the same order. The shorter one
    // ends the loop: with three players and two times, the third gets no "seconds".
    for (size_t i = 0; i < roster.size() && i < snapshot.secondsConnected.size(); ++i)
        roster[i]["seconds"] = snapshot.secondsConnected[i];
    json["clients"] = snapshot.clients;
    json["tics"] = snapshot.tics;
    return NET_JsonText(json);
}
