// The server side of the fleet manager's SDK, over its local HTTP interface: Ready once a level
// runs, Health every 2 s while tics advance, the player count as a label, Shutdown at the end.
#pragma once

// Starts the SDK thread when AGONES_SDK_HTTP_PORT names the port; without it nothing runs.
void SV_StartAgones();
void SV_StartAgonesOn(int port);
bool SV_AgonesRunning();
// Main thread, once a second: what the SDK is to be told, and that tics still advance. Prints
// the failures the thread met since the last call.
void SV_AgonesUpdate(bool ready, int players);
// Sends Shutdown and ends the thread.
void SV_StopAgones();
