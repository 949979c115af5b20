// Graphics lumps in the byte layouts the texture, flat, sprite and colour-map registries read,
// filled with generated pixels of plain colours and patterns.
#include "graphics_writer.h"

#include "i_error.h"
#include "version.h"

// Builds lump bytes from plain descriptions, with no state kept between calls. GW_Fill makes a
// grid of pixels and GW_Figure cuts parts of it away; GW_Picture then encodes the grid by columns,
// while GW_Flat stores it as raw rows. Pictures and texture lists share one layout, a directory of
// offsets followed by variable-length records, so their records are built first and measured by
// PutDirectoryAndRecords. The byte order and field sizes are fixed by the readers, so fields can't
// be moved or resized here alone.
REGISTER_VERSION(graphics_writer_cpp);

namespace
{
constexpr int FlatSide = 64;
constexpr int MaxWidth = 4096;
// A post stores its top row and length in one byte each. With 255 rows the last row is 254, so a
// top row can't be mistaken for PostEnd.
constexpr int MaxHeight = 255;
constexpr uint8_t PostEnd = 255;
constexpr int ColormapCount = 34;
constexpr int LightLevels = 32;
constexpr int MaxFrame = 28;

// For a checker with cell 8, pixel (10, 3) lies in cell (1, 0); the sum 1 is odd, so it takes the
// second colour. A size below 1 is treated as 1 to avoid dividing by zero.
uint8_t FillColour(const GwFill& fill, int x, int y)
{
    const int cell = fill.cell > 0 ? fill.cell : 1;
    switch (fill.pattern)
    {
    case GwPattern::Checker:
        return (x / cell + y / cell) % 2 == 0 ? fill.colour : fill.second;
    case GwPattern::Stripes:
        return (y / cell) % 2 == 0 ? fill.colour : fill.second;
    case GwPattern::Solid:
        break;
    }
    return fill.colour;
}

// The opaque runs of one column, each as its post: top row, length, pad, pixels, pad.
void PutColumnPosts(WadBytes& out, const GwPixels& picture, int x)
{
    // Transparent pixels are skipped and each run between them becomes a post. A column with two
    // opaque rows at the top gives 0, 2, 0, two pixels, 0, 255, which is 7 bytes; a fully
    // transparent column is the end byte alone.
    int y = 0;
    while (y < picture.height)
    {
        if (picture.At(x, y) == GwPixels::Transparent)
        {
            ++y;
            continue;
        }
        const int top = y;
        while (y < picture.height && picture.At(x, y) != GwPixels::Transparent)
            ++y;
        out.push_back(uint8_t(top));
        out.push_back(uint8_t(y - top));
        out.push_back(0);
        for (int row = top; row < y; ++row)
            out.push_back(uint8_t(picture.At(x, row)));
        out.push_back(0);
    }
    out.push_back(PostEnd);
}

// A directory of 32-bit offsets, one per record, then the records: the offsets count from
// the lump's start, where prefix bytes come before the directory.
void PutDirectoryAndRecords(WadBytes& out, const std::vector<WadBytes>& records)
{
    // The caller must have written the prefix already, as its size is part of the first offset.
    // With an 8-byte picture header and two columns, the first record starts at 8 + 4 * 2 = 16; if
    // it is 7 bytes long, the second starts at 23.
    size_t position = out.size() + 4 * records.size();
    for (const WadBytes& record : records)
    {
        WW_PutInt32(out, int32_t(position));
        position += record.size();
    }
    for (const WadBytes& record : records)
        out.insert(out.end(), record.begin(), record.end());
}

// A 9-byte name field: the 8-byte name and a terminator.
void PutLongName(WadBytes& out, const std::string& name)
{
    WW_PutName(out, name);
    out.push_back(0);
}

// The fixed part takes 22 bytes and each placement 10, so a texture with three placements takes
// 52.
void PutTextureDefinition(WadBytes& out, const GwTexture& texture)
{
    WW_PutName(out, texture.name);
    WW_PutInt32(out, 0);
    WW_PutInt16(out, texture.width);
    WW_PutInt16(out, texture.height);
    WW_PutInt32(out, 0);
    // This count must equal the number of placement records that follow.
    WW_PutInt16(out, int(texture.placements.size()));
    for (const GwPlacement& placement : texture.placements)
    {
        WW_PutInt16(out, placement.originX);
        WW_PutInt16(out, placement.originY);
        WW_PutInt16(out, placement.patch);
        WW_PutInt16(out, 1);
        WW_PutInt16(out, 0);
    }
}
} // namespace

