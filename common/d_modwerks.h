// Text patches: changes to the content tables read from "MODWERKS" lumps and from the files
// named by "-mwk" and "-mwx".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class cvar_t;
// The patch file used when the command line names none.
extern cvar_t def_patch;

// The tuning values of play that a patch's "Misc" section may change.
struct miscinfo_t
{
    int32_t initialhealth = 100;
    int32_t initialbullets = 50;
    int32_t maxhealth = 100;
    int32_t maxarmor = 200;
    int32_t greenac = 1;
    int32_t blueac = 2;
    int32_t maxsoulsphere = 200;
    int32_t soulspherehealth = 100;
    int32_t megaspherehealth = 200;
    int32_t godmodehealth = 100;
    int32_t kfaarmor = 200;
    int32_t kfaac = 2;
    int32_t kkfaarmor = 200;
    int32_t kkfaac = 2;
    int32_t bfgcells = 40;
    int32_t infight = 0; // 1 lets monsters of one species fight each other
};
extern miscinfo_t miscinfo;

// One row of the level-information table as patches see it. The table belongs to the game
// flow, which lends its rows through D_SetPatchLevelRows; without it patches change no level.
struct PatchLevelRow
{
    const char* mapname;
    char* music; // 9 bytes: up to 8 characters and a NUL
    int32_t* partime;
};
using PatchLevelRows = std::vector<PatchLevelRow> (*)();
void D_SetPatchLevelRows(PatchLevelRows rows);

// Applies one patch file, or with useLump the "MODWERKS" lump of the loaded data when there
// is one. A missing file falls back to the lump named after the file's base name.
void D_ApplyPatch(const char* name, bool useLump);
// Applies patch text already read; name is used in messages. fromDataFile says the text came
// from inside a data file, whose includes may then name data files only.
void D_ApplyPatchText(std::string_view text, const char* name, bool fromDataFile);
// Applies every text patch of the loaded data files and of the command line.
void D_LoadTextPatches();
