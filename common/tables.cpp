// Binary angles and the lookup tables that turn them into fixed-point sines, cosines and
// tangents and slopes back into angles, built once at start-up by fixed rules.
#include "tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "version.h"

REGISTER_VERSION(tables_cpp);

fixed_t finesine[FINEANGLES * 5 / 4];
fixed_t finetangent[FINEANGLES / 2];
angle_t slopetoangle[SLOPERANGE + 1];

namespace
{
constexpr double PI = 3.141592653589793;

// The tables must match those of every client bit for bit, so each step rounds to float
// exactly where the rule says and nowhere else.
void InitSlopeToAngle()
{
    for (int i = 0; i <= SLOPERANGE; ++i)
    {
        const double angle = std::atan(i * (1.0 / SLOPERANGE));
        // This ten-digit constant, not the exact 2 pi, is part of the rule.
        const float turns = static_cast<float>(angle / 6.283185314);
        slopetoangle[i] = static_cast<angle_t>(static_cast<int64_t>(turns * 4294967296.0));
    }
}

// Angle in radians of the middle of fine step i; rounded to float by the rule.
float FineStepMiddle(int i)
{
    return static_cast<float>((i + 0.5) * PI * 2 * (1.0 / FINEANGLES));
}

void InitFineTangent()
{
    for (int i = 0; i < FINEANGLES / 2; ++i)
    {
        const float tangent = static_cast<float>(
            std::tan(static_cast<double>(FineStepMiddle(i - FINEANGLES / 4))) * 65536.0);
        finetangent[i] = static_cast<fixed_t>(tangent);
    }
}

void InitFineSine()
{
    for (int i = 0; i < FINEANGLES * 5 / 4; ++i)
        finesine[i] =
            static_cast<fixed_t>(std::sin(static_cast<double>(FineStepMiddle(i))) * 65536.0);
}

angle_t SlopeAngle(uint32_t num, uint32_t den)
{
    return slopetoangle[SlopeDiv(num, den)];
}

// One octant: its base angle and whether the slope's angle is added to or taken from it.
struct OctantRule
{
    angle_t base;
    bool subtract;
};

// Indexed by x < 0, y < 0 and |x| > |y|, in that bit order.
constexpr OctantRule Octants[8] = {
    {0x3FFFFFFF, true},  {0, false},          // x >= 0, y >= 0
    {0xC0000000, false}, {0, true},           // x >= 0, y < 0
    {0x40000000, false}, {0x7FFFFFFF, true},  // x < 0, y >= 0
    {0xBFFFFFFF, true},  {0x80000000, false}, // x < 0, y < 0
};
} // namespace

void R_InitTables()
{
    InitSlopeToAngle();
    InitFineTangent();
    InitFineSine();
}

fixed_t R_PitchTangent(int32_t pitch)
{
    const int index = FINEANGLES / 4 - (pitch >> ANGLETOFINESHIFT);
    return finetangent[std::clamp(index, 0, FINEANGLES / 2 - 1)];
}

uint32_t SlopeDiv(uint32_t num, uint32_t den)
{
    if (den < 512) return SLOPERANGE;
    // num * 8 wraps for numerators far beyond map size, as clients compute it.
    const uint32_t slope = (num << 3) / (den >> 8);
    return std::min<uint32_t>(slope, SLOPERANGE);
}

angle_t R_PointToAngle(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2)
{
    // Differences across a large map leave 32 bits; their magnitudes still fit unsigned.
    const int64_t x = int64_t(x2) - x1;
    const int64_t y = int64_t(y2) - y1;
    if (x == 0 && y == 0) return 0;
    const auto magnitudeX = static_cast<uint32_t>(std::llabs(x));
    const auto magnitudeY = static_cast<uint32_t>(std::llabs(y));
    const bool wide = magnitudeX > magnitudeY;
    const angle_t slope =
        wide ? SlopeAngle(magnitudeY, magnitudeX) : SlopeAngle(magnitudeX, magnitudeY);
    const OctantRule& rule = Octants[(x < 0) << 2 | (y < 0) << 1 | int(wide)];
    return rule.subtract ? rule.base - slope : rule.base + slope;
}

fixed_t P_ApproxDistance(fixed_t dx, fixed_t dy)
{
    const int64_t x = std::llabs(dx);
    const int64_t y = std::llabs(dy);
    const int64_t distance = x + y - (std::min(x, y) >> 1);
    // Far corners of a large map would otherwise wrap to a negative distance.
    return static_cast<fixed_t>(std::min<int64_t>(distance, std::numeric_limits<fixed_t>::max()));
}
