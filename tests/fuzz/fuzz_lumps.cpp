// What the fuzz targets of data files share: lumps cut from an input, and a data file of the
// target's own that holds them, written and loaded for each input.
#include "fuzz_lumps.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "c_output.h"
#include "tables.h"
#include "w_wad.h"
#include "z_zone.h"

namespace
{
void Discard(const char*) {}

// Never destroyed: the exit handler that removes the file reads it.
const std::string& WadPath()
{
    static const std::string* const path = []
    {
        atexit([] { unlink(WadPath().c_str()); });
        return new std::string("/tmp/tovrik_fuzz." + std::to_string(getpid()) + ".wad");
    }();
    return *path;
}
} // namespace

void FZ_SetUpDataFiles()
{
    C_SetRemoteConsoleCopy(Discard);
    Z_InitZone();
    R_InitTables();
}

std::vector<WadBytes> FZ_SplitLumps(const uint8_t* data, size_t size, size_t count)
{
    const size_t lengths = 2 * count;
    std::vector<WadBytes> lumps;
    size_t at = lengths;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t wanted = size >= lengths ? size_t(data[i * 2] | data[i * 2 + 1] << 8) : 0;
        const size_t taken = at < size ? std::min(wanted, size - at) : 0;
        lumps.emplace_back(data + at, data + at + taken);
        at += taken;
    }
    return lumps;
}

const std::string& FZ_WriteWad(const WadImage& image)
{
    WW_WriteFile(image, WadPath());
    return WadPath();
}

void FZ_LoadOnly(const WadImage& image)
{
    W_InitFiles({FZ_WriteWad(image)});
}
