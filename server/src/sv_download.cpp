// The download pump: data files sent in chunks to the clients that asked for them.
#include "sv_download.h"

#include "version.h"

REGISTER_VERSION(sv_download_cpp);

// Placeholder until the pump is built: nothing is sent.
void SV_SendDownloads() {}
