// Operator signals: SIGINT and SIGTERM ask the main loop for an orderly quit; a second one
// ends the process at once.
#pragma once

void I_InstallSignalHandlers();
// The signal that asked for the quit, or 0.
int I_QuitSignal();
// Helper threads call this first: the signals then always reach the main thread, whose
// network wait they cut short.
void I_BlockQuitSignals();
