// Texture animation: the flat and wall-texture cycles of the "ANIMATED" lump, stepped once a
// tic through the translation tables.
#pragma once

#include <cstdint>
#include <vector>

// One cycle: the frames basepic .. basepic + numframes - 1, each shown speed tics.
struct anim_t
{
    int32_t basepic;
    int32_t numframes;
    bool istexture;    // else a flat
    uint8_t countdown; // tics until the next frame; wraps, so speed 0 waits 256 tics
    uint8_t curframe;
    uint8_t speed;
};

// The cycles of the loaded data files, in lump order; kept from one data load to the next.
extern std::vector<anim_t> anims;

// Rebuilds the cycles from the "ANIMATED" lump: none when there is no such lump. A cycle of
// fewer than two frames is fatal, naming its frames.
void P_InitPicAnims();

// One tic of every cycle: the due ones move on a frame, and each cycle's frames are pointed
// at the frame it shows.
void P_UpdateSpecials();
