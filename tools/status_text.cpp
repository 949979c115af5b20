// The status reply for a person: the server's name, map, players with frags and pings, limits,
// rules and files, as lines of text.
#include "status_text.h"

#include <cstdarg>
#include <cstdio>

#include "c_output.h"
#include "version.h"

// Formats a decoded status reply as one string of newline-ended lines, with the player table last.
// SQ_StatusText sets the order and passes each line through Line, while small helpers build the
// team and rule lists. Text fields from the reply go through Shown before they are printed.
REGISTER_VERSION(status_text_cpp);

namespace
{
constexpr const char* TEAM_NAMES[STATUS_TEAMS] = {"blue", "red", "gold"};

// A server's texts may hold control characters, which would act on a terminal. The escaper
// keeps final newlines for whole lines; these texts sit inside one, so a last byte shields them.
std::string Shown(const std::string& text)
{
    std::string shown = C_EscapeControlCharacters(text + '.');
    shown.pop_back();
    return shown;
}

// Team 1 gives "red". A number outside the table is printed as digits, so an unexpected value from
// a server never indexes past TEAM_NAMES.
std::string TeamName(int team)
{
    if (team >= 0 && team < STATUS_TEAMS) return TEAM_NAMES[team];
    return team == STATUS_NO_TEAM ? "-" : std::to_string(team);
}

// The attribute has the compiler check the arguments against the format, which is argument 2, with
// the values starting at 3. Strings must be passed as c_str().
void Line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Output beyond 511 characters is cut to fit the buffer; the newline is added afterwards, so
    // even a cut line ends properly.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
    out += '\n';
}

std::string RulesOn(const StatusReply& reply)
{
    std::string on;
    // The inner += yields the string itself, so the separator goes in before the name and the
    // first name gets none.
    for (size_t i = 0; i < STATUS_RULE_COUNT; ++i)
        if (reply.rules[i] != 0) (on += on.empty() ? "" : " ") += STATUS_RULE_NAMES[i];
    return on.empty() ? "none" : on;
}

// Teams that are not enabled are skipped: blue at 3 and gold at 1 give "blue 3, gold 1".
std::string TeamScores(const StatusReply& reply)
{
    std::string scores;
    for (int team = 0; team < STATUS_TEAMS; ++team)
        if (reply.teams[team].enabled)
            (scores += scores.empty() ? "" : ", ") +=
                TeamName(team) + " " + std::to_string(reply.teams[team].score);
    return scores.empty() ? "none" : scores;
}

void Players(std::string& out, const StatusReply& reply)
{
    if (reply.roster.empty()) return;
    // These widths must match the row format below, or the headings drift from their columns. They
    // pad but do not cut, so a name over 16 characters pushes its row to the right.
    Line(out, "%-16s %6s %5s %5s %6s %6s %8s", "player", "frags", "ping", "team", "kills", "deaths",
         "minutes");
    for (const StatusPlayer& player : reply.roster)
    {
        Line(out, "%-16s %6d %5d %5s %6d %6d %8d", Shown(player.netname).c_str(), player.frags,
             player.ping, TeamName(player.team).c_str(), player.kills, player.deaths,
             player.minutes);
    }
}
} // namespace

std::string SQ_StatusText(const StatusReply& reply, const std::string& address)
{
    std::string out;
    Line(out, "%s at %s", Shown(reply.hostname).c_str(), Shown(address).c_str());
    Line(out, "  map       %s", Shown(reply.mapname).c_str());
    Line(out, "  players   %d of %d", reply.players, reply.maxplayers);
    Line(out, "  game      deathmatch %d, skill %d, teamplay %d, capture the flag %s",
         reply.deathmatch, reply.skill, reply.teamplay, reply.ctf ? "on" : "off");
    Line(out, "  limits    frags %d, time %d minutes (%d left)", reply.fraglimit, reply.timelimit,
         reply.minutesLeft);
    // Score limit and team scores appear only for a team game; website and email below are
    // likewise left out when empty.
    if (reply.TeamGame())
        Line(out, "  teams     score limit %d; %s", reply.scorelimit, TeamScores(reply).c_str());
    Line(out, "  rules     %s", RulesOn(reply).c_str());
    for (const StatusFile& file : reply.files)
        Line(out, "  file      %s %s", Shown(file.name).c_str(), Shown(file.md5).c_str());
    if (!reply.website.empty()) Line(out, "  website   %s", Shown(reply.website).c_str());
    if (!reply.email.empty()) Line(out, "  email     %s", Shown(reply.email).c_str());
    Line(out, "  protocol  %d", reply.protocol);
    Players(out, reply);
    return out;
}
