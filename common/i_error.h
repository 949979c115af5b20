// The error family every module throws: recoverable errors end the current map or
// operation, fatal errors end the process.
#pragma once

#include <string>

class CVarkError
{
public:
    explicit CVarkError(std::string message) : m_Message(std::move(message)) {}
    virtual ~CVarkError() = default;
    const std::string& GetMessage() const { return m_Message; }

private:
    std::string m_Message;
};

class CRecoverableError : public CVarkError
{
public:
    using CVarkError::CVarkError;
};

class CFatalError : public CVarkError
{
public:
    using CVarkError::CVarkError;
};

// Silences the console, records the message in the log file, then throws CFatalError.
[[noreturn]] void I_RaiseFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void I_RaiseRecoverable(const char* format, ...) __attribute__((format(printf, 1, 2)));
