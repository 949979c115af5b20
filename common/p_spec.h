// Sector specials, level-start specials and texture animation of the running world.
#pragma once

// The tables of the map code built from the data files: switches, texture animations, sprites
// and skins.
void P_Init();
