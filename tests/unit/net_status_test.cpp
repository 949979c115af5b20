// The status reply as browsers and the status tool read it, checked against the server's own
// writer: every field in a plain and a team game, short replies refused, and its JSON form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i_net.h"
#include "net_status.h"
#include "net_status_json.h"
#include "sv_main.h"
#include "sv_master.h"

namespace
{
// Fills one server status with telling values, has the server's writer turn it into bytes and
// gives these to the reader, so both sides must agree on order and width. The tests change
// m_Status or the data it refers to and then call Written, which serialises whatever is set at
// that moment. The bytes are then read back and compared field by field, cut, extended or altered,
// or turned into JSON text and parsed again.
class StatusReadTest : public ::testing::Test
{
protected:
    StatusReadTest()
    {
        m_Status.token = -7;
        m_Status.hostname = "Reader Test";
        m_Status.maxplayers = 16;
        m_Status.mapname = "MAP03";
        m_Status.fileNames = m_Names;
        m_Status.fileDigests = m_Digests;
        m_Status.deathmatch = 2;
        m_Status.skill = 3;
        // The status refers to m_Players and keeps no list of its own, so a name changed there
        // later shows up in the next Written.
        m_Status.players = m_Players;
        m_Status.website = "http://example.org/";
        m_Status.scorelimit = 25;
        m_Status.teamEnabled[0] = m_Status.teamEnabled[1] = true;
        m_Status.teamScore[0] = 4;
        m_Status.teamScore[1] = -1;
        m_Status.teamScore[2] = 77; // disabled: never sent
        m_Status.email = "op@example.org";
        m_Status.timelimit = 30;
        m_Status.minutesLeft = 12;
        m_Status.fraglimit = 40;
        // Neighbouring rules get different values, so a reader that is off by one is noticed: rule
        // 13 holds 13 % 3 = 1 and rule 5 holds 2.
        for (uint8_t i = 0; i < STATUS_RULE_COUNT; ++i)
            m_Status.rules[i] = static_cast<uint8_t>(i % 3);
        m_Status.now = 10000;
    }

    std::vector<uint8_t> Written()
    {
        MessageBuffer reply(MAX_DATAGRAM);
        SV_WriteStatus(reply, m_Status);
        EXPECT_FALSE(reply.overflowed);
        return std::vector<uint8_t>(reply.data, reply.data + reply.length);
    }

