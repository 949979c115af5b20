// A minimal resource file for tests that start the real server: the server refuses to start
// without "tovrik.wad", so each test writes one into its own directory and passes "-waddir".
#include "resource_wad.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace
{
std::string Little32(uint32_t value)
{
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}
} // namespace

void WriteResourceWad(const std::string& directory)
{
    const std::string lump = "tovrik";
    const std::string name("TOVRIK\0\0", 8);
    const uint32_t lumpAt = 12;
    const uint32_t directoryAt = lumpAt + uint32_t(lump.size());
    std::ofstream file(directory + "/tovrik.wad", std::ios::binary | std::ios::trunc);
    file << "PWAD" << Little32(1) << Little32(directoryAt) << lump << Little32(lumpAt)
         << Little32(uint32_t(lump.size())) << name;
    if (!file.flush()) abort();
}
