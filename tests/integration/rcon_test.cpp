// The remote console of the real server: logins with the hash of the password and the
// connection's digest, commands run for logged-in clients only, the copy of the console they
// get and its bound, the traces it never carries, and the limit on failed logins.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include "game_session.h"
#include "md5.h"

namespace
{
// Each test joins clients to a server whose console password is set, logs them in with a hash
// built from the password and the digest the server sent that connection, and then looks at both
// ends: the prints the client got and the server's console output. Acceptance is probed by having
// the client echo a numbered line and searching the console for it. Output is searched from an
// offset taken before the action, and clients and console are synchronised first, so that a
// missing line counts as a result and not as a delay.
constexpr const char* PASSWORD = "letmein42";
// Has to agree with the server's own limit: the cases below expect 4 failures to leave the client
// connected and the fifth to drop it.
constexpr int FAILED_LOGIN_LIMIT = 5;

// Read from the TcYourPlayer message the client received. Without one the result is an empty
// string, and a hash made from it covers the password alone.
std::string Digest(const TestClient& client)
{
    const TcYourPlayer* own = client.Find<TcYourPlayer>();
    return own != nullptr ? own->connect_digest : std::string();
}

// The password comes first and the digest is appended. As the digest belongs to the connection,
// the same password gives another hash for another client.
std::string LoginHash(const std::string& password, const TestClient& client)
{
    return MD5_HexOfText(password + Digest(client));
}

// Makes a hash that differs from the right one in letter case only. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int Occurrences(const std::string& text, const std::string& fragment)
{
    int count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

class RconTest : public GameSessionTest
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on m_Server.
    void SetUp() override
    {
        GameSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "rcon_password", PASSWORD}));
    }

    // True means that the exchange with the server completed, not that the login was accepted.
    // Callers find that out from the prints or with RunsRemotely.
    bool LogIn(TestClient& client, const std::string& hash)
    {
        client.WriteRconLogin(hash);
        client.Send();
        return Sync(client);
    }

    // Whether the console ran what the client sent with clc_rcon.
    bool RunsRemotely(TestClient& client)
    {
        const size_t offset = m_Server->Output().size();
        // The number grows with each call, so a line from an earlier call that is printed late
        // cannot be mistaken for this one.
        const std::string line = "remote line " + std::to_string(++m_RemoteLines);
        client.WriteRcon("echo " + line);
        EXPECT_TRUE(Sync(client));
        Console("");
        return OutputSince(offset).find(line) != std::string::npos;
    }

    int m_RemoteLines = 0;
};

