// Client message intake: the messages a connected client sends, parsed from its datagrams, and
// the user information a client announces when it connects and whenever it changes.
#pragma once

struct player_t;

// Parses the datagram in NetMessage sent by this player.
void SV_ParseCommands(player_t& player);
// Reads netname, team, gender, color, skin and aimdist from NetMessage and tells every record
// about the player; false, with nothing changed, when the message ends too soon.
bool SV_ReadUserInfo(player_t& player);
