// 16.16 fixed-point numbers: the type of every coordinate, height, radius and per-tic speed of
// the simulation, with the multiplication and the overflow-guarded division.
#pragma once

#include <cstdint>

using fixed_t = int32_t;

constexpr int FRACBITS = 16;
constexpr fixed_t FRACUNIT = 1 << FRACBITS;

// The product is taken in 64 bits so it cannot overflow before the shift.
inline fixed_t FixedMul(fixed_t a, fixed_t b)
{
    return static_cast<fixed_t>((static_cast<int64_t>(a) * b) >> FRACBITS);
}

// A quotient too large for 16.16 saturates to INT_MAX, or INT_MIN when the signs differ;
// a zero divisor saturates the same way.
fixed_t FixedDiv(fixed_t a, fixed_t b);

// Exact: the scale is a power of two, so only the conversion to float rounds.
inline float FixedToFloat(fixed_t value)
{
    return static_cast<float>(value) * (1.0f / FRACUNIT);
}
