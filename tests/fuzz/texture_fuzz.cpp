// Fuzz target of the texture lumps: TEXTURE1, TEXTURE2 and a patch graphic from the input, with
// a fixed patch-name list that names the fuzzed patch, two well-formed patches, one among the
// sprites and one that does not exist. Bad data may end the start-up; every texture accepted must
// hold.
//
// Input: FZ_SplitLumps of three lumps: TEXTURE1, TEXTURE2 (left out when empty) and the patch.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_lumps.h"
#include "fuzz_textures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpDataFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<WadBytes> lumps = FZ_SplitLumps(data, size, 3);
    static const WadBytes names =
        GW_PatchNames({"WALL1", "FZPATCH", "NOSUCH", "SPRPATCH", "WALL2"});
    FZ_BuildTextures(names, lumps[0], lumps[1].empty() ? nullptr : &lumps[1], &lumps[2]);
    return 0;
}
