// Line and sector special translation: classic rows, the special numbers between the classic
// table and the generalized types, each generalized kind and its fields, and sector specials.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "p_xlat.h"

namespace
{
constexpr uint16_t W = ML_ACT_CROSS;
constexpr uint16_t S = ML_ACT_USE;
constexpr uint16_t G = ML_ACT_IMPACT;
constexpr uint16_t M = ML_ACT_MONSTER;
constexpr uint16_t N = ML_ACT_NOPLAYER;
constexpr uint16_t R = ML_REPEAT;

constexpr int16_t TAG = 7;

struct LineCase
{
    int special;
    uint16_t activation;
    uint8_t engine_special;
    std::array<int16_t, 5> args;
};

xlat_line_t Translate(uint16_t flags, int special, int16_t tag)
{
    // Stale values show whether translation really fills every field.
    xlat_line_t line{0xFFFF, 0xFF, {-1, -1, -1, -1, -1}, -1};
    P_TranslateLineDef(line, {flags, static_cast<int16_t>(special), tag});
    return line;
}

void ExpectLine(const xlat_line_t& line, uint16_t flags, const LineCase& c, int16_t tag)
{
    EXPECT_EQ(line.flags, flags);
    EXPECT_EQ(line.special, c.engine_special);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(line.args[i], c.args[i]) << "argument " << i;
    EXPECT_EQ(line.lineid, tag);
}

// Every case is translated with no map flags and with all sixteen bits set: the nine map bits
// survive, bit 0x0200 and stale activation bits never do.
void CheckCases(const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "special 0x" << std::hex << c.special);
        ExpectLine(Translate(0, c.special, TAG), c.activation, c, TAG);
        ExpectLine(Translate(0xFFFF, c.special, TAG), c.activation | 0x01FF, c, TAG);
    }
}

TEST(TranslateLineDefTest, ClassicSpecials)
{
    constexpr int16_t t = TAG;
    CheckCases({
        {0, 0, 0, {0, 0, 0, 0, 0}},
        {1, S | M | R, 12, {0, 16, 150, 0, 0}},
        {2, W, 11, {t, 16, 0, 0, 0}},
        {4, W | M, 12, {t, 16, 150, 0, 0}},
        {11, S, 243, {0, 0, 0, 0, 0}},
        {26, S | R, 13, {t, 16, 150, 137, 0}},
        {39, W | M, 70, {t, 0, 0, 0, 0}},
        {40, W, 201, {t, 8, 0, 1, 8}},
        {46, G | M | R, 11, {t, 16, 0, 0, 0}},
        {48, 0, 100, {64, 0, 0, 0, 0}},
        {97, W | M | R, 70, {t, 0, 0, 0, 0}},
        {125, W | M | N, 70, {t, 0, 0, 0, 0}},
        {126, W | M | N | R, 70, {t, 0, 0, 0, 0}},
        {243, W | M, 215, {t, t, 0, 0, 0}},
        {265, W | M | N | R, 215, {t, t, 1, 0, 0}},
        {270, 0, 0, {0, 0, 0, 0, 0}},
        {271, 0, 190, {t, 255, 0, 0, 0}},
        {272, 0, 190, {t, 255, 1, 0, 0}},
    });
}

TEST(TranslateLineDefTest, NumbersBetweenClassicAndGeneralized)
{
    constexpr int16_t t = TAG;
    CheckCases({
        {273, 0, 0, {0, 0, 0, 0, 0}},
        {332, 0, 0, {0, 0, 0, 0, 0}},
        {333, 0, 190, {t, 0, 0, 0, 0}},
        {334, 0, 190, {t, 1, 0, 0, 0}},
        {335, 0, 190, {t, 2, 0, 0, 0}},
        {336, 0, 0, {0, 0, 0, 0, 0}},
        {0x2F7F, 0, 0, {0, 0, 0, 0, 0}},
    });
}

TEST(TranslateLineDefTest, NegativeSpecialsAreUnknown)
{
    CheckCases({
        {-1, 0, 0, {0, 0, 0, 0, 0}},
        {-273, 0, 0, {0, 0, 0, 0, 0}},
        {INT16_MIN, 0, 0, {0, 0, 0, 0, 0}},
    });
}

TEST(TranslateLineDefTest, GeneralizedCrushersStairsAndLifts)
{
    constexpr int16_t t = TAG;
    CheckCases({
        // Walk once, slow, monsters not allowed, not silent.
        {0x2F80, W, 205, {t, 8, 8, 0, 10}},
        // Switch repeatable, fastest, monsters, silent.
        {0x2FFB, S | R | M, 205, {t, 64, 64, 1, 10}},
        // Door-use triggers act on the sector behind the line.
        {0x2F86, S, 205, {0, 8, 8, 0, 10}},
        {0x3000, W, 204, {t, 2, 4, 0, 0}},
        {0x33E9, W | R | M, 204, {t, 4, 24, 3, 0}},
        {0x3400, W, 203, {t, 16, 8, 1, 0}},
        {0x3555, G | R, 203, {t, 64, 24, 2, 0}},
        {0x37FF, S | R | M, 203, {0, 128, 80, 4, 0}},
    });
}

