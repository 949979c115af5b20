// The player's weapon and muzzle-flash sprites: raising, lowering and firing the weapon in
// hand as the player's view shows it.
#include "p_pspr.h"

#include "version.h"

REGISTER_VERSION(p_pspr_cpp);

// Placeholder until the weapon issue: a body can be placed before its weapon is drawn.
void P_SetupPsprites(player_t& /*player*/) {}

// Placeholder: the weapon sprites advance with the weapon issue.
void P_MovePsprites(player_t& /*player*/) {}
