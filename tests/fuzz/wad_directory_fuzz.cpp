// Fuzz target of the WAD directory: arbitrary bytes read as two data files, then grouped into
// namespaces. Every accepted lump must lie inside its file, and grouping may drop only markers.
#include "w_wad.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace
{
constexpr const char* MARKERS[] = {"S_START", "S_END", "F_START", "F_END", "C_START", "C_END"};

bool LooksLikeMarker(const lumpinfo_t& lump)
{
    for (const char* marker : MARKERS)
    {
        char name[8] = {};
        memcpy(name, marker, strlen(marker));
        if (memcmp(lump.name, name, 8) == 0 ||
            (lump.name[0] == name[0] && memcmp(lump.name + 1, name, 7) == 0))
            return true;
    }
    return false;
}

// Appends the file's lumps, after checking that each of them lies inside it.
void AddFile(std::span<const uint8_t> file, int index, std::vector<lumpinfo_t>& lumps)
{
    const WadDirectory directory = W_ParseDirectory(file);
    if (!directory.fault.empty()) return;
    for (lumpinfo_t lump : directory.lumps)
    {
        if (lump.position < 0 || lump.size < 0 ||
            uint64_t(lump.position) + uint64_t(lump.size) > file.size())
            std::abort();
        lump.file = index;
        lumps.push_back(lump);
    }
}

size_t CountMarkers(const std::vector<lumpinfo_t>& lumps)
{
    return size_t(std::count_if(lumps.begin(), lumps.end(), LooksLikeMarker));
}

size_t CountFileLumps(const std::vector<lumpinfo_t>& lumps)
{
    return size_t(std::count_if(lumps.begin(), lumps.end(),
                                [](const lumpinfo_t& lump) { return lump.file >= 0; }));
}
} // namespace

// Input layout: a flag byte (bit 0: the flat exception), the length of the first file in two
// bytes, the first file, then the second file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const bool flatHack = (data[0] & 1) != 0;
    const std::span<const uint8_t> rest(data + 3, size - 3);
    const size_t split = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, rest.size());

    std::vector<lumpinfo_t> lumps;
    AddFile(rest.first(split), 0, lumps);
    AddFile(rest.subspan(split), 1, lumps);
    const size_t loaded = lumps.size();
    const size_t markers = CountMarkers(lumps);

    W_GroupNamespaces(lumps, flatHack);
    const size_t kept = CountFileLumps(lumps);
    // Three namespaces add at most a start and an end marker each.
    if (kept > loaded || kept + markers < loaded || lumps.size() > loaded + 6) std::abort();
    return 0;
}
