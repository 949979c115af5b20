// Sector specials a player's actor feels while standing in a sector: damaging floors,
// secrets and the exit floor.
#include "p_sectorspec.h"

#include "version.h"

REGISTER_VERSION(p_sectorspec_cpp);

// Placeholder: sector damage and secrets come with their own issue.
void P_PlayerInSpecialSector(player_t& /*player*/) {}
