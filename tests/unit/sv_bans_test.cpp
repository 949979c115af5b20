// Bans and the per-address limit: the ban commands on a fake wall clock, the refusal a banned
// or crowded sender gets, the ban file rewritten and read back, and the brute-force ban.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "child_checks.h"
#include "client_streams.h"
#include "d_player.h"
#include "fake_clock.h"
#include "i_net.h"
#include "m_argv.h"
#include "sv_bans.h"
#include "sv_main.h"
#include "tc_messages.h"
#include "test_support.h"
#include "udp_peer.h"

namespace
{
// The wall-clock second at which each InChild body begins. Expected end times are START plus the
// length of the ban: a ban of 5 minutes ends at 1700000300, the number the ban file tests look
// for. The 1600000000 in the malformed file lies before START, which makes that ban an expired
// one.
constexpr int64_t START = 1'700'000'000;
// The time the ban code sees. Tests assign START plus an offset instead of adding to the old
// value, so the probes of one case do not build on each other's waits.
int64_t WallSeconds = START;

// Handed to SV_SetBanClock as a function, so the ban code reads WallSeconds anew at each call and
// a plain assignment in a test is enough to move time.
int64_t FakeWallClock()
{
    return WallSeconds;
}

// Bans, records and settings are process-wide: every case runs in a child of its own, on the
// fake wall clock, with no ban file unless the case names one.
void InChild(const std::function<void()>& body)
{
    ExpectChildPasses(
        [&]
        {
            FC_Start();
            // The clock is set back and installed before the body runs, because a timed ban takes
            // its end from it. The player array is emptied as well: the tests below count records
            // per address and expect none for a refused sender.
            WallSeconds = START;
            SV_SetBanClock(FakeWallClock);
            sv_banfile.ForceSet("");
            players.clear();
            body();
        });
}

// Runs one or more commands, separated by semicolons, and returns what they printed in order. The
// capture opens before the text runs and closes on return, so setup calls can drop the result and
// keep their output out of a later capture.
std::string Console(const std::string& text)
{
    ConsoleCapture console;
    C_RunText(text.c_str(), false);
    return console.Text();
}

NetAddress Ip(const char* text)
{
    NetAddress address;
    // A bad literal is reported with its text but does not stop the test, since a fatal assertion
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(NET_StringToAddress(text, address)) << text;
    NET_SetAddressPort(address, 5000);
    return address;
}

// Whether a valid connect request from the address would be refused; nothing is sent, as no
// socket is open.
bool Refused(const char* address)
{
    // A refusal also prints a console line. This capture takes it, so a probe leaves nothing
    // behind in the test output.
    ConsoleCapture console;
    return SV_RefuseConnect(Ip(address));
}

// Each case runs its commands once at START, compares the exact console output, then asks for each
// probe whether a connect from that address would be refused. Rejected commands are probed too, to
// show that they left no ban behind.
TEST(BanTest, CommandsDecideWhoIsRefused)
{
    struct Probe
    {
        // Counted from START, not from the probe before.
        int64_t secondsLater;
        const char* address;
        bool refused;
    };
    struct Case
    {
        const char* name;
        const char* commands;
        const char* printed;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"an exact address",
         "ban 10.1.2.3",
         "Banned 10.1.2.3 permanently\n",
         {{0, "10.1.2.3", true}, {0, "10.1.2.4", false}, {0, "10.1.3.3", false}}},
        {"a range, shown without the host bits",
         "ban 10.1.2.3/24",
         "Banned 10.1.2.0/24 permanently\n",
         {{0, "10.1.2.200", true}, {0, "10.1.3.1", false}, {0, "10.1.1.255", false}}},
        {"the whole internet",
         "ban 0.0.0.0/0",
         "Banned 0.0.0.0/0 permanently\n",
         {{0, "127.0.0.1", true}, {0, "255.255.255.255", true}}},
        {"minutes and a reason",
         "ban 10.1.2.3 2 being   rude",
         "Banned 10.1.2.3 for 2 minutes: being rude\n",
         {{119, "10.1.2.3", true}, {120, "10.1.2.3", false}}},
        {"0 minutes is permanent",
         "ban 10.1.2.3 0 for good",
         "Banned 10.1.2.3 permanently: for good\n",
         {{10 * 365 * 86400LL, "10.1.2.3", true}}},
        {"a word that is no number starts the reason",
         "ban 10.1.2.3 cheater",
         "Banned 10.1.2.3 permanently: cheater\n",
         {{0, "10.1.2.3", true}}},
        {"the same range again replaces the ban",
         "ban 10.1.2.3 0 first; ban 10.1.2.3 1 second",
         "Banned 10.1.2.3 permanently: first\nBanned 10.1.2.3 for 1 minute: second\n",
         {{59, "10.1.2.3", true}, {60, "10.1.2.3", false}}},
        {"unban of the range",
         "ban 10.1.2.0/24; unban 10.1.2.0/24",
         "Banned 10.1.2.0/24 permanently\nUnbanned 10.1.2.0/24\n",
         {{0, "10.1.2.1", false}}},
        {"unban of an address inside a banned range",
         "ban 10.1.2.0/24; unban 10.1.2.7",
         "Banned 10.1.2.0/24 permanently\nunban: 10.1.2.7 is not banned\n",
         {{0, "10.1.2.7", true}}},
        {"no address",
         "ban 10.1.2",
         "ban: \"10.1.2\" is not an address or an address/bits range\n",
         {{0, "10.1.2.0", false}}},
        {"too many bits",
         "ban 10.1.2.3/33",
         "ban: \"10.1.2.3/33\" is not an address or an address/bits range\n",
         {{0, "10.1.2.3", false}}},
        {"a host name",
         "ban localhost",
         "ban: \"localhost\" is not an address or an address/bits range\n",
         {{0, "127.0.0.1", false}}},
        {"negative minutes",
         "ban 10.1.2.3 -5 x",
         "ban: \"-5\" is not a number of minutes from 0 to 52560000\n",
         {{0, "10.1.2.3", false}}},
        {"minutes with a unit",
         "ban 10.1.2.3 10m",
         "ban: \"10m\" is not a number of minutes from 0 to 52560000\n",
         {{0, "10.1.2.3", false}}},
        {"usage",
         "ban; unban",
         "usage: ban <address>[/<bits>] [minutes] [reason]\n"
         "usage: unban <address>[/<bits>]\n",
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InChild(
            [&]
            {
                // The commands run while the clock still shows START, so the ends of timed bans
                // are measured from there.
                EXPECT_EQ(Console(c.commands), c.printed);
                for (const Probe& probe : c.probes)
                {
                    WallSeconds = START + probe.secondsLater;
                    EXPECT_EQ(Refused(probe.address), probe.refused)
                        << probe.address << " " << probe.secondsLater << " s later";
                }
            });
    }
}

TEST(BanTest, BanlistShowsWhatIsLeftAndDropsWhatExpired)
{
    InChild(
        []
        {
            Console("ban 10.1.2.3 90 spam; ban 10.9.0.0/16; ban 10.4.4.4 1");
            // After 30 minutes the 90-minute ban has 60 left and the 1-minute ban has ended. The
            // expired one is neither listed nor counted, hence 2 bans out of 3.
            WallSeconds = START + 30 * 60;
            EXPECT_EQ(Console("banlist"), "10.1.2.3           60 minutes left      spam\n"
                                          "10.9.0.0/16        permanent\n"
                                          "2 bans\n");
            // Only the bans that still hold are lifted by hand. The 1-minute ban was never
            // unbanned, so the empty list shows that expiry alone removed it.
            Console("unban 10.1.2.3; unban 10.9.0.0/16");
            EXPECT_EQ(Console("banlist"), "No addresses are banned\n");
        });
}

// Decodes the single datagram a refused sender gets: four bytes of sequence number, then ordinary
// server messages. On a wrong count or a short datagram it records a failure and returns no
// messages, so the caller's comparison fails as well.
Messages RefusalFrom(const UdpPeer& peer)
{
    const std::vector<Bytes> sent = peer.ReceiveSent();
    // Must come before the header is cut off: with fewer than four bytes, begin() + 4 would pass
    // the end and size() - 4 would wrap to a huge length.
    if (sent.size() != 1 || sent[0].size() < 4)
    {
        ADD_FAILURE() << sent.size() << " datagrams";
        return {};
    }
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 4), LongBytes(0)) << "sequence 0";
    // TC_ReadMessages takes no data of its own; it decodes the message loaded here, so the load
    // has to come first.
    MSG_LoadNetMessage(sent[0].data() + 4, static_cast<uint32_t>(sent[0].size() - 4));
    const TcReadResult read = TC_ReadMessages(PROTOCOL_VERSION);
    EXPECT_EQ(read.error, "");
    return read.messages;
}

