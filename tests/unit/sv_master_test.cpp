// Master servers and status replies: heartbeats to a listener on 127.0.0.1, the announced
// port, the master list commands and their texts, the archived lines, and the reply's layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "child_checks.h"
#include "d_main.h"
#include "g_level.h"
#include "i_net.h"
#include "sv_connectionless.h"
#include "sv_main.h"
#include "sv_master.h"
#include "test_support.h"
#include "udp_peer.h"
#include "w_wad.h"

namespace
{
// Gives the six bytes a heartbeat must have: four fixed ones, then the port with its low byte
// first. Port 12345 is 0x3039, so the datagram ends in 0x39, 0x30.
Bytes Heartbeat(uint16_t announced)
{
    return {0xD4,
            0xD6,
            0x54,
            0x00,
            static_cast<uint8_t>(announced),
            static_cast<uint8_t>(announced >> 8)};
}

// A server socket, a listening master on 127.0.0.1 and a clean master list afterwards.
class MasterTest : public ::testing::Test
{
protected:
    // Tick drives the global GameTic itself, so the value from before the test is kept here and
    // put back in TearDown.
    void SetUp() override { m_SavedTic = GameTic; }
    void TearDown() override
    {
        // Both settings are global and the tests change them through Set, so they are put back
        // here rather than leaking into the next test.
        C_RunText("usemasters 1; natport 0", false);
        // The master list outlives the fixture. A master left on it would get heartbeats from
        // later tests and show up in their listings.
        for (const std::string& name : m_Added)
            SV_DelMaster(name.c_str());
        GameTic = m_SavedTic;
    }

    // The listener's port is known only at run time, so the name is built from the socket instead
    // of being written out.
    std::string ListenerName() const { return "127.0.0.1:" + std::to_string(m_Master.Port()); }
    void Add(const std::string& name)
    {
        // Noted down before the command runs, so that TearDown takes the master off the list
        // again.
        m_Added.push_back(name);
        C_RunText(("addmaster " + name).c_str(), false);
    }
    // The heartbeats the ticks from first to last, inclusive, sent to the listener.
    std::vector<Bytes> Tick(int first, int last)
    {
        // The loop variable is the global the ticker reads, and it ends one past last. The
        // listener is emptied once after the loop, so the result covers the whole range and leaves
        // nothing over for the next call.
        for (GameTic = first; GameTic <= last; ++GameTic)
            SV_MasterTicker();
        return m_Master.ReceiveSent();
    }

    // The heartbeats announce this socket's port as long as natport gives no other.
    ServerSocket m_Server;
    UdpPeer m_Master;
    // Names TearDown deletes. A test that runs addmaster without going through Add has to fill
    // this in itself.
    std::vector<std::string> m_Added;

private:
    int m_SavedTic = 0;
};

TEST_F(MasterTest, HeartbeatsGoOutAtTicZeroAndEvery875Tics)
{
    Add(ListenerName());
    const std::vector<Bytes> one{Heartbeat(m_Server.Port())};
    EXPECT_EQ(Tick(0, 0), one);
    // Tics 1 to 874 hold no multiple of 875, so the listener must stay silent.
    EXPECT_EQ(Tick(1, 874), std::vector<Bytes>{});
    EXPECT_EQ(Tick(875, 875), one);
    // Only 1750, which is 2 * 875, falls due in this range.
    EXPECT_EQ(Tick(876, 1750), one);
    // Names are resolved again here; the port the operator gave still holds.
    EXPECT_EQ(Tick(MASTER_RESOLVE_INTERVAL, MASTER_RESOLVE_INTERVAL), one);
}

TEST_F(MasterTest, EveryMasterGetsItsHeartbeat)
{
    UdpPeer second;
    Add(ListenerName());
    Add("localhost:" + std::to_string(second.Port()));
    // Tick reads m_Master alone. The heartbeat to the second peer waits in that peer's own socket
    // until the next line fetches it.
    EXPECT_EQ(Tick(875, 875).size(), 1u);
    EXPECT_EQ(second.ReceiveSent(), std::vector<Bytes>{Heartbeat(m_Server.Port())});
}

TEST_F(MasterTest, HeartbeatAnnouncesTheTranslatedPortWhenOneIsSet)
{
    struct Case
    {
        const char* natport;
        int announced; // -1: the bound port
    };
    // The setting is cut to a whole number before it is looked at: 12345.9 announces 12345, while
    // 0.5 becomes 0 and so counts as not set.
    const Case cases[] = {{"0", -1}, {"12345", 12345}, {"12345.9", 12345}, {"0.5", -1}};
    Add(ListenerName());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.natport);
        natport.Set(c.natport);
        const uint16_t announced =
            c.announced < 0 ? m_Server.Port() : static_cast<uint16_t>(c.announced);
        // Tic 0 is due each time it is played, so every case can use it again without moving the
        // clock on.
        EXPECT_EQ(Tick(0, 0), std::vector<Bytes>{Heartbeat(announced)});
    }
}

