// The status reply for a person: the heading, the game, the team scores of a team game, the
// rules that are on, the files and the players, with a server's control characters defused.
#include <gtest/gtest.h>

#include "status_text.h"

namespace
{
// Feeds hand-built replies to the formatter and checks the text it returns. TeamGame fills a reply
// with teams, limits, rules, a file and players, and both tests start from it. The first expects
// the full layout in order, and the second removes team play, players and rules to see how those
// parts change.
StatusReply TeamGame()
{
    StatusReply reply;
    reply.hostname = "Evil\x1b[2JServer";
    reply.players = 2;
    reply.maxplayers = 8;
    reply.mapname = "MAP02";
    reply.files = {{"GAME.WAD", std::string(32, 'A')}};
    reply.deathmatch = 1;
    reply.skill = 4;
    reply.teamplay = 1;
    // The values after the name are frags, ping, team, kills, deaths and minutes. Team 1 prints as
    // red and team 2 as gold, and the second name carries a raw line break that must come out
    // escaped.
    reply.roster = {{"alpha", 12, 40, 1, 5, 2, 7}, {"be\nta", -1, 999, 2, 0, 3, 0}};
    reply.scorelimit = 20;
    // The third team's flag is false, so its score is missing from the expected teams line.
    reply.teams = {{{true, 3}, {true, 5}, {false, 0}}};
    reply.protocol = 64;
    reply.email = "op@example.org";
    reply.timelimit = 15;
    reply.minutesLeft = 4;
    reply.fraglimit = 30;
    reply.rules[0] = 1;  // itemsrespawn
    reply.rules[13] = 1; // fragexitswitch
    return reply;
}

TEST(StatusTextTest, ATeamGameReadsLineByLine)
{
    const std::string text = SQ_StatusText(TeamGame(), "127.0.0.1:10666");
    const char* const lines[] = {
        "Evil\\x1b[2JServer at 127.0.0.1:10666\n",
        "  map       MAP02\n",
        "  players   2 of 8\n",
        "  game      deathmatch 1, skill 4, teamplay 1, capture the flag off\n",
        "  limits    frags 30, time 15 minutes (4 left)\n",
        "  teams     score limit 20; blue 3, red 5\n",
        "  rules     itemsrespawn fragexitswitch\n",
        "  file      GAME.WAD AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
        "  email     op@example.org\n",
        "  protocol  64\n",
        "player            frags  ping  team  kills deaths  minutes\n",
        "alpha                12    40   red      5      2        7\n",
        "be\\nta               -1   999  gold      0      3        0\n",
    };
    size_t at = 0;
    for (const char* line : lines)
    {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << text;
        // The next search starts after this match, which is what enforces the order. Other text
        // may still stand between two lines.
        at = found + strlen(line);
    }
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find("website"), std::string::npos) << "an empty website is left out";
}

TEST(StatusTextTest, APlainGameHasNoTeamsAndNoPlayerTable)
{
    StatusReply reply = TeamGame();
    reply.teamplay = 0;
    reply.players = 0;
    reply.roster.clear();
    reply.rules = {};
    const std::string text = SQ_StatusText(reply, "h:1");
    EXPECT_EQ(text.find("teams"), std::string::npos);
    // The trailing space matters: it matches the table's heading but not the "players" line, which
    // is still printed.
    EXPECT_EQ(text.find("player "), std::string::npos);
    EXPECT_NE(text.find("  rules     none\n"), std::string::npos);
}
} // namespace
