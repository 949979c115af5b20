// The files an operator names (configuration, scripts, response and data files) are read
// only when they are regular files: a FIFO would block start-up and a device never ends.
#include "m_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "version.h"

// Opens a path without blocking, checks the opened descriptor and reads it in chunks up to a
// limit. The caller owns the descriptor M_OpenRegularFile returns, and M_ReadOpenFile leaves it
// open; M_ReadRegularFile runs both and closes it. Failures are recorded in the caller's
// FileProblem, which success leaves untouched, so it has meaning only after a failed call.
REGISTER_VERSION(m_files_cpp);

namespace
{
constexpr size_t READ_CHUNK = 65536;

// The -1 lets M_OpenRegularFile return the failure directly; the reader ignores it and returns
// nullopt.
int Fail(FileProblem& problem, FileProblem::Kind kind, int error = 0)
{
    problem.kind = kind;
    problem.error = error;
    return -1;
}

// Reads what is there without waiting again, as the open did.
bool MakeBlocking(int fd)
{
    // F_SETFL replaces the status flags as a whole, so they are fetched first and only O_NONBLOCK
    // is cleared.
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}
} // namespace

bool FileProblem::Missing() const
{
    return kind == CANNOT_OPEN && error == ENOENT;
}

std::string FileProblem::Text(size_t limit) const
{
    switch (kind)
    {
    case NOT_REGULAR:
        return "not a regular file";
    case TOO_LARGE:
        return "larger than " + std::to_string(limit) + " bytes";
    // The remaining kinds, CANNOT_OPEN and READ_FAILED, carry an errno value.
    default:
        return strerror(error);
    }
}

int M_OpenRegularFile(const std::string& path, size_t limit, FileProblem& problem)
{
    int fd;
    // O_NONBLOCK lets the open of a FIFO return without a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    do
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(problem, FileProblem::CANNOT_OPEN, errno);

    struct stat info;
    // The branches for failed system calls set only error and keep this kind. They save errno
    // before close can change it.
    FileProblem::Kind fault = FileProblem::READ_FAILED;
    int error = 0;
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        fault = FileProblem::NOT_REGULAR;
    else if (static_cast<uint64_t>(info.st_size) > limit)
        fault = FileProblem::TOO_LARGE;
    else if (!MakeBlocking(fd))
        error = errno;
    else
        return fd;
    close(fd);
    return Fail(problem, fault, error);
}

std::optional<std::string> M_ReadOpenFile(int fd, size_t limit, FileProblem& problem)
{
    std::string text;
    char chunk[READ_CHUNK];
    for (;;)
    {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
        {
            Fail(problem, FileProblem::READ_FAILED, errno);
            return std::nullopt;
        }
        if (got == 0) return text;
        // A file may grow after it was measured.
        if (static_cast<size_t>(got) > limit - text.size())
        {
            Fail(problem, FileProblem::TOO_LARGE);
            return std::nullopt;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
}

std::optional<std::string> M_ReadRegularFile(const std::string& path, size_t limit,
                                             FileProblem& problem)
{
    const int fd = M_OpenRegularFile(path, limit, problem);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text = M_ReadOpenFile(fd, limit, problem);
    close(fd);
    return text;
}

bool M_IsSpecialFile(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a regular file is not special; a path that cannot
    // be examined gives false.
    return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}
