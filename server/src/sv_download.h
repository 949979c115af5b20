// The download pump: data files sent in chunks to the clients that asked for them, a little at
// a time so downloads never crowd out the game.
#pragma once

// Every (2 x records + 2) tics, the next chunk to every downloading client.
void SV_SendDownloads();