// Checks both sides of a refusal: the messages sent to the banned peer, and the console line for
// the administrator. Unlike in Refused, a server socket is open here, so the reply really travels
// to the peer.
TEST(BanTest, TheRefusalTellsWhyAndForHowLong)
{
    struct Case
    {
        const char* name;
        const char* commands;
        Messages told;
        // A format for snprintf. Its %d takes the peer's port, which is known only once the peer's
        // socket exists.
        const char* printed;
    };
    // A permanent ban without a reason gives one line of text; a reason and an end time each add a
    // line. In the last case both bans match 127.0.0.1. The wide one was made first, yet the
    // reason and the range reported are those of the single address, so the order of the commands
    // does not decide.
    const Case cases[] = {
        {"a permanent ban without a reason",
         "ban 127.0.0.1",
         {TcPrint{PRINT_NORMAL, "You are banned from this server.\n"}, TcDisconnect{}},
         "127.0.0.1:%d : connect refused, banned as 127.0.0.1\n"},
        {"a range for a while, with a reason",
         "ban 127.0.0.0/8 90 flooding the server",
         {TcPrint{PRINT_NORMAL, "You are banned from this server.\n"},
          TcPrint{PRINT_NORMAL, "Reason: flooding the server\n"},
          TcPrint{PRINT_NORMAL, "The ban ends in 90 minutes.\n"}, TcDisconnect{}},
         "127.0.0.1:%d : connect refused, banned as 127.0.0.0/8: flooding the server\n"},
        {"the narrowest ban speaks",
         "ban 127.0.0.0/8 0 everyone; ban 127.0.0.1 0 you",
         {TcPrint{PRINT_NORMAL, "You are banned from this server.\n"},
          TcPrint{PRINT_NORMAL, "Reason: you\n"}, TcDisconnect{}},
         "127.0.0.1:%d : connect refused, banned as 127.0.0.1: you\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InChild(
            [&]
            {
                ServerSocket server;
                UdpPeer peer;
                Console(c.commands);
                // Opened after the ban commands, so their "Banned ..." lines stay out of the text
                // that is compared in full below.
                ConsoleCapture console;
                EXPECT_TRUE(SV_RefuseConnect(peer.Address()));
                EXPECT_EQ(RefusalFrom(peer), c.told);
                char printed[256];
                snprintf(printed, sizeof printed, c.printed, peer.Port());
                EXPECT_EQ(console.Text(), printed);
                EXPECT_TRUE(players.empty()) << "no record for a refused sender";
            });
    }
}