TEST_F(MasterTest, UseMastersZeroSendsNothing)
{
    struct Case
    {
        const char* usemasters;
        size_t heartbeats;
    };
    // The value is truncated as well: 0.9 still means off, and 2 sends no more than 1 does.
    const Case cases[] = {{"0", 0}, {"0.9", 0}, {"1", 1}, {"2", 1}};
    Add(ListenerName());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usemasters);
        usemasters.Set(c.usemasters);
        // Tics 0 to 1749 contain two due tics, 0 and 875, hence twice the count in the table.
        EXPECT_EQ(Tick(0, 875 * 2 - 1).size(), c.heartbeats * 2);
    }
}

TEST_F(MasterTest, MasterListCommandsAndTheirTexts)
{
    const std::string listener = ListenerName();
    // The listener's name is already a numeric address with a port, so the resolved form in
    // brackets repeats it.
    const std::string address = "[" + listener + "]";
    struct Case
    {
        std::string command;
        std::string printed;
    };
    // The cases run in order on one list, and each depends on what the earlier ones left there. A
    // missing port or port 0 becomes 15000. Names tell masters apart, not addresses: localhost and
    // LOCALHOST:0 resolve alike, yet both are added. Deleting takes the first entry that starts
    // with the text, whatever its case, so LOC removes localhost and leaves LOCALHOST:0, while
    // "localhost:0:" is longer than the entry and matches nothing.
    const Case cases[] = {
        {"addmaster " + listener, "Added master: " + listener + " " + address + "\n"},
        {"addmaster " + listener,
         "Master " + listener + " " + address + " is already on the list\n"},
        {"addmaster localhost", "Added master: localhost [127.0.0.1:15000]\n"},
        {"addmaster LOCALHOST:0", "Added master: LOCALHOST:0 [127.0.0.1:15000]\n"},
        {"addmaster 300.1.2.3", "Failed to resolve master server: 300.1.2.3, not added\n"},
        {"addmaster 0.0.0.0", "Failed to resolve master server: 0.0.0.0, not added\n"},
        {"addmaster 1host", "Failed to resolve master server: 1host, not added\n"},
        {"addmaster bad_name", "Failed to resolve master server: bad_name, not added\n"},
        {"addmaster \"local host\"", "Failed to resolve master server: local host, not added\n"},
        {"addmaster localhost:70000",
         "Failed to resolve master server: localhost:70000, not added\n"},
        {"addmaster localhost:", "Failed to resolve master server: localhost:, not added\n"},
        {"addmaster :1", "Failed to resolve master server: :1, not added\n"},
        {"addmaster " + std::string(256, 'a'),
         "Failed to resolve master server: " + std::string(256, 'a') + ", not added\n"},
        {"addmaster", ""},
        {"masters", "Use addmaster/delmaster commands to modify this list\n" + listener + " " +
                        address + "\nlocalhost [127.0.0.1:15000]\nLOCALHOST:0 [127.0.0.1:15000]\n"},
        {"delmaster LOC", "Removed master server: localhost\n"},
        {"delmaster", ""},
        {"delmaster nothing", "Failed to remove master: nothing, not in list\n"},
        {"delmaster localhost:0:", "Failed to remove master: localhost:0:, not in list\n"},
        {"masters", "Use addmaster/delmaster commands to modify this list\n" + listener + " " +
                        address + "\nLOCALHOST:0 [127.0.0.1:15000]\n"},
    };
    // What is still on the list after the last case. The commands run directly below, not through
    // Add, so TearDown has to be told.
    m_Added = {listener, "LOCALHOST:0"};
    for (const Case& c : cases)
    {
        // Cut short because one command carries a name of 256 letters.
        SCOPED_TRACE(c.command.substr(0, 40));
        // A new capture for each case, so the text compared comes from this one command.
        ConsoleCapture console;
        C_RunText(c.command.c_str(), false);
        EXPECT_EQ(console.Text(), c.printed);
    }
    ConsoleCapture console;
    // Called directly, not as a console command, so that the return value can be checked along
    // with the silence.
    EXPECT_FALSE(SV_AddMaster(std::string(8192, 'a').c_str()));
    EXPECT_EQ(console.Text(), "") << "a text that long is ignored without a word";
}

