// The player's weapon and muzzle-flash sprites: raising, lowering and firing the weapon in
// hand as the player's view shows it.
#pragma once

struct player_t;

// Turns both sprites off and raises the ready weapon.
void P_SetupPsprites(player_t& player);
// Placeholder until weapons are built: the sprites keep their states.
void P_MovePsprites(player_t& player);
