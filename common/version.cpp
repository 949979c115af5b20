// The version registry, filled from each source file's static initialisation.
#include "version.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
// Registrations gather into one map from a source file's base name to its text line, and the
// highest revision number is tracked alongside. VersionIdentification picks the revision line from
// the table below, RegisterVersion stores it with the line, time and date of the build, and the
// remaining functions read the results.
struct RevisionLine
{
    const char* file;
    const char* line;
};

const RevisionLine RevisionLines[] = {
#include "version_ids.inc"
    {nullptr, nullptr}};

// Built on first use and never destroyed: registrations run during static initialisation.
std::map<std::string, std::string>& Registry()
{
    static auto* registry = new std::map<std::string, std::string>;
    return *registry;
}

// Constant initialisation sets this before any registration runs, so no later initialiser can
// reset a value already raised.
uint32_t Highest = 0;

const char* BaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

// The revision number is the third word of the line.
uint32_t RevisionOf(const char* identification)
{
    const char* p = identification;
    for (int word = 0; word < 2; ++word)
    {
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
    // strtoul stops at the first non-digit, and a line with fewer than three words yields 0.
    return static_cast<uint32_t>(strtoul(p, nullptr, 10));
}
} // namespace

std::string VersionIdentification(const char* path)
{
    const char* base = BaseName(path);
    for (const RevisionLine* r = RevisionLines; r->file != nullptr; ++r)
        if (strcmp(r->file, base) == 0) return r->line;
    // Revision 0 keeps such a file from raising Highest.
    return std::string("$Id: ") + base + " 0 uncommitted $";
}

void RegisterVersion(const char* /*key*/, const char* identification, const char* path, int line,
                     const char* time, const char* date)
{
    std::string text = identification;
    text += ' ';
    text += std::to_string(line);
    text += ' ';
    text += time;
    text += ' ';
    text += date;
    text += ' ';
    // Keyed by base name alone, so a later file of the same name replaces the entry.
    Registry()[BaseName(path)] = text;
    const uint32_t revision = RevisionOf(identification);
    if (revision > Highest) Highest = revision;
}

const std::string* VersionText(const std::string& fileName)
{
    const auto found = Registry().find(fileName);
    return found == Registry().end() ? nullptr : &found->second;
}

uint32_t HighestRevision()
{
    return Highest;
}

std::string ServerVersionText()
{
    return "Tovrik 0.2 r" + std::to_string(Highest);
}

REGISTER_VERSION(version_cpp);
