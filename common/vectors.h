// Single-precision vectors for the few floating-point steps of the simulation: edge sight
// tests and missile aiming.
#pragma once

#include "m_fixed.h"

struct vec3_t
{
    float x, y, z;
};

vec3_t M_VectorFromFixed(fixed_t x, fixed_t y, fixed_t z);
float M_VectorLength(const vec3_t& v);
// Scales v to unit length and returns its former length; a zero vector stays as it is.
float M_VectorNormalize(vec3_t& v);
void M_VectorScale(const vec3_t& v, float scale, vec3_t& out);
