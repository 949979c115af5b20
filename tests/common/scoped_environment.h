// An environment variable set for the life of the object, so a server the test starts
// inherits it and the next test does not.
#pragma once

#include <cstdlib>
#include <string>

class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_Name(name)
    {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { unsetenv(m_Name); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_Name;
};
