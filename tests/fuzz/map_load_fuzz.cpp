// Fuzz target of map loading and of the world on the map: the input split into the ten lumps of
// a map, written with a fixed set of flats and a colour map as the main data file beside the
// resource file, then loaded: first the map alone, then as a level of the game with monsters
// and two players, for a few tics. Only recoverable errors may come out; a map that failed to
// load leaves nothing loaded.
//
// Input: a byte (bit 0: deathmatch, else cooperative; bits 1-4: the tics run, 1 to 16), then
// the ten lumps in the order of MAP_LUMPS as FZ_SplitLumps cuts them.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "d_main.h"
#include "fuzz_lumps.h"
#include "fuzz_server.h"
#include "fuzz_textures.h"
#include "i_error.h"
#include "i_system.h"
#include "p_setup.h"
#include "r_data.h"
#include "sv_cvars.h"
#include "w_wad.h"

namespace
{
constexpr const char* MAP_LUMPS[] = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                     "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
const NetAddress PLAYERS[] = {{{127, 0, 0, 10}, 0x3930}, {{127, 0, 0, 11}, 0x3931}};

// The graphics every input shares: the colour map, one texture, the flats of the sample maps
// (the first the sky) and one sprite lump. Texture names other than WALL1 read as texture 0.
void AddGraphics(WadImage& wad)
{
    WW_AddLump(wad, "COLORMAP", GW_Colormap());
    WW_AddLump(wad, "PNAMES", GW_PatchNames({"WALL1"}));
    WW_AddLump(wad, "TEXTURE1", GW_TextureLump({{"WALL1", 8, 16, {{0, 0, 0}}}}));
    WW_AddLump(wad, "WALL1", FZ_Patch(8, 16));
    WW_AddMarker(wad, "F_START");
    for (const char* flat :
         {"SKYFLAT", "CEILGREY", "FLOORBLU", "FLOORGRY", "FLOORRED", "LIFTTOP", "TELEPAD"})
        WW_AddLump(wad, flat, GW_Flat(GwFill{}));
    WW_AddMarker(wad, "F_END");
    WW_AddMarker(wad, "S_START");
    WW_AddLump(wad, "PLAYA0", FZ_Patch(4, 4));
    WW_AddMarker(wad, "S_END");
}

void AddMap(WadImage& wad, const uint8_t* data, size_t size)
{
    WW_AddMarker(wad, "MAP01");
    std::vector<WadBytes> lumps = FZ_SplitLumps(data, size, std::size(MAP_LUMPS));
    for (size_t i = 0; i < lumps.size(); ++i)
        WW_AddLump(wad, MAP_LUMPS[i], std::move(lumps[i]));
}

// The map alone: a fault leaves no map behind.
bool LoadsAlone()
{
    try
    {
        P_LoadLevelData("MAP01");
        return true;
    }
    catch (const CRecoverableError&)
    {
        if (numsectors != 0 || numlines != 0 || numvertexes != 0) abort();
        return false;
    }
}

void PlayOn(uint8_t choice)
{
    try
    {
        FZ_StartGame("MAP01", choice & 1, false, PLAYERS, std::size(PLAYERS));
        for (int tic = 0; tic <= (choice >> 1 & 15); ++tic)
            FZ_RunTic();
    }
    catch (const CRecoverableError&)
    {
        // The server abandons such a level; the next input loads another.
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpServer();
    // The resource file beside the program; the input's file is the main data file.
    ProgramDir = I_ProgramDirectory();
    nomonsters.ForceSet("0");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    WadImage wad;
    wad.kind = WadKind::Iwad;
    AddGraphics(wad);
    AddMap(wad, data + 1, size - 1);
    D_LoadDataFiles({FZ_WriteWad(wad)});
    if (LoadsAlone()) PlayOn(data[0]);
    return 0;
}
