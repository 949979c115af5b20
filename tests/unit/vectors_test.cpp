// Floating-point vectors: conversion from fixed point, length in double precision, in-place
// normalisation and scaling.
#include <gtest/gtest.h>

#include "vectors.h"

namespace
{
void ExpectVector(const vec3_t& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST(VectorTest, ConvertsFixedCoordinates)
{
    const vec3_t v = M_VectorFromFixed(FRACUNIT, -FRACUNIT / 2, 3);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -0.5f);
    EXPECT_EQ(v.z, 3.0f / 65536.0f);
}

TEST(VectorTest, LengthSumsSquaresInDouble)
{
    EXPECT_EQ(M_VectorLength({3, 4, 12}), 13.0f);
    EXPECT_EQ(M_VectorLength({0, 0, 0}), 0.0f);
    // These squares overflow a float; their sum in double does not.
    EXPECT_FLOAT_EQ(M_VectorLength({3e20f, -4e20f, 0}), 5e20f);
}

TEST(VectorTest, NormalizeReturnsTheLengthAndLeavesZeroVectorsAlone)
{
    vec3_t v = {3, 0, -4};
    EXPECT_EQ(M_VectorNormalize(v), 5.0f);
    ExpectVector(v, 0.6f, 0.0f, -0.8f);

    vec3_t zero = {0, 0, 0};
    EXPECT_EQ(M_VectorNormalize(zero), 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

TEST(VectorTest, ScaleWritesTheSecondVector)
{
    const vec3_t v = {1, -2, 0.5f};
    vec3_t out = {};
    M_VectorScale(v, 4.0f, out);
    ExpectVector(out, 4.0f, -8.0f, 2.0f);
    ExpectVector(v, 1.0f, -2.0f, 0.5f);
}
} // namespace
