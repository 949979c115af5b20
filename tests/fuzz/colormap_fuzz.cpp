// Fuzz target of the colour maps: the default COLORMAP and up to three colour maps between
// C_START and C_END from the input, the markers present, missing or out of order. Bad data may
// end the start-up; a colour map's number must index the colour maps built.
//
// Input: a byte (bits 0-1: the colour maps between the markers; bit 2: no markers; bit 3: the
// end marker first), then FZ_SplitLumps of COLORMAP and the colour maps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_lumps.h"
#include "i_error.h"
#include "r_data.h"

namespace
{
constexpr uint8_t NO_MARKERS = 4;
constexpr uint8_t END_FIRST = 8;
const char* const NAMES[] = {"COLORMAP", "FZCMAP1", "FZCMAP2", "FZCMAP3", "WATERMAP", "NOSUCH"};

WadImage ColourMaps(uint8_t layout, std::vector<WadBytes> lumps)
{
    WadImage wad;
    WW_AddLump(wad, "COLORMAP", std::move(lumps[0]));
    const bool markers = !(layout & NO_MARKERS);
    if (markers) WW_AddMarker(wad, layout & END_FIRST ? "C_END" : "C_START");
    for (size_t i = 1; i < lumps.size(); ++i)
        WW_AddLump(wad, "FZCMAP" + std::to_string(i), std::move(lumps[i]));
    if (markers) WW_AddMarker(wad, layout & END_FIRST ? "C_START" : "C_END");
    return wad;
}

void CheckNumbers()
{
    for (const char* name : NAMES)
    {
        const uint32_t number = R_ColormapNumForName(name);
        if (number != WATERMAP_VALUE && number >= realcolormaps.size()) abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpDataFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t maps = data[0] & 3;
    FZ_LoadOnly(ColourMaps(data[0], FZ_SplitLumps(data + 1, size - 1, 1 + maps)));
    try
    {
        R_InitColormaps();
        CheckNumbers();
        R_SetDefaultColormap("FZCMAP1");
        CheckNumbers();
    }
    catch (const CVarkError&)
    {
        // A short default colour map ends the start-up; a map's own short one its level.
    }
    return 0;
}
