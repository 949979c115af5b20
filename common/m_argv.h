// The process's argument list and its lookups: options match without regard to case, an
// option's value is the argument after it.
#pragma once

#include <string>
#include <vector>

#include "dobject.h"

class DArgs : public DObject
{
    DECLARE_CLASS(DArgs, DObject)
public:
    DArgs() = default;
    DArgs(int count, const char* const* strings);
    explicit DArgs(std::vector<std::string> args) : m_Args(std::move(args)) {}
    // A moved list is a new object with a place of its own in the live-object table.
    DArgs(DArgs&& other) noexcept : DObject(), m_Args(std::move(other.m_Args)) {}

    void SetArgs(int count, const char* const* strings);
    void SetArgs(std::vector<std::string> args) { m_Args = std::move(args); }

    int NumArgs() const { return static_cast<int>(m_Args.size()); }
    // nullptr when i is out of range.
    const char* GetArg(int i) const;
    // Index of the first argument from 1 on that equals option ignoring case; 0 when absent.
    int CheckParm(const char* option) const;
    // The argument after option; nullptr when option is absent or is the last argument.
    const char* CheckValue(const char* option) const;
    // The leading file arguments that end with extension (or have no '.' when acceptPlain),
    // then every argument after option up to the next option.
    DArgs GatherFiles(const char* option, const char* extension, bool acceptPlain) const;
    std::vector<std::string> GetArgsFrom(int i) const;
    const std::vector<std::string>& All() const { return m_Args; }

private:
    std::vector<std::string> m_Args;
};

// The global argument list, filled first thing at process entry.
extern DArgs Args;

// Replaces every "@file" argument by the words of that file.
void M_ExpandResponseFiles();
