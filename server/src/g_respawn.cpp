// Where players appear: player, deathmatch and team starts, and the test that a start is free.
#include "g_respawn.h"

#include "version.h"

REGISTER_VERSION(g_respawn_cpp);

void G_RespawnPlayer(player_t& /*player*/) {}
