// Random numbers: one fixed table read through per-purpose indices.
#pragma once

void M_ClearRandom();
