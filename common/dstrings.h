// The string table: the game's messages, titles and start-up texts, replaceable by patches.
#pragma once

enum StringIndex
{
    D_DEVSTR = 1,
    STARTUP1 = 334,
    STARTUP2,
    STARTUP3,
    STARTUP4,
    STARTUP5,
    NUMSTRINGS = 350,
};

void D_InitStringTable();
// The current text of an entry; never nullptr.
const char* GStrings(int index);
