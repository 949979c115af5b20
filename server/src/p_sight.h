// Line of sight: the reject table first, then a walk of the BSP tree along the sight line that
// narrows a vertical window, from the viewer's eyes to the target's height, at every opening.
#pragma once

#include <cstdint>

#include "m_fixed.h"

class AActor;

// For each of the three points P_CheckSightEdges tries, the line that last hid it on its own
// (-1 for none): tried first next time, it makes a hidden target cheap to find hidden again.
// Any line will do, whatever map it came from: it is only a guess, checked before use.
struct SightBlockers
{
    int32_t line[3] = {-1, -1, -1};
};

// Packs what sight reads of the level, when it changed: on the main thread, before sight is
// traced on several threads at once.
void P_PrepareSight();
// A missing actor, or one not placed on the map, neither sees nor is seen.
bool P_CheckSight(const AActor* t1, const AActor* t2);
// The same test between two points, each standing h tall from z; the eyes are three quarters
// up from z1.
bool P_CheckSightPoints(fixed_t x1, fixed_t y1, fixed_t z1, fixed_t h1, fixed_t x2, fixed_t y2,
                        fixed_t z2, fixed_t h2);
// True when t1 sees t2's centre, or a point beside it at t2's radius plus margin (map units)
// to either side across the sight line. Like P_CheckSight, an actor not placed on the map
// neither sees nor is seen. Safe to call from several threads at once while nothing moves,
// once P_PrepareSight has run for the level.
// With blockers, the lines that hid t2's points before are tried first and kept up to date;
// reverse, those that hid t1 from t2, are tried as well.
bool P_CheckSightEdges(const AActor* t1, const AActor* t2, float margin,
                       SightBlockers* blockers = nullptr, const SightBlockers* reverse = nullptr);
