// The server's own tic and the limits it keeps: the frag limit's level end and the corpses.
#include "sv_limits.h"

#include "version.h"

REGISTER_VERSION(sv_limits_cpp);

// Placeholders until the limits are built.
void SV_ServerTic() {}
void SV_StartLevelEndCountdown(int /*winner*/) {}
void SV_ClearLevelEndCountdown() {}
void SV_CheckFragLimit() {}
void SV_LimitCorpses() {}