TEST(TranslateLineDefTest, GeneralizedDoors)
{
    constexpr int16_t t = TAG;
    CheckCases({
        // Lock 0 means any key.
        {0x3800, W, 202, {t, 16, 0, 34, 100}},
        // Bit 0x80 is part of the lock number, never the monster bit, on locked doors.
        {0x3880, W, 202, {t, 16, 0, 34, 2}},
        // Lock 7 means all keys; bit 0x200 adds 128.
        {0x3BFF, S | R, 202, {0, 128, 1, 0, 229}},
        {0x3A42, S, 202, {t, 16, 0, 34, 129}},
        {0x3C80, W | M, 202, {t, 16, 0, 8, 0}},
        {0x3C06, S, 202, {0, 16, 0, 8, 0}},
        {0x3F6A, S, 202, {t, 32, 3, 240, 0}},
        {0x3D35, G | R, 202, {t, 64, 1, 32, 0}},
        {0x3E00, W, 202, {t, 16, 0, 72, 0}},
    });
}

TEST(TranslateLineDefTest, GeneralizedCeilingsAndFloors)
{
    constexpr int16_t t = TAG;
    CheckCases({
        {0x4000, W, 201, {t, 8, 0, 1, 0}},
        // Height code 6 is the last target; 7 and 8 are 24 and 32 units.
        {0x4280, W, 201, {t, 8, 0, 6, 0}},
        {0x4300, W, 201, {t, 8, 24, 0, 0}},
        {0x5FFF, S | R, 201, {0, 64, 32, 0, 31}},
        {0x6000, W, 200, {t, 8, 0, 1, 0}},
        {0x6501, W | R, 200, {t, 8, 0, 3, 1}},
        // Bit 0x20 goes into the last argument, never into the monster bit.
        {0x6020, W, 200, {t, 8, 0, 1, 4}},
        {0x6040, W, 200, {t, 8, 0, 1, 8}},
        {0x7000, W, 200, {t, 8, 0, 1, 16}},
        {0x7FFC, G, 200, {t, 64, 32, 0, 31}},
        {0x7FFF, S | R, 200, {0, 64, 32, 0, 31}},
    });
}

TEST(TranslateLineDefTest, TagIsCopiedAsGivenEvenWhenNegative)
{
    for (const int16_t tag : std::array<int16_t, 5>{0, 123, -5, INT16_MAX, INT16_MIN})
    {
        SCOPED_TRACE(tag);
        ExpectLine(Translate(0, 2, tag), W, {2, W, 11, {tag, 16, 0, 0, 0}}, tag);
        // A literal zero argument stays zero whatever the tag.
        ExpectLine(Translate(0, 1, tag), S | M | R, {1, S | M | R, 12, {0, 16, 150, 0, 0}}, tag);
        ExpectLine(Translate(0, 0, tag), 0, {0, 0, 0, {0, 0, 0, 0, 0}}, tag);
    }
}

TEST(TranslateLineDefTest, EveryClassicRowButZeroAnd270CarriesASpecial)
{
    int with_special = 0;
    for (int s = 0; s <= 272; ++s)
    {
        const xlat_line_t line = Translate(0, s, TAG);
        if (line.special != 0)
            ++with_special;
        else
            EXPECT_TRUE(s == 0 || s == 270) << s;
    }
    EXPECT_EQ(with_special, 271);
}

TEST(TranslateLineDefTest, GeneralizedRangesStartWhereTheEncodingSays)
{
    const std::vector<std::pair<int, uint8_t>> bounds = {
        {0x2FFF, 205}, {0x3000, 204}, {0x33FF, 204}, {0x3400, 203}, {0x37FF, 203},
        {0x3800, 202}, {0x3FFF, 202}, {0x4000, 201}, {0x5FFF, 201}, {0x6000, 200},
    };
    for (const auto& [s, special] : bounds)
        EXPECT_EQ(Translate(0, s, TAG).special, special) << std::hex << s;
}

TEST(TranslateLineDefTest, GeneralizedTriggersGiveExactlyOneWayOfActivation)
{
    const uint16_t by_trigger[8] = {W, W | R, S, S | R, G, G | R, S, S | R};
    for (int s = 0x2F80; s <= INT16_MAX; ++s)
    {
        const uint16_t activation = Translate(0, s, TAG).flags & ~M;
        ASSERT_EQ(activation, by_trigger[s & 7]) << std::hex << s;
    }
}

struct SectorCase
{
    int classic;
    int engine;
};

TEST(TranslateSectorSpecialTest, BasicTypesAndBitFields)
{
    const SectorCase cases[] = {
        {0, 64},
        {1, 65},
        {9, 1024},
        {20, 84},
        {21, 1},
        {31, 11},
        // The secret type with any field bit set is renumbered like every other type.
        {0x29, 0x149},
        {0x49, 0x249},
        {0x20, 0x140},
        {0x0FFF, 0x7F0B},
        // Bits above the fields are dropped, so this is not the plain secret type.
        {0x1009, 73},
        {-1, 0x7F0B},
        {INT16_MIN, 64},
    };
    for (const SectorCase& c : cases)
        EXPECT_EQ(P_TranslateSectorSpecial(static_cast<int16_t>(c.classic)), c.engine)
            << "classic " << c.classic;
}
} // namespace
