// Master-server registration and the status replies to server browsers.
#include "sv_master.h"

#include "version.h"

REGISTER_VERSION(sv_master_cpp);

// Placeholders until the master list exists: nothing to send and nothing to archive.
void SV_MasterTicker() {}
void SV_ArchiveMasters(FILE* /*file*/) {}
