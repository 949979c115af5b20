// The text description of a data file's generated graphics: patches, textures, flats, colour
// maps, switches, animations and sprite frames, compiled into their lumps.
#pragma once

// One statement per line; '#' starts a comment; words are separated by blanks. A FILL is a
// palette index C, checker:C1,C2,CELL (square cells) or stripes:C1,C2,BAND (horizontal bands).
//
//   patch NAME WIDTH HEIGHT FILL           a picture lump in the global namespace
//   texture NAME WIDTH HEIGHT PATCH...     the patches placed side by side from column 0, the
//                                          list repeated until every column is covered
//   flat NAME FILL                         64 × 64; the first flat is the sky flat
//   colormap NAME                          34 maps of 256 entries
//   switch OFF ON                          a pair of the SWITCHES lump, in every game mode
//   animation flat|texture FIRST LAST TICS a cycle of the ANIMATED lump
//   sprites FIRST LAST WIDTH HEIGHT FILL   a frame lump (shown from every angle) for each sprite
//                                          and frame the server's built-in states FIRST..LAST
//                                          show
//
// Lumps come out as: patches, PNAMES and TEXTURE1, colour maps, SWITCHES, ANIMATED, then
// F_START flats F_END and S_START sprite frames S_END; each only when described.

#include <string_view>

#include "wad_writer.h"

// Errors name the description's line number.
void GD_AddGraphics(WadImage& image, std::string_view text);
