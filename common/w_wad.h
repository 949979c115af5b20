// The lump directory: finds the data files, identifies the game data set, combines the
// directories of all loaded files with their namespaces and serves lumps through a zone cache.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Where the markers put a lump.
constexpr int NS_GLOBAL = 0;
constexpr int NS_SPRITES = 1;   // between S_START and S_END
constexpr int NS_FLATS = 2;     // between F_START and F_END
constexpr int NS_COLORMAPS = 3; // between C_START and C_END

// Bytes of a flat, the only lumps that join the flats when an add-on lacks its F_START.
constexpr int32_t FLAT_SIZE = 4096;

// One lump of the combined directory, in load order.
struct lumpinfo_t
{
    char name[8]; // as stored in the file, NUL-padded, unterminated when 8 characters long
    int file;     // the open data file it is read from; -1 for markers the grouping adds
    int32_t position;
    int32_t size;
    int namespc;
};

// The directory of one data file: its lumps, or the fault that keeps it from being used.
struct WadDirectory
{
    bool singleLump = false; // then lumps holds the whole file, without a name
    std::vector<lumpinfo_t> lumps;
    std::string fault; // empty when the file can be used
};

// The paths of the data files in use (resource file, main data file, add-ons), their MD5
// digests (empty for a file that could not be used) and their upper-case file names.
extern std::vector<std::string> WadFiles;
extern std::vector<std::string> WadDigests;
extern std::vector<std::string> WadNames;

enum : int
{
    GAME_SHAREWARE = 0,
    GAME_REGISTERED = 1,
    GAME_COMMERCIAL = 2,
    GAME_RETAIL = 3,
    GAME_UNDETERMINED = 4,
};
// Commercial data sets come in three missions; episodic ones have mission 0.
enum : int
{
    MISSION_EPISODIC = 0,
    MISSION_BASE = 1,
    MISSION_REDBRK = 2,
    MISSION_CAMO = 3,
};
extern int GameMode;
extern int GameMission;

// Closes the previous files, loads the given ones (adjacent repetitions dropped) and groups
// the namespaces; returns one digest per file loaded or skipped.
std::vector<std::string> W_InitFiles(const std::vector<std::string>& files);
// Frees every cached lump and closes the data files. Must run before the zone is reset.
void W_CloseFiles();

// The last-loaded lump of that name (upper-cased, cut to 8) in that namespace, or -1.
int W_CheckNumForName(const char* name, int namespc = NS_GLOBAL);
int W_GetNumForName(const char* name);
// The next lump of that name in any namespace from cursor on, or -1; cursor moves past it.
int W_FindLump(const char* name, int& cursor);
int W_LumpLength(int lump);
void W_ReadLump(int lump, void* destination);
// The lump's bytes followed by a NUL, cached in the zone under tag.
void* W_CacheLumpNum(int lump, int tag);
void* W_CacheLumpName(const char* name, int tag);
// Copies the upper-case name into 9 bytes; empty for a lump number out of range.
void W_GetLumpName(char* destination, int lump);
int W_NumLumps();
// 32 upper-case hexadecimal digits of the file's MD5 digest; empty when it cannot be read.
std::string W_MD5(const std::string& path);

// The directory of a data file held in memory, checked as a file on disk is.
WadDirectory W_ParseDirectory(std::span<const uint8_t> file);
// Moves sprites, flats and colour maps behind their markers into namespaces;
// flatHack lets an add-on's F_END without F_START close the main file's flats.
void W_GroupNamespaces(std::vector<lumpinfo_t>& lumps, bool flatHack);

// The data files of a load, found along the search path: returns the positions in files of
// those that could not be found, and fills WadFiles, WadDigests and WadNames.
std::vector<int> D_OpenDataFiles(const std::vector<std::string>& files);
// Finds the resource file (fatal when missing) and the main data file, sets the game mode,
// mission and game information, and adds both to WadFiles.
void D_IdentifyGameData(const std::string& candidate);
// The path of a data file, or "". A name with a directory part is looked for there only.
std::string D_FindDataFile(const std::string& name, const std::string& extension);
// The entry of directory named name or name + extension, ignoring case, as spelled on disk.
std::string D_SearchDirectory(const std::string& directory, const std::string& name,
                              const std::string& extension);
void D_RecordWadNames(const std::vector<std::string>& files);
