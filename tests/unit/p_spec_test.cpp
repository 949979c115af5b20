// The search chains of sector tags and line identifiers, and the flat alignment of a line's
// sectors, on a loaded map.
#include <gtest/gtest.h>

#include <cstdlib>

#include "level_fixtures.h"
#include "p_setup.h"
#include "p_spec.h"
#include "r_data.h"
#include "tables.h"

namespace
{
// Five sectors: a hall and four rooms inside it, the last two sharing a wall.
const std::string HALL = "map MAP01\n" LF_DEFAULT_LOOKS "sector hall rect=0,0,1024,512\n"
                         "sector a rect=64,64,192,192\n"
                         "sector b rect=256,64,384,192\n"
                         "sector c rect=512,64,640,192\n"
                         "sector d rect=640,64,768,192\n";

class PSpecTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LF_LoadMaps(m_Dir, {HALL});
        P_LoadLevelData("MAP01");
        ASSERT_EQ(numsectors, 5);
    }
    void TearDown() override { P_FreeLevelData(); }

    // Every sector found for the tag, in the order the search gives them.
    static std::vector<int32_t> SectorsTagged(int32_t tag)
    {
        std::vector<int32_t> found;
        for (int32_t s = P_FindSectorFromTag(tag, -1); s >= 0; s = P_FindSectorFromTag(tag, s))
            found.push_back(s);
        return found;
    }

    static std::vector<int32_t> LinesWithId(int32_t id)
    {
        std::vector<int32_t> found;
        for (int32_t l = P_FindLineFromID(id, -1); l >= 0; l = P_FindLineFromID(id, l))
            found.push_back(l);
        return found;
    }

    TempDir m_Dir;
};

using Found = std::vector<int32_t>;

TEST_F(PSpecTest, SectorsAreFoundByTagInAscendingOrder)
{
    // With five sectors, tags 3 and 8 share a slot, as do 0 and 5; -2 is taken as 4294967294
    // and shares slot 4 with tag 4.
    const int16_t tags[] = {3, 8, 3, -2, 3};
    for (int32_t i = 0; i < 5; ++i)
        sectors[i].tag = tags[i];
    P_BuildTagChains();
    EXPECT_EQ(SectorsTagged(3), (Found{0, 2, 4}));
    EXPECT_EQ(SectorsTagged(8), (Found{1}));
    EXPECT_EQ(SectorsTagged(-2), (Found{3}));
    EXPECT_EQ(SectorsTagged(0), (Found{}));
    EXPECT_EQ(SectorsTagged(5), (Found{}));
    EXPECT_EQ(SectorsTagged(4), (Found{}));
    EXPECT_EQ(P_FindSectorFromTag(3, 5), -1) << "a start past the sectors";
}

TEST_F(PSpecTest, LinesAreFoundByIdentifier)
{
    for (int32_t i = 0; i < numlines; ++i)
        lines[i].lineid = int16_t(i % 3 == 0 ? 7 : -7);
    P_BuildTagChains();
    Found sevens, negatives;
    for (int32_t i = 0; i < numlines; ++i)
        (i % 3 == 0 ? sevens : negatives).push_back(i);
    EXPECT_EQ(LinesWithId(7), sevens);
    EXPECT_EQ(LinesWithId(-7), negatives);
    EXPECT_EQ(LinesWithId(7 + numlines), (Found{}));
    EXPECT_EQ(P_FindLineFromID(7, numlines), -1);
}

TEST_F(PSpecTest, NothingIsFoundWithoutAMap)
{
    P_FreeLevelData();
    P_BuildTagChains();
    EXPECT_EQ(P_FindSectorFromTag(0, -1), -1);
    EXPECT_EQ(P_FindLineFromID(0, -1), -1);
}

// The wall that sectors c and d share, at x = 640.
int32_t SharedWall()
{
    for (int32_t i = 0; i < numlines; ++i)
        if (lines[i].backsector != nullptr && lines[i].v1->x == 640 << FRACBITS &&
            lines[i].v2->x == 640 << FRACBITS && lines[i].frontsector != &sectors[0] &&
            lines[i].backsector != &sectors[0])
            return i;
    ADD_FAILURE() << "no shared wall";
    return 0;
}

TEST_F(PSpecTest, FlatsAlignWithTheLine)
{
    const int32_t wall = SharedWall();
    const line_t& line = lines[wall];
    // Upwards the line's angle is 90 degrees and the distance of the origin along its normal
    // is -640; downwards both are turned around.
    const bool up = line.dy > 0;
    const angle_t frontAngle = up ? ANG90 + ANG180 : ANG90;
    const fixed_t frontOffset = (up ? -640 : 640) * FRACUNIT & 0xFFFFFF;

    // The fine sine of 0 is not quite 0, so the line's height adds a little.
    const auto near = [](fixed_t offset, fixed_t expected)
    { return std::abs(offset - expected) < FRACUNIT / 8; };

    ASSERT_TRUE(R_AlignFlat(wall, 0, 0));
    EXPECT_EQ(line.frontsector->base_floor_angle, frontAngle);
    EXPECT_PRED2(near, line.frontsector->base_floor_yoffs, frontOffset);
    EXPECT_EQ(line.frontsector->base_ceiling_angle, 0u);

    ASSERT_TRUE(R_AlignFlat(wall, 1, 1));
    EXPECT_EQ(line.backsector->base_ceiling_angle, frontAngle + ANG180);
    EXPECT_PRED2(near, line.backsector->base_ceiling_yoffs, -frontOffset & 0xFFFFFF);
    EXPECT_EQ(line.backsector->base_floor_angle, 0u);
}

TEST_F(PSpecTest, AligningNeedsALineAndASector)
{
    int32_t oneSided = 0;
    while (lines[oneSided].backsector != nullptr)
        ++oneSided;
    EXPECT_FALSE(R_AlignFlat(-1, 0, 0));
    EXPECT_FALSE(R_AlignFlat(numlines, 0, 0));
    EXPECT_FALSE(R_AlignFlat(oneSided, 1, 0));
    for (int32_t i = 0; i < numsectors; ++i)
        EXPECT_EQ(sectors[i].base_floor_angle, 0u);
}
} // namespace
