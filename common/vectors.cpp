// Single-precision vectors for the few floating-point steps of the simulation: edge sight
// tests and missile aiming.
#include "vectors.h"

#include <cmath>

#include "version.h"

REGISTER_VERSION(vectors_cpp);

vec3_t M_VectorFromFixed(fixed_t x, fixed_t y, fixed_t z)
{
    return {FixedToFloat(x), FixedToFloat(y), FixedToFloat(z)};
}

// The sum of squares in double, so only the final length rounds to float.
float M_VectorLength(const vec3_t& v)
{
    const double x = v.x;
    const double y = v.y;
    const double z = v.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

float M_VectorNormalize(vec3_t& v)
{
    const float length = M_VectorLength(v);
    if (length != 0.0f)
    {
        const float inverse = 1.0f / length;
        M_VectorScale(v, inverse, v);
    }
    return length;
}

void M_VectorScale(const vec3_t& v, float scale, vec3_t& out)
{
    out = {v.x * scale, v.y * scale, v.z * scale};
}
