// 16.16 fixed-point numbers: the type of every coordinate, height, radius and per-tic speed of
// the simulation, with the multiplication and the overflow-guarded division.
#include "m_fixed.h"

#include "version.h"

REGISTER_VERSION(m_fixed_cpp);
