// The files an operator names (configuration, scripts, response and data files) are read
// only when they are regular files: a FIFO would block start-up and a device never ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Configuration, script and response files are small; anything larger is a mistake.
constexpr size_t MAX_SCRIPT_FILE_BYTES = 1 << 20;
constexpr size_t NO_SIZE_LIMIT = SIZE_MAX;

struct FileProblem
{
    enum Kind
    {
        CANNOT_OPEN, // error holds the reason
        NOT_REGULAR,
        TOO_LARGE,
        READ_FAILED, // error holds the reason
    };
    Kind kind = CANNOT_OPEN;
    int error = 0;

    bool Missing() const;
    // What is wrong, for a message: "not a regular file", "larger than 1048576 bytes", ...
    std::string Text(size_t limit) const;
};

// A descriptor open for reading on a regular file of at most limit bytes, or -1 with the
// problem. Opening never waits for a writer, whatever the path names.
int M_OpenRegularFile(const std::string& path, size_t limit, FileProblem& problem);
// The whole of an open file, up to limit bytes.
std::optional<std::string> M_ReadOpenFile(int fd, size_t limit, FileProblem& problem);
// Both of the above, the file closed again.
std::optional<std::string> M_ReadRegularFile(const std::string& path, size_t limit,
                                             FileProblem& problem);
// True when the path names something that exists and is not a regular file.
bool M_IsSpecialFile(const std::string& path);