// Records in the array with the sender's address, whatever their port; leaving ones do not count.
TEST(PerAddressLimitTest, OneAddressHoldsAtMostTheLimit)
{
    struct Case
    {
        const char* limit;
        int fromTheAddress;
        int leaving;
        bool refused;
    };
    // With a limit of 8, seven records let an eighth client in and eight refuse it. Seven plus
    // three leaving ones make ten records, but still count as seven. A limit of 0 turns the check
    // off, so 40 records do not matter.
    const Case cases[] = {
        {"8", 7, 0, false}, {"8", 8, 0, true},   {"8", 7, 3, false},
        {"2", 2, 0, true},  {"0", 40, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.limit) + " " + std::to_string(c.fromTheAddress));
        InChild(
            [&]
            {
                // The largest case needs 41 records, 40 from the address and one from elsewhere.
                // The raised player limit is latched, so it is put into force before the first
                // SV_AllocateClient.
                maxplayers.ForceSet("64");
                C_SetLatchedCvars();
                sv_maxclientsperip.ForceSet(c.limit);
                ServerSocket server;
                UdpPeer peer;
                for (int i = 0; i < c.fromTheAddress + c.leaving; ++i)
                {
                    player_t& record = players[static_cast<size_t>(SV_AllocateClient())];
                    record.client.address = LoopbackAddress(static_cast<uint16_t>(2000 + i));
                    // The first fromTheAddress records are spectators, the rest are leaving: for 7
                    // and 3, i from 0 to 6 count and 7 to 9 do not. Each has its own port, which
                    // shows that ports do not separate clients.
                    record.playerstate = i < c.fromTheAddress ? PST_SPECTATE : PST_DISCONNECT;
                }
                // A live player from another address. With a limit of 8 and seven records from the
                // peer's address it makes eight in all, so a count that ignored the address would
                // refuse wrongly.
                player_t& other = players[static_cast<size_t>(SV_AllocateClient())];
                other.client.address = Ip("127.0.0.2");
                other.playerstate = PST_LIVE;
                ConsoleCapture console;
                EXPECT_EQ(SV_RefuseConnect(peer.Address()), c.refused);
                // An admitted sender has no refusal to decode, and RefusalFrom reports a failure
                // unless it finds exactly one datagram.
                if (!c.refused) return;
                EXPECT_EQ(
                    RefusalFrom(peer),
                    (Messages{TcPrint{PRINT_NORMAL, "Too many connections from your address.\n"},
                              TcDisconnect{}}));
                EXPECT_NE(console.Text().find(std::to_string(c.fromTheAddress) +
                                              " clients from that address already"),
                          std::string::npos)
                    << console.Text();
            });
    }
}

