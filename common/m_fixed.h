// 16.16 fixed-point numbers: the type of every coordinate, height, radius and per-tic speed of
// the simulation, with the multiplication and the overflow-guarded division.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>

using fixed_t = int32_t;

constexpr int FRACBITS = 16;
constexpr fixed_t FRACUNIT = 1 << FRACBITS;

// The product is taken in 64 bits so it cannot overflow before the shift.
inline fixed_t FixedMul(fixed_t a, fixed_t b)
{
    return static_cast<fixed_t>((static_cast<int64_t>(a) * b) >> FRACBITS);
}

// A quotient too large for 16.16 saturates to INT_MAX, or INT_MIN when the signs differ;
// a zero divisor saturates the same way. Inline: sight checks divide at every opening they cross.
inline fixed_t FixedDiv(fixed_t a, fixed_t b)
{
    // Magnitudes in 64 bits, so INT_MIN has one too.
    const int64_t magnitudeA = std::llabs(a);
    const int64_t magnitudeB = std::llabs(b);
    if ((magnitudeA >> 14) >= magnitudeB)
        return (a ^ b) < 0 ? std::numeric_limits<fixed_t>::min()
                           : std::numeric_limits<fixed_t>::max();
    // Past the guard |a / b| < 2^14, so the scaled quotient fits in 32 bits.
    return static_cast<fixed_t>(static_cast<double>(a) / static_cast<double>(b) * 65536.0);
}

// Exact: the scale is a power of two, so only the conversion to float rounds.
inline float FixedToFloat(fixed_t value)
{
    return static_cast<float>(value) * (1.0f / FRACUNIT);
}
