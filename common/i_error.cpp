// The error family: formatting of error messages and the fatal error's log record.
#include "i_error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "c_output.h"
#include "version.h"

REGISTER_VERSION(i_error_cpp);

namespace
{
constexpr size_t ERROR_BUFFER = 1024;
constexpr const char* LAST_ERROR_FORMAT = "\nGetLastError = %d";
} // namespace

void I_RaiseFatal(const char* format, ...)
{
    const int lastError = errno;
    C_SetDying();

    char suffix[32];
    const int suffixLength = snprintf(suffix, sizeof suffix, LAST_ERROR_FORMAT, lastError);

    // The message is cut short, never the error code after it.
    char message[ERROR_BUFFER];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message - suffixLength, format, args);
    va_end(args);
    strcat(message, suffix);

    C_WriteFatalRecord(message);
    throw CFatalError(message);
}

void I_RaiseRecoverable(const char* format, ...)
{
    char message[ERROR_BUFFER];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw CRecoverableError(message);
}
