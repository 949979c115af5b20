// Replay of a match journal: the recorded start-up again on the same data files, then every
// recorded datagram, console line and tic fed to the intake and the ticker as fast as the
// machine can, with the journal's clock readings and no network; compares the world hashes.
#pragma once

// Before the configuration runs: with "-replay FILE", the journal's arguments and
// configuration file take the place of this run's.
void SV_ReplayPrepare();
bool SV_ReplayRequested();
// At the end of start-up: checks the data files and the settings, then replays the journal
// to its end, or the tic "-until" names, and exits.
[[noreturn]] void SV_RunReplay();
