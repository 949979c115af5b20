// The updates every client gets each tic (positions, corrections, pings) and the full state
// of the world sent to a client that joins or enters a new level.
#pragma once

struct player_t;

// The per-client updates, after the world has moved.
void SV_UpdateClients();
// The whole world to one client; stops when a flush of its packet dropped it.
void SV_ClientFullUpdate(player_t& player);
