// The texture, flat and colour-map registries: names from the data files turned into the
// numbers the map structures and the clients use, with the graphics data checked on the way.
#pragma once

#include <cstdint>
#include <vector>

#include "m_fixed.h"

// Bytes of one colour-map lump and of one block of realcolormaps: 33 maps of 256 entries.
constexpr int COLORMAP_SIZE = 33 * 256;
// The colour-map value of "WATERMAP" when no colour-map lump of that name exists.
constexpr uint32_t WATERMAP_VALUE = 0x80004FA5;

// One patch graphic placed on a texture; patch is its lump, -1 when missing.
struct texpatch_t
{
    int32_t originx;
    int32_t originy;
    int32_t patch;
};

struct texture_t
{
    char name[9]; // upper case, zero-terminated
    int16_t width;
    int16_t height;
    int16_t patchcount;
    std::vector<texpatch_t> patches;
    // The name-lookup chain: texture 0's index is its head, next the following texture.
    int32_t index;
    int32_t next;
};

// What a renderer would draw each column from: a patch column of a single-patch column, or
// an offset into the composite of a column several patches overlap.
struct texturecolumns_t
{
    int32_t widthmask;            // largest power of two not above the width, minus 1
    int32_t heightmask;           // smallest power of two not below the height, minus 1
    std::vector<int32_t> collump; // -1 for a composite column
    std::vector<int32_t> colofs;
    int32_t compositesize;
};

extern int32_t numtextures;
extern std::vector<texture_t> textures;
extern std::vector<texturecolumns_t> texturecolumns;
extern std::vector<fixed_t> textureheight;
// numtextures + 1 entries; the texture animations change it.
extern std::vector<int32_t> texturetranslation;
extern int32_t skytexture;

extern int32_t firstflat;
extern int32_t lastflat;
extern int32_t numflats;
extern std::vector<int32_t> flattranslation;
// Nothing changes it: the first flat of the flat namespace is the sky.
constexpr int32_t skyflatnum = 0;

extern int32_t firstspritelump;
extern int32_t lastspritelump;
extern int32_t numspritelumps;

struct alignas(256) colormapblock_t
{
    uint8_t maps[COLORMAP_SIZE];
};

struct fakecmap_t
{
    char name[9];
    uint32_t blend;
};

// Block 0 holds the default colour map, block i the i-th map of the colour-map group.
extern int32_t numfakecmaps;
extern std::vector<colormapblock_t> realcolormaps;
extern std::vector<fakecmap_t> fakecmaps;
extern int32_t firstfakecmap;

// Rebuilds the registries from the loaded data files, then the angle tables.
void R_Init();
void R_InitData();
void R_InitColormaps();
void R_InitTextures();
void R_InitFlats();
void R_InitSpriteLumps();

// 0 for a name starting with '-' (no texture); -1 when unknown.
int32_t R_CheckTextureNumForName(const char* name);
// 0, with a message, when unknown.
int32_t R_TextureNumForName(const char* name);
int32_t R_FlatNumForName(const char* name);

uint32_t R_ColormapNumForName(const char* name);

// Turns and shifts the flat of the sector on that side of the line (0 front, else back), the
// ceiling's when ceiling is non-zero, so that it lines up with the line; false when the line
// does not exist or has no sector there.
bool R_AlignFlat(int linenum, int side, int ceiling);
void R_SetDefaultColormap(const char* name);
