// The sector queries on a built map: a pad with four neighbours of different heights, lights
// and textures, and a lonely sector with none, where every search gives its sentinel.
#include <gtest/gtest.h>

#include "mover_fixtures.h"
#include "p_neighbours.h"
#include "p_setup.h"

namespace
{
// Each test gets its own load of the map, because several of them overwrite sides, specials and
// line sectors and put nothing back.
class NeighboursTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        Load(MF_PAD);
    }
};

struct HeightCase
{
    const char* name;
    // The signature is that of the four queries that start from a height, so those go into the
    // table directly.
    fixed_t (*query)(const sector_t*, fixed_t);
    fixed_t from;
    // The same call is made on both sectors; without neighbours a next-height query hands back the
    // height it was given.
    fixed_t pad, lonely;
};

// This wrapper and the three after it drop the unused height, so that queries taking only a sector
// fit the table's function pointer.
fixed_t LowestFloor(const sector_t* s, fixed_t)
{
    return P_FindLowestFloorSurrounding(s);
}
fixed_t HighestFloor(const sector_t* s, fixed_t)
{
    return P_FindHighestFloorSurrounding(s);
}
fixed_t LowestCeiling(const sector_t* s, fixed_t)
{
    return P_FindLowestCeilingSurrounding(s);
}
fixed_t HighestCeiling(const sector_t* s, fixed_t)
{
    return P_FindHighestCeilingSurrounding(s);
}

// The next-height rows show that the comparison is strict: from 32 the next floor up is 48,
// although WEST itself lies at 32, and from 64, the highest, the answer is 64 again. The starting
// height need not belong to a neighbour, as 50 finds 48 below it.
const HeightCase HEIGHT_CASES[] = {
    {"lowest floor, the sector's own counting", LowestFloor, 0, 0, 0},
    {"highest floor", HighestFloor, 0, MU(64), NO_HIGHEST},
    {"lowest ceiling", LowestCeiling, 0, MU(96), NO_LOWEST},
    {"highest ceiling", HighestCeiling, 0, MU(200), NO_HIGHEST},
    {"next floor above", P_FindNextHighestFloor, MU(32), MU(48), MU(32)},
    {"next floor above the highest is the height itself", P_FindNextHighestFloor, MU(64), MU(64),
     MU(64)},
    {"next floor below", P_FindNextLowestFloor, MU(32), 0, MU(32)},
    {"next floor below between neighbours", P_FindNextLowestFloor, MU(50), MU(48), MU(50)},
    {"next ceiling above", P_FindNextHighestCeiling, MU(160), MU(176), MU(160)},
    {"next ceiling below", P_FindNextLowestCeiling, MU(160), MU(128), MU(160)},
    {"next ceiling below the lowest is the height itself", P_FindNextLowestCeiling, MU(96), MU(96),
     MU(96)},
};

TEST_F(NeighboursTest, HeightsAroundASectorOrTheirSentinels)
{
    for (const HeightCase& c : HEIGHT_CASES)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.query(Sector(PAD_SECTOR), c.from), c.pad);
        EXPECT_EQ(c.query(Sector(LONELY), c.from), c.lonely);
    }
}

TEST_F(NeighboursTest, ShortestTexturesCountBothSidesAndSkipNoTexture)
{
    EXPECT_EQ(P_FindShortestTextureAround(PAD_SECTOR), MU(64));
    EXPECT_EQ(P_FindShortestUpperAround(PAD_SECTOR), MU(32));
    // Seen from the north the short upper texture is across its line.
    EXPECT_EQ(P_FindShortestUpperAround(NORTH), MU(32));
    EXPECT_EQ(P_FindShortestTextureAround(LONELY), NO_LOWEST);
    // The two indices just outside the sector array, -1 and numsectors, must give the sentinel
    // too.
    EXPECT_EQ(P_FindShortestTextureAround(-1), NO_LOWEST);
    EXPECT_EQ(P_FindShortestTextureAround(numsectors), NO_LOWEST);

    // Texture 0 stands for no texture, as "-" on a side does.
    for (int32_t i = 0; i < numsides; ++i)
        sides[i].bottomtexture = 0;
    EXPECT_EQ(P_FindShortestTextureAround(PAD_SECTOR), NO_LOWEST);
}

TEST_F(NeighboursTest, ModelSectorsAreNeighboursAtTheHeight)
{
    EXPECT_EQ(P_FindModelFloorSector(MU(32), PAD_SECTOR), Sector(WEST));
    EXPECT_EQ(P_FindModelFloorSector(MU(48), PAD_SECTOR), Sector(EAST));
    EXPECT_EQ(P_FindModelFloorSector(MU(99), PAD_SECTOR), nullptr);
    EXPECT_EQ(P_FindModelCeilingSector(MU(176), PAD_SECTOR), Sector(EAST));
    // The pad's own ceiling is at 160, so a search that counted the sector itself would find it
    // here.
    EXPECT_EQ(P_FindModelCeilingSector(MU(160), PAD_SECTOR), nullptr) << "never the sector itself";
    EXPECT_EQ(P_FindModelFloorSector(0, LONELY), nullptr);
}

TEST_F(NeighboursTest, LightsAndSpecialsAround)
{
    // The second argument is an upper bound on the answer: 255 gives way to the darkest
    // neighbour's 120, while 100 is already darker and stays.
    EXPECT_EQ(P_FindMinSurroundingLight(Sector(PAD_SECTOR), 255), 120);
    EXPECT_EQ(P_FindMinSurroundingLight(Sector(PAD_SECTOR), 100), 100);
    EXPECT_EQ(P_FindMinSurroundingLight(Sector(LONELY), 255), 255);

    Sector(EAST)->special = 26;
    Sector(WEST)->special = 0x100 | 26; // flag bits above the number do not matter
    Sector(PAD_SECTOR)->special = 26;
    // A null third argument starts the search, and passing the last find continues it. The order
    // follows the sector's lines, so either neighbour may come first and the other must come
    // second.
    const sector_t* first = P_NextSpecialSector(Sector(PAD_SECTOR), 26, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first == Sector(EAST) || first == Sector(WEST));
    const sector_t* other = first == Sector(EAST) ? Sector(WEST) : Sector(EAST);
    EXPECT_EQ(P_NextSpecialSector(Sector(PAD_SECTOR), 26, first), other);
    EXPECT_EQ(P_NextSpecialSector(Sector(PAD_SECTOR), 27, nullptr), nullptr);
}

TEST_F(NeighboursTest, ALineWithTheSameSectorOnBothSidesLeadsNowhere)
{
    line_t* line = Sector(PAD_SECTOR)->lines[0];
    // The line has to lead somewhere before it is changed, or the null results below would prove
    // nothing.
    ASSERT_NE(P_NeighbourSector(line, Sector(PAD_SECTOR)), nullptr);
    line->frontsector = line->backsector = Sector(PAD_SECTOR);
    EXPECT_EQ(P_NeighbourSector(line, Sector(PAD_SECTOR)), nullptr);
    line->flags &= ~ML_TWOSIDED;
    // SOUTH is a different sector again, so the cleared two-sided flag is what makes this result
    // null.
    line->backsector = Sector(SOUTH);
    EXPECT_EQ(P_NeighbourSector(line, Sector(PAD_SECTOR)), nullptr) << "one-sided by its flags";
}

} // namespace
