// Fuzz target of the patch-name list: PNAMES from the input under a fixed TEXTURE1 whose
// textures place patches 0 to 5, with WALL1 and WALL2 among the lumps and SPRPATCH among the
// sprites. Bad data may end the start-up; every texture accepted must hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_lumps.h"
#include "fuzz_textures.h"

namespace
{
constexpr int TEXTURES = 6;

// Texture i is 16 by 16 with patch i at its origin and patch 0 eight columns on.
WadBytes Textures()
{
    std::vector<GwTexture> textures;
    for (int i = 0; i < TEXTURES; ++i)
        textures.push_back({"TEX" + std::to_string(i), 16, 16, {{0, 0, i}, {8, 0, 0}}});
    return GW_TextureLump(textures);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpDataFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const WadBytes textures = Textures();
    FZ_BuildTextures(WadBytes(data, data + size), textures, nullptr, nullptr);
    return 0;
}
