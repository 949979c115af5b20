// Translation of the classic and generalized line and sector specials stored in maps into the
// engine's argument-based line specials, activation flags and sector-special numbering.
#pragma once

#include <cstdint>

#include "r_defs.h"

// The fields of a LINEDEFS record that translation reads, as stored in the map.
struct xlat_linedef_t
{
    uint16_t flags;
    int16_t special;
    int16_t tag;
};

// The fields of a loaded line that translation fills.
struct xlat_line_t
{
    uint16_t flags;
    uint8_t special;
    int16_t args[5];
    int16_t lineid;
};

// Fills every field of line from the record; specials the engine has no translation for become
// special 0 with no activation bits.
void P_TranslateLineDef(xlat_line_t& line, const xlat_linedef_t& record);

// The engine's sector special for a SECTORS record special.
int16_t P_TranslateSectorSpecial(int16_t classic);