TEST_F(MasterTest, ArchivedLinesAddTheSameMastersAgain)
{
    const std::string listener = ListenerName();
    Add(listener);
    Add("localhost");
    TempDir dir;
    const std::string path = dir.File("masters.cfg");
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    SV_ArchiveMasters(file);
    // Closing flushes the buffered text; read any earlier, the file could still be empty.
    fclose(file);
    const std::string archived = ReadFile(path);
    // The name is archived as the operator typed it, in quotes and without the resolved address,
    // so localhost appears without port 15000.
    EXPECT_EQ(archived, "addmaster \"" + listener + "\"\naddmaster \"localhost\"\n");

    // Both masters have to go first. Otherwise the archived lines would only report that they are
    // already on the list, and the listing below would prove nothing.
    C_RunText(("delmaster " + listener + "; delmaster localhost").c_str(), false);
    // The configuration file runs line by line.
    for (size_t start = 0, end; (end = archived.find('\n', start)) != std::string::npos;
         start = end + 1)
        C_RunText(archived.substr(start, end - start).c_str(), false);
    ConsoleCapture console;
    SV_ListMasters();
    EXPECT_EQ(console.Text(), "Use addmaster/delmaster commands to modify this list\n" + listener +
                                  " [" + listener + "]\nlocalhost [127.0.0.1:15000]\n");
}

// The reply read back field by field, as a server browser reads it.
struct ParsedStatus
{
    int32_t magic, token;
    // Filled only when the caller of ReadStatus says the reply has an echo.
    std::optional<int32_t> echo;
    std::string hostname;
    int players, maxplayers;
    std::string mapname;
    std::vector<std::string> files;
    int deathmatch, skill, teamplay, ctf;
    struct Player
    {
        std::string netname;
        // The first three come with the name. The last three come from a second pass over the
        // players near the end of the reply.
        int frags, ping, team, kills, deaths, minutes;
    };
    std::vector<Player> roster;
    std::vector<std::string> digests;
    std::string website;
    // Stays -1 when neither team play nor capture the flag is on, because the reply then leaves
    // the field out.
    int32_t scorelimit = -1;
    std::vector<int32_t> teamScores; // -1 for a disabled team
    int version;
    std::string email;
    int timelimit, minutesLeft, fraglimit;
    Bytes rules;
};

