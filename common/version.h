// The version registry: every source file records its revision line at start-up, so an
// operator can ask which revision of each file the running server was built from.
#pragma once

#include <cstdint>
#include <string>

void RegisterVersion(const char* key, const char* identification, const char* path, int line,
                     const char* time, const char* date);

// The file's revision line as version control gave it to the build, or a line saying so
// for a file the build found no history for.
std::string VersionIdentification(const char* path);

// The registry text of a source file (by its name without directories), or nullptr.
const std::string* VersionText(const std::string& fileName);
uint32_t HighestRevision();
// The release and the highest revision: "Tovrik 0.2 r123".
std::string ServerVersionText();

struct VersionRegistration
{
    VersionRegistration(const char* key, const char* path, int line, const char* time,
                        const char* date)
    {
        RegisterVersion(key, VersionIdentification(path).c_str(), path, line, time, date);
    }
};

#define REGISTER_VERSION(key)                                                                      \
    static const VersionRegistration key##_version(#key, __FILE__, __LINE__, __TIME__, __DATE__)
