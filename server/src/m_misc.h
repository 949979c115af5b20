// The configuration file: executed at start-up, rewritten at exit from the archived console
// variables, the aliases and the master servers.
#pragma once

#include <string>

class cvar_t;
extern cvar_t configver;

// The "-config" value when given, else tovsrv.cfg beside the executable.
std::string M_ConfigPath();
// Runs the configuration file and pushes M_SaveConfig as an exit handler.
void M_LoadConfig();
// Replaces the file read by M_LoadConfig atomically, mode 0600; nothing before that load, and
// nothing when that file existed but could not be read.
void M_SaveConfig();
