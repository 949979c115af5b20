// Random numbers: one fixed table read through per-purpose indices, so the server and every
// client that knows an index draw the same sequence.
#pragma once

#include <cstdint>

extern const uint8_t rndtable[256];

// Play draws with no actor at hand; miscellaneous draws (actor seeds and a few others).
extern uint8_t prndindex;
extern uint8_t mrndindex;

// Each draw steps its index first, wrapping 255 to 0, then reads the table there.
int P_Random();
// Draws from the given index (an actor's own), leaving the global ones untouched.
int P_Random(uint8_t& index);
int M_Random();

// Both global indices back to 0; at start-up and whenever a new game begins.
void M_ClearRandom();
