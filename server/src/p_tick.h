// The world tic: one tic of everything that moves while a level runs.
#pragma once

// One tic of the running level.
void P_Ticker();
