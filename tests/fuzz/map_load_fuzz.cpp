// Fuzz target of map loading: the input split into the ten lumps of a map, written with a
// fixed set of flats and a colour map as one data file, then loaded. Only recoverable errors
// may come out; anything else, or a sanitizer report, is a fault.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "c_output.h"
#include "i_error.h"
#include "p_setup.h"
#include "r_data.h"
#include "tables.h"
#include "w_wad.h"
#include "z_zone.h"

namespace
{
constexpr const char* MAP_LUMPS[] = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                     "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};

struct Lump
{
    std::string name;
    std::vector<uint8_t> data;
};

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> WadBytes(const std::vector<Lump>& lumps)
{
    std::vector<uint8_t> out = {'P', 'W', 'A', 'D'};
    Put32(out, uint32_t(lumps.size()));
    size_t directory = 12;
    for (const Lump& lump : lumps)
        directory += lump.data.size();
    Put32(out, uint32_t(directory));
    for (const Lump& lump : lumps)
        out.insert(out.end(), lump.data.begin(), lump.data.end());
    uint32_t position = 12;
    for (const Lump& lump : lumps)
    {
        Put32(out, position);
        Put32(out, uint32_t(lump.data.size()));
        char name[8] = {};
        memcpy(name, lump.name.data(), lump.name.size());
        out.insert(out.end(), name, name + 8);
        position += uint32_t(lump.data.size());
    }
    return out;
}

// The graphics every input shares: the colour map and three flats, the first the sky. There
// are no textures, so every texture name reads as texture 0.
std::vector<Lump> Graphics()
{
    std::vector<Lump> lumps = {{"COLORMAP", std::vector<uint8_t>(COLORMAP_SIZE, 0)},
                               {"F_START", {}}};
    for (const char* flat : {"F_SKY1", "FLOOR0", "FLOOR1"})
        lumps.push_back({flat, std::vector<uint8_t>(FLAT_SIZE, 7)});
    lumps.push_back({"F_END", {}});
    return lumps;
}

// Ten little-endian 16-bit lengths, then the lumps' bytes in the order of MAP_LUMPS; a
// length past the input's end takes what is left.
std::vector<Lump> MapLumps(const uint8_t* data, size_t size)
{
    std::vector<Lump> lumps = {{"MAP01", {}}};
    size_t at = 20;
    for (size_t i = 0; i < 10; ++i)
    {
        const size_t wanted = size >= 20 ? size_t(data[i * 2] | data[i * 2 + 1] << 8) : 0;
        const size_t taken = at < size ? std::min(wanted, size - at) : 0;
        lumps.push_back({MAP_LUMPS[i], std::vector<uint8_t>(data + at, data + at + taken)});
        at += taken;
    }
    return lumps;
}

const std::string& WadPath()
{
    static const std::string path = "/tmp/map_load_fuzz." + std::to_string(getpid()) + ".wad";
    return path;
}

void WriteFile(const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(WadPath().c_str(), "wb");
    if (file == nullptr) abort();
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

void Discard(const char*) {}

void SetUpOnce()
{
    static bool done = false;
    if (done) return;
    done = true;
    C_SetRemoteConsoleCopy(Discard);
    Z_InitZone();
    R_InitTables();
    atexit([] { unlink(WadPath().c_str()); });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpOnce();
    std::vector<Lump> lumps = Graphics();
    const std::vector<Lump> map = MapLumps(data, size);
    lumps.insert(lumps.end(), map.begin(), map.end());
    WriteFile(WadBytes(lumps));
    P_FreeLevelData();
    W_InitFiles({WadPath()});
    R_InitColormaps();
    R_InitFlats();
    try
    {
        P_LoadLevelData("MAP01");
        P_LoadThings("MAP01");
    }
    catch (const CRecoverableError&)
    {
        if (numsectors != 0 || numlines != 0 || numvertexes != 0) abort();
    }
    return 0;
}
