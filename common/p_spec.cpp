// Sector specials, level-start specials and texture animation of the running world.
#include "p_spec.h"

#include "version.h"

REGISTER_VERSION(p_spec_cpp);

// Placeholder until the switch list, the texture animations and the sprite registry exist.
void P_Init() {}
