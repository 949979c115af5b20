// Helpers shared by the unit tests: capturing console output and temporary directories.
#pragma once

#include "timestamp_shape.h"

#include <functional>
#include <string>
#include <vector>

// Collects every console line printed while it lives (time stamp included).
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::vector<std::string>& Lines() const;
    // The printed texts without their time stamps, joined.
    std::string Text() const;
    bool Contains(const std::string& fragment) const;
    void Clear();
};

// A fresh directory under the system's temporary directory, removed with its content.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }
    void Write(const std::string& name, const std::string& content) const;

private:
    std::string m_Path;
};

std::string ReadFile(const std::string& path);

// The message of the recoverable error that body raises, or "(no error)".
std::string RecoverableMessage(const std::function<void()>& body);
