// Client message intake: datagrams parsed for a connected record, the disconnecting faults,
// movement applied once per client tic, the per-client budgets, the remote console and the
// download requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "client_streams.h"
#include "d_main.h"
#include "d_player.h"
#include "damage_calls.h"
#include "dthinker.h"
#include "fake_clock.h"
#include "g_game.h"
#include "g_level.h"
#include "i_net.h"
#include "i_system.h"
#include "level_fixtures.h"
#include "md5.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "sv_main.h"
#include "sv_rconecho.h"
#include "sv_rproto.h"
#include "sv_teams.h"
#include "tc_messages.h"
#include "test_support.h"
#include "w_wad.h"

namespace
{

// Bob's address differs from this one only in its second member, 0x3931 against 0x3930, so the two
// records share the same host bytes.
const NetAddress ALICE_ADDRESS{{127, 0, 0, 1}, 0x3930};
// Connect stores this text in both records and LoginHash appends it to the password, so a login
// hash made here matches the one the server computes for the record.
const char* const CONNECT_DIGEST = "0123456789ABCDEF0123456789ABCDEF";

// A client datagram: messages written one after another, then parsed for a record.
struct Datagram
{
    // The capacity is one full datagram, so a case can hold as many messages as a client could
    // send at once.
    MessageBuffer buffer{MAX_DATAGRAM};

    // The comma operator writes first and then yields the datagram itself, which lets the messages
    // be chained in the order they go on the wire.
    Datagram& Byte(int value) { return MSG_WriteByte(buffer, value), *this; }
    Datagram& Short(int value) { return MSG_WriteShort(buffer, value), *this; }
    Datagram& Long(int32_t value) { return MSG_WriteLong(buffer, value), *this; }
    Datagram& String(const std::string& text)
    {
        return MSG_WriteString(buffer, text.c_str()), *this;
    }

    // Stands in for the network: the bytes become the current net message and NetFrom the sender
    // before parsing starts, because the parser reads both from globals and not from arguments.
    void SendFrom(player_t& player)
    {
        MSG_LoadNetMessage(buffer.data, buffer.length);
        NetFrom = player.client.address;
        SV_ParseCommands(player);
    }
};

Datagram& Chat(Datagram& d, int mode, const std::string& text)
{
    return d.Byte(clc_chat).Byte(mode).String(text);
}

// The field order has to match what the server reads after clc_userinfo. The long 0x00FF00 is
// fixed, so a test that later finds 0xFF0000 as the colour knows that it did not come from the
// client.
Datagram& UserInfo(Datagram& d, const std::string& name, int team, int32_t gender, int32_t aimdist)
{
    return d.Byte(clc_userinfo)
        .String(name)
        .Byte(team)
        .Long(gender)
        .Long(0x00FF00)
        .String("")
        .Long(aimdist);
}

std::vector<TcPrint> Prints(const player_t& player)
{
    return CS_Only<TcPrint>(CS_Reliable(player));
}

// What the client was told: the last datagram of a disconnected one, else what waits for it.
std::vector<TcPrint> Told(const player_t& player)
{
    // A disconnected record has already had its final datagram sent, so its text is looked up in
    // what went out last and not in the waiting reliable stream.
    if (player.playerstate == PST_DISCONNECT) return CS_Only<TcPrint>(CS_LastSentReliable(player));
    return Prints(player);
}

bool Disconnected(const player_t& player)
{
    return player.playerstate == PST_DISCONNECT;
}

// The settings a test changes come back as they were.
class SavedSettings
{
public:
    // The text is copied for each setting, so later changes to the variable do not touch the saved
    // value.
    SavedSettings(std::initializer_list<cvar_t*> vars)
    {
        for (cvar_t* var : vars)
            m_Saved.emplace_back(var, var->string);
    }
    // ForceSet alone may leave a latched setting pending; C_SetLatchedCvars makes the restored
    // values current before the next test reads them.
    ~SavedSettings()
    {
        for (auto& [var, text] : m_Saved)
            var->ForceSet(text.c_str());
        C_SetLatchedCvars();
    }

private:
    std::vector<std::pair<cvar_t*, std::string>> m_Saved;
};

// Applies the latch at once, so that a latched setting such as maxplayers counts from the next
// statement and not from the next level.
void SetSetting(cvar_t& var, const std::string& text)
{
    var.ForceSet(text.c_str());
    C_SetLatchedCvars();
}

// Connected records without bodies; Alice sends, Bob shows what the others are sent.
class IntakeTest : public ::testing::Test
{
protected:
    // The fake clock starts before anything reads the time. Tests that loop over cases call
    // TearDown and SetUp themselves, so this has to build a complete state from whatever the last
    // case left behind.
    void SetUp() override
    {
        FC_Start();
        I_MilliTime(); // fixes the clock's origin at the fake millisecond 0
        GameState = GS_LEVEL;
        GameTic = 0;
        players.clear();
        // m_Alice is a pointer into players and is taken before Bob is added. Without the reserved
        // room the second allocation could move the records and leave that pointer dangling.
        players.reserve(4);
        SetSetting(maxplayers, "16");
        m_Alice = &Connect("Alice", ALICE_ADDRESS);
        m_Bob = &Connect("Bob", NetAddress{{127, 0, 0, 1}, 0x3931});
    }

    // The team flags live outside the records, so clearing players does not reset them; a team
    // enabled by one case would otherwise still be open to the next.
    void TearDown() override
    {
        players.clear();
        for (int team = 0; team < NUMTEAMS; ++team)
            SV_SetTeamEnabled(team, false);
        // The suites after this one run on the real clock.
        I_SetMilliCounter(nullptr);
        // The origin was fixed against the fake counter, so it is dropped once that counter is
        // gone and not carried over to real time.
        I_ResetClock();
    }

