// 16.16 fixed-point numbers: the type of every coordinate, height, radius and per-tic speed of
// the simulation, with the multiplication and the overflow-guarded division.
#include "m_fixed.h"

#include <cstdlib>
#include <limits>

#include "version.h"

REGISTER_VERSION(m_fixed_cpp);

fixed_t FixedDiv(fixed_t a, fixed_t b)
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
