// Angle tables and the conversions through them: the generated tables against golden
// checksums and an independent long-double computation, their symmetries, the pitch lookups,
// the slope division, the direction between two points and the distance estimate.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "tables.h"
#include "tables_golden.h"

namespace
{
class TablesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { R_InitTables(); }
};

TEST_F(TablesTest, GeneratedTablesMatchTheirGoldenChecksums)
{
    EXPECT_EQ(TableChecksum(slopetoangle), SLOPETOANGLE_CHECKSUM);
    EXPECT_EQ(TableChecksum(finetangent), FINETANGENT_CHECKSUM);
    EXPECT_EQ(TableChecksum(finesine), FINESINE_CHECKSUM);
}

// The same rules in long double, rounded to float exactly where the rules say.
long double FineStepMiddle(int i)
{
    return static_cast<float>((i + 0.5L) * 3.141592653589793L * 2 * (1.0L / 8192));
}

TEST_F(TablesTest, EveryEntryMatchesALongDoubleComputation)
{
    for (int i = 0; i <= SLOPERANGE; ++i)
    {
        const float turns = static_cast<float>(std::atan(i / 2048.0L) / 6.283185314L);
        const auto expected = static_cast<angle_t>(static_cast<int64_t>(turns * 4294967296.0L));
        ASSERT_EQ(slopetoangle[i], expected) << "slopetoangle[" << i << "]";
    }
    for (int i = 0; i < int(std::size(finetangent)); ++i)
    {
        const float tangent = static_cast<float>(std::tan(FineStepMiddle(i - 2048)) * 65536.0L);
        ASSERT_EQ(finetangent[i], static_cast<fixed_t>(tangent)) << "finetangent[" << i << "]";
    }
    for (int i = 0; i < int(std::size(finesine)); ++i)
    {
        const auto expected = static_cast<fixed_t>(std::sin(FineStepMiddle(i)) * 65536.0L);
        ASSERT_EQ(finesine[i], expected) << "finesine[" << i << "]";
    }
}

TEST_F(TablesTest, SlopesRiseFromEastToTheDiagonal)
{
    EXPECT_EQ(slopetoangle[0], 0u);
    EXPECT_EQ(slopetoangle[SLOPERANGE], ANG45);
    for (int i = 1; i <= SLOPERANGE; ++i)
        ASSERT_GE(slopetoangle[i], slopetoangle[i - 1]) << i;
}

TEST_F(TablesTest, TangentIsOddAndRisesAcrossTheHalfCircle)
{
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(finetangent[4095 - i], -finetangent[i]) << i;
    for (int i = 1; i < 4096; ++i)
        ASSERT_GT(finetangent[i], finetangent[i - 1]) << i;
    // Entry 2048 is half a fine step above angle 0.
    EXPECT_GT(finetangent[2048], 0);
    EXPECT_LT(finetangent[2047], 0);
}

// The angles are rounded to float before the sine, so quarter-circle symmetries hold to
// within one unit of the last place, not exactly.
TEST_F(TablesTest, SineHasTheQuarterCircleStructure)
{
    for (int i = 0; i < 4096; ++i)
        ASSERT_LE(std::abs(finesine[i] + finesine[i + 4096]), 1) << i;
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_LE(std::abs(finesine[i] - finesine[4095 - i]), 1) << i;
        ASSERT_LE(std::abs(finesine[i] - finesine[i + 8192]), 1) << i;
        ASSERT_LE(finesine[i], finesine[i + 1]) << i;
    }
    EXPECT_EQ(finesine[0], 25);
    EXPECT_EQ(finesine[2047], FRACUNIT - 1);
}

TEST_F(TablesTest, CosineIsTheSineAQuarterCircleLater)
{
    EXPECT_EQ(finecosine[0], finesine[2048]);
    EXPECT_EQ(&finecosine[FINEMASK], &finesine[std::size(finesine) - 1]);
    EXPECT_EQ(finecosine[R_AngleToFine(ANG90)], finesine[R_AngleToFine(ANG180)]);
}

