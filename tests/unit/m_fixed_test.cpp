// Fixed-point arithmetic: the 64-bit product with its arithmetic shift, and the division's
// overflow guard, zero divisor and truncation toward zero.
#include <gtest/gtest.h>

#include <climits>

#include "m_fixed.h"

namespace
{
struct FixedCase
{
    fixed_t a;
    fixed_t b;
    fixed_t expected;
};

TEST(FixedMulTest, KeepsTheLow32BitsOfThe64BitProductShifted)
{
    const FixedCase cases[] = {
        {FRACUNIT, FRACUNIT, FRACUNIT},
        {FRACUNIT * 5 / 2, -2 * FRACUNIT, -5 * FRACUNIT},
        // The shift is arithmetic: -1.5 units of the last place round down to -2.
        {-3, FRACUNIT / 2, -2},
        {-1, 1, -1},
        // 16384.0 * 4.0 = 2^32 in fixed point: only its low 32 bits survive.
        {1 << 30, 1 << 18, 0},
        // A 32-bit intermediate would lose the high bits of this product.
        {INT_MAX, INT_MAX, -FRACUNIT},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(FixedMul(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(FixedDivTest, GuardsZeroDivisorsAndQuotientsTooLarge)
{
    const FixedCase cases[] = {
        {FRACUNIT, 0, INT_MAX},
        {-FRACUNIT, 0, INT_MIN},
        {0, 0, INT_MAX},
        {INT_MIN, 0, INT_MIN},
        {INT_MIN, -1, INT_MAX},
        // |a| >> 14 equal to |b| already takes the guard, whatever the signs.
        {49152, 3, INT_MAX},
        {-49152, 3, INT_MIN},
        {49152, -3, INT_MIN},
        {-49152, -3, INT_MAX},
        {INT_MIN, 2 * FRACUNIT, INT_MIN},
        // Just inside the guard the quotient is computed and still fits.
        {49151, 3, 1073719978},
        {INT_MIN, 2 * FRACUNIT + 1, -1073733632},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(FixedDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(FixedDivTest, QuotientsTruncateTowardZero)
{
    const FixedCase cases[] = {
        {3 * FRACUNIT, 2 * FRACUNIT, 3 * FRACUNIT / 2},
        {1, 3, 21845},
        {-FRACUNIT, 3 * FRACUNIT, -21845},
        {FRACUNIT, -3 * FRACUNIT, -21845},
        {-7 * FRACUNIT, -2 * FRACUNIT, 7 * FRACUNIT / 2},
        {0, -5, 0},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(FixedDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(FixedToFloatTest, ScalesBy1Over65536)
{
    EXPECT_EQ(FixedToFloat(FRACUNIT / 2), 0.5f);
    EXPECT_EQ(FixedToFloat(-1), -0.0000152587890625f);
    EXPECT_EQ(FixedToFloat(INT_MIN), -32768.0f);
}
} // namespace
