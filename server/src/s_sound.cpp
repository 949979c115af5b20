// The sound registry: the sound names and aliases of the data files' sound definitions,
// numbered as the clients number them.
#include "s_sound.h"

#include "version.h"

REGISTER_VERSION(s_sound_cpp);

// Placeholder until sound definitions can be read.
void S_ParseSndInfo() {}