TEST_F(TablesTest, PitchesIndexInsideTheTables)
{
    const struct
    {
        int32_t pitch;
        int fine;
        int tangentIndex;
    } cases[] = {
        {0, 0, 2048},
        {1 << 19, 1, 2047},
        {-(1 << 19), 8191, 2049},
        {-1, 8191, 2049},
        {0x16C16C00, 0x16C16C00 >> 19, 2048 - (0x16C16C00 >> 19)},
        {int32_t(ANG90), 2048, 0},
        // Beyond straight down or up the tangent keeps its steepest entry.
        {-int32_t(ANG90), 6144, 4095},
        {INT_MIN, 4096, 4095},
        {INT_MAX, 4095, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(R_PitchToFine(c.pitch), c.fine) << c.pitch;
        EXPECT_EQ(R_PitchTangent(c.pitch), finetangent[c.tangentIndex]) << c.pitch;
    }
}

TEST(SlopeDivTest, CapsTheIndexAndTreatsShortDenominatorsAsSlopeOne)
{
    const struct
    {
        uint32_t num;
        uint32_t den;
        uint32_t expected;
    } cases[] = {
        {0, 511, 2048},
        {0, 512, 0},
        {256, 512, 1024},
        {FRACUNIT, 2 * FRACUNIT, 1024},
        {FRACUNIT, FRACUNIT, 2048},
        {3 * FRACUNIT, FRACUNIT, 2048},
        // num * 8 wraps in 32 bits for numerators far beyond map size.
        {0x20000100, 0x40000000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlopeDiv(c.num, c.den), c.expected) << c.num << " / " << c.den;
}

struct AngleCase
{
    fixed_t dx;
    fixed_t dy;
    angle_t expected;
};

TEST_F(TablesTest, PointToAngleFollowsTheOctantRules)
{
    const angle_t half = slopetoangle[1024]; // the angle of slope 1/2
    const AngleCase cases[] = {
        {2 * FRACUNIT, FRACUNIT, half},
        {FRACUNIT, 2 * FRACUNIT, 0x3FFFFFFF - half},
        {-FRACUNIT, 2 * FRACUNIT, 0x40000000 + half},
        {-2 * FRACUNIT, FRACUNIT, 0x7FFFFFFF - half},
        {-2 * FRACUNIT, -FRACUNIT, 0x80000000 + half},
        {-FRACUNIT, -2 * FRACUNIT, 0xBFFFFFFF - half},
        {FRACUNIT, -2 * FRACUNIT, 0xC0000000 + half},
        {2 * FRACUNIT, -FRACUNIT, 0 - half},
    };
    for (const AngleCase& c : cases)
    {
        const angle_t angle = R_PointToAngle(FRACUNIT, -FRACUNIT, FRACUNIT + c.dx, c.dy - FRACUNIT);
        EXPECT_EQ(angle, c.expected) << c.dx << "," << c.dy;
        // Against the true direction, to within the table's resolution.
        const long double turns = std::atan2(c.dy, c.dx) / (2 * 3.141592653589793L);
        const auto exact = static_cast<angle_t>(std::llround(turns * 4294967296.0L));
        EXPECT_LT(std::abs(int32_t(angle - exact)), 1 << 19) << c.dx << "," << c.dy;
    }
}

TEST_F(TablesTest, PointToAngleOnTheAxesAndForShortVectors)
{
    const AngleCase cases[] = {
        {0, 0, 0},
        {FRACUNIT, 0, 0},
        {0, FRACUNIT, 0x3FFFFFFF},
        {-FRACUNIT, 0, 0x7FFFFFFF},
        {0, -FRACUNIT, 0xC0000000},
        {FRACUNIT, FRACUNIT, 0x1FFFFFFF},
        {-FRACUNIT, -FRACUNIT, 0x9FFFFFFF},
        // Below 512 fixed units in the larger coordinate every slope counts as 1.
        {0, 1, 0x1FFFFFFF},
        {511, 0, ANG45},
        {512, 0, 0},
    };
    for (const AngleCase& c : cases)
        EXPECT_EQ(R_PointToAngle(0, 0, c.dx, c.dy), c.expected) << c.dx << "," << c.dy;
}

TEST_F(TablesTest, PointToAngleAcrossMoreThanHalfTheCoordinateRange)
{
    // The difference 0xC0000000 does not fit 32 bits signed and must not flip to the west.
    EXPECT_EQ(R_PointToAngle(-0x60000000, 0, 0x60000000, 0), 0u);
    EXPECT_EQ(R_PointToAngle(0, 0x60000000, 0, -0x60000000), 0xC0000000u);
    EXPECT_EQ(R_PointToAngle(INT_MAX, 0, INT_MIN, 0), 0x7FFFFFFFu);
}

TEST(ApproxDistanceTest, SumsTheMagnitudesLessHalfTheSmaller)
{
    const struct
    {
        fixed_t dx;
        fixed_t dy;
        fixed_t expected;
    } cases[] = {
        {0, 0, 0},
        {3, 4, 6},
        {-3, 4, 6},
        {4, -3, 6},
        {5, 5, 8},
        {FRACUNIT, 0, FRACUNIT},
        {0, -3 * FRACUNIT, 3 * FRACUNIT},
        // Too far for 32 bits: the estimate saturates instead of turning negative.
        {INT_MIN, 0, INT_MAX},
        {0x60000000, -0x60000000, INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P_ApproxDistance(c.dx, c.dy), c.expected) << c.dx << "," << c.dy;
}
} // namespace
