// Writers of the graphics lumps the registries read: pictures (patches and sprite frames) from
// generated pixel grids, flats, PNAMES, TEXTURE1, COLORMAP, SWITCHES and ANIMATED.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wad_writer.h"

// A generated fill: one colour, two colours in square cells, or two colours in bands.
enum class GwPattern
{
    Solid,
    Checker,
    Stripes,
};

struct GwFill
{
    GwPattern pattern = GwPattern::Solid;
    uint8_t colour = 0;
    uint8_t second = 0;
    int cell = 8; // side of a checker cell or height of a band
};

// Palette indices row by row; Transparent leaves a pixel out of the picture's posts.
struct GwPixels
{
    static constexpr int16_t Transparent = -1;
    int width = 0;
    int height = 0;
    std::vector<int16_t> pixels;
    int16_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Sizes of 1..4096 columns and 1..255 rows (a post starts at a row below 255).
GwPixels GW_Fill(int width, int height, const GwFill& fill);
// The fill with the left and right quarter of its lower half cut away, so those columns hold
// two posts: the shape of a standing figure.
GwPixels GW_Figure(int width, int height, const GwFill& fill);

// Header (width, height, left and top offset), one column offset per column, then each
// column's posts of opaque runs ended by 255.
WadBytes GW_Picture(const GwPixels& picture, int leftOffset, int topOffset);
// 64 × 64 bytes, row by row.
WadBytes GW_Flat(const GwFill& fill);

WadBytes GW_PatchNames(const std::vector<std::string>& names);

struct GwPlacement
{
    int originX = 0;
    int originY = 0;
    int patch = 0; // index into PNAMES
};

struct GwTexture
{
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<GwPlacement> placements;
};

// The count, one offset per texture, then the definitions; names of 1..8 characters.
WadBytes GW_TextureLump(const std::vector<GwTexture>& textures);

// 34 maps of 256 entries: 32 light levels, the inverse map and the black map. Without a
// palette the light levels keep every colour.
WadBytes GW_Colormap();

struct GwSwitch
{
    std::string off;
    std::string on;
    int episode = 1; // the lowest switch-set level that has the pair
};

// 20-byte records and the zero end record.
WadBytes GW_Switches(const std::vector<GwSwitch>& switches);

struct GwAnimation
{
    bool texture = false; // a wall texture, else a flat
    std::string first;
    std::string last;
    int tics = 8;
};

// 23-byte records and the end byte 255.
WadBytes GW_Animations(const std::vector<GwAnimation>& animations);

// The lump name of a frame shown from every angle: the sprite, the frame letter, '0'.
std::string GW_SpriteFrameName(const std::string& sprite, int frame);