TEST(BruteForceBanTest, FailedLoginsBanForTheSettingsMinutesButNeverShorten)
{
    // Markers for endsAfter rather than times. Both are at most 0, so one comparison skips the
    // expiry probes for them, while only NONE means that the address is not refused.
    constexpr int64_t NONE = 0, PERMANENT = -1;
    struct Case
    {
        const char* name;
        const char* minutes;
        const char* before;
        const char* printed;
        int64_t endsAfter; // seconds
    };
    // The setting's 10 minutes give 600 seconds. They replace a ban of 1 minute, but not one of 60
    // minutes on the surrounding range (3600 seconds) or a permanent one. Where the earlier ban
    // stays, nothing is printed.
    const Case cases[] = {
        {"the default", "10", "",
         "Banned 10.1.2.3 for 10 minutes: Too many failed remote console logins\n", 600},
        {"a setting of 0 bans nobody", "0", "", "", NONE},
        {"a longer ban of a range stays", "10", "ban 10.1.2.0/24 60 earlier", "", 3600},
        {"a permanent ban stays", "10", "ban 10.1.2.3", "", PERMANENT},
        {"a shorter ban is made longer", "10", "ban 10.1.2.3 1",
         "Banned 10.1.2.3 for 10 minutes: Too many failed remote console logins\n", 600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InChild(
            [&]
            {
                sv_rconbanminutes.ForceSet(c.minutes);
                Console(c.before);
                ConsoleCapture console;
                SV_BanForFailedLogins(Ip("10.1.2.3"));
                EXPECT_EQ(console.Text(), c.printed);
                EXPECT_EQ(Refused("10.1.2.3"), c.endsAfter != NONE);
                if (c.endsAfter <= 0) return;
                // The last refused second and the first admitted one. For the 60-minute range this
                // is second 3599, long after a 10-minute ban would have ended, so it proves that
                // the longer ban was kept.
                WallSeconds = START + c.endsAfter - 1;
                EXPECT_TRUE(Refused("10.1.2.3"));
                WallSeconds = START + c.endsAfter;
                EXPECT_FALSE(Refused("10.1.2.3"));
            });
    }
}

// The file a server with sv_banfile pointing into the directory reads and writes.
class BanFileTest : public ::testing::Test
{
protected:
    std::string BanFile() const { return m_Dir.File("tovsrv.bans"); }

    // A server start: the setting, then the file read.
    std::string Start(const std::string& path) const
    {
        // The setting has to be in place before SV_LoadBans, which is given no path and takes the
        // file from it.
        sv_banfile.ForceSet(path.c_str());
        ConsoleCapture console;
        SV_LoadBans();
        return console.Text();
    }

    // One directory for the whole test. Children started one after the other share it, so a second
    // child can read what the first wrote although no memory passes between them.
    TempDir m_Dir;
};

constexpr const char* HEADER = "// Tovrik Server bans: address[/bits], when the ban ends in "
                               "seconds since 1970 (0: never), the reason\n";

TEST_F(BanFileTest, EveryChangeRewritesTheFileAndARestartReadsItBack)
{
    InChild(
        [&]
        {
            EXPECT_EQ(Start(BanFile()), "") << "no file yet";
            // The file holds end times, not durations: 5 minutes from START become 1700000300, and
            // a permanent ban is stored as 0. A ban without a reason ends after that number.
            Console("ban 10.1.2.3 5 spam bots; ban 10.9.0.0/16; ban 10.7.7.7 0 going");
            EXPECT_EQ(ReadFile(BanFile()), std::string(HEADER) +
                                               "10.1.2.3 1700000300 spam bots\n10.9.0.0/16 0\n"
                                               "10.7.7.7 0 going\n");
            Console("unban 10.7.7.7");
            EXPECT_EQ(ReadFile(BanFile()),
                      std::string(HEADER) + "10.1.2.3 1700000300 spam bots\n10.9.0.0/16 0\n");
            struct stat info;
            // Fatal on failure, as info would be uninitialised otherwise. The mask on the next
            // check removes the file type bits and leaves the permissions.
            ASSERT_EQ(stat(BanFile().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0644u);
        });
    InChild(
        [&]
        {
            // Set before the file is read, because expired bans are counted at that moment. One
            // minute of the five has passed, so 300 - 60 = 240 seconds show as 4 minutes left.
            WallSeconds = START + 60;
            EXPECT_EQ(Start(BanFile()), "2 bans read from \"" + BanFile() + "\", 0 expired\n");
            EXPECT_EQ(Console("banlist"), "10.1.2.3           4 minutes left       spam bots\n"
                                          "10.9.0.0/16        permanent\n"
                                          "2 bans\n");
            EXPECT_TRUE(Refused("10.9.200.1"));
            WallSeconds = START + 300;
            EXPECT_FALSE(Refused("10.1.2.3")) << "it ended";
            Console("ban 10.5.5.5");
            EXPECT_EQ(ReadFile(BanFile()), std::string(HEADER) + "10.9.0.0/16 0\n10.5.5.5 0\n")
                << "the expired ban dropped out";
        });
}

TEST_F(BanFileTest, MalformedLinesAreReportedAndSkipped)
{
    // Twelve ban lines follow the header and an empty line: seven are malformed, one is over and
    // four are kept. They cover a carriage return, extra spaces, control characters, a missing
    // time, a time too large for 64 bits and a last line without a newline.
    const std::string text = std::string(HEADER) + "\n"
                                                   "10.1.2.3 0 good one\r\n"
                                                   "10.1.2 0 three parts\n"
                                                   "10.1.2.3/40 0 too many bits\n"
                                                   "10.1.2.4 soon no time\n"
                                                   "10.1.2.5\n"
                                                   "10.1.2.6 -1\n"
                                                   "10.1.2.7 1600000000 long over\n"
                                                   "   10.1.2.8    0    spaced   out   \n"
                                                   "10.1.\x1b[2J 0 an escape\n"
                                                   "10.1.2.9 99999999999999999999 too late\n"
                                                   "10.1.2.11 0 bell\aringing\n"
                                                   "10.1.2.10 0 last line without a newline";
    m_Dir.Write("tovsrv.bans", text);
    InChild(
        [&]
        {
            const std::string f = BanFile();
            EXPECT_EQ(
                Start(f),
                f + ":4: \"10.1.2\" is not an address or an address/bits range; line skipped\n" +
                    f +
                    ":5: \"10.1.2.3/40\" is not an address or an address/bits range; "
                    "line skipped\n" +
                    f + ":6: \"soon\" is not the time a ban ends; line skipped\n" + f +
                    ":7: \"\" is not the time a ban ends; line skipped\n" + f +
                    ":8: \"-1\" is not the time a ban ends; line skipped\n" + f +
                    ":11: \"10.1.\\x1b[2J\" is not an address or an address/bits range; "
                    "line skipped\n" +
                    f +
                    ":12: \"99999999999999999999\" is not the time a ban ends; line "
                    "skipped\n"
                    "4 bans read from \"" +
                    f + "\", 1 expired\n");
            EXPECT_EQ(ReadFile(f), text) << "reading changes nothing";
            EXPECT_EQ(Console("banlist"),
                      "10.1.2.3           permanent            good one\n"
                      "10.1.2.8           permanent            spaced   out\n"
                      "10.1.2.11          permanent            bell ringing\n"
                      "10.1.2.10          permanent            last line without "
                      "a newline\n"
                      "4 bans\n");
        });
}

TEST_F(BanFileTest, BansOfTheConfigurationFileAreKeptWithTheFilesOwn)
{
    m_Dir.Write("tovsrv.bans", "10.1.1.1 0 from the file\n10.2.2.2 0 old reason\n");
    InChild(
        [&]
        {
            sv_banfile.ForceSet(BanFile().c_str());
            Console("ban 10.2.2.2 0 new reason; ban 10.3.3.3");
            EXPECT_EQ(ReadFile(BanFile()), "10.1.1.1 0 from the file\n10.2.2.2 0 old reason\n")
                << "nothing is written before the file was read";
            Start(BanFile());
            EXPECT_EQ(ReadFile(BanFile()), std::string(HEADER) + "10.2.2.2 0 new reason\n"
                                                                 "10.3.3.3 0\n"
                                                                 "10.1.1.1 0 from the file\n");
        });
}

TEST_F(BanFileTest, AFileThatCannotBeReadIsNeverOverwritten)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* why;
    };
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang the start-up. The last file is 4194305 bytes, one over the limit, and ftruncate makes
    // it without writing that much data.
    const Case cases[] = {
        {"a directory", [](const std::string& path) { mkdir(path.c_str(), 0700); },
         "not a regular file"},
        {"a FIFO, which must not hold the start-up",
         [](const std::string& path) { mkfifo(path.c_str(), 0600); }, "not a regular file"},
        {"too large",
         [](const std::string& path)
         {
             FILE* file = fopen(path.c_str(), "w");
             ASSERT_EQ(ftruncate(fileno(file), (4 << 20) + 1), 0);
             fclose(file);
         },
         "larger than 4 MB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A directory for each case, since all of them create the same name and the entry of the
        // case before would be in the way.
        TempDir dir;
        const std::string path = dir.File("bans");
        c.make(path);
        InChild(
            [&]
            {
                EXPECT_EQ(Start(path), "Cannot read the ban file \"" + path + "\": " + c.why +
                                           "; it will not be overwritten\n");
                EXPECT_EQ(Console("ban 10.1.1.1"),
                          "Banned 10.1.1.1 permanently\nBans are not saved: \"" + path +
                              "\" could not be read at start-up\n");
                EXPECT_TRUE(Refused("10.1.1.1")) << "the ban holds for this run";
            });
    }
}

TEST_F(BanFileTest, WhereTheFileIs)
{
    InChild(
        [&]
        {
            Args.SetArgs({"tovsrv", "-config", m_Dir.File("server.cfg")});
            struct Case
            {
                const char* setting;
                std::string path;
            };
            // A relative setting is taken from the directory of the file given with -config,
            // including any subdirectory in it. An absolute path is used as it stands.
            const Case cases[] = {
                {"tovsrv.bans", m_Dir.File("tovsrv.bans")},
                {"sub/list.txt", m_Dir.File("sub/list.txt")},
                {"/var/lib/tovsrv/bans", "/var/lib/tovsrv/bans"},
                {"", ""},
            };
            for (const Case& c : cases)
            {
                sv_banfile.ForceSet(c.setting);
                EXPECT_EQ(SV_BanFilePath(), c.path) << c.setting;
            }
            // The configuration file and the command line set it; nothing changes it later.
            Console("set sv_banfile /srv/bans");
            EXPECT_EQ(SV_BanFilePath(), "/srv/bans");
            // Divides the two phases: the same set command works before this call and is refused
            // after it, with the old path still in force.
            C_LockWriteProtected();
            EXPECT_EQ(Console("set sv_banfile /etc/passwd"), "sv_banfile is write protected.\n");
            EXPECT_EQ(SV_BanFilePath(), "/srv/bans");
        });
}

TEST_F(BanFileTest, AWriteErrorIsReported)
{
    InChild(
        [&]
        {
            // The parent directory does not exist. A missing file is no read error, so saving
            // stays enabled and the ban command goes on to try the write. The ban is announced
            // first and the error follows.
            const std::string path = m_Dir.File("missing/tovsrv.bans");
            Start(path);
            EXPECT_EQ(Console("ban 10.1.1.1"), "Banned 10.1.1.1 permanently\nCould not write \"" +
                                                   path + "\": No such file or directory\n");
        });
}
} // namespace
