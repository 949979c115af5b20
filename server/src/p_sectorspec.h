// Sector specials a player's actor feels while standing in a sector: damaging floors,
// secrets and the exit floor.
#pragma once

struct player_t;

// Placeholder until sector specials are built: does nothing.
void P_PlayerInSpecialSector(player_t& player);
