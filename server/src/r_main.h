// The view settings the clients' renderer shares with the server; the server draws nothing
// and reads neither, but keeps them so configurations and commands that name them work.
#pragma once

#include "c_cvars.h"

extern cvar_t r_viewsize;
extern cvar_t r_drawplayersprites;
