// The statistics list and the timing and printing of its entries.
#include "stats.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

#include "c_output.h"
#include "i_system.h"
#include "version.h"

REGISTER_VERSION(stats_cpp);

namespace
{
// Statistics of static lifetime register during static initialisation and leave after main
// returns, so the list is built on first use and never destroyed.
std::vector<FStat*>& Stats()
{
    static auto* stats = new std::vector<FStat*>;
    return *stats;
}
} // namespace

FStat::FStat(const char* name) : m_Name(name)
{
    Stats().push_back(this);
}

FStat::~FStat()
{
    std::vector<FStat*>& stats = Stats();
    stats.erase(std::remove(stats.begin(), stats.end(), this), stats.end());
}

void StatBegin(FStat& stat)
{
    stat.m_Start = I_MilliTime();
}

void StatEnd(FStat& stat)
{
    stat.m_Duration = I_MilliTime() - stat.m_Start;
}

void StatPrint(const FStat& stat)
{
    C_Print(PRINT_NORMAL, "%s: %" PRIu64 "ms\n", stat.m_Name.c_str(), stat.m_Duration);
}

void StatList()
{
    for (const FStat* stat : Stats())
        C_Print(PRINT_NORMAL, "%s\n", stat->m_Name.c_str());
}

void StatPrintNamed(const char* name)
{
    if (name == nullptr) return;
    for (const FStat* stat : Stats())
        if (stat->m_Name == name) StatPrint(*stat);
}
