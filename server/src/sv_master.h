// Master-server registration and the status replies to server browsers.
#pragma once

#include <cstdio>

void SV_MasterTicker();
// Writes one "addmaster" line per master server to the configuration file.
void SV_ArchiveMasters(FILE* file);
