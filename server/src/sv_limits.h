// The server's own tic and the limits it keeps: the frag limit's level end and the number of
// bodies left lying on the map.
#pragma once

// A frag-limit win ends the level this many tics later.
constexpr int LEVEL_END_DELAY = 35;
// The corpse limit is applied once a second.
constexpr int CORPSE_CHECK_PERIOD = 35;

// Capture-the-flag time-outs, frag limit and download pump; first thing every tic.
void SV_ServerTic();
// A kill reached the frag limit: the level ends LEVEL_END_DELAY tics from now. winner is the
// player number of the winner, or -1 for a team's win; a number, so the winner is still found
// after the player array has moved.
void SV_StartLevelEndCountdown(int winner);
// The level ended another way.
void SV_ClearLevelEndCountdown();
void SV_CheckFragLimit();
// Removes the oldest bodies nobody plays beyond maxcorpses.
void SV_LimitCorpses();