// Copies the reply into the global NetMessage, since the MSG_Read functions read from there, and
// resets the read position and the error flag left by earlier reads. Fields carry no tags, so the
// order of the reads is the format: one read too many or too few shifts everything after it.
ParsedStatus ReadStatus(const MessageBuffer& reply, bool echoed)
{
    SZ_Clear(NetMessage);
    MSG_WriteChunk(NetMessage, reply.data, reply.length);
    MsgReadCount = 0;
    MsgBadRead = false;
    ParsedStatus s;
    s.magic = MSG_ReadLong();
    s.token = MSG_ReadLong();
    // Nothing in the bytes shows whether an echo is present, so the caller has to know. A wrong
    // answer would shift the host name by four bytes.
    if (echoed) s.echo = MSG_ReadLong();
    s.hostname = MSG_ReadString();
    s.players = MSG_ReadByte();
    s.maxplayers = MSG_ReadByte();
    s.mapname = MSG_ReadString();
    // A negative count would turn into a huge size_t, so it is held at 0 and the checks at the end
    // report the fault.
    s.files.resize(static_cast<size_t>(std::max(0, MSG_ReadByte())));
    for (std::string& name : s.files)
        name = MSG_ReadString();
    s.deathmatch = MSG_ReadByte();
    s.skill = MSG_ReadByte();
    s.teamplay = MSG_ReadByte();
    s.ctf = MSG_ReadByte();
    s.roster.resize(static_cast<size_t>(std::max(0, s.players)));
    for (ParsedStatus::Player& p : s.roster)
    {
        p.netname = MSG_ReadString();
        p.frags = MSG_ReadShort();
        p.ping = MSG_ReadLong();
        p.team = MSG_ReadByte();
    }
    // The digests have no count of their own; there is one for each file name read earlier.
    for (size_t i = 0; i < s.files.size(); ++i)
        s.digests.push_back(MSG_ReadString());
    s.website = MSG_ReadString();
    // These fields exist only in the team modes, so the reader must already have teamplay and ctf
    // to know what comes next.
    if (s.teamplay != 0 || s.ctf != 0)
    {
        s.scorelimit = MSG_ReadLong();
        // Each team has a flag byte, and a score follows only when it is 1. A disabled team
        // therefore takes one byte, an enabled one five.
        for (int team = 0; team < 3; ++team)
            s.teamScores.push_back(MSG_ReadByte() == 1 ? MSG_ReadLong() : -1);
    }
    s.version = MSG_ReadShort();
    s.email = MSG_ReadString();
    s.timelimit = MSG_ReadShort();
    s.minutesLeft = MSG_ReadShort();
    s.fraglimit = MSG_ReadShort();
    for (int i = 0; i < 14; ++i)
        s.rules.push_back(static_cast<uint8_t>(MSG_ReadByte()));
    // The same players in the same order as in the first pass, so the index joins the two halves.
    for (ParsedStatus::Player& p : s.roster)
    {
        p.kills = MSG_ReadShort();
        p.deaths = MSG_ReadShort();
        p.minutes = MSG_ReadShort();
    }
    EXPECT_FALSE(MsgBadRead);
    EXPECT_EQ(MSG_BytesLeft(), 0u) << "nothing may follow the last field";
    return s;
}

// Two players and three files: the resource file, the game data and one add-on.
class StatusLayoutTest : public ::testing::Test
{
protected:
    // The status is given m_Names, m_Digests and m_Players, which are ready by now because members
    // are initialized before the constructor's body runs.
    StatusLayoutTest()
    {
        m_Status.token = 0x12345678;
        m_Status.hostname = "Test Server";
        m_Status.maxplayers = 8;
        m_Status.mapname = "MAP07";
        m_Status.fileNames = m_Names;
        m_Status.fileDigests = m_Digests;
        m_Status.deathmatch = 1;
        m_Status.skill = 4;
        m_Status.players = m_Players;
        m_Status.website = "http://example.org/";
        m_Status.scorelimit = 10;
        m_Status.teamEnabled[0] = true;
        m_Status.teamEnabled[2] = true;
        m_Status.teamScore[0] = 3;
        // Team 1 is left disabled but has a score, so a writer that ignored teamEnabled would show
        // up as a 99.
        m_Status.teamScore[1] = 99;
        m_Status.teamScore[2] = -2;
        m_Status.email = "op@example.org";
        m_Status.timelimit = 20;
        m_Status.minutesLeft = 13;
        m_Status.fraglimit = 50;
        // Each rule holds its own index, so two swapped rules would be noticed.
        for (uint8_t i = 0; i < 14; ++i)
            m_Status.rules[i] = i;
        m_Status.now = 1000000;
    }

