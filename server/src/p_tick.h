// The world tic: one tic of everything that moves while a level runs.
#pragma once

#include "c_cvars.h"

// Off: pushers and pullers leave actors alone.
extern cvar_t var_pushers;

// One tic of the running level.
void P_Ticker();
// Ends the level once timelimit minutes of it have run, announcing the result.
void P_TimeLimitCheck();
// The team with the highest score above 0, the lower index on a tie; TEAM_NONE when none.
int P_LeadingTeam();
