// Text patches: changes to the content tables read from "MODWERKS" lumps and from the files
// named by "-mwk" and "-mwx".
#pragma once

// Applies every text patch of the loaded data files and of the command line.
void D_LoadTextPatches();