    // Writes the status and parses it straight back. SV_WriteStatus appends to m_Reply, so a test
    // that calls this more than once must clear the buffer in between.
    ParsedStatus WriteAndRead()
    {
        SV_WriteStatus(m_Reply, m_Status);
        EXPECT_FALSE(m_Reply.overflowed);
        return ReadStatus(m_Reply, m_Status.echo.has_value());
    }

    std::vector<std::string> m_Names{"TOVRIK.WAD", "GAME.WAD", "ADDON.WAD"};
    std::vector<std::string> m_Digests{std::string(32, 'A'), std::string(32, 'B'),
                                       std::string(32, 'C')};
    // The last number is the join time, set against now = 1000000. Alpha joined 125 seconds
    // earlier, which is 2 full minutes; beta's lies 600 seconds ahead.
    std::vector<PlayerStatus> m_Players{{"alpha", -3, 120, 1, 7, 2, 1000000 - 125},
                                        {"beta", 40, 999, 0, 0, 9, 1000000 + 600}};
    ServerStatus m_Status{};
    MessageBuffer m_Reply{MAX_DATAGRAM};
};

TEST_F(StatusLayoutTest, EveryFieldInOrderWithoutTeams)
{
    const ParsedStatus s = WriteAndRead();
    EXPECT_EQ(s.magic, SERVER_CHALLENGE);
    EXPECT_EQ(s.token, 0x12345678);
    EXPECT_EQ(s.hostname, "Test Server");
    EXPECT_EQ(s.players, 2);
    EXPECT_EQ(s.maxplayers, 8);
    EXPECT_EQ(s.mapname, "MAP07");
    // The first loaded file, TOVRIK.WAD, is left out of the reply, and its digest with it.
    EXPECT_EQ(s.files, (std::vector<std::string>{"GAME.WAD", "ADDON.WAD"}));
    EXPECT_EQ(s.digests, (std::vector<std::string>{m_Digests[1], m_Digests[2]}));
    EXPECT_EQ(s.deathmatch, 1);
    EXPECT_EQ(s.skill, 4);
    EXPECT_EQ(s.teamplay, 0);
    EXPECT_EQ(s.ctf, 0);
    ASSERT_EQ(s.roster.size(), 2u);
    EXPECT_EQ(s.roster[0].netname, "alpha");
    EXPECT_EQ(s.roster[0].frags, -3);
    EXPECT_EQ(s.roster[0].ping, 120);
    EXPECT_EQ(s.roster[0].team, 4) << "without teams every player is on none";
    EXPECT_EQ(s.roster[0].kills, 7);
    EXPECT_EQ(s.roster[0].deaths, 2);
    EXPECT_EQ(s.roster[0].minutes, 2);
    EXPECT_EQ(s.roster[1].minutes, 0) << "a join time ahead of the clock counts as 0";
    EXPECT_EQ(s.website, "http://example.org/");
    EXPECT_TRUE(s.teamScores.empty());
    EXPECT_EQ(s.version, 64);
    EXPECT_EQ(s.email, "op@example.org");
    EXPECT_EQ(s.timelimit, 20);
    EXPECT_EQ(s.minutesLeft, 13);
    EXPECT_EQ(s.fraglimit, 50);
    EXPECT_EQ(s.rules, (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

TEST_F(StatusLayoutTest, EchoAndTeamsAppearWhereAsked)
{
    struct Case
    {
        const char* name;
        int teamplay;
        bool ctf;
    };
    const Case cases[] = {{"team play", 1, false}, {"capture the flag", 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SZ_Clear(m_Reply);
        m_Status.echo = 0x78563412;
        m_Status.teamplay = c.teamplay;
        m_Status.ctf = c.ctf;
        const ParsedStatus s = WriteAndRead();
        EXPECT_EQ(s.echo, 0x78563412);
        EXPECT_EQ(s.hostname, "Test Server");
        EXPECT_EQ(s.roster[0].team, 1);
        EXPECT_EQ(s.roster[1].team, 0);
        EXPECT_EQ(s.scorelimit, 10);
        // Team 1 reads as -1 because its flag is off and its 99 is not sent. The -2 is a real
        // negative score.
        EXPECT_EQ(s.teamScores, (std::vector<int32_t>{3, -1, -2}));
        EXPECT_EQ(s.version, 64);
    }
}

TEST_F(StatusLayoutTest, FileListsFollowTheLoadedFiles)
{
    struct Case
    {
        size_t loaded;
        size_t digests;
        size_t listed;
    };
    // Fewer digests than names can only be a fault elsewhere; the reply still holds together.
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 1}, {3, 1, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loaded);
        SZ_Clear(m_Reply);
        // Only the views shrink; m_Names and m_Digests stay whole for the comparisons below.
        m_Status.fileNames = std::span(m_Names).first(c.loaded);
        m_Status.fileDigests = std::span(m_Digests).first(c.digests);
        const ParsedStatus s = WriteAndRead();
        ASSERT_EQ(s.files.size(), c.listed);
        for (size_t i = 0; i < c.listed; ++i)
        {
            EXPECT_EQ(s.files[i], m_Names[i + 1]);
            // Entry i of the reply is loaded file i + 1, as the first is skipped. In the last case
            // i + 1 < 1 is false for both entries, so both digests must be empty.
            EXPECT_EQ(s.digests[i], i + 1 < c.digests ? m_Digests[i + 1] : "");
        }
    }
}

TEST_F(StatusLayoutTest, TheLargestServerStillFitsOneDatagram)
{
    const std::string longText(5000, 'x');
    std::vector<std::string> names(300, std::string(200, 'N'));
    std::vector<std::string> digests(300, std::string(100, 'D'));
    // The status keeps pointers to longText and views of these vectors, so they must all live
    // until the reply is written.
    std::vector<PlayerStatus> players(255, PlayerStatus{longText.c_str(), 1, 2, 0, 3, 4, 0});
    m_Status.hostname = m_Status.website = m_Status.email = longText.c_str();
    m_Status.fileNames = names;
    m_Status.fileDigests = digests;
    m_Status.players = players;
    // The echo, the flag mode and the third enabled team bring in every optional part, so the
    // reply is as long as it can get.
    m_Status.echo = 1;
    m_Status.ctf = true;
    m_Status.teamEnabled[1] = true;
    const ParsedStatus s = WriteAndRead();
    EXPECT_LT(m_Reply.length, MAX_DATAGRAM);
    EXPECT_EQ(s.hostname, std::string(MAX_STATUS_TEXT, 'x'));
    EXPECT_EQ(s.email, std::string(MAX_STATUS_TEXT, 'x'));
    EXPECT_EQ(s.files.size(), MAX_STATUS_FILES);
    EXPECT_EQ(s.files[0], std::string(MAX_STATUS_FILE_NAME, 'N'));
    // Digests of 100 letters are cut to 32, and player names below to 15.
    EXPECT_EQ(s.digests[0], std::string(32, 'D'));
    EXPECT_EQ(static_cast<size_t>(s.players), MAX_STATUS_PLAYERS);
    EXPECT_EQ(s.roster[0].netname, std::string(15, 'x'));
    EXPECT_EQ(s.version, 64);
}

// Sets what a reply reads, whichever module defines it (or none yet). Only in a child
// process: latches and write protection are taken off for good.
class Settings
{
public:
    void Set(const char* name, const char* value)
    {
        // A setting the program already has is used as it is; only an unknown name gets a new
        // cvar.
        cvar_t* var = C_FindCvar(name);
        if (var == nullptr) var = m_Own.emplace_back(std::make_unique<cvar_t>(name, "", 0)).get();
        var->flags &= ~(CVF_LATCH | CVF_WRITEPROTECT | CVF_SERVERINFO);
        var->ForceSet(value);
    }

private:
    // Owned through pointers so that a cvar stays at the same address while the vector grows. They
    // go away with this object, so it must outlive the reads.
    std::vector<std::unique_ptr<cvar_t>> m_Own;
};

TEST(StatusGatherTest, SettingsAreReadAndTruncated)
{
    ExpectChildPasses(
        []
        {
            Settings settings;
            // Fractions are dropped towards zero: 1.7 gives 1, 0.99 gives 0 and -2.5 gives -2, not
            // -3.
            const std::pair<const char*, const char*> values[] = {
                {"hostname", "Gathered"}, {"maxplayers", "12"},   {"deathmatch", "1.7"},
                {"skill", "3"},           {"teamplay", "0"},      {"scorelimit", "5"},
                {"email", "a@b.c"},       {"website", "w.org"},   {"fraglimit", "-2.5"},
                {"itemsrespawn", "1"},    {"weaponstay", "0.99"}, {"fragexitswitch", "2"},
                {"allowjump", "1e9"},     {"timelimit", "2.5"},
            };
            for (const auto& [name, value] : values)
                settings.Set(name, value);
            snprintf(LevelState.mapname, sizeof LevelState.mapname, "E2M3");
            // A minute is 2100 tics, so this is one minute played and 17 tics over.
            LevelState.time = 2100 + 17;
            WadNames = {"TOVRIK.WAD", "GAME.WAD"};
            WadDigests = {"X", "Y"};

            const NetAddress asker = LoopbackAddress(4000);
            const ServerStatus& s = SV_GatherStatus(asker, 99);
            EXPECT_EQ(s.echo, 99);
            EXPECT_STREQ(s.hostname, "Gathered");
            EXPECT_EQ(s.maxplayers, 12);
            EXPECT_STREQ(s.mapname, "E2M3");
            EXPECT_EQ(s.deathmatch, 1);
            EXPECT_EQ(s.skill, 3);
            EXPECT_EQ(s.scorelimit, 5);
            EXPECT_STREQ(s.email, "a@b.c");
            EXPECT_STREQ(s.website, "w.org");
            EXPECT_EQ(s.fraglimit, -2);
            EXPECT_EQ(s.timelimit, 2);
            EXPECT_EQ(s.minutesLeft, 1) << "2.5 minutes less 1 played, truncated";
            EXPECT_EQ(s.rules[0], 1);
            EXPECT_EQ(s.rules[1], 0);
            EXPECT_EQ(s.rules[13], 2);
            // Only the low byte of a rule is sent: 1000000000 is 0x3B9ACA00, so this rule reads 0.
            EXPECT_EQ(s.rules[8], static_cast<uint8_t>(1000000000));
            // Gathering keeps the first file too; it is SV_WriteStatus that leaves it out.
            EXPECT_EQ(s.fileNames.size(), 2u);
            EXPECT_TRUE(SV_CheckChallenge(s.token, asker)) << "the reply's token connects";

            // Five minutes played against a limit of 2.5 must give 0, not a negative rest.
            LevelState.time = 2100 * 5;
            EXPECT_EQ(SV_GatherStatus(asker, std::nullopt).minutesLeft, 0);
        });
}
} // namespace
