// Starts the real server binary with pipes on its standard streams, feeds its console and
// waits, with time-outs, for its output and its exit.
#include "server_process.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Runs the server as a child process and turns its piped output into strings a test can wait on.
// The constructor forks and keeps one end of each pipe; nothing reads them in the background, so
// m_Output and m_Errors grow only while WaitForLine or WaitForExit calls Pump. Both work against a
// deadline fixed at entry, from which the time left is computed anew for each poll. ServerTest
// gives each test its own directory, and with it the path of its configuration file.
int MillisLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// End of file and a read error are treated alike: the descriptor is closed and set to -1 in the
// caller's member, which poll then skips and the wait loops take as finished.
void ReadInto(int& fd, std::string& into)
{
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0)
        into.append(chunk, static_cast<size_t>(got));
    else
    {
        close(fd);
        fd = -1;
    }
}
bool HasPortOption(const std::vector<std::string>& args)
{
    for (const std::string& arg : args)
        if (arg == "-port") return true;
    return false;
}
} // namespace

const char* ServerPath()
{
    return TOVSRV_PATH;
}

ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::string& program)
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) abort();
    m_Pid = fork();
    if (m_Pid == 0)
    {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        std::string port = std::to_string(FreeLoopbackPort(SOCK_DGRAM));
        if (!HasPortOption(args))
        {
            argv.push_back(const_cast<char*>("-port"));
            argv.push_back(port.data());
        }
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed; _exit skips the exit handlers and buffered output copied
        // from the test by fork.
        _exit(127);
    }
    // With the child's output ends left open here, the pipes would never report end of file and
    // WaitForExit could only time out.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_In = in[1];
    m_Out = out[0];
    m_Err = err[0];
}

ServerProcess::~ServerProcess()
{
    // A pid already waited for may belong to another process by now. After a failed fork it is -1,
    // which kill takes as every process it may signal.
    if (m_Status == -1000 && m_Pid > 0)
    {
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
    for (int fd : {m_In, m_Out, m_Err})
        if (fd >= 0) close(fd);
}

void ServerProcess::Send(const std::string& text)
{
    if (m_In >= 0 && write(m_In, text.data(), text.size()) < 0) abort();
}

void ServerProcess::Signal(int signal)
{
    kill(m_Pid, signal);
}

void ServerProcess::Pump(int timeoutMs)
{
    pollfd fds[2] = {{m_Out, POLLIN, 0}, {m_Err, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return;
    if (fds[0].revents) ReadInto(m_Out, m_Output);
    if (fds[1].revents) ReadInto(m_Err, m_Errors);
}

// Looks at whole lines only and leaves searched just past the last one read: with "ab", a newline
// and "cd" it becomes 3, and "cd" waits for its own newline.
std::string ServerProcess::FindLine(const std::string& fragment, size_t& searched) const
{
    size_t end;
    while ((end = m_Output.find('\n', searched)) != std::string::npos)
    {
        const std::string line = m_Output.substr(searched, end - searched);
        searched = end + 1;
        if (line.find(fragment) != std::string::npos) return line;
    }
    return "";
}

std::string ServerProcess::WaitForLine(const std::string& fragment, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t searched = 0;
    for (;;)
    {
        const std::string line = FindLine(fragment, searched);
        if (!line.empty()) return line;
        if (MillisLeft(deadline) == 0 || (m_Out < 0 && m_Err < 0)) return "";
        Pump(MillisLeft(deadline));
    }
}

int ServerProcess::WaitForExit(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Drains both pipes first: a child blocked on a full pipe would never exit.
    while (m_Out >= 0 || m_Err >= 0)
    {
        if (MillisLeft(deadline) == 0) return -1000;
        Pump(MillisLeft(deadline));
    }
    for (;;)
    {
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
        {
            // A signal shows as 128 plus its number, so SIGKILL, 9, gives 137.
            m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_Status;
        }
        if (MillisLeft(deadline) == 0) return -1000;
        usleep(2000);
    }
}

void ServerTest::SetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrik-it-XXXXXX").string();
    // mkdtemp writes the finished name into pattern, so m_Dir is set only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Dir = pattern;
}

void ServerTest::TearDown()
{
    std::filesystem::remove_all(m_Dir);
}

std::vector<std::string> ServerTest::WithConfig(std::vector<std::string> args) const
{
    args.insert(args.begin(), {"-config", Config()});
    return args;
}

std::string ServerTest::Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
