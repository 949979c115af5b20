// Monster behaviour: how monsters look for, chase and attack their targets, and the boss
// brain's list of spawn targets.
#include "p_enemy.h"

#include "version.h"

REGISTER_VERSION(p_enemy_cpp);

// Nothing to collect until monsters have their behaviour.
void P_CollectBrainTargets() {}
