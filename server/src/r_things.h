// The sprite and skin registries: the frames and rotations the data files hold for every
// sprite name of the state table, and the skins players may choose by name.
#pragma once

#include <cstdint>
#include <vector>

#include "m_fixed.h"

// Frame letters 'A' to ']' and rotations 0 (all views) to 8.
constexpr int MAX_SPRITE_FRAMES = 29;
constexpr int SPRITE_ROTATIONS = 8;
// The frame fields precaching fills from the patch header.
constexpr fixed_t FRAME_NOT_MEASURED = 0x7FFFFFFF;

enum : uint8_t
{
    ROTATE_NONE = 0,   // one picture for all views
    ROTATE_EIGHT = 1,  // eight rotations
    ROTATE_UNSET = 255 // the frame was never given
};

struct spriteframe_t
{
    uint8_t rotate;
    int32_t lump[SPRITE_ROTATIONS]; // -1 none
    uint8_t flip[SPRITE_ROTATIONS]; // draw mirrored
    fixed_t width[SPRITE_ROTATIONS];
    fixed_t topoffset[SPRITE_ROTATIONS];
    fixed_t offset[SPRITE_ROTATIONS];
};

struct spritedef_t
{
    int32_t numframes;
    std::vector<spriteframe_t> spriteframes;
};

struct playerskin_t
{
    char name[17];
    char face[4];
    int32_t sprite;
    int32_t namespc;
};

// The state table's names, then one empty entry per skin beyond the base skin.
extern int32_t numsprites;
extern std::vector<spritedef_t> sprites;
extern int32_t numskins;
extern std::vector<playerskin_t> skins;

// names ends with a null entry. Needs the sprite lumps of R_InitSpriteLumps.
void R_InitSprites(const char* const* names);
// The first skin of that name (16 characters, ignoring case); 0 when none.
int32_t R_FindSkin(const char* name);
// The skin's name; "" for a number the table does not have.
const char* R_SkinName(int32_t skin);
// Caches the flats, wall patches and sprite frames the loaded level uses, measuring each
// sprite frame from its patch header on first use.
void R_PrecacheLevel();
