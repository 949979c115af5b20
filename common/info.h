// The content tables that drive every map object: animation states, sprite names, actor
// types, weapons and ammunition; built from the files in data/tables, changed only by patches.
#pragma once

#include <cstdint>

#include "info_actions.h"
#include "m_fixed.h"

// State, sprite and type numbers are shared with the clients: never renumber them.
constexpr int NUMSTATES = 1011;
constexpr int NUMSPRITES = 160;
constexpr int NUMMOBJTYPES = 170;
// The states that text patches address as code pointers, and the types whose built-in
// height they can restore.
constexpr int NUMCODEPOINTERS = 448;
constexpr int NUMBUILTINHEIGHTS = 137;
// Sound numbers of text patches run from 0 to this - 1; 0 is no sound.
constexpr int NUMSOUNDNAMES = 436;

// The frame of a state: a letter index (0 is 'A') and a flag.
constexpr int32_t FF_FRAMEMASK = 0x7FFF;
constexpr int32_t FF_FULLBRIGHT = 0x8000;

enum : int32_t
{
    S_NULL = 0, // entering it removes the actor
    S_SAW = 67, // the chainsaw ready
    S_PLAY = 149,
    S_PLAY_RUN1 = 150,
    S_PLAY_ATK1 = 154,
    S_PLAY_ATK2 = 155,
};

enum : int32_t
{
    MT_ROCKET = 33,
    MT_PLASMA = 34,
    MT_BFG = 35,
    MT_EXTRABFG = 42,
};

struct state_t
{
    int32_t sprite;
    int32_t frame;
    int32_t tics; // -1 lasts for ever
    actionnum_t action;
    int32_t nextstate;
    int32_t misc1, misc2;
};

// Sound fields hold logical sound names ("*name" for player sounds), nullptr for none.
struct mobjinfo_t
{
    int32_t editornum;
    int32_t spawnstate;
    int32_t spawnhealth;
    int32_t seestate;
    const char* seesound;
    int32_t reactiontime;
    const char* attacksound;
    int32_t painstate;
    int32_t painchance;
    const char* painsound;
    int32_t meleestate;
    int32_t missilestate;
    int32_t deathstate;
    int32_t xdeathstate;
    const char* deathsound;
    int32_t speed;
    fixed_t radius;
    fixed_t height;
    int32_t mass;
    int32_t damage;
    const char* activesound;
    uint32_t flags;
    int32_t raisestate;
    fixed_t translucency;
};

enum : uint32_t
{
    MF_SPECIAL = 0x00000001,
    MF_SOLID = 0x00000002,
    MF_SHOOTABLE = 0x00000004,
    MF_NOSECTOR = 0x00000008,
    MF_NOBLOCKMAP = 0x00000010,
    MF_AMBUSH = 0x00000020,
    MF_JUSTHIT = 0x00000040,
    MF_JUSTATTACKED = 0x00000080,
    MF_SPAWNCEILING = 0x00000100,
    MF_NOGRAVITY = 0x00000200,
    MF_DROPOFF = 0x00000400,
    MF_PICKUP = 0x00000800,
    MF_NOCLIP = 0x00001000,
    MF_FLOAT = 0x00004000,
    MF_TELEPORT = 0x00008000,
    MF_MISSILE = 0x00010000,
    MF_DROPPED = 0x00020000,
    MF_SHADOW = 0x00040000,
    MF_NOBLOOD = 0x00080000,
    MF_CORPSE = 0x00100000,
    MF_INFLOAT = 0x00200000,
    MF_COUNTKILL = 0x00400000,
    MF_COUNTITEM = 0x00800000,
    MF_SKULLFLY = 0x01000000,
    MF_NOTDMATCH = 0x02000000,
    MF_TRANSLATION = 0x04000000,
    MF_TRANSLATION2 = 0x08000000,
    MF_STEALTH = 0x10000000,
    MF_TRANSLUC25 = 0x20000000,
    MF_TRANSLUC50 = 0x40000000,
    MF_RESERVED = 0x80000000,
};
// The two translation bits, read as a 2-bit number, choose a player colour translation.
constexpr int MF_TRANSSHIFT = 26;

enum weapontype_t : int32_t
{
    wp_fist,
    wp_pistol,
    wp_shotgun,
    wp_chaingun,
    wp_missile,
    wp_plasma,
    wp_bfg,
    wp_chainsaw,
    wp_supershotgun,
    NUMWEAPONS,
    wp_nochange = 10,
};

enum ammotype_t : int32_t
{
    am_clip,
    am_shell,
    am_cell,
    am_misl,
    NUMAMMO,
    am_noammo = 5,
};

struct weaponinfo_t
{
    int32_t ammo;      // an ammotype_t
    int32_t upstate;   // first state while raising
    int32_t downstate; // first state while lowering
    int32_t readystate;
    int32_t atkstate;   // first firing state
    int32_t flashstate; // first muzzle-flash state, 0 for none
};

extern state_t states[NUMSTATES];
// Ends with a null entry.
extern const char* sprnames[NUMSPRITES + 1];
extern mobjinfo_t mobjinfo[NUMMOBJTYPES];
extern weaponinfo_t weaponinfo[NUMWEAPONS];
extern int32_t maxammo[NUMAMMO];  // the defaults; each player has his own
extern int32_t clipammo[NUMAMMO]; // one small pickup

// By action identifier; text patches know the names below NUMPATCHACTIONS only.
extern const char* const actionnames[NUMACTIONS];
// The states of the built-in table that have an action, in increasing order, except the
// last (976): a patch's pointer n stands for entry n.
extern const int16_t codepointers[NUMCODEPOINTERS];
// The built-in heights of types 0..136 in map units, kept apart from mobjinfo so patches
// cannot change them.
extern const uint8_t builtinheights[NUMBUILTINHEIGHTS];
// The logical sound name of each classic sound number, nullptr for none.
extern const char* const soundnames[NUMSOUNDNAMES];
