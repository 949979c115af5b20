// What the process tells the world outside about itself: once the first level runs, and then
// once a second, the snapshot for the HTTP endpoints, the service manager's notifications and
// the fleet SDK's state. One exit handler stops all of it.
#pragma once

// After start-up, before the main loop: starts what the settings and the environment ask for.
void SV_StartOperations();
// At the end of every pass of the main loop that ran tics.
void SV_OperationsFrame();
