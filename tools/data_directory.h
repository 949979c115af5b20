// The source directory of a data file: map and graphics descriptions, text lumps, raw lumps
// and marked sections read in name order into a WAD image.
#pragma once

#include <string>

#include "wad_writer.h"

// Entries in name order: NAME.map is compiled into a map's lumps, NAME.gfx into the graphics
// lumps it describes, NAME.txt and NAME.lmp become the lump NAME, and a directory X becomes
// X_START, its files' lumps in name order, X_END.
// Anything else, a nested directory, or a bad file is a recoverable error naming the file.
WadImage DD_ReadDirectory(const std::string& directory, WadKind kind);
