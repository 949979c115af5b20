// The status reply as JSON, for scripts and monitoring: one object with every field of the
// reply under a name of its own.
#include "net_status_json.h"

#include "version.h"

// The object is built from a finished reply: helpers turn the files, roster, teams and rules into
// nested arrays or objects, and NET_StatusJson sets them beside the plain fields. The token and
// echo are not copied in. Writing the value out as text is a separate step that works on any JSON
// value.
REGISTER_VERSION(net_status_json_cpp);

namespace
{
nlohmann::json FilesJson(const StatusReply& reply)
{
    // Made an array explicitly, so a reply without files gives [] where a default value would come
    // out as null.
    nlohmann::json files = nlohmann::json::array();
    for (const StatusFile& file : reply.files)
        files.push_back({{"name", file.name}, {"md5", file.md5}});
    return files;
}

nlohmann::json PlayersJson(const StatusReply& reply)
{
    nlohmann::json players = nlohmann::json::array();
    for (const StatusPlayer& player : reply.roster)
        players.push_back({{"name", player.netname},
                           {"frags", player.frags},
                           {"ping", player.ping},
                           {"team", player.team},
                           {"kills", player.kills},
                           {"deaths", player.deaths},
                           {"minutes", player.minutes}});
    return players;
}

nlohmann::json TeamsJson(const StatusReply& reply)
{
    nlohmann::json teams = nlohmann::json::array();
    // A disabled team still takes its place, so an array position keeps meaning the same team.
    for (const StatusTeam& team : reply.teams)
        teams.push_back(team.enabled ? nlohmann::json{{"enabled", true}, {"score", team.score}}
                                     : nlohmann::json{{"enabled", false}});
    return teams;
}

nlohmann::json RulesJson(const StatusReply& reply)
{
    nlohmann::json rules = nlohmann::json::object();
    // Values and names are paired by position alone, so the name table must keep the order of the
    // reply. Values stay numbers and are not turned into booleans.
    for (size_t i = 0; i < STATUS_RULE_COUNT; ++i)
        rules[STATUS_RULE_NAMES[i]] = reply.rules[i];
    return rules;
}
} // namespace

nlohmann::json NET_StatusJson(const StatusReply& reply)
{
    nlohmann::json json = {
        {"hostname", reply.hostname},
        {"map", reply.mapname},
        {"maxplayers", reply.maxplayers},
        {"players", PlayersJson(reply)},
        {"files", FilesJson(reply)},
        {"deathmatch", reply.deathmatch},
        {"skill", reply.skill},
        {"teamplay", reply.teamplay},
        {"ctf", reply.ctf},
        {"website", reply.website},
        {"email", reply.email},
        {"protocol", reply.protocol},
        {"timelimit", reply.timelimit},
        {"minutes_left", reply.minutesLeft},
        {"fraglimit", reply.fraglimit},
        {"rules", RulesJson(reply)},
    };
    // Without a team game these keys are left out, so a reader can tell absent scores from scores
    // of 0.
    if (reply.TeamGame())
    {
        json["scorelimit"] = reply.scorelimit;
        json["teams"] = TeamsJson(reply);
    }
    return json;
}

std::string NET_JsonText(const nlohmann::json& value)
{
    // An indent of -1 keeps the text on one line. The library's default handler would throw on
    // invalid UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
