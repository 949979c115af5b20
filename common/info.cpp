// The content tables, filled from the rows scripts/gen-info-tables.cmake generates from the
// files in data/tables; text patches change the writable ones at start-up.
#include "info.h"

#include "version.h"

REGISTER_VERSION(info_cpp);

state_t states[NUMSTATES] = {
#include "info_states.inc"
};

const char* sprnames[NUMSPRITES + 1] = {
#include "info_sprnames.inc"
    nullptr,
};

mobjinfo_t mobjinfo[NUMMOBJTYPES] = {
#include "info_mobjinfo.inc"
};

weaponinfo_t weaponinfo[NUMWEAPONS] = {
#include "info_weaponinfo.inc"
};

int32_t maxammo[NUMAMMO] = {
#include "info_maxammo.inc"
};

int32_t clipammo[NUMAMMO] = {
#include "info_clipammo.inc"
};

const char* const actionnames[NUMACTIONS] = {
#include "info_action_names.inc"
};

const int16_t codepointers[NUMCODEPOINTERS] = {
#include "info_codepointers.inc"
};

const uint8_t builtinheights[NUMBUILTINHEIGHTS] = {
#include "info_builtin_heights.inc"
};

// Numbers past the base game's sounds name no sound.
const char* const soundnames[NUMSOUNDNAMES] = {
#include "info_sound_names.inc"
};
