// Sector specials a player's actor feels while standing in a sector: damaging floors,
// secrets and the exit floor.
#pragma once

struct player_t;

// The hurt, secret and exit of the sector under the player's body, when the body stands on its
// floor or is in water. Hurts on the level tics that are multiples of 32, strong poison and
// heavy sector damage through a radiation suit now and then, the heaviest every tic. Each
// secret sector counts once.
void P_PlayerInSpecialSector(player_t& player);
