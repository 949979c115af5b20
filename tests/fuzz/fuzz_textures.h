// What the texture fuzz targets share: the data file built around the lumps under test, and the
// checks every texture the registry accepted must pass.
#pragma once

#include "graphics_writer.h"

// A well-formed patch of that size.
WadBytes FZ_Patch(int width, int height);
// The lumps under test with the patches WALL1 and WALL2 among the lumps and SPRPATCH among the
// sprites; loaded as the only data file, then the texture registry built from it.
void FZ_BuildTextures(const WadBytes& pnames, const WadBytes& texture1, const WadBytes* texture2,
                      const WadBytes* extraPatch);
