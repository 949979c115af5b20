// Helpers shared by the unit tests: capturing console output and temporary directories.
#include "test_support.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "c_output.h"
#include "i_error.h"

namespace
{
// Global because the console hook is a plain function pointer and cannot carry an object. All
// captures share it, so use one at a time.
std::vector<std::string> Captured;

void CaptureLine(const char* text)
{
    Captured.emplace_back(text);
}

// "[hh:mm:ss] " in front of every line.
std::string WithoutStamp(const std::string& line)
{
    // Cuts only lines that begin with '[': "[12:00:01] hi" becomes "hi".
    const size_t space = line.find("] ");
    return line.rfind('[', 0) == 0 && space != std::string::npos ? line.substr(space + 2) : line;
}
} // namespace

ConsoleCapture::ConsoleCapture()
{
    Captured.clear();
    C_SetRemoteConsoleCopy(CaptureLine);
}

ConsoleCapture::~ConsoleCapture()
{
    C_SetRemoteConsoleCopy(nullptr);
}

const std::vector<std::string>& ConsoleCapture::Lines() const
{
    return Captured;
}

std::string ConsoleCapture::Text() const
{
    std::string text;
    // Adds no separators, so Contains can match across captured pieces.
    for (const std::string& line : Captured)
        text += WithoutStamp(line);
    return text;
}

bool ConsoleCapture::Contains(const std::string& fragment) const
{
    return Text().find(fragment) != std::string::npos;
}

void ConsoleCapture::Clear()
{
    Captured.clear();
}

TempDir::TempDir()
{
    // mkdtemp replaces the X's in this buffer with the name it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrik-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    m_Path = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failures without throwing, as a destructor must not.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

void TempDir::Write(const std::string& name, const std::string& content) const
{
    std::ofstream out(File(name), std::ios::binary);
    out << content;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string RecoverableMessage(const std::function<void()>& body)
{
    // Other exception types pass through to the test.
    try
    {
        body();
    }
    catch (const CRecoverableError& error)
    {
        return error.GetMessage();
    }
    return "(no error)";
}
