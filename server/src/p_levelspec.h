// Level-start specials: the pass that turns a loaded map's sector and line specials into light
// effects, timed doors, scrollers, pushers and sector properties, and the forced-water setting.
#pragma once

#include "c_cvars.h"

// On: every sector whose heights another one shows counts as water.
extern cvar_t forcewater;

// Runs once the map's things are spawned: the sector specials, the tag chains, then the
// scroller, friction, pusher and transfer specials of the lines, in that order.
void P_SpawnSpecials();
