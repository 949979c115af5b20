// Sector specials, level-start specials and texture animation of the running world.
#include "p_spec.h"

#include "version.h"

REGISTER_VERSION(p_spec_cpp);

// Placeholder until the switch list and the texture animations exist. The sprite and skin
// registries follow it, built by the server program, which owns them.
void P_Init() {}
