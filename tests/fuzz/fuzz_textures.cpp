// What the texture fuzz targets share: the data file built around the lumps under test, and the
// checks every texture the registry accepted must pass.
#include "fuzz_textures.h"

#include <cstdlib>
#include <cstring>

#include "fuzz_lumps.h"
#include "i_error.h"
#include "r_data.h"
#include "w_wad.h"

namespace
{
// A column offset points at the post; renderers read from 3 bytes further on.
constexpr int32_t POST_DATA = 3;

// Names find their own texture, and every column read from a single patch starts inside it.
void CheckRegistry()
{
    for (int32_t i = 0; i < numtextures; ++i)
    {
        const texture_t& texture = textures[size_t(i)];
        const int32_t found = R_CheckTextureNumForName(texture.name);
        if (found < 0 || found > i || strncmp(textures[size_t(found)].name, texture.name, 8) != 0)
            abort();
        const texturecolumns_t& columns = texturecolumns[size_t(i)];
        if (columns.collump.size() != size_t(texture.width)) abort();
        for (size_t x = 0; x < columns.collump.size(); ++x)
            if (columns.collump[x] >= 0 && (columns.colofs[x] < POST_DATA ||
                                            columns.colofs[x] > W_LumpLength(columns.collump[x])))
                abort();
    }
}
} // namespace

WadBytes FZ_Patch(int width, int height)
{
    return GW_Picture(GW_Fill(width, height, GwFill{}), 0, 0);
}

void FZ_BuildTextures(const WadBytes& pnames, const WadBytes& texture1, const WadBytes* texture2,
                      const WadBytes* extraPatch)
{
    WadImage wad;
    WW_AddLump(wad, "PNAMES", pnames);
    WW_AddLump(wad, "TEXTURE1", texture1);
    if (texture2 != nullptr) WW_AddLump(wad, "TEXTURE2", *texture2);
    WW_AddLump(wad, "WALL1", FZ_Patch(8, 16));
    WW_AddLump(wad, "WALL2", FZ_Patch(64, 128));
    if (extraPatch != nullptr) WW_AddLump(wad, "FZPATCH", *extraPatch);
    WW_AddMarker(wad, "S_START");
    WW_AddLump(wad, "SPRPATCH", FZ_Patch(4, 4));
    WW_AddMarker(wad, "S_END");
    FZ_LoadOnly(wad);
    try
    {
        R_InitTextures();
    }
    catch (const CFatalError&)
    {
        // Bad texture data ends the start-up with a message: the process ends, nothing else.
        return;
    }
    CheckRegistry();
}
