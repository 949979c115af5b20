// What the fuzz targets of data files share: lumps cut from an input, and a data file of the
// target's own that holds them, written and loaded for each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wad_writer.h"

// The zone and a quiet console, for targets that load data without a running server.
void FZ_SetUpDataFiles();
// Lumps cut from an input: count little-endian 16-bit lengths, then the lumps' bytes in turn;
// a length past the input's end takes what is left.
std::vector<WadBytes> FZ_SplitLumps(const uint8_t* data, size_t size, size_t count);
// The image written to the target's own file, removed when the process ends; its path.
const std::string& FZ_WriteWad(const WadImage& image);
// The image as the only data file loaded.
void FZ_LoadOnly(const WadImage& image);
