// The blockmap: the check of a loaded table, and the table built from the lines compared with
// the data builder's own and with blocks worked out by hand at edges and corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "blockmap_builder.h"
#include "data_directory.h"
#include "map_description.h"
#include "map_fixtures.h"
#include "map_geometry.h"
#include "p_blockmap.h"
#include "test_support.h"

namespace
{
// A map's lines as the loader holds them, with their vertices.
struct LineSet
{
    std::vector<vertex_t> vertices;
    // Each line points into the vertices above, so that vector must not grow once lines exist, and
    // a copied LineSet would still point into the original's vertices.
    std::vector<line_t> lines;
};

// Each segment gets two vertices of its own, even where corners meet, and line i runs from vertex
// 2i to vertex 2i + 1. Line numbers are therefore the order of the segments, which the expected
// lists in the tests rely on.
LineSet FromPoints(const std::vector<std::pair<MapPoint, MapPoint>>& segments)
{
    LineSet set;
    set.vertices.reserve(segments.size() * 2);
    for (const auto& [a, b] : segments)
    {
        set.vertices.push_back({a.x << FRACBITS, a.y << FRACBITS});
        set.vertices.push_back({b.x << FRACBITS, b.y << FRACBITS});
    }
    // The pointers are taken in a second loop, after the last vertex is in place, so no push_back
    // can move what they point at.
    for (size_t i = 0; i < segments.size(); ++i)
    {
        line_t line{};
        line.v1 = &set.vertices[i * 2];
        line.v2 = &set.vertices[i * 2 + 1];
        set.lines.push_back(line);
    }
    return set;
}

LineSet FromBuilt(const BuiltMap& map)
{
    std::vector<std::pair<MapPoint, MapPoint>> segments;
    // Keeping the order of map.lines gives both tables the same line numbers; without that their
    // lists could not be compared.
    for (const BuiltLine& line : map.lines)
        segments.push_back({map.vertices[size_t(line.v1)], map.vertices[size_t(line.v2)]});
    return FromPoints(segments);
}

std::vector<int32_t> Build(const LineSet& set)
{
    return P_BuildBlockmap(set.vertices, set.lines);
}

// The lines of a block's list, in list order, checking the list's 0 and -1.
std::vector<int32_t> BlockList(const std::vector<int32_t>& table, int32_t column, int32_t row)
{
    // The offsets follow the header row by row and count words from the start of the table. With 4
    // columns, the offset for column 1 of row 2 is at header + 9. A bad offset makes at() throw,
    // which fails the test instead of reading outside the table.
    size_t at = size_t(table.at(size_t(BLOCKMAP_HEADER + row * table[2] + column)));
    EXPECT_EQ(table.at(at), 0);
    std::vector<int32_t> list;
    while (table.at(++at) != -1)
        list.push_back(table[at]);
    return list;
}

TEST(PBlockmapTest, BuiltTableListsEveryLineTheDataBuilderLists)
{
    std::vector<std::string> descriptions;
    for (const MapFixture& fixture : FX_Fixtures())
        descriptions.push_back(FX_Description(fixture));
    for (const char* name : {"MAP01", "MAP02", "MAP03", "MAP04"})
        descriptions.push_back(ReadFile(std::string(TOVRIK_DATA_DIR "/sample/") + name + ".map"));
    for (const std::string& description : descriptions)
    {
        const BuiltMap map = MG_Build(MD_Parse(description));
        SCOPED_TRACE(map.name);
        const std::vector<uint16_t> words = BM_Build(map);
        const std::vector<int32_t> table = Build(FromBuilt(map));
        // The builder's words are unsigned and 16 bits wide, but an origin can be negative: 0xFFF8
        // has to compare as -8. The column and row counts are compared unsigned.
        ASSERT_EQ(table[0], int16_t(words[0]));
        ASSERT_EQ(table[1], int16_t(words[1]));
        ASSERT_EQ(table[2], words[2]);
        ASSERT_EQ(table[3], words[3]);
        for (int32_t block = 0; block < table[2] * table[3]; ++block)
        {
            const std::vector<int32_t> ours = BlockList(table, block % table[2], block / table[2]);
            const std::set<int32_t> listed(ours.begin(), ours.end());
            EXPECT_EQ(listed.size(), ours.size()) << "a line twice in block " << block;
            // Sorted when read backwards means that the numbers fall from front to back.
            EXPECT_TRUE(std::is_sorted(ours.rbegin(), ours.rend())) << block;
            // The comparison goes one way: a line the builder lists must be in our list, but ours
            // may hold more. The + 1u skips the list's leading word, and 0xFFFF is -1 in 16 bits.
            for (size_t at = words[size_t(BLOCKMAP_HEADER + block)] + 1u; words[at] != 0xFFFF; ++at)
                EXPECT_TRUE(listed.count(words[at])) << "line " << words[at] << " block " << block;
        }
    }
}

TEST(PBlockmapTest, LinesAreListedInEveryBlockTheyTouch)
{
    struct Case
    {
        const char* name;
        std::pair<MapPoint, MapPoint> line;
        // Touching an edge counts for both sides: a line along x = 128 is in columns 0 and 1, and
        // an end at 128,128 is in four blocks.
        std::set<std::pair<int32_t, int32_t>> blocks; // column, row
    };
    // A frame of four lines around 0,0 .. 384,384 fixes the grid at 4 x 4 blocks; the line
    // under test is line 4.
    const Case cases[] = {
        {"inside one block", {{10, 10}, {100, 90}}, {{0, 0}}},
        {"along a column edge", {{128, 10}, {128, 100}}, {{0, 0}, {1, 0}}},
        {"along a row edge", {{10, 256}, {100, 256}}, {{0, 1}, {0, 2}}},
        {"through a corner", {{64, 64}, {192, 192}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"ending on a corner", {{64, 64}, {128, 128}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"shallow across two columns", {{100, 10}, {300, 40}}, {{0, 0}, {1, 0}, {2, 0}}},
        {"steep down", {{200, 300}, {180, 20}}, {{1, 0}, {1, 1}, {1, 2}}},
        // Each corner it passes through touches the four blocks around it.
        {"diagonal between corners",
         {{0, 384}, {384, 0}},
         {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {3, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LineSet set = FromPoints({{{0, 0}, {384, 0}},
                                        {{384, 0}, {384, 384}},
                                        {{384, 384}, {0, 384}},
                                        {{0, 384}, {0, 0}},
                                        c.line});
        const std::vector<int32_t> table = Build(set);
        // 384 / 128 = 3, so the frame's far edges lie in a fourth column and row.
        ASSERT_EQ(table[2], 4);
        ASSERT_EQ(table[3], 4);
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t column = 0; column < 4; ++column)
            {
                const std::vector<int32_t> list = BlockList(table, column, row);
                const bool listed = std::count(list.begin(), list.end(), 4) == 1;
                // Compared both ways, so a block listed without being touched fails as well as one
                // left out.
                EXPECT_EQ(listed, c.blocks.count({column, row}) == 1) << column << "," << row;
            }
    }
}

TEST(PBlockmapTest, ListsRunFromTheLastLineEntered)
{
    const LineSet set = FromPoints({{{0, 0}, {64, 0}}, {{64, 0}, {64, 64}}, {{0, 64}, {200, 64}}});
    const std::vector<int32_t> table = Build(set);
    EXPECT_EQ(std::vector<int32_t>(table.begin(), table.begin() + 4),
              (std::vector<int32_t>{0, 0, 2, 1}));
    EXPECT_EQ(BlockList(table, 0, 0), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(BlockList(table, 1, 0), (std::vector<int32_t>{2}));
    EXPECT_TRUE(P_IsValidBlockmap(table, 3));
}

TEST(PBlockmapTest, LoadedTablesAreChecked)
{
    // One column, two rows: block 0 lists lines 1 and 0, block 1 is empty and shares the
    // terminator of block 0.
    const std::vector<int32_t> good = {0, 0, 1, 2, 6, 8, 0, 1, 0, -1};
    struct Case
    {
        const char* name;
        size_t at;
        int32_t value;
        bool valid;
    };
    // Each case overwrites one word of the good table. Seven rows would need 4 + 7 = 11 words
    // where there are 10, an offset of 5 points before the first list at 6, and an offset of 9
    // finds the -1 where a leading 0 belongs.
    const Case cases[] = {
        {"as built", 0, 0, true},
        {"no rows", 3, 0, false},
        {"negative columns", 2, -1, false},
        {"blocks past the end", 3, 7, false},
        {"offset into the offsets", 4, 5, false},
        {"offset on the last word", 5, 9, false},
        {"offset past the end", 5, 10, false},
        {"no leading 0", 6, 1, false},
        {"line past the lines", 7, 2, false},
        {"negative line", 7, -2, false},
        {"no terminator", 9, 0, false},
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> table = good;
        // Index 0 stands for no change: the word is written back onto itself.
        table[c.at] = c.at == 0 ? table[0] : c.value;
        EXPECT_EQ(P_IsValidBlockmap(table, 2), c.valid) << c.name;
    }
    EXPECT_FALSE(P_IsValidBlockmap(std::vector<int32_t>{0, 0, 1}, 2)) << "short header";
    // The same table is judged against the number of lines: with one line, only number 0 exists.
    EXPECT_FALSE(P_IsValidBlockmap(good, 1)) << "line 1 of one line";
}
} // namespace
