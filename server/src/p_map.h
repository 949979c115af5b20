// Collision: whether an actor fits at a position, and moves that obey the map.
#pragma once

#include "m_fixed.h"

class AActor;

// The floor and ceiling bounds found by the last check.
extern fixed_t tmfloorz, tmceilingz, tmdropoffz;

bool P_CheckPosition(AActor* thing, fixed_t x, fixed_t y);
// Moves the actor there whatever stands in the way; with telefrag, what stands there dies.
bool P_TeleportMove(AActor* thing, fixed_t x, fixed_t y, fixed_t z, bool telefrag);
