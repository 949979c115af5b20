// The shape of a console line's time stamp, shared by the unit and the integration tests.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

// "[hh:mm:ss] " in front of the rest.
inline bool StartsWithTimestamp(const std::string& line)
{
    const char* shape = "[00:00:00] ";
    if (line.size() < strlen(shape)) return false;
    for (size_t i = 0; shape[i] != '\0'; ++i)
        if (shape[i] == '0' ? !isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
            return false;
    return true;
}
