// Unit tests of the blockmap builder, read from the built BLOCKMAP lump: the header, the
// layout of the lists, and that each block lists exactly the lines that touch it.
#include "blockmap_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "i_error.h"
#include "map_builder.h"
#include "map_fixtures.h"
#include "wad_test_reader.h"

namespace
{
int Sign(int64_t v)
{
    return (v > 0) - (v < 0);
}

// Whether the closed segment meets the closed square: their boxes overlap and the square's
// corners are not all strictly on one side of the segment's line.
bool Touches(TrVertex a, TrVertex b, int64_t left, int64_t bottom)
{
    const int64_t right = left + BM_BLOCK_SIZE, top = bottom + BM_BLOCK_SIZE;
    if (std::max(a.x, b.x) < left || std::min(a.x, b.x) > right) return false;
    if (std::max(a.y, b.y) < bottom || std::min(a.y, b.y) > top) return false;
    int sides = 0;
    for (const int64_t x : {left, right})
        for (const int64_t y : {bottom, top})
            sides |=
                1 << (1 + Sign(int64_t(b.x - a.x) * (y - a.y) - int64_t(b.y - a.y) * (x - a.x)));
    return sides != 1 && sides != 4;
}

// The lines of a block's list without its leading 0 and its end mark.
std::vector<int> BlockList(const std::vector<uint16_t>& words, size_t block)
{
    const size_t start = words.at(4 + block);
    EXPECT_EQ(words.at(start), 0);
    std::vector<int> lines;
    for (size_t at = start + 1; words.at(at) != 0xFFFF; ++at)
        lines.push_back(words[at]);
    return lines;
}

TEST(BlockmapBuilderTest, HeaderStartsAtTheLowestVertexAndCoversTheHighest)
{
    for (const MapFixture& fixture : FX_Fixtures())
    {
        SCOPED_TRACE(fixture.name);
        const TrMap map = TR_DecodeMap(MB_BuildMap(FX_Description(fixture)));
        int minX = 1 << 20, minY = 1 << 20, maxX = -(1 << 20), maxY = -(1 << 20);
        for (const TrVertex& v : map.vertices)
            minX = std::min(minX, v.x), minY = std::min(minY, v.y), maxX = std::max(maxX, v.x),
            maxY = std::max(maxY, v.y);
        ASSERT_GE(map.blockmap.size(), 4u);
        EXPECT_EQ(int16_t(map.blockmap[0]), minX);
        EXPECT_EQ(int16_t(map.blockmap[1]), minY);
        EXPECT_EQ(map.blockmap[2], (maxX - minX) / BM_BLOCK_SIZE + 1);
        EXPECT_EQ(map.blockmap[3], (maxY - minY) / BM_BLOCK_SIZE + 1);
    }
}

TEST(BlockmapBuilderTest, EachBlockListsExactlyTheLinesTouchingIt)
{
    for (const MapFixture& fixture : FX_Fixtures())
    {
        SCOPED_TRACE(fixture.name);
        const TrMap map = TR_DecodeMap(MB_BuildMap(FX_Description(fixture)));
        const std::vector<uint16_t>& words = map.blockmap;
        const int originX = int16_t(words[0]), originY = int16_t(words[1]);
        const int columns = words[2], rows = words[3];
        ASSERT_GE(words.size(), size_t(4 + columns * rows));
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
            {
                const std::vector<int> listed = BlockList(words, size_t(row) * columns + column);
                std::vector<int> touching;
                for (size_t l = 0; l < map.lines.size(); ++l)
                    if (Touches(map.vertices[map.lines[l].v1], map.vertices[map.lines[l].v2],
                                originX + column * BM_BLOCK_SIZE, originY + row * BM_BLOCK_SIZE))
                        touching.push_back(int(l));
                ASSERT_EQ(listed, touching) << "block " << column << ", " << row;
            }
    }
}

TEST(BlockmapBuilderTest, LinesOnBlockEdgesAndCornersAreInEveryBlockTheyTouch)
{
    // A square whose walls lie on block edges, and a diagonal through the corners (128, 128)
    // and (256, 256) from the origin.
    const MapFixture fixture = FX_Fixtures().back();
    const TrMap map = TR_DecodeMap(MB_BuildMap(FX_Description(fixture)));
    const int columns = map.blockmap[2];
    const auto listed = [&](int column, int row, int line)
    {
        const std::vector<int> lines = BlockList(map.blockmap, size_t(row) * columns + column);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const int edge = TR_FindLine(map, {0, 256}, {256, 256});
    const int diagonal = TR_FindLine(map, {256, 0}, {640, 384});
    ASSERT_GE(edge, 0);
    ASSERT_GE(diagonal, 0);
    EXPECT_TRUE(listed(0, 1, edge));
    EXPECT_TRUE(listed(0, 2, edge));
    EXPECT_TRUE(listed(1, 2, edge));
    // Blocks the diagonal enters, and blocks it only touches at a corner.
    for (const auto& [column, row] :
         {std::pair{2, 0}, {3, 1}, {4, 2}, {2, 1}, {3, 0}, {3, 2}, {4, 1}})
        EXPECT_TRUE(listed(column, row, diagonal)) << column << ", " << row;
    EXPECT_FALSE(listed(2, 2, diagonal));
    EXPECT_FALSE(listed(4, 0, diagonal));
}

TEST(BlockmapBuilderTest, EqualListsAreSharedAndTooLargeABlockmapIsAnError)
{
    const TrMap map = TR_DecodeMap(MB_BuildMap(FX_Description(FX_Fixtures()[0])));
    // 512 x 384: five columns, four rows; the two blocks in the middle of the second row touch
    // no wall and share one empty list.
    ASSERT_EQ(map.blockmap[2], 5);
    ASSERT_EQ(map.blockmap[3], 4);
    EXPECT_EQ(map.blockmap[4 + 5 * 1 + 1], map.blockmap[4 + 5 * 1 + 2]);
    EXPECT_TRUE(BlockList(map.blockmap, 5 * 1 + 1).empty());

    // 258 x 258 blocks need more offsets than 16-bit word numbers can address.
    const MapFixture huge = FX_Rectangles("huge", {{-16500, -16500, 16500, 16500}});
    EXPECT_THROW(MB_BuildMap(FX_Description(huge)), CRecoverableError);
}
} // namespace
