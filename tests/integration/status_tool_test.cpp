// The status tool against the real server: a live server's reply for a person and as JSON,
// with the player who joined, and a failure on a closed port or a bad address.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "game_session.h"

namespace
{
// Runs the status tool as a child process and checks its exit status and printed text. RunTool
// captures both; the first test points the tool at a live server with one joined player, in text
// and JSON form, and the second gives it closed ports and arguments it must refuse.
struct ToolRun
{
    int status = -1;
    std::string output; // standard output and standard error
};

// The tool's own time-out bounds the run.
ToolRun RunTool(const std::string& arguments)
{
    ToolRun run;
    // The shell splits this line, so arguments may hold several words, and 2>&1 folds standard
    // error into the pipe.
    FILE* pipe = popen((std::string(TOVQUERY_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    while (const size_t got = fread(chunk, 1, sizeof chunk, pipe))
        run.output.append(chunk, got);
    const int status = pclose(pipe);
    // Exit codes are never negative, so -1 cannot be mistaken for one; it also stays in place when
    // popen fails.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

using StatusToolTest = GameSessionTest;

TEST_F(StatusToolTest, PrintsALiveServersReplyForPeopleAndScripts)
{
    StartServer({"+set", "hostname", "Tool Test"});
    std::unique_ptr<TestClient> client = Join("toolplayer");
    ASSERT_NE(client, nullptr);
    const std::string address = "127.0.0.1:" + std::to_string(m_Port);

    const ToolRun text = RunTool(address);
    EXPECT_EQ(text.status, 0) << text.output;
    // With position 0, rfind can match only at the start, so the output must begin with this line.
    EXPECT_EQ(text.output.rfind("Tool Test at " + address + "\n", 0), 0u) << text.output;
    EXPECT_NE(text.output.find("  map       " + m_Map + "\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("  players   1 of 16\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("\ntoolplayer "), std::string::npos) << text.output;

    const ToolRun json = RunTool("--json " + address);
    EXPECT_EQ(json.status, 0) << json.output;
    // With exceptions off, bad JSON gives a discarded value, which is not an object, so the next
    // check fails and prints the output.
    const nlohmann::json parsed = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << json.output;
    EXPECT_EQ(parsed["hostname"], "Tool Test");
    EXPECT_EQ(parsed["map"], m_Map);
    ASSERT_EQ(parsed["players"].size(), 1u);
    EXPECT_EQ(parsed["players"][0]["name"], "toolplayer");
}

TEST_F(StatusToolTest, FailsWithoutAServerOrWithABadAddress)
{
    StartServer();
    const std::string address = "127.0.0.1:" + std::to_string(m_Port);
    StopServer();
    struct Case
    {
        std::string arguments;
        int status;
        const char* says;
    };
    // Status 1 stands for a query without a reply, 2 for refused arguments: 70000 is above 65535,
    // the highest port.
    const Case cases[] = {
        {address, 1, "tovquery: no reply from "},
        {"--timeout 300 127.0.0.1:1", 1, "tovquery: no reply from 127.0.0.1:1"},
        {"127.0.0.1:70000", 2, "tovquery: no such server address: 127.0.0.1:70000"},
        {"", 2, "usage: tovquery"},
        {"--timeout 0 " + address, 2, "usage: tovquery"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}
} // namespace