    // Builds a record as it stands after a finished connection, without running the handshake. The
    // player is a spectator and has no body; BodyIntakeTest spawns one where it is needed.
    static player_t& Connect(const char* name, const NetAddress& address)
    {
        player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
        player.client.address = address;
        player.client.version = PROTOCOL_VERSION;
        player.client.connect_digest = CONNECT_DIGEST;
        player.playerstate = PST_SPECTATE;
        strcpy(player.userinfo.netname, name);
        return player;
    }

    // Sends as Alice and returns what the console printed meanwhile. The capture lasts only for
    // this call, so text printed by the setup never reaches a check.
    std::string Parse(Datagram& datagram)
    {
        ConsoleCapture console;
        datagram.SendFrom(*m_Alice);
        return console.Text();
    }

    // Saved when the fixture is constructed and restored when it is destroyed, after the last
    // TearDown. Calling TearDown and SetUp inside a test restores nothing, so a case sets each
    // value it depends on.
    SavedSettings m_Saved{&waddownload, &sv_cheats, &rcon_password, &teamplay, &hostname};
    player_t* m_Alice = nullptr;
    player_t* m_Bob = nullptr;
};

// One row of the table: what is written, whether Alice is dropped, and what the console must and
// must not show. An empty fragment or an empty check function is skipped by the loop.
struct IntakeCase
{
    const char* name;
    std::function<void(Datagram&)> write;
    bool disconnects;
    std::string printed; // a fragment the console shows, or empty
    std::string absent;  // a fragment it must not show, or empty
    std::function<void(const player_t& alice, const player_t& bob)> check;
};

// The two lengths sit on either side of the limit: 128 characters are passed on whole, while 129
// are dropped entirely and not shortened. The different letters keep the texts apart.
const std::string CHAT_128(128, 'a');
const std::string CHAT_129(129, 'b');

// Rows pair a limit with what lies beyond it. A rate of 100 is raised to 500 and 9000 lowered to
// 8000. With the clock at 1000, a pong of 980 gives 20 ms, while 0 (1000 ms old) and 2000 (ahead
// of the clock) both give 999.
std::vector<IntakeCase> IntakeCases()
{
    // Several rows put a valid or faulty message after the one under test to show where parsing
    // stops or goes on. After unknown type 12 the rate stays 0; skiprest swallows the bytes 12 and
    // 0, each of which would disconnect; after the status bytes the rate of 600 is still applied.
    return {
        {"only the leave byte",
         [](Datagram& d) { Chat(d.Byte(clc_leave), 0, "after"); },
         true,
         "client Alice disconnected",
         "after",
         {}},
        {"rate below the range",
         [](Datagram& d) { d.Byte(clc_rate).Long(100); },
         false,
         {},
         {},
         [](const player_t& a, const player_t&) { EXPECT_EQ(a.client.rate, 500); }},
        {"rate above the range",
         [](Datagram& d) { d.Byte(clc_rate).Long(9000); },
         false,
         {},
         {},
         [](const player_t& a, const player_t&) { EXPECT_EQ(a.client.rate, 8000); }},
        {"chat of 128 characters",
         [](Datagram& d) { Chat(d, 0, CHAT_128); },
         false,
         "Alice: " + CHAT_128,
         {},
         [](const player_t&, const player_t& b) {
             // The line sent to clients ends in a newline and has the sender's name in front; the
             // comparison covers the whole list, so a second copy would fail it too.
             EXPECT_EQ(Prints(b),
                       (std::vector<TcPrint>{{PRINT_CHAT, "Alice: " + CHAT_128 + "\n"}}));
         }},
        {"chat of 129 characters",
         [](Datagram& d) { Chat(d, 0, CHAT_129); },
         false,
         {},
         "Alice:",
         [](const player_t&, const player_t& b) { EXPECT_TRUE(Prints(b).empty()); }},
        {"empty chat",
         [](Datagram& d) { Chat(d, 0, ""); },
         false,
         {},
         "Alice:",
         [](const player_t&, const player_t& b) { EXPECT_TRUE(Prints(b).empty()); }},
        {"team chat", [](Datagram& d) { Chat(d, 1, "go"); }, false, "Alice> go", "Alice: go", {}},
        {"chat text is no format",
         [](Datagram& d) { Chat(d, 0, "%s%n%d"); },
         false,
         "Alice: %s%n%d",
         {},
         {}},
        {"pong echoing a time ahead",
         [](Datagram& d) { d.Byte(clc_pong).Long(2000); },
         false,
         {},
         {},
         [](const player_t& a, const player_t&) { EXPECT_EQ(a.ping, 999); }},
        {"pong of 20 ms",
         [](Datagram& d) { d.Byte(clc_pong).Long(980); },
         false,
         {},
         {},
         [](const player_t& a, const player_t&) { EXPECT_EQ(a.ping, 20); }},
        {"pong a second old",
         [](Datagram& d) { d.Byte(clc_pong).Long(0); },
         false,
         {},
         {},
         [](const player_t& a, const player_t&) { EXPECT_EQ(a.ping, 999); }},
        {"userinfo cut short",
         [](Datagram& d) { d.Byte(clc_userinfo).String("Carol").Byte(1).Short(0); },
         true,
         "SV_ReadClientMessage: badread (5)",
         {},
         [](const player_t& a, const player_t&) { EXPECT_STREQ(a.userinfo.netname, "Alice"); }},
        {"userinfo values kept in range",
         [](Datagram& d) { UserInfo(d, "Carolina-the-Great", TEAM_NONE, -5, 9000); },
         false,
         {},
         {},
         [](const player_t& a, const player_t& b)
         {
             // 18 characters were sent and 15 are kept.
             EXPECT_STREQ(a.userinfo.netname, "Carolina-the-Gr");
             // Both ends of the ranges are covered here: gender -5 is raised to 0 and the aim
             // distance 9000 is lowered to 5000.
             EXPECT_EQ(a.userinfo.gender, 0);
             EXPECT_EQ(a.userinfo.aimdist, 5000);
             // Bob must get one update carrying the shortened name, which shows that the values
             // are brought into range before they are passed on.
             const std::vector<TcPlayerInfo> infos = CS_Only<TcPlayerInfo>(CS_Reliable(b));
             ASSERT_EQ(infos.size(), 1u);
             EXPECT_EQ(infos[0].netname, "Carolina-the-Gr");
             EXPECT_EQ(infos[0].player, a.number);
         }},
        {"gender above 2",
         [](Datagram& d) { UserInfo(d, "Alice", TEAM_NONE, 7, 0); },
         false,
         {},
         {},
         [](const player_t& a, const player_t&) { EXPECT_EQ(a.userinfo.gender, 2); }},
        {"unknown type 12",
         [](Datagram& d) { d.Byte(12).Byte(clc_rate).Long(100); },
         true,
         "SV_ParseCommands: Unknown client message 12.",
         {},
         [](const player_t& a, const player_t&) { EXPECT_EQ(a.client.rate, 0); }},
        {"unknown type 0",
         [](Datagram& d) { d.Byte(0); },
         true,
         "SV_ParseCommands: Unknown client message 0.",
         {},
         {}},
        {"skiprest takes the rest",
         [](Datagram& d) { d.Byte(clc_skiprest).Byte(12).Byte(0); },
         false,
         {},
         "Unknown",
         {}},
        {"status then the rest as messages",
         [](Datagram& d)
         { d.Byte(clc_status).Byte(0xD6).Byte(0x54).Byte(0).Byte(clc_rate).Long(600); },
         false,
         {},
         {},
         [](const player_t& a, const player_t&) { EXPECT_EQ(a.client.rate, 600); }},
        {"cheat flags without sv_cheats",
         [](Datagram& d) { d.Byte(clc_cheatflags).Byte(2); },
         false,
         {},
         {},
         [](const player_t& a, const player_t&) { EXPECT_EQ(a.cheats, 0); }},
        {"download request with downloads disabled",
         [](Datagram& d) { d.Byte(clc_download).String("DATA.WAD").String("").Long(0); },
         true,
         {},
         {},
         [](const player_t& a, const player_t&)
         {
             // Alice is disconnected by now, so Told reads the refusal from the last datagram sent
             // to her.
             EXPECT_EQ(Told(a),
                       (std::vector<TcPrint>{{PRINT_NORMAL, "Server: Downloading is disabled\n"}}));
         }},
    };
}

TEST_F(IntakeTest, EachMessageIsAppliedOrDisconnectsTheSender)
{
    for (const IntakeCase& c : IntakeCases())
    {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each case first takes that state down and
        // then builds its own. The framework's own TearDown cleans up after the last case.
        TearDown();
        SetUp();
        // Downloads and cheats are off for the whole table, since two rows test exactly the
        // refusal that follows from it.
        SetSetting(waddownload, "0");
        SetSetting(sv_cheats, "0");
        FC_SetTic(TICS_PER_SECOND); // the millisecond clock reads 1000
        Datagram datagram;
        c.write(datagram);
        const std::string printed = Parse(datagram);
        EXPECT_EQ(Disconnected(*m_Alice), c.disconnects);
        // A fault in one client's datagram must not drop anybody else.
        EXPECT_FALSE(Disconnected(*m_Bob));
        if (!c.printed.empty())
        {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
        if (!c.absent.empty())
        {
            EXPECT_EQ(printed.find(c.absent), std::string::npos) << printed;
        }
        if (c.check) c.check(*m_Alice, *m_Bob);
    }
}

// The counterpart of the table row that sends a flag with sv_cheats at 0 and finds the cheats
// unchanged.
TEST_F(IntakeTest, CheatFlagsAreTakenOnlyWithCheatsOn)
{
    SetSetting(sv_cheats, "1");
    Datagram datagram;
    datagram.Byte(clc_cheatflags).Byte(CF_GODMODE);
    Parse(datagram);
    EXPECT_EQ(m_Alice->cheats, CF_GODMODE);
}

// One kind of limited message. The number n goes into the text, name or team choice, so that
// successive messages are not all alike.
struct BudgetCase
{
    const char* name;
    std::function<void(Datagram&, int)> write; // the n-th message of its kind
    int32_t limit;
    const char* notice;
    size_t shownToBob = 1; // messages each accepted one puts in Bob's stream
};

// Every accepted message shows in Bob's stream, so his stream counts them.
TEST_F(IntakeTest, BudgetsDropTheExcessWithOneNoticePerSecond)
{
    const std::vector<BudgetCase> cases = {
        {"chat", [](Datagram& d, int n) { Chat(d, 0, "line " + std::to_string(n)); },
         CHAT_LINES_PER_SECOND, "Too many chat messages"},
        {"userinfo", [](Datagram& d, int n) { UserInfo(d, "Alice" + std::to_string(n), 4, 0, 0); },
         USERINFO_CHANGES_PER_SECOND, "Too many user information changes"},
        {"team", [](Datagram& d, int n) { d.Byte(clc_team).Byte(n % 2); }, TEAM_CHANGES_PER_SECOND,
         "Too many team changes", 2},
    };
    // Each kind goes through three moments: a flood within one tic, one more message in the last
    // tic of the same second, and one as soon as a full second has passed.
    for (const BudgetCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Both teams have to be open, because the team messages ask for 0 and 1 in turn.
        SV_SetTeamEnabled(0, true);
        SV_SetTeamEnabled(1, true);
        GameTic = 100;
        Datagram flood;
        // Two messages more than the limit are sent, so a notice for each dropped message would
        // show up as a count of 2.
        for (int n = 0; n < c.limit + 2; ++n)
            c.write(flood, n);
        Parse(flood);
        // A team change puts two messages in Bob's stream, so its expected total is twice the
        // limit; for the other kinds the total is the limit itself.
        const size_t shown = static_cast<size_t>(c.limit) * c.shownToBob;
        EXPECT_EQ(CS_Reliable(*m_Bob).size(), shown);
        const std::vector<TcPrint> notices = Prints(*m_Alice);
        const auto noticed = std::count_if(notices.begin(), notices.end(),
                                           [&](const TcPrint& p)
                                           { return p.text.find(c.notice) != std::string::npos; });
        EXPECT_EQ(noticed, 1);

        // Still within the same second: dropped, without another notice.
        GameTic = 100 + TICS_PER_SECOND - 1;
        // Alice's stream is emptied to make a second notice visible. Bob's is left alone, so his
        // total keeps growing across the three steps.
        SZ_Clear(m_Alice->client.reliable);
        Datagram late;
        c.write(late, c.limit + 2);
        Parse(late);
        EXPECT_EQ(CS_Reliable(*m_Bob).size(), shown);
        EXPECT_TRUE(Prints(*m_Alice).empty());

        // The first tic of the next second: the budget is open again and exactly one more accepted
        // message is added to the earlier total.
        GameTic = 100 + TICS_PER_SECOND;
        Datagram next;
        c.write(next, c.limit + 3);
        Parse(next);
        EXPECT_EQ(CS_Reliable(*m_Bob).size(), shown + c.shownToBob);
        EXPECT_FALSE(Disconnected(*m_Alice));
    }
}

// The differences tried are in the first character, in the last, in length either way and in
// letter case. Two empty texts do match, so the comparison alone does not refuse an empty
// password.
TEST(HashesMatch, ComparesWholeTexts)
{
    struct Case
    {
        const char* expected;
        const char* received;
        bool match;
    };
    const Case cases[] = {
        {"ABCDEF", "ABCDEF", true},   {"ABCDEF", "XBCDEF", false},
        {"ABCDEF", "ABCDEX", false},  {"ABCDEF", "ABCDE", false},
        {"ABCDEF", "ABCDEFG", false}, {"ABCDEF", "abcdef", false},
        {"ABCDEF", "", false},        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SV_HashesMatch(c.expected, c.received), c.match)
            << c.expected << " vs " << c.received;
}

// The hash covers the password followed directly by the connection digest, so it is valid only for
// a record holding that digest. Its hex letters are upper case, which is why the lowered form
// fails as a login.
std::string LoginHash(const std::string& password)
{
    return MD5_HexOfText(password + CONNECT_DIGEST);
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char may hold.
std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Login hashes are refused in this form, while download digests are accepted in it.
std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Goes through the accepted hash and four refusals, and checks the flag, the log line with the
// address and the reply for each.
TEST_F(IntakeTest, RemoteConsoleLoginNeedsTheHashOfPasswordAndDigest)
{
    struct Case
    {
        const char* name;
        const char* password;
        std::string sent;
        bool authorised;
    };
    // With no password set, the correct hash for an empty password is sent and still refused, so
    // an unset password closes the remote console and does not open it to everyone.
    const Case cases[] = {
        {"right hash", "s3cret", LoginHash("s3cret"), true},
        {"wrong password", "s3cret", LoginHash("guess"), false},
        {"lower-case hash", "s3cret", LowerCase(LoginHash("s3cret")), false},
        {"no password set", "", LoginHash(""), false},
        {"empty hash", "s3cret", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        SetSetting(rcon_password, c.password);
        Datagram datagram;
        datagram.Byte(clc_rconlogin).String(c.sent);
        const std::string printed = Parse(datagram);
        EXPECT_EQ(m_Alice->client.rcon_authorised, c.authorised);
        const std::string address = NET_AddressToString(ALICE_ADDRESS);
        const std::string expected =
            (c.authorised ? "rcon login from " : "rcon login failed from ") + address;
        EXPECT_NE(printed.find(expected), std::string::npos) << printed;
        const std::vector<TcPrint> refusal{{PRINT_NORMAL, "Bad password\n"}};
        // A successful login gets no reply; a failed one gets exactly one line, the same whatever
        // the reason.
        EXPECT_EQ(Told(*m_Alice), c.authorised ? std::vector<TcPrint>{} : refusal);
        // An empty password is left out because searching for an empty text succeeds at position 0
        // and the check would fail on any output.
        if (*c.password)
        {
            EXPECT_EQ(printed.find(c.password), std::string::npos);
        }
        EXPECT_FALSE(Disconnected(*m_Alice));
    }
}

// The check at the head of the loop shows that Alice is still connected before each attempt, the
// last one included, so it is the final failure and no earlier one that drops her.
TEST_F(IntakeTest, FifthFailedLoginDisconnects)
{
    SetSetting(rcon_password, "s3cret");
    for (int attempt = 1; attempt <= MAX_FAILED_RCON_LOGINS; ++attempt)
    {
        EXPECT_FALSE(Disconnected(*m_Alice)) << attempt;
        Datagram datagram;
        datagram.Byte(clc_rconlogin).String(LoginHash("try" + std::to_string(attempt)));
        Parse(datagram);
    }
    EXPECT_TRUE(Disconnected(*m_Alice));
    EXPECT_FALSE(m_Alice->client.rcon_authorised);
}

// An unauthorised command leaves the setting alone and gets no answer. The second datagram holds
// both login and command, so the authorisation has to count for the very next message.
TEST_F(IntakeTest, RemoteCommandsRunOnlyWhenAuthorised)
{
    SetSetting(rcon_password, "s3cret");
    SetSetting(hostname, "Before");
    Datagram refused;
    refused.Byte(clc_rcon).String("hostname Refused");
    Parse(refused);
    EXPECT_EQ(hostname.string, "Before");
    EXPECT_TRUE(Prints(*m_Alice).empty());

    Datagram accepted;
    accepted.Byte(clc_rconlogin).String(LoginHash("s3cret"));
    accepted.Byte(clc_rcon).String("hostname Accepted");
    Parse(accepted);
    EXPECT_EQ(hostname.string, "Accepted");
}

// The kick marks the record that is being parsed as disconnected, and the parser has to notice
// this before it reads on. The rate of 600 lies within the accepted range, so it would show up
// unchanged if the rest were still handled.
TEST_F(IntakeTest, RemoteCommandRemovingItsSenderEndsTheDatagram)
{
    SetSetting(rcon_password, "s3cret");
    Datagram datagram;
    datagram.Byte(clc_rconlogin).String(LoginHash("s3cret"));
    datagram.Byte(clc_rcon).String("kick " + std::to_string(m_Alice->number));
    datagram.Byte(clc_rate).Long(600);
    Parse(datagram);
    EXPECT_TRUE(Disconnected(*m_Alice));
    EXPECT_NE(m_Alice->client.rate, 600);
}

TEST_F(IntakeTest, EchoGoesToAuthorisedClientsAtLevelOne)
{
    // The flag is set directly, as only the copying is tested here and not the login.
    m_Alice->client.rcon_authorised = true;
    SV_CopyToRemoteConsoles("[12:00:00] map MAP02\n");
    EXPECT_EQ(Prints(*m_Alice), (std::vector<TcPrint>{{PRINT_HIGH, "[12:00:00] map MAP02\n"}}));
    EXPECT_TRUE(CS_Reliable(*m_Bob).empty());
}

// A long listing must not overflow the reliable stream: what fits goes, then one line counts
// the rest, and the next datagram has the room again.
TEST_F(IntakeTest, TheEchoFillsHalfADatagramThenCountsWhatDidNotFit)
{
    m_Alice->client.rcon_authorised = true;
    // The timestamp takes 11 characters, the text 50 and the newline one, so 200 lines come to
    // 12400 characters before any message overhead.
    const std::string line = "[12:00:00] " + std::string(50, 'v') + "\n";
    constexpr int LINES = 200;
    for (int i = 0; i < LINES; ++i)
        SV_CopyToRemoteConsoles(line.c_str());
    // How many lines fit follows from RCON_ECHO_ROOM and the message overhead, so the number is
    // measured here and used below in place of a fixed one.
    const size_t fitted = Prints(*m_Alice).size();
    EXPECT_GT(fitted, 0u);
    EXPECT_LT(fitted, static_cast<size_t>(LINES));
    EXPECT_LE(m_Alice->client.reliable.length, RCON_ECHO_ROOM);

    SV_EndRemoteConsoleEcho(*m_Alice);
    const std::vector<TcPrint> sent = Prints(*m_Alice);
    ASSERT_EQ(sent.size(), fitted + 1);
    for (size_t i = 0; i < fitted; ++i)
        ASSERT_EQ(sent[i], (TcPrint{PRINT_HIGH, line})) << i;
    EXPECT_TRUE(StartsWithTimestamp(sent.back().text)) << sent.back().text;
    // The first 11 characters are the timestamp, in the form "[12:00:00] ", and are cut off
    // because the time varies. If 60 lines had fitted, the rest would read "140 lines not sent".
    EXPECT_EQ(sent.back().text.substr(11), std::to_string(LINES - fitted) + " lines not sent\n");
    // The closing line has to stay within the same limit, so the echo must keep room for it while
    // it is still taking lines.
    EXPECT_LE(m_Alice->client.reliable.length, RCON_ECHO_ROOM);

    // The datagram went; the next one carries the echo again, and no count without a loss.
    SZ_Clear(m_Alice->client.reliable);
    SV_CopyToRemoteConsoles(line.c_str());
    SV_EndRemoteConsoleEcho(*m_Alice);
    EXPECT_EQ(Prints(*m_Alice), (std::vector<TcPrint>{{PRINT_HIGH, line}}));
}

// Without words the command prints nothing at all. The two spaces between the words come out as
// one, since the words are split and joined again.
TEST_F(IntakeTest, SayPrintsTheJoinedWordsToEveryone)
{
    ConsoleCapture console;
    C_RunText("say", false);
    EXPECT_EQ(console.Text(), "");
    C_RunText("say hello  there", false);
    EXPECT_NE(console.Text().find("[console]: hello there"), std::string::npos);
    const std::vector<TcPrint> expected{{PRINT_CHAT, "[console]: hello there\n"}};
    EXPECT_EQ(Prints(*m_Alice), expected);
    EXPECT_EQ(Prints(*m_Bob), expected);
}

// Two loaded files of one name: the first is found for a request without a digest.
class DownloadTest : public IntakeTest
{
protected:
    // The base runs first, then the global file lists are saved and replaced. Each SetUp needs a
    // TearDown before it, or the lists saved would be the test's own.
    void SetUp() override
    {
        IntakeTest::SetUp();
        m_SavedFiles = WadFiles;
        m_SavedDigests = WadDigests;
        m_SavedNames = WadNames;
        // The sizes of 100 and 200 bytes give the offset cases their limits, and the different
        // contents give the two files different digests.
        m_Dir.Write("first.wad", std::string(100, 'x'));
        m_Dir.Write("second.wad", std::string(200, 'y'));
        // The three lists run in parallel: the same index gives the path, digest and name of one
        // file. The files must exist by now because W_MD5 reads them.
        WadFiles = {m_Dir.File("first.wad"), m_Dir.File("second.wad")};
        WadDigests = {W_MD5(WadFiles[0]), W_MD5(WadFiles[1])};
        WadNames = {"DATA.WAD", "DATA.WAD"};
        SetSetting(waddownload, "1");
    }
    void TearDown() override
    {
        WadFiles = m_SavedFiles;
        WadDigests = m_SavedDigests;
        WadNames = m_SavedNames;
        IntakeTest::TearDown();
    }

    // An empty digest means that the client names none; the console text is returned so that the
    // announcement can be checked.
    std::string Request(const std::string& name, const std::string& digest, int32_t offset)
    {
        Datagram datagram;
        datagram.Byte(clc_download).String(name).String(digest).Long(offset);
        return Parse(datagram);
    }

    TempDir m_Dir;
    std::vector<std::string> m_SavedFiles, m_SavedDigests, m_SavedNames;
};

// The offset may equal the file's length, so 100 of 100 bytes is accepted while 101 and -1 are
// refused. Names must match exactly, but digests are sent here in lower case and still match.
TEST_F(DownloadTest, RequestsChooseOnlyLoadedFiles)
{
    struct Case
    {
        const char* name;
        std::string file;
        int digest; // -1 none, else the digest of that file, lower case
        int32_t offset;
        int chosen; // -1 refused
        bool byPath = false;
    };
    const Case cases[] = {
        {"name without digest", "DATA.WAD", -1, 0, 0},
        {"digest of the second", "DATA.WAD", 1, 10, 1},
        {"offset at the end", "DATA.WAD", 0, 100, 0},
        {"offset beyond the end", "DATA.WAD", 0, 101, -1},
        {"negative offset", "DATA.WAD", -1, -1, -1},
        {"name in other case", "data.wad", -1, 0, -1},
        {"unknown name", "OTHER.WAD", -1, 0, -1},
        {"path instead of a name", "", -1, 0, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The path is known only once SetUp has filled WadFiles, so the table carries a flag and
        // the text is filled in here.
        const std::string file = c.byPath ? WadFiles[0] : c.file;
        const std::string digest = c.digest < 0 ? "" : LowerCase(WadDigests[size_t(c.digest)]);
        const std::string printed = Request(file, digest, c.offset);
        EXPECT_EQ(Disconnected(*m_Alice), c.chosen < 0);
        if (c.chosen < 0)
        {
            // The refusal reads the same for a bad offset, an unknown name and a path, so the
            // client does not learn which of them was wrong.
            EXPECT_EQ(Told(*m_Alice),
                      (std::vector<TcPrint>{{PRINT_NORMAL, "Server: Bad wad request\n"}}));
            EXPECT_EQ(m_Alice->client.download_path, "");
            continue;
        }
        EXPECT_EQ(m_Alice->playerstate, PST_DOWNLOAD);
        EXPECT_EQ(m_Alice->client.download_path, WadFiles[size_t(c.chosen)]);
        EXPECT_EQ(m_Alice->client.download_offset, c.offset);
        const std::string line =
            "> client " + std::to_string(m_Alice->number) + " is downloading DATA.WAD";
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
    }
}

// The second request only moves the offset to 50. The third uses the same name but the digest of
// the other file, so it counts as a new download and is announced.
TEST_F(DownloadTest, RepeatedRequestOfTheSameFileIsNotAnnouncedAgain)
{
    Request("DATA.WAD", "", 0);
    EXPECT_EQ(Request("DATA.WAD", "", 50).find("is downloading"), std::string::npos);
    EXPECT_EQ(m_Alice->client.download_offset, 50);
    EXPECT_NE(Request("DATA.WAD", UpperCase(WadDigests[1]), 0).find("is downloading"),
              std::string::npos);
}

// Bodies on a small room: moves, the kills of team changes and downloads.
const char* const ROOM = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,1024,1024\n";
// The middle of the 1024-unit room, far enough from the walls that a single move is not stopped by
// one.
constexpr int16_t START_X = 512, START_Y = 512;
// A walk of 800 gives about 5800 units of momentum after friction; the leak is a few units.
constexpr fixed_t MOVED = FRACUNIT / 64;

// Adds a loaded level, a spawned body for Alice and recorded damage calls. The map files are
// written once for the suite, while the level itself is loaded again for each test or case.
class BodyIntakeTest : public IntakeTest
{
protected:
    static void SetUpTestSuite()
    {
        s_Dir = new TempDir;
        LF_LoadMaps(*s_Dir, {ROOM});
    }
    static void TearDownTestSuite() { delete s_Dir; }

    void SetUp() override
    {
        // The level comes first because spawning the body needs it, and LevelState is cleared so
        // that its time starts again at 0. The spawn has to follow the base SetUp, which creates
        // Alice's record.
        P_LoadLevelData("MAP01");
        LevelState = {};
        IntakeTest::SetUp();
        DC_StartRecording();
        mapthing2_t start{};
        start.x = START_X;
        start.y = START_Y;
        start.type = 1;
        m_Alice->playerstate = PST_REBORN;
        P_SpawnPlayer(*m_Alice, start);
        ASSERT_NE(m_Alice->mo.get(), nullptr);
    }

    // Takes things down from the top: the records that refer to bodies go first, then the
    // thinkers, then the links and level data that the bodies were using.
    void TearDown() override
    {
        DC_StopRecording();
        IntakeTest::TearDown();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        P_ClearSecNodes();
        AActor::ClearTIDHash();
        P_FreeLevelData();
    }

    static TempDir* s_Dir;
    // Saved in addition to the settings of the base fixture, because the movement tests change
    // these two as well.
    SavedSettings m_Moves{&freelook, &sv_speedhackfix};
};
TempDir* BodyIntakeTest::s_Dir = nullptr;

// The defaults describe a player doing nothing, so a test names only the fields it needs.
// Designated initialisers must keep the order in which the members are declared.
struct Command
{
    int buttons = 0;
    int yaw = 0;
    int pitch = 0;
    int forward = 0;
    int side = 0;
    int impulse = 0;
};

// Each move carries the previous command before the current one, so that the server can make up
// for a lost datagram. A command takes 10 bytes and the whole message 25.
Datagram& Move(Datagram& d, int32_t tic, const Command& lost, const Command& current)
{
    d.Byte(clc_move).Long(tic);
    for (const Command& c : {lost, current})
        d.Byte(c.buttons).Short(c.yaw).Short(c.pitch).Short(c.forward).Short(c.side).Byte(
            c.impulse);
    return d;
}

// With tic 10 handled last, tic 13 leaves a gap and both commands run, while tic 11 follows
// directly and only the current one does. A last tic of 0 means no move yet, so tic 5 does not
// count as a gap.
TEST_F(BodyIntakeTest, MovesApplyOncePerNewerClientTic)
{
    struct Case
    {
        const char* name;
        int32_t last;
        int32_t tic;
        int copies;
        int16_t forward;
        bool lostRuns;
        bool currentRuns;
        bool disconnects;
    };
    // The limit on forward speed includes 12800 itself; one more in either direction disconnects
    // the sender.
    const Case cases[] = {
        {"three tics on: both", 10, 13, 1, 800, true, true, false},
        {"one tic on: the current only", 10, 11, 1, 800, false, true, false},
        {"equal tic: nothing", 10, 10, 1, 800, false, false, false},
        {"older tic: nothing", 10, 9, 1, 800, false, false, false},
        {"copies of one tic: once", 10, 11, 4, 800, false, true, false},
        {"first move: the current only", 0, 5, 1, 800, false, true, false},
        {"first move at tic 0: nothing", 0, 0, 1, 800, false, false, false},
        {"forward 12800 accepted", 10, 11, 1, 12800, false, true, false},
        {"forward 12801 cheats", 10, 11, 1, 12801, false, false, true},
        {"forward -12801 cheats", 10, 11, 1, -12801, false, false, true},
    };
    // Filled by the row for one tic on and compared in the row with four copies, so the first has
    // to stay ahead of the second in the table.
    fixed_t singleMomentum = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A value other than 0, so that a last_move_tic that was set can be told from one left
        // untouched.
        GameTic = 77;
        m_Alice->client.last_client_tic = c.last;
        AActor* body = m_Alice->mo.get();
        Datagram datagram;
        // The lost command strafes and the current one walks: the momentum tells which ran.
        for (int i = 0; i < c.copies; ++i)
            Move(datagram, c.tic, Command{.side = 800}, Command{.forward = c.forward});
        const std::string printed = Parse(datagram);
        EXPECT_EQ(Disconnected(*m_Alice), c.disconnects);
        EXPECT_EQ(printed.find("Alice tried to cheat!") != std::string::npos, c.disconnects);
        // For a disconnected sender there is no movement left to check.
        if (c.disconnects) continue;
        // The thrust of a move along one axis leaks a trace into the other through the tables.
        EXPECT_EQ(std::abs(body->momy) > MOVED, c.lostRuns);
        // The body faces along x, so walking shows in momx and strafing in momy. The threshold of
        // 1024 lies well above the leak of a few units and well below the roughly 5800 of a real
        // move.
        EXPECT_EQ(std::abs(body->momx) > MOVED, c.currentRuns);
        const bool moved = c.lostRuns || c.currentRuns;
        EXPECT_EQ(m_Alice->client.last_client_tic, moved ? c.tic : c.last);
        EXPECT_EQ(m_Alice->client.last_move_tic, moved ? 77 : 0);
        if (c.tic == 11 && c.forward == 800 && c.copies == 1) singleMomentum = body->momx;
        if (c.copies > 1)
        {
            // Four copies of one tic give exactly the momentum of one, so repeating a datagram
            // does not make a player faster.
            EXPECT_EQ(body->momx, singleMomentum);
        }
    }
}

// With sv_speedhackfix on, the turn is applied at once but the walk is only stored in cmd, so the
// momentum is still 0 after parsing. Angles arrive as their upper 16 bits: 0x4000 becomes
// 0x40000000, which is ANG90.
TEST_F(BodyIntakeTest, MovesTurnTheBodyAndWaitForTheTicWithTheFix)
{
    SetSetting(freelook, "1");
    SetSetting(sv_speedhackfix, "1");
    Datagram datagram;
    Move(datagram, 1, {},
         {.buttons = BT_ATTACK, .yaw = 0x4000, .pitch = 0x0100, .forward = 800, .impulse = 3});
    Parse(datagram);
    const AActor* body = m_Alice->mo.get();
    EXPECT_EQ(body->angle, ANG90);
    EXPECT_EQ(body->pitch, 0x01000000u);
    EXPECT_EQ(m_Alice->cmd.buttons, BT_ATTACK);
    EXPECT_EQ(m_Alice->cmd.forwardmove, 800);
    EXPECT_EQ(m_Alice->cmd.impulse, 3);
    EXPECT_EQ(body->momx, 0);
    EXPECT_EQ(m_Alice->client.last_client_tic, 1);
}

TEST_F(BodyIntakeTest, PitchNeedsFreelookAndTheDeadDoNotTurn)
{
    SetSetting(freelook, "0");
    Datagram look;
    Move(look, 1, {}, {.pitch = 0x0100});
    // Set to a value other than 0 beforehand, to show that without freelook the pitch is reset to
    // 0 and not just left alone.
    m_Alice->mo->pitch = 0x12345678;
    Parse(look);
    EXPECT_EQ(m_Alice->mo->pitch, 0u);

    m_Alice->playerstate = PST_DEAD;
    m_Alice->mo->angle = 0;
    Datagram turn;
    Move(turn, 2, {}, {.yaw = 0x4000});
    Parse(turn);
    EXPECT_EQ(m_Alice->mo->angle, 0u);
    // The move of a dead player still counts as handled, although it does not turn the body.
    EXPECT_EQ(m_Alice->client.last_client_tic, 2);
}

// The jump from tic 10 to 13 would normally run the lost command too. Here neither command moves
// or turns the body, yet the tic advances, so these moves are not made up for later.
TEST_F(BodyIntakeTest, DuringTheIntermissionOnlyTheButtonsAreTaken)
{
    GameState = GS_INTERMISSION;
    m_Alice->client.last_client_tic = 10;
    m_Alice->mo->angle = 0;
    Datagram datagram;
    Move(datagram, 13, {.side = 800}, {.buttons = BT_USE, .yaw = 0x4000, .forward = 800});
    Parse(datagram);
    EXPECT_EQ(m_Alice->cmd.buttons, BT_USE);
    EXPECT_EQ(m_Alice->cmd.sidemove, 0);
    EXPECT_EQ(m_Alice->mo->angle, 0u);
    EXPECT_EQ(m_Alice->mo->momx, 0);
    EXPECT_EQ(m_Alice->client.last_client_tic, 13);
}

TEST_F(BodyIntakeTest, SuicideAndSpectateRequestsReachTheirHandlers)
{
    LevelState.time = 400;
    // Starts at 0 so that the 400 found at the end can only have come from the spectate request,
    // which copies the level time.
    m_Alice->respawn_time = 0;
    Datagram suicide;
    suicide.Byte(clc_suicide);
    Parse(suicide);
    ASSERT_EQ(DamageCalls.size(), 1u);
    EXPECT_EQ(DamageCalls[0].mod, MOD_SUICIDE);

    Datagram spectate;
    spectate.Byte(clc_spectate).Byte(1);
    Parse(spectate);
    EXPECT_EQ(m_Alice->playerstate, PST_SPECTATE);
    EXPECT_EQ(m_Alice->respawn_time, 400);
}

TEST_F(BodyIntakeTest, ABodyGivenUpDoesNotMove)
{
    // The pointer is taken before the body is given up, so that the corpse can still be examined
    // afterwards.
    AActor* corpse = m_Alice->mo.get();
    P_LeaveBodyBehind(*m_Alice);
    Datagram datagram;
    Move(datagram, 1, {}, {.yaw = 0x4000, .forward = 800});
    Parse(datagram);
    EXPECT_EQ(corpse->angle, 0u);
    EXPECT_EQ(corpse->momx, 0);
    // Unlike the move of a dead player who still has a body, this one is not even counted as
    // handled.
    EXPECT_EQ(m_Alice->client.last_client_tic, 0);
}

// Only team 1 is open, so the request for team 7 ends up there. Coming from team 0, this is a
// change, and the body is killed with 1000 damage that has neither inflictor nor source.
TEST_F(BodyIntakeTest, UserInfoForcedOntoAnotherTeamKillsTheBody)
{
    SetSetting(teamplay, "1");
    SV_SetTeamEnabled(1, true);
    m_Alice->userinfo.team = 0;
    Datagram datagram;
    UserInfo(datagram, "Alice", 7, 0, 0);
    Parse(datagram);
    EXPECT_EQ(m_Alice->userinfo.team, 1);
    // The colour is that of the team and replaces the 0x00FF00 that the client sent.
    EXPECT_EQ(m_Alice->userinfo.color, 0xFF0000);
    ASSERT_EQ(DamageCalls.size(), 1u);
    EXPECT_EQ(DamageCalls[0].target, m_Alice->mo.get());
    EXPECT_EQ(DamageCalls[0].inflictor, nullptr);
    EXPECT_EQ(DamageCalls[0].source, nullptr);
    EXPECT_EQ(DamageCalls[0].damage, 1000);

    DamageCalls.clear();
    Datagram same;
    UserInfo(same, "Alice", 1, 0, 0);
    // A second is let pass so that the message is not dropped by the user information budget; a
    // dropped message would leave DamageCalls empty as well and prove nothing.
    GameTic += TICS_PER_SECOND;
    Parse(same);
    EXPECT_TRUE(DamageCalls.empty());
}

// The file does not exist, yet the kill is recorded: the body dies before the request is checked,
// and the refusal then disconnects the sender.
TEST_F(BodyIntakeTest, DownloadRequestKillsThePlayersBody)
{
    SetSetting(waddownload, "1");
    // Kept from before the request, since the record may no longer refer to the body once it has
    // been handled.
    AActor* body = m_Alice->mo.get();
    Datagram datagram;
    datagram.Byte(clc_download).String("NOSUCH.WAD").String("").Long(0);
    Parse(datagram);
    ASSERT_EQ(DamageCalls.size(), 1u);
    EXPECT_EQ(DamageCalls[0].target, body);
    EXPECT_EQ(DamageCalls[0].damage, 10000);
    EXPECT_EQ(DamageCalls[0].mod, MOD_SUICIDE);
    EXPECT_TRUE(Disconnected(*m_Alice));
}
} // namespace
