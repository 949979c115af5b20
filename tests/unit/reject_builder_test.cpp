// Unit tests of the reject builder: the table's size and bit order, sectors cut off from each
// other rejected both ways, and sectors joined through other sectors never rejected.
#include "reject_builder.h"

#include <gtest/gtest.h>

#include "map_builder.h"
#include "map_fixtures.h"
#include "wad_test_reader.h"

namespace
{
bool Rejected(const TrMap& map, size_t viewer, size_t target)
{
    const size_t bit = viewer * map.sectors.size() + target;
    return (map.reject.at(bit / 8) >> (bit % 8)) & 1;
}

TEST(RejectBuilderTest, SectorsWithNoTwoSidedPathBetweenThemAreRejectedBothWays)
{
    // a and c touch, b is a separate box, d touches c only: groups {a, c, d} and {b}.
    const MapFixture fixture = FX_Rectangles(
        "islands", {{0, 0, 128, 128}, {512, 0, 640, 128}, {128, 0, 256, 128}, {256, 64, 320, 128}});
    const TrMap map = TR_DecodeMap(MB_BuildMap(FX_Description(fixture)));
    ASSERT_EQ(map.reject.size(), 2u);
    const bool group[] = {false, true, false, false};
    for (size_t viewer = 0; viewer < 4; ++viewer)
        for (size_t target = 0; target < 4; ++target)
            EXPECT_EQ(Rejected(map, viewer, target), group[viewer] != group[target])
                << viewer << " -> " << target;
}

TEST(RejectBuilderTest, ConnectedMapsRejectNothing)
{
    for (const MapFixture& fixture : FX_Fixtures())
    {
        SCOPED_TRACE(fixture.name);
        const TrMap map = TR_DecodeMap(MB_BuildMap(FX_Description(fixture)));
        for (uint8_t byte : map.reject)
            EXPECT_EQ(byte, 0);
    }
}
} // namespace
