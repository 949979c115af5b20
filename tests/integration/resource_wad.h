// A minimal resource file for tests that start the real server: the server refuses to start
// without "tovrik.wad", so each test writes one into its own directory and passes "-waddir".
#pragma once

#include <string>

// Writes directory/tovrik.wad: an add-on with one small lump, which identification accepts
// as the resource file of an undetermined game data set.
void WriteResourceWad(const std::string& directory);
