// The view settings the clients' renderer shares with the server; the server draws nothing
// and reads neither, but keeps them so configurations and commands that name them work.
#include "r_main.h"

#include "version.h"

REGISTER_VERSION(r_main_cpp);

cvar_t r_viewsize("r_viewsize", "0", CVF_WRITEPROTECT);
cvar_t r_drawplayersprites("r_drawplayersprites", "1", 0);
