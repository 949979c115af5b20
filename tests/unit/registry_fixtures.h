// Data files for the registry tests: graphics lumps built in the test, loaded into the lump
// directory, and the check that a broken one ends start-up with the expected fatal error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "wad_writer.h"

// Writes the images as data files in the directory and loads them in order.
void LoadImages(const TempDir& dir, const std::vector<WadImage>& images);

// Runs the code in a forked child (a fatal error silences the console for good) and expects
// a fatal error whose first line is message; printed lines that must precede it are checked
// too.
void ExpectFatal(const std::function<void()>& run, const std::string& message,
                 const std::vector<std::string>& printed = {});

// Little-endian fields written over a lump built correctly, to damage it.
void Poke16(WadBytes& bytes, size_t at, int value);
void Poke32(WadBytes& bytes, size_t at, int32_t value);
int32_t Peek32(const WadBytes& bytes, size_t at);
