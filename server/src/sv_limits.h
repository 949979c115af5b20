// The server's own tic and the limits it keeps: the frag limit's level end and the corpses.
#pragma once

// Capture-the-flag tic, frag limit and download pump; first thing every tic.
void SV_ServerTic();
// A kill reached the frag limit: the level ends 35 tics from now. winner is the player number
// of the winner, or -1 for a team's win.
void SV_StartLevelEndCountdown(int winner);
// The level ended another way.
void SV_ClearLevelEndCountdown();
void SV_CheckFragLimit();
// Removes the oldest bodies beyond maxcorpses.
void SV_LimitCorpses();
