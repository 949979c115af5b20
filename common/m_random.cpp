// Random numbers: one fixed table read through per-purpose indices.
#include "m_random.h"

#include "version.h"

REGISTER_VERSION(m_random_cpp);

// Placeholder until the random-number table is built: there are no indices to reset yet.
void M_ClearRandom() {}