    // The reply leaves out the first name and digest, so its files begin with GAME.WAD, and
    // files[1] pairs EXTRA.WAD with the third digest.
    std::vector<std::string> m_Names{"TOVRIK.WAD", "GAME.WAD", "EXTRA.WAD"};
    std::vector<std::string> m_Digests{std::string(32, '0'), std::string(32, '1'),
                                       std::string(32, '2')};
    // The last value is measured against m_Status.now in seconds: 190 before 10000 gives 3 whole
    // minutes. A ping of 300 does not fit in one byte, and -2 frags need a sign.
    std::vector<PlayerStatus> m_Players{{"first", 9, 45, 1, 3, 4, 10000 - 190},
                                        {"second", -2, 300, 0, 0, 8, 10000}};
    ServerStatus m_Status{};
};

TEST_F(StatusReadTest, EveryFieldComesBackInAPlainAndATeamGame)
{
    struct Case
    {
        const char* name;
        int teamplay;
        bool ctf;
        std::optional<int32_t> echo;
    };
    // The echo has four different bytes, so a wrong byte order cannot pass.
    const Case cases[] = {{"plain", 0, false, std::nullopt},
                          {"team play, echoed", 1, false, 0x01020304},
                          {"capture the flag", 0, true, std::nullopt}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Status.teamplay = c.teamplay;
        m_Status.ctf = c.ctf;
        m_Status.echo = c.echo;
        // The reader takes from its caller whether an echo is expected, so the flag has to match
        // what the writer was given.
        const std::optional<StatusReply> read = NET_ReadStatusReply(Written(), c.echo.has_value());
        ASSERT_TRUE(read.has_value());
        const StatusReply& r = *read;
        const bool teams = c.teamplay != 0 || c.ctf;
        EXPECT_EQ(r.token, -7);
        EXPECT_EQ(r.echo, c.echo);
        EXPECT_EQ(r.hostname, "Reader Test");
        EXPECT_EQ(r.players, 2);
        EXPECT_EQ(r.maxplayers, 16);
        EXPECT_EQ(r.mapname, "MAP03");
        ASSERT_EQ(r.files.size(), 2u);
        EXPECT_EQ(r.files[1].name, "EXTRA.WAD");
        EXPECT_EQ(r.files[1].md5, m_Digests[2]);
        EXPECT_EQ(r.deathmatch, 2);
        EXPECT_EQ(r.skill, 3);
        EXPECT_EQ(r.teamplay, c.teamplay);
        EXPECT_EQ(r.ctf, c.ctf);
        ASSERT_EQ(r.roster.size(), 2u);
        EXPECT_EQ(r.roster[0].netname, "first");
        EXPECT_EQ(r.roster[0].frags, 9);
        EXPECT_EQ(r.roster[0].ping, 45);
        // In the plain game the reader must report no team, although the status still has team 1
        // for this player.
        EXPECT_EQ(r.roster[0].team, teams ? 1 : STATUS_NO_TEAM);
        EXPECT_EQ(r.roster[0].kills, 3);
        EXPECT_EQ(r.roster[0].deaths, 4);
        EXPECT_EQ(r.roster[0].minutes, 3);
        EXPECT_EQ(r.roster[1].frags, -2);
        EXPECT_EQ(r.website, "http://example.org/");
        EXPECT_EQ(r.scorelimit, teams ? 25 : 0);
        EXPECT_EQ(r.teams[0].enabled, teams);
        EXPECT_EQ(r.teams[0].score, teams ? 4 : 0);
        EXPECT_EQ(r.teams[1].score, teams ? -1 : 0);
        EXPECT_FALSE(r.teams[2].enabled);
        EXPECT_EQ(r.teams[2].score, 0);
        EXPECT_EQ(r.protocol, PROTOCOL_VERSION);
        EXPECT_EQ(r.email, "op@example.org");
        EXPECT_EQ(r.timelimit, 30);
        EXPECT_EQ(r.minutesLeft, 12);
        EXPECT_EQ(r.fraglimit, 40);
        EXPECT_EQ(r.rules[13], 1);
        EXPECT_EQ(r.rules[5], 2);
    }
}

TEST_F(StatusReadTest, AReplyCutAnywhereIsNoReplyAndMoreBytesAreLeftAlone)
{
    m_Status.teamplay = 1;
    const std::vector<uint8_t> whole = Written();
    // Lengths run from 0 to one byte short of the whole, so the cuts fall inside fields as well as
    // between them.
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(NET_ReadStatusReply(std::span(whole).first(length), false)) << length;

    std::vector<uint8_t> longer = whole;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_TRUE(NET_ReadStatusReply(longer, false));

    std::vector<uint8_t> other = whole;
    other[0] ^= 1;
    EXPECT_FALSE(NET_ReadStatusReply(other, false)) << "a datagram of another kind";
}

TEST_F(StatusReadTest, JsonNamesEveryFieldAndSurvivesBytesThatAreNotUtf8)
{
    const std::string badName = "bad\xff\xfename";
    // The record only points at the characters, so badName has to outlive the calls to Written
    // below.
    m_Players[0].netname = badName.c_str();
    for (const bool teams : {false, true})
    {
        SCOPED_TRACE(teams);
        m_Status.teamplay = teams ? 1 : 0;
        const std::optional<StatusReply> read = NET_ReadStatusReply(Written(), false);
        ASSERT_TRUE(read.has_value());
        // Parsing is a check in itself, because the JSON library throws on text that is not valid
        // UTF-8.
        const nlohmann::json json = nlohmann::json::parse(NET_JsonText(NET_StatusJson(*read)));
        EXPECT_EQ(json["hostname"], "Reader Test");
        EXPECT_EQ(json["map"], "MAP03");
        EXPECT_EQ(json["players"].size(), 2u);
        EXPECT_EQ(json["players"][1]["name"], "second");
        EXPECT_EQ(json["players"][1]["ping"], 300);
        EXPECT_EQ(json["players"][0]["minutes"], 3);
        // Each of the two bad bytes becomes one U+FFFD, which is EF BF BD in UTF-8.
        EXPECT_EQ(json["players"][0]["name"], "bad\xEF\xBF\xBD\xEF\xBF\xBDname");
        EXPECT_EQ(json["files"][0]["name"], "GAME.WAD");
        EXPECT_EQ(json["rules"]["fragexitswitch"], 1);
        EXPECT_EQ(json["rules"].size(), STATUS_RULE_COUNT);
        EXPECT_EQ(json.contains("teams"), teams);
        EXPECT_EQ(json.contains("scorelimit"), teams);
        if (teams)
        {
            EXPECT_EQ(json["teams"][1], (nlohmann::json{{"enabled", true}, {"score", -1}}));
        }
    }
}
} // namespace
