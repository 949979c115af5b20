// Monster behaviour: how monsters look for, chase and attack their targets, and the boss
// brain's list of spawn targets.
#pragma once

// Rebuilds the boss brain's spawn-target list from the map's actors.
void P_CollectBrainTargets();
