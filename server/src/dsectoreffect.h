// Sector effects: the movers that drive a sector's floor or ceiling, as the world tic and the
// clients' updates see them.
#pragma once

#include <cstdint>

class DSectorEffect;
struct sector_t;

// Whether the effect moves a floor or a ceiling (a mover of any kind).
bool P_IsSectorMover(const DSectorEffect* effect);
// Whether a floor mover drives the sector's floor; a platform's status and count, 0 and 0 for
// any other floor mover.
bool P_FloorMoverState(const sector_t& sector, int& status, int32_t& count);
