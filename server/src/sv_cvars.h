// The server's console variables: the settings operators and launchers see, with their
// defaults, flags and the messages their changes print.
#pragma once

#include "c_cvars.h"

extern cvar_t hostname;
extern cvar_t email;
extern cvar_t waddownload;
extern cvar_t emptyreset;
extern cvar_t clientcount;
extern cvar_t maxplayers;
extern cvar_t sv_cheats;
extern cvar_t deathmatch;
extern cvar_t fraglimit;
extern cvar_t timelimit;
extern cvar_t maxcorpses;
extern cvar_t skill;
extern cvar_t itemsrespawn;
extern cvar_t monstersrespawn;
extern cvar_t fastmonsters;
extern cvar_t cleanmaps;
extern cvar_t nomonsters;
extern cvar_t allowexit;
extern cvar_t fragexitswitch;
extern cvar_t allowjump;
extern cvar_t freelook;
extern cvar_t infiniteammo;
extern cvar_t usectf;
extern cvar_t scorelimit;
extern cvar_t friendlyfire;
extern cvar_t teamplay;
extern cvar_t blueteam;
extern cvar_t redteam;
extern cvar_t goldteam;
extern cvar_t password;
extern cvar_t spectate_password;
extern cvar_t rcon_password;

// The shortest remote-console password accepted.
constexpr size_t RCON_PASSWORD_MIN = 5;
constexpr int MAX_PLAYER_LIMIT = 255;
