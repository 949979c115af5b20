// Named timing statistics: how long a measured piece of work took the last time it ran,
// reported by the stat command.
#pragma once

#include <cstdint>
#include <string>

// Appends itself to the statistics list at construction and leaves it when destroyed.
class FStat
{
public:
    explicit FStat(const char* name);
    virtual ~FStat();
    FStat(const FStat&) = delete;
    FStat& operator=(const FStat&) = delete;

    std::string m_Name;
    uint64_t m_Start = 0;    // milliseconds, when the current measurement began
    uint64_t m_Duration = 0; // milliseconds, the last measured interval
};

void StatBegin(FStat& stat);
void StatEnd(FStat& stat);
// "<name>: <duration>ms".
void StatPrint(const FStat& stat);
// Every statistic's name, one a line, in registration order.
void StatList();
// Every statistic whose name equals name exactly.
void StatPrintNamed(const char* name);
