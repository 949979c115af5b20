// Unit tests of the graphics writers: picture headers, column offsets and posts, flats, the
// patch-name and texture directories, colour maps, switches, animations and frame names.
#include "graphics_writer.h"

#include <gtest/gtest.h>

#include "i_error.h"
#include "lump_bytes.h"

namespace
{
constexpr int16_t T = GwPixels::Transparent;

TEST(GraphicsWriterTest, PictureColumnsHoldOnePostPerOpaqueRun)
{
    // Columns: opaque, a gap in the middle, none at all, opaque only at the bottom.
    const GwPixels picture{4, 4, {1, 2, T, T, 3, T, T, T, 4, T, T, 6, 5, 7, T, 8}};
    // The two numbers after the picture are its left and top offsets. The header puts them behind
    // width and height, as four 16-bit values in bytes 0 to 7.
    const WadBytes bytes = GW_Picture(picture, 2, 4);
    EXPECT_EQ(LB_Int16(bytes, 0), 4);
    EXPECT_EQ(LB_Int16(bytes, 2), 4);
    EXPECT_EQ(LB_Int16(bytes, 4), 2);
    EXPECT_EQ(LB_Int16(bytes, 6), 4);
    struct Column
    {
        WadBytes posts;
    };
    // A post is its top row, its pixel count, an unused byte, the pixels and another unused byte;
    // 255 ends the column. The second column has 2 in row 0 and 7 in row 3, so it needs two posts,
    // while the empty third column is just the end mark.
    const Column columns[] = {
        {{0, 4, 0, 1, 3, 4, 5, 0, 255}},
        {{0, 1, 0, 2, 0, 3, 1, 0, 7, 0, 255}},
        {{255}},
        {{2, 2, 0, 6, 8, 0, 255}},
    };
    // Eight header bytes and four 32-bit offsets come before the first column. The columns follow
    // without gaps, at 24, 33, 44 and 45, and the lump ends at 52.
    size_t expectedOffset = 8 + 4 * 4;
    for (size_t x = 0; x < std::size(columns); ++x)
    {
        SCOPED_TRACE(x);
        const auto offset = size_t(LB_Int32(bytes, 8 + 4 * x));
        EXPECT_EQ(offset, expectedOffset);
        // Must stop the test before the slice below, since a wrong offset would form iterators
        // past the end of the lump.
        ASSERT_LE(offset + columns[x].posts.size(), bytes.size());
        EXPECT_EQ(WadBytes(bytes.begin() + long(offset),
                           bytes.begin() + long(offset + columns[x].posts.size())),
                  columns[x].posts);
        expectedOffset += columns[x].posts.size();
    }
    EXPECT_EQ(bytes.size(), expectedOffset);
}

TEST(GraphicsWriterTest, FillsPaintTheirPatternRowByRow)
{
    struct Case
    {
        GwFill fill;
        int x, y;
        int16_t colour;
    };
    // Each fill has a first colour 9, a second colour 3 and a cell size of 4. For the checker the
    // cell column and row are added: (4,3) gives 1 + 0, odd, so 3, and (4,4) gives 1 + 1, even, so
    // 9. Stripes depend on the row alone: (7,3) would be 3 if they ran down the columns.
    const Case cases[] = {
        {{GwPattern::Solid, 9, 3, 4}, 5, 7, 9},   {{GwPattern::Checker, 9, 3, 4}, 3, 3, 9},
        {{GwPattern::Checker, 9, 3, 4}, 4, 3, 3}, {{GwPattern::Checker, 9, 3, 4}, 4, 4, 9},
        {{GwPattern::Stripes, 9, 3, 4}, 7, 3, 9}, {{GwPattern::Stripes, 9, 3, 4}, 0, 4, 3},
        {{GwPattern::Stripes, 9, 3, 4}, 0, 8, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const GwPixels picture = GW_Fill(12, 10, c.fill);
        ASSERT_EQ(picture.pixels.size(), 120u);
        EXPECT_EQ(picture.pixels[size_t(c.y * 12 + c.x)], c.colour);
        // A flat takes the same fill but has a fixed 64 by 64 size and one byte per pixel, hence
        // 4096 bytes and a row step of 64 instead of 12.
        const WadBytes flat = GW_Flat(c.fill);
        ASSERT_EQ(flat.size(), 4096u);
        EXPECT_EQ(flat[size_t(c.y * 64 + c.x)], c.colour);
    }
}

TEST(GraphicsWriterTest, FiguresLeaveTheLowerOuterQuartersOut)
{
    // A quarter of the width, 8 / 4 = 2 columns, is left transparent on each side of the lower
    // half.
    const GwPixels figure = GW_Figure(8, 4, {GwPattern::Solid, 5, 0, 1});
    const int16_t expected[] = {
        5, 5, 5, 5, 5, 5, 5, 5, //
        5, 5, 5, 5, 5, 5, 5, 5, //
        T, T, 5, 5, 5, 5, T, T, //
        T, T, 5, 5, 5, 5, T, T, //
    };
    EXPECT_EQ(figure.pixels, std::vector<int16_t>(std::begin(expected), std::end(expected)));
}

TEST(GraphicsWriterTest, PictureSizesOutsideTheFormatAreErrors)
{
    // Each pair breaks one bound and keeps the other side legal. The greatest height, 255, puts
    // the last row at 254, so a post's top row cannot be mistaken for the 255 that ends a column.
    const int sizes[][2] = {{0, 1}, {1, 0}, {4097, 1}, {1, 256}};
    for (const auto& size : sizes)
        EXPECT_THROW(GW_Fill(size[0], size[1], {}), CRecoverableError) << size[0] << "x" << size[1];
    EXPECT_NO_THROW(GW_Fill(4096, 255, {}));
}

TEST(GraphicsWriterTest, PatchNamesAreACountAndPaddedNames)
{
    const WadBytes bytes = GW_PatchNames({"ab", "LONGNAME"});
    ASSERT_EQ(bytes.size(), 4u + 16u);
    EXPECT_EQ(LB_Int32(bytes, 0), 2);
    EXPECT_EQ(LB_Name(bytes, 4), "AB");
    // The last byte of the first eight-byte name: "ab" is stored in upper case and filled up with
    // zeros.
    EXPECT_EQ(bytes[11], 0);
    EXPECT_EQ(LB_Name(bytes, 12), "LONGNAME");
}

TEST(GraphicsWriterTest, TextureDirectoryPointsAtEachDefinition)
{
    const std::vector<GwTexture> textures = {
        {"wide", 128, 64, {{0, 0, 1}, {64, -8, 0}}},
        {"ONE", 16, 32, {{0, 0, 2}}},
    };
    const WadBytes bytes = GW_TextureLump(textures);
    ASSERT_EQ(LB_Int32(bytes, 0), 2);
    const auto first = size_t(LB_Int32(bytes, 4));
    const auto second = size_t(LB_Int32(bytes, 8));
    EXPECT_EQ(first, 12u);
    // A definition is 22 bytes plus 10 for each placed patch, so the first one, with two patches,
    // runs from 12 to 54 and the second ends at 86.
    EXPECT_EQ(second, first + 22 + 2 * 10);
    ASSERT_EQ(bytes.size(), second + 22 + 10);

    EXPECT_EQ(LB_Name(bytes, first), "WIDE");
    EXPECT_EQ(LB_Int16(bytes, first + 12), 128);
    EXPECT_EQ(LB_Int16(bytes, first + 14), 64);
    EXPECT_EQ(LB_Int16(bytes, first + 20), 2);
    // The second placement of the first texture. Its negative y shows that offsets are stored
    // signed.
    const size_t placement = first + 22 + 10;
    EXPECT_EQ(LB_Int16(bytes, placement), 64);
    EXPECT_EQ(LB_Int16(bytes, placement + 2), -8);
    EXPECT_EQ(LB_Int16(bytes, placement + 4), 0);

    EXPECT_EQ(LB_Name(bytes, second), "ONE");
    EXPECT_EQ(LB_Int16(bytes, second + 20), 1);
    EXPECT_EQ(LB_Int16(bytes, second + 22 + 4), 2);
}

TEST(GraphicsWriterTest, ColormapHoldsMoreThanTheMapsTheRegistryCopies)
{
    const WadBytes bytes = GW_Colormap();
    ASSERT_EQ(bytes.size(), 34u * 256u);
    for (const size_t map : {0u, 31u})
        EXPECT_EQ(bytes[map * 256 + 77], 77) << map;
    // Maps 0 and 31 leave colour 77 as it is, while these two change their colours, so a lump cut
    // off or shifted by one map would show here.
    EXPECT_EQ(bytes[32 * 256 + 0], 255);
    EXPECT_EQ(bytes[33 * 256 + 77], 0);
}

TEST(GraphicsWriterTest, SwitchRecordsEndWithAZeroEpisode)
{
    const WadBytes bytes = GW_Switches({{"offa", "ona", 1}, {"OFFB", "ONB", 3}});
    // Two switches and the closing record, each two nine-byte names and a 16-bit episode. The
    // closing episode is therefore at 40 + 18 = 58.
    ASSERT_EQ(bytes.size(), 3u * 20u);
    EXPECT_EQ(LB_Name(bytes, 0, 9), "OFFA");
    EXPECT_EQ(LB_Name(bytes, 9, 9), "ONA");
    EXPECT_EQ(LB_Int16(bytes, 18), 1);
    EXPECT_EQ(LB_Name(bytes, 20, 9), "OFFB");
    EXPECT_EQ(LB_Int16(bytes, 38), 3);
    EXPECT_EQ(LB_Int16(bytes, 58), 0);
}

TEST(GraphicsWriterTest, AnimationRecordsNameTheLastFrameFirstAndEndWith255)
{
    const WadBytes bytes = GW_Animations({{false, "SLIME1", "SLIME3", 8}, {true, "A1", "A4", 4}});
    ASSERT_EQ(bytes.size(), 2u * 23u + 1u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(LB_Name(bytes, 1, 9), "SLIME3");
    EXPECT_EQ(LB_Name(bytes, 10, 9), "SLIME1");
    EXPECT_EQ(LB_Int32(bytes, 19), 8);
    // The texture flag may be any value but 0, which means a flat, and 255, which would end the
    // list at this record.
    EXPECT_NE(bytes[23], 0);
    EXPECT_NE(bytes[23], 255);
    EXPECT_EQ(LB_Name(bytes, 24, 9), "A4");
    EXPECT_EQ(bytes[46], 255);
}

TEST(GraphicsWriterTest, SpriteFrameNamesCarryTheFrameLetterAndRotationZero)
{
    struct Case
    {
        const char* sprite;
        int frame;
        const char* name; // nullptr: an error
    };
    // The frame letter is 'A' plus the frame number: 65 + 28 = 93 is ']', the last one allowed.
    // Sprite names must have exactly four characters.
    const Case cases[] = {
        {"TROO", 0, "TROOA0"}, {"VILE", 28, "VILE]0"}, {"VILE", 29, nullptr},
        {"TROO", -1, nullptr}, {"TRO", 0, nullptr},    {"TROOP", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sprite << " " << c.frame);
        if (c.name)
            EXPECT_EQ(GW_SpriteFrameName(c.sprite, c.frame), c.name);
        else
            EXPECT_THROW(GW_SpriteFrameName(c.sprite, c.frame), CRecoverableError);
    }
}
} // namespace
