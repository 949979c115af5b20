// Little-endian fields and NUL-padded names read out of lump bytes, for the tests that check
// the graphics writers' layouts against the formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wad_writer.h"

// Bounds-checked: reading past the end throws std::out_of_range.
int LB_Int16(const WadBytes& bytes, size_t at);
int32_t LB_Int32(const WadBytes& bytes, size_t at);
// The bytes up to the first NUL, at most length of them.
std::string LB_Name(const WadBytes& bytes, size_t at, size_t length = 8);
