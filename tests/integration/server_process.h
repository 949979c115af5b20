// Starts the real server binary with pipes on its standard streams, feeds its console and
// waits, with time-outs, for its output and its exit.
#pragma once

#include "test_socket.h"
#include "timestamp_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

const char* ServerPath();

class ServerProcess
{
public:
    // program: another copy of the server binary, for tests that need it elsewhere.
    explicit ServerProcess(const std::vector<std::string>& args,
                           const std::string& program = ServerPath());
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    void Send(const std::string& text);
    void Signal(int signal);
    // The first output line containing fragment, or "" when none came in time.
    std::string WaitForLine(const std::string& fragment, int timeoutMs = 20000);
    // The exit status, or -1000 when the process had to be killed.
    int WaitForExit(int timeoutMs = 20000);

    const std::string& Output() const { return m_Output; }
    const std::string& Errors() const { return m_Errors; }

private:
    void Pump(int timeoutMs);
    std::string FindLine(const std::string& fragment, size_t& searched) const;

    pid_t m_Pid = -1;
    int m_In = -1;
    int m_Out = -1;
    int m_Err = -1;
    int m_Status = -1000;
    std::string m_Output;
    std::string m_Errors;
};

const char* ServerPath();

constexpr const char* SERVER_BANNER = "========== Tovrik Server Initialized ==========";

// A test with a fresh directory of its own, and a configuration file in it for every server,
// never the one beside the binary.
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    std::string Config() const { return Path("tovsrv.cfg"); }
    std::vector<std::string> WithConfig(std::vector<std::string> args) const;
    static std::string Read(const std::string& path);

    std::string m_Dir;
};
