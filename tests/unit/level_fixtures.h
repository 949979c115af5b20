// Data files for the tests of map loading and of everything that runs on a loaded map: the
// sample set's graphics with maps built from descriptions, or the whole sample data set.
#pragma once

// Usage, in a test (the previous map is freed, the zone reset, the files loaded, and the
// texture, flat, colour-map and sprite registries and the angle tables built):
//
//     TempDir dir;
//     LF_LoadMaps(dir, {"map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,256,256\n"});
//     P_LoadLevelData("MAP01");
//
// LF_LoadSampleData(dir) loads the sample data set (MAP01..MAP04) and the resource file
// instead. To damage a map, take LF_MapImage, poke its lumps, then LF_LoadImages. When the test
// suite ends, the map is freed and the data files closed, so the next suite may reset the zone.

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"
#include "wad_writer.h"

class AActor;

// A default statement naming a floor flat, a ceiling flat and a wall texture of the graphics.
#define LF_DEFAULT_LOOKS "default floorflat=FLOORGRY ceilflat=CEILGREY wall=WALLGREY\n"

// The sample set's graphics: patches, textures, flats, the colour map and the sprite frames.
WadImage LF_GraphicsImage();
// The graphics followed by the lumps of each described map.
WadImage LF_MapImage(const std::vector<std::string>& descriptions);
// The lump of that name in the image; fails the test and returns null when there is none.
WadLump* LF_FindLump(WadImage& image, const std::string& name);
// The map's lump at a position after its marker (ML_THINGS .. ML_BLOCKMAP).
WadLump& LF_MapLump(WadImage& image, const std::string& map, int position);

// Frees the loaded map, resets the zone, writes the images into dir, loads them in order as
// the data files and builds the registries and the angle tables.
void LF_LoadImages(const TempDir& dir, const std::vector<WadImage>& images);
void LF_LoadMaps(const TempDir& dir, const std::vector<std::string>& descriptions);
// Loads the one described map and its level, with no sector nodes or thing identifiers left
// from an earlier one, so actors can be placed on it.
void LF_StartMap(const TempDir& dir, const std::string& description, const char* map = "MAP01");
void LF_LoadSampleData(const TempDir& dir);
// The sample data set (its maps and graphics) as a WAD image.
const WadImage& LF_SampleImage();

// Removes every record and actor and frees the map, so the next test starts from nothing.
void LF_ClearWorld();

// The actors of that type in the world, oldest first.
std::vector<AActor*> LF_ActorsOfType(int32_t type);
