// The tables of the map code built from the data files, and the sector-tag and line-identifier
// chains every tagged search of the running world walks.
#include "p_spec.h"

#include "p_anim.h"
#include "p_setup.h"
#include "p_switch.h"
#include "version.h"

REGISTER_VERSION(p_spec_cpp);

namespace
{
// The chain slot of a key: sign-extended, taken as unsigned, modulo the number of entries.
uint32_t HashSlot(int32_t key, int32_t count)
{
    return uint32_t(key) % uint32_t(count);
}

// Chains each record onto the slot of its key, last first, so every chain ascends.
template <typename Record, typename Key>
void BuildChains(Record* records, int32_t count, Key key, int32_t Record::*first,
                 int32_t Record::*next)
{
    for (int32_t i = 0; i < count; ++i)
        records[i].*first = -1;
    for (int32_t i = count - 1; i >= 0; --i)
    {
        Record& head = records[HashSlot(key(records[i]), count)];
        records[i].*next = head.*first;
        head.*first = i;
    }
}

template <typename Record, typename Key>
int32_t FindOnChain(const Record* records, int32_t count, Key key, int32_t wanted, int32_t start,
                    int32_t Record::*first, int32_t Record::*next)
{
    if (count <= 0 || start >= count) return -1;
    int32_t i = start >= 0 ? records[start].*next : records[HashSlot(wanted, count)].*first;
    while (i >= 0 && i < count && key(records[i]) != wanted)
        i = records[i].*next;
    return i >= 0 && i < count ? i : -1;
}

int32_t SectorTag(const sector_t& sector)
{
    return sector.tag;
}

int32_t LineId(const line_t& line)
{
    return line.lineid;
}
} // namespace

// The sprite and skin registries follow, built by the server program, which owns them.
void P_Init()
{
    P_InitSwitchList();
    P_InitPicAnims();
}

void P_BuildTagChains()
{
    BuildChains(sectors, numsectors, SectorTag, &sector_t::firsttag, &sector_t::nexttag);
    BuildChains(lines, numlines, LineId, &line_t::firstid, &line_t::nextid);
}

int32_t P_FindSectorFromTag(int32_t tag, int32_t start)
{
    return FindOnChain(sectors, numsectors, SectorTag, tag, start, &sector_t::firsttag,
                       &sector_t::nexttag);
}

int32_t P_FindLineFromID(int32_t id, int32_t start)
{
    return FindOnChain(lines, numlines, LineId, id, start, &line_t::firstid, &line_t::nextid);
}