GwPixels GW_Fill(int width, int height, const GwFill& fill)
{
    if (width < 1 || width > MaxWidth || height < 1 || height > MaxHeight)
        throw CRecoverableError("a picture has 1 to 4096 columns and 1 to 255 rows");
    GwPixels picture{width, height, {}};
    // Pixels are stored row by row, so (x, y) is at y * width + x; GW_Figure indexes them that way
    // and GW_Flat copies them in that order.
    picture.pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(FillColour(fill, x, y));
    return picture;
}

GwPixels GW_Figure(int width, int height, const GwFill& fill)
{
    GwPixels picture = GW_Fill(width, height, fill);
    // Clears the outer quarters of the lower half. At 40 by 56, rows 28 to 55 lose columns 0 to 9
    // and 30 to 39, leaving 20 in the middle. Below 4 columns width / 4 is 0 and nothing is
    // cleared.
    for (int y = height / 2; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < width / 4 || x >= width - width / 4)
                picture.pixels[size_t(y) * size_t(width) + size_t(x)] = GwPixels::Transparent;
    return picture;
}

WadBytes GW_Picture(const GwPixels& picture, int leftOffset, int topOffset)
{
    WadBytes out;
    WW_PutInt16(out, picture.width);
    WW_PutInt16(out, picture.height);
    WW_PutInt16(out, leftOffset);
    WW_PutInt16(out, topOffset);
    // The columns are encoded before the directory because each offset depends on the lengths of
    // the columns before it.
    std::vector<WadBytes> columns(size_t(picture.width));
    for (int x = 0; x < picture.width; ++x)
        PutColumnPosts(columns[size_t(x)], picture, x);
    PutDirectoryAndRecords(out, columns);
    return out;
}

WadBytes GW_Flat(const GwFill& fill)
{
    const GwPixels pixels = GW_Fill(FlatSide, FlatSide, fill);
    // A fill has no transparent pixels, so each value fits a byte; the result is 64 * 64 = 4096
    // bytes.
    return WadBytes(pixels.pixels.begin(), pixels.pixels.end());
}

WadBytes GW_PatchNames(const std::vector<std::string>& names)
{
    WadBytes out;
    WW_PutInt32(out, int32_t(names.size()));
    for (const std::string& name : names)
        WW_PutName(out, name);
    return out;
}

WadBytes GW_TextureLump(const std::vector<GwTexture>& textures)
{
    WadBytes out;
    WW_PutInt32(out, int32_t(textures.size()));
    std::vector<WadBytes> definitions(textures.size());
    for (size_t i = 0; i < textures.size(); ++i)
        PutTextureDefinition(definitions[i], textures[i]);
    PutDirectoryAndRecords(out, definitions);
    return out;
}

WadBytes GW_Colormap()
{
    WadBytes out;
    out.reserve(ColormapCount * 256);
    // The first 32 maps leave each colour unchanged, so light level makes no difference to the
    // colours.
    for (int map = 0; map < LightLevels; ++map)
        for (int colour = 0; colour < 256; ++colour)
            out.push_back(uint8_t(colour));
    for (int colour = 0; colour < 256; ++colour)
        out.push_back(uint8_t(255 - colour));
    // 33 maps are filled by now, 8448 bytes; growing to 34 * 256 = 8704 makes the last map all
    // zeros.
    out.resize(ColormapCount * 256, 0);
    return out;
}

WadBytes GW_Switches(const std::vector<GwSwitch>& switches)
{
    WadBytes out;
    for (const GwSwitch& pair : switches)
    {
        PutLongName(out, pair.off);
        PutLongName(out, pair.on);
        WW_PutInt16(out, pair.episode);
    }
    // A pair takes 9 + 9 + 2 = 20 bytes, so this adds one zero record as the end of the list.
    out.resize(out.size() + 20, 0);
    return out;
}

WadBytes GW_Animations(const std::vector<GwAnimation>& animations)
{
    WadBytes out;
    for (const GwAnimation& animation : animations)
    {
        out.push_back(animation.texture ? 1 : 0);
        // The last frame comes before the first in the record, the reverse of the description's
        // order.
        PutLongName(out, animation.last);
        PutLongName(out, animation.first);
        WW_PutInt32(out, animation.tics);
    }
    // Stands where the next record's type byte would be and ends the list.
    out.push_back(255);
    return out;
}

std::string GW_SpriteFrameName(const std::string& sprite, int frame)
{
    if (sprite.size() != 4 || frame < 0 || frame > MaxFrame)
        throw CRecoverableError("sprite " + sprite + " frame " + std::to_string(frame) +
                                ": a sprite has a 4-letter name and frames 0 to 28");
    // Frame 2 of TROO gives TROOC0. Frames past 25 run on into the characters after Z, up to ']'
    // for 28.
    return sprite + char('A' + frame) + '0';
}
