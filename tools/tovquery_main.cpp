// The status tool: asks a server for its status reply and prints it for a person or, with
// --json, for scripts. Exit status 0 when the server answered, so it serves as a health check.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net_status_json.h"
#include "status_query.h"
#include "status_text.h"
#include "version.h"

// Turns the command line into Options, the address text into a NetAddress, and that into a
// StatusReply, which is printed as JSON or plain text. Each step that fails ends the program with
// its own message on stderr, so stdout carries nothing but a reply.
REGISTER_VERSION(tovquery_main_cpp);

namespace
{
const char* const Usage = "usage: tovquery [--json] [--timeout MS] HOST[:PORT]\n"
                          "  Sends a status query to the server (port 10666 by default) and\n"
                          "  prints its reply; --json prints it as one JSON object. Exits with\n"
                          "  0 when the server answered within the time-out (default 2000 ms),\n"
                          "  1 when it did not, 2 on a usage error.\n";
constexpr int DEFAULT_TIMEOUT_MS = 2000;
constexpr int MAX_TIMEOUT_MS = 60000;
constexpr int EXIT_NO_REPLY = 1;
constexpr int EXIT_USAGE = 2;

struct Options
{
    bool json = false;
    int timeoutMs = DEFAULT_TIMEOUT_MS;
    std::string address;
};

// Refuses zero, negative numbers and trailing text such as "500ms", and leaves timeoutMs alone
// when it does.
bool ParseTimeout(const char* text, int& timeoutMs)
{
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > MAX_TIMEOUT_MS) return false;
    timeoutMs = static_cast<int>(value);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--json") == 0)
            options.json = true;
        else if (strcmp(argv[i], "--timeout") == 0)
        {
            // The increment consumes the option's value, and the comparison with argc comes first
            // so that a trailing --timeout is refused before its missing value is read.
            if (++i == argc || !ParseTimeout(argv[i], options.timeoutMs)) return false;
        }
        else if (options.address.empty() && argv[i][0] != '-')
            options.address = argv[i];
        else
            return false;
    }
    return !options.address.empty();
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        fputs(Usage, stderr);
        return EXIT_USAGE;
    }
    // An address that can't be parsed exits with 2, not 1, so a script can tell a bad argument
    // from a silent server.
    const std::optional<NetAddress> server = SQ_ParseServerAddress(options.address);
    if (!server)
    {
        fprintf(stderr, "tovquery: no such server address: %s\n", options.address.c_str());
        return EXIT_USAGE;
    }
    const std::optional<StatusReply> reply = SQ_QueryStatus(*server, options.timeoutMs);
    if (!reply)
    {
        fprintf(stderr, "tovquery: no reply from %s\n", NET_AddressToString(*server));
        return EXIT_NO_REPLY;
    }
    // The JSON text gets its line break here. The result goes through fputs, so a percent sign in
    // a server's reply isn't taken as a format.
    const std::string text = options.json ? NET_JsonText(NET_StatusJson(*reply)) + "\n"
                                          : SQ_StatusText(*reply, NET_AddressToString(*server));
    fputs(text.c_str(), stdout);
    return EXIT_SUCCESS;
}
