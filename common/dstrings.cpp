// The string table: the game's messages, titles and start-up texts, replaceable by patches.
#include "dstrings.h"

#include "version.h"

REGISTER_VERSION(dstrings_cpp);

// Placeholders until the table's texts are written: every entry reads as empty.
void D_InitStringTable() {}

const char* GStrings(int /*index*/) { return ""; }
