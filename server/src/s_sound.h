// The sound registry: the sound names and aliases of the data files' sound definitions,
// numbered as the clients number them.
#pragma once

// Rebuilds the registry from every "SNDINFO" lump.
void S_ParseSndInfo();
