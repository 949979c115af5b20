// The map builder: compiles a map description into the eleven lumps of a map, in the order
// the loader finds them by position.
#pragma once

#include <string_view>
#include <vector>

#include "wad_writer.h"

// The marker (named after the map), THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SEGS, SSECTORS,
// NODES, SECTORS, REJECT and BLOCKMAP. Errors in the description are recoverable errors.
std::vector<WadLump> MB_BuildMap(std::string_view description);

// Appends the map's lumps to the image.
void MB_AddMap(WadImage& image, std::string_view description);
