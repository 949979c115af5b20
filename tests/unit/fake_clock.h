// A millisecond counter the tests set by hand, so tic-dependent code runs at chosen tics.
#pragma once

#include <cstdint>

// Installs the counter at millisecond 0 and restarts the tic clock from it.
void FC_Start();
// Moves the counter to the first millisecond at which the tic clock reads tic.
void FC_SetTic(uint64_t tic);
