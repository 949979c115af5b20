// Field readers for lump bytes, written apart from the writers they check.
#include "lump_bytes.h"

int LB_Int16(const WadBytes& bytes, size_t at)
{
    return int16_t(uint16_t(bytes.at(at) | bytes.at(at + 1) << 8));
}

int32_t LB_Int32(const WadBytes& bytes, size_t at)
{
    return int32_t(uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 |
                   uint32_t(bytes.at(at + 2)) << 16 | uint32_t(bytes.at(at + 3)) << 24);
}

std::string LB_Name(const WadBytes& bytes, size_t at, size_t length)
{
    std::string name;
    for (size_t i = 0; i < length && bytes.at(at + i) != 0; ++i)
        name += char(bytes.at(at + i));
    return name;
}
