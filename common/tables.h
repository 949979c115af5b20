// Binary angles and the lookup tables that turn them into fixed-point sines, cosines and
// tangents and slopes back into angles, built once at start-up by fixed rules.
#pragma once

#include <cstdint>

#include "m_fixed.h"

// The full circle is 2^32 and arithmetic wraps; east is 0, angles grow counter-clockwise.
using angle_t = uint32_t;

constexpr angle_t ANG45 = 0x20000000;
constexpr angle_t ANG90 = 0x40000000;
constexpr angle_t ANG180 = 0x80000000;
constexpr angle_t ANG270 = 0xC0000000;

constexpr int FINEANGLES = 8192;
constexpr int FINEMASK = FINEANGLES - 1;
constexpr int ANGLETOFINESHIFT = 19;
constexpr int SLOPERANGE = 2048;

// Five quarter circles, so the cosine view can be indexed over a whole circle.
extern fixed_t finesine[FINEANGLES * 5 / 4];
// Half a circle; entry 2048 is the tangent just above angle 0.
extern fixed_t finetangent[FINEANGLES / 2];
// Entry i holds the angle whose tangent is i / SLOPERANGE.
extern angle_t slopetoangle[SLOPERANGE + 1];

// The cosine is the sine a quarter circle later; indexed 0..FINEMASK like finesine.
inline constexpr const fixed_t* finecosine = finesine + FINEANGLES / 4;

// Fills slopetoangle, finetangent and finesine, in that order. Runs before the first map.
void R_InitTables();

// Fine index of an angle.
inline int R_AngleToFine(angle_t angle)
{
    return static_cast<int>(angle >> ANGLETOFINESHIFT);
}

// Fine index of a pitch, a signed angle. Masking keeps a negative pitch inside the tables
// at the index of the same direction.
inline int R_PitchToFine(int32_t pitch)
{
    return (pitch >> ANGLETOFINESHIFT) & FINEMASK;
}

// Tangent of a pitch as the slope of a view; pitches beyond straight up or down take the
// steepest entry.
fixed_t R_PitchTangent(int32_t pitch);

// Index into slopetoangle of num / den, capped at SLOPERANGE; a denominator below 512
// counts as slope 1.
uint32_t SlopeDiv(uint32_t num, uint32_t den);

// Direction from point 1 to point 2; 0 when they coincide.
angle_t R_PointToAngle(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2);

// Cheap distance estimate: the sum of the magnitudes less half the smaller one.
fixed_t P_ApproxDistance(fixed_t dx, fixed_t dy);
