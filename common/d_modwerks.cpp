// Text patches: changes to the content tables read from "MODWERKS" lumps and from the files
// named by "-mwk" and "-mwx".
#include "d_modwerks.h"

#include "version.h"

REGISTER_VERSION(d_modwerks_cpp);

// Placeholder until text patches can be read.
void D_LoadTextPatches() {}
