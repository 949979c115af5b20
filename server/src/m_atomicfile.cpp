// Files the server writes: written to a temporary file beside the target, flushed, synced and
// renamed into place, so a failed write never leaves a half-written file behind.
#include "m_atomicfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "c_output.h"
#include "version.h"

REGISTER_VERSION(m_atomicfile_cpp);

namespace
{
// Writes, flushes and closes the temporary file; returns 0 or the first system error.
int FillTemporary(int fd, const std::function<void(FILE*)>& write)
{
    FILE* file = fdopen(fd, "w");
    if (file == nullptr)
    {
        const int error = errno;
        close(fd);
        return error;
    }
    errno = 0;
    write(file);
    int error = 0;
    if (fflush(file) != 0 || ferror(file))
        error = errno != 0 ? errno : EIO;
    else if (fsync(fd) != 0)
        error = errno;
    if (fclose(file) != 0 && error == 0) error = errno;
    return error;
}
} // namespace

int M_WriteFileAtomically(const std::string& path, mode_t mode,
                          const std::function<void(FILE*)>& write)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return errno;
    int error = 0;
    if (fchmod(fd, mode) != 0)
    {
        error = errno;
        close(fd);
    }
    else
    {
        error = FillTemporary(fd, write);
    }
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temporary.c_str());
    return error;
}

void M_ReportWriteError(const std::string& path, int error)
{
    C_Print(PRINT_NORMAL, "Could not write \"%s\": %s\n", path.c_str(), strerror(error));
}