TEST_F(RconTest, LoginsNeedTheHashOfThePasswordAndTheDigest)
{
    // Stays connected through all the cases, so that its digest is that of another live
    // connection.
    std::unique_ptr<TestClient> other = Join("other");
    ASSERT_NE(other, nullptr);
    struct Case
    {
        const char* name;
        // A function, because the digest is known only once the case's client has joined.
        std::function<std::string(const TestClient&)> hash;
        bool accepted;
    };
    const Case cases[] = {
        {"the right hash", [](const TestClient& c) { return LoginHash(PASSWORD, c); }, true},
        {"a wrong password", [](const TestClient& c) { return LoginHash("letmein43", c); }, false},
        {"the right hash in lower case",
         [](const TestClient& c) { return LowerCase(LoginHash(PASSWORD, c)); }, false},
        {"another connection's hash",
         [&](const TestClient&) { return LoginHash(PASSWORD, *other); }, false},
        {"the password itself", [](const TestClient&) { return std::string(PASSWORD); }, false},
        {"nothing", [](const TestClient&) { return std::string(); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestClient> client = Join("admin");
        ASSERT_NE(client, nullptr);
        EXPECT_FALSE(RunsRemotely(*client)) << "a command before the login";
        // Taken after the first probe, so the address looked for below must have been printed
        // since then.
        const size_t offset = m_Server->Output().size();
        ASSERT_TRUE(LogIn(*client, c.hash(*client)));
        Console("");
        const std::string printed = OutputSince(offset);
        // The client is new in each case, so the count starts at zero: one refusal gives exactly
        // one print.
        EXPECT_EQ(CountPrints(*client, "Bad password\n"), c.accepted ? 0 : 1);
        // Either way the console names where the login came from.
        EXPECT_NE(printed.find(AddressOf(*client)), std::string::npos) << printed;
        EXPECT_EQ(printed.find("rcon login from " + AddressOf(*client)) != std::string::npos,
                  c.accepted)
            << printed;
        EXPECT_EQ(RunsRemotely(*client), c.accepted);
        client->WriteLeave();
        client->Send();
    }
}

TEST_F(RconTest, LoggedInClientsGetACopyOfTheConsole)
{
    std::unique_ptr<TestClient> admin = Join("admin");
    std::unique_ptr<TestClient> bystander = Join("bystander");
    ASSERT_NE(admin, nullptr);
    ASSERT_NE(bystander, nullptr);
    ASSERT_TRUE(LogIn(*admin, LoginHash(PASSWORD, *admin)));
    Console("echo typed by the operator");
    EXPECT_TRUE(admin->WaitFor(
        [](const TestClient& c)
        { return CountPrintsContaining(c, PRINT_LEVEL_ECHO, "typed by the operator") == 1; },
        SESSION_WAIT_MS));

    // A remote command changes a setting; its reply comes back in the copy.
    admin->WriteRcon("set fraglimit 33");
    admin->WriteRcon("get fraglimit");
    ASSERT_TRUE(Sync(*admin));
    EXPECT_TRUE(admin->WaitFor(
        [](const TestClient& c)
        { return CountPrintsContaining(c, PRINT_LEVEL_ECHO, "\"fraglimit\" is \"33\"") == 1; },
        SESSION_WAIT_MS));
    // Asked on the server's console as well, which shows that the setting itself changed and not
    // just the text sent to the admin.
    EXPECT_NE(Console("get fraglimit").find("\"fraglimit\" is \"33\""), std::string::npos);

    // Others are not logged in: they get neither the copy nor a say in the settings.
    bystander->WriteRcon("set fraglimit 44");
    ASSERT_TRUE(Sync(*bystander));
    // Still 33 and not 44, so the bystander's command had no effect.
    EXPECT_NE(Console("get fraglimit").find("\"fraglimit\" is \"33\""), std::string::npos);
    EXPECT_EQ(CountPrintsContaining(*bystander, PRINT_LEVEL_ECHO, ""), 0);
}

// More than the reliable stream holds: what fits goes with a count of the rest, and the
// administrator stays connected.
TEST_F(RconTest, ALongListingIsCutWithACountOfTheLinesNotSent)
{
    std::unique_ptr<TestClient> admin = Join("admin");
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(LogIn(*admin, LoginHash(PASSWORD, *admin)));
    // Enough output to overflow the copy, while at least one listing's closing count must still
    // reach the admin.
    constexpr int LISTINGS = 4;
    for (int i = 0; i < LISTINGS; ++i)
        admin->WriteRcon("cvarlist");
    ASSERT_TRUE(admin->Send());
    EXPECT_TRUE(admin->WaitFor(
        [](const TestClient& c)
        { return CountPrintsContaining(c, PRINT_LEVEL_ECHO, " lines not sent\n") > 0; },
        SESSION_WAIT_MS));
    EXPECT_GT(CountPrintsContaining(*admin, PRINT_LEVEL_ECHO, " cvars\n"), 0);
    ASSERT_TRUE(Sync(*admin)) << "still connected";
    EXPECT_EQ(admin->Find<TcDisconnect>(), nullptr);
    Console("");
    // Counts over the whole output: each of the 4 listings ends in one such line, whatever was cut
    // from the admin's copy.
    EXPECT_EQ(Occurrences(m_Server->Output(), " cvars\n"), LISTINGS) << "the console shows all";
    EXPECT_TRUE(RunsRemotely(*admin));
}

// One line per datagram and stage: for the operator's terminal only.
TEST_F(RconTest, CompressionTracesGoToStandardOutputOnly)
{
    std::unique_ptr<TestClient> admin = Join("admin");
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(LogIn(*admin, LoginHash(PASSWORD, *admin)));
    const size_t offset = m_Server->Output().size();
    // The log is opened before the traces are turned on, and below they are turned off before it
    // is closed, so it covers the whole time they run.
    Console("logfile \"" + Path("server.log") + "\"\nset sv_networkcompression 1\nset developer 1");
    // Waits until a trace was really printed. Otherwise the checks that the admin and the log have
    // none would pass without testing anything.
    EXPECT_TRUE(WaitForConsole("] SV_CompressPacket stage 2: ", offset)) << OutputSince(offset);
    Console("set developer 0\nlogfile");
    ASSERT_TRUE(Sync(*admin));
    EXPECT_EQ(CountPrintsContaining(*admin, PRINT_LEVEL_ECHO, "SV_CompressPacket"), 0);
    const std::string log = Read(Path("server.log"));
    EXPECT_NE(log.find("] console marker "), std::string::npos) << "the log was open meanwhile";
    EXPECT_EQ(log.find("SV_CompressPacket"), std::string::npos) << log;
}

TEST_F(RconTest, TooManyFailedLoginsDisconnect)
{
    struct Case
    {
        const char* name;
        int failures;
        bool disconnected;
    };
    // With a limit of 5 the cases send 4 and 5 wrong hashes, one on each side of the boundary.
    const Case cases[] = {
        {"one failure short of the limit", FAILED_LOGIN_LIMIT - 1, false},
        {"failures up to the limit", FAILED_LOGIN_LIMIT, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestClient> client = Join("admin");
        ASSERT_NE(client, nullptr);
        const size_t offset = m_Server->Output().size();
        for (int i = 0; i < c.failures; ++i)
            client->WriteRconLogin(LoginHash("wrong", *client));
        ASSERT_TRUE(client->Send());
        if (c.disconnected)
        {
            // A dropped client can no longer be synchronised, so the counts below are left to the
            // other case.
            EXPECT_TRUE(WaitForDisconnect(*client));
            continue;
        }
        ASSERT_TRUE(Sync(*client));
        Console("");
        EXPECT_EQ(CountPrints(*client, "Bad password\n"), c.failures);
        // The offset was taken after the join, so the address is expected once for each failed
        // login and nowhere else.
        EXPECT_EQ(Occurrences(OutputSince(offset), AddressOf(*client)), c.failures)
            << OutputSince(offset);
        // Still in, and the right password still works.
        ASSERT_TRUE(LogIn(*client, LoginHash(PASSWORD, *client)));
        EXPECT_TRUE(RunsRemotely(*client));
        client->WriteLeave();
        client->Send();
    }
}

TEST_F(RconTest, NoLoginWithoutAPassword)
{
    // SetUp gave the server a password; it is taken away while the server runs, before the client
    // joins.
    EXPECT_NE(Console("set rcon_password \"\"").find("rcon password cleared"), std::string::npos);
    std::unique_ptr<TestClient> client = Join("admin");
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(LogIn(*client, LoginHash("", *client)));
    // The refusal reads the same as for a wrong password, though the hash was made by the usual
    // rule.
    EXPECT_EQ(CountPrints(*client, "Bad password\n"), 1);
    EXPECT_FALSE(RunsRemotely(*client));
}
} // namespace
