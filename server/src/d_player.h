// Player records: the play state of each client's player, and the array that holds them.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "info.h"
#include "m_fixed.h"
#include "sv_client.h"
#include "szp.h"
#include "tables.h"

class AActor;

enum playerstate_t : uint8_t
{
    PST_DOWNLOAD = 1,
    PST_SPECTATE = 2,
    PST_LIVE = 4,
    PST_DEAD = 5,
    PST_REBORN = 6,
    PST_DISCONNECT = 7,
};

enum : int
{
    pw_invulnerability,
    pw_strength,
    pw_invisibility,
    pw_ironfeet,
    pw_allmap,
    pw_infrared,
    NUMPOWERS
};

enum : int
{
    it_bluecard,
    it_yellowcard,
    it_redcard,
    it_blueskull,
    it_yellowskull,
    it_redskull,
    NUMCARDS
};

// Bits of player_t::cheats.
enum : int32_t
{
    CF_NOCLIP = 1,
    CF_GODMODE = 2,
    CF_NOMOMENTUM = 4,
    CF_NOTARGET = 8,
    CF_FROZEN = 64,
    CF_REVERTPLEASE = 128,
};

constexpr int NUMTEAMS = 3;
constexpr int TEAM_NONE = 4;
constexpr fixed_t VIEWHEIGHT = 41 * FRACUNIT;

// Buttons of a move command; a weapon change carries the weapon number in BT_WEAPONMASK.
enum : uint8_t
{
    BT_ATTACK = 1,
    BT_USE = 2,
    BT_CHANGE = 4,
    BT_WEAPONMASK = 0x38,
    BT_SPECIAL = 128,
};
constexpr int BT_WEAPONSHIFT = 3;
// A jump sets both of these bits, which only a jump sets together; it never carries BT_CHANGE.
constexpr uint8_t BT_JUMP = 0x48;

// The last move command taken from the client.
struct ticcmd_t
{
    uint8_t buttons;
    int16_t pitch, yaw, roll;
    int16_t forwardmove, sidemove, upmove;
    uint8_t impulse;
    uint8_t use;
};

// The settings a client chooses for its player.
struct userinfo_t
{
    char netname[16];
    int32_t team = TEAM_NONE; // 0 blue, 1 red, 2 gold, 4 none
    int32_t aimdist;
    int32_t color; // 0xRRGGBB
    int32_t skin;
    int32_t gender; // 0..2
};

// A weapon or muzzle-flash sprite of the player's view.
struct pspdef_t
{
    state_t* state;
    int32_t tics;
    fixed_t sx, sy;
};

enum : int
{
    ps_weapon,
    ps_flash,
    NUMPSPRITES
};

struct player_t
{
    uint8_t number;
    uint8_t playerstate;
    szp<AActor> mo;
    ticcmd_t cmd;
    userinfo_t userinfo;
    fixed_t viewz;
    fixed_t viewheight;
    fixed_t deltaviewheight;
    fixed_t bob;
    int32_t health;
    int32_t armorpoints;
    int32_t armortype;
    int32_t powers[NUMPOWERS];
    bool cards[NUMCARDS];
    bool flags[NUMTEAMS];
    int32_t points;
    bool backpack;
    int32_t fragcount;
    int32_t deathcount;
    int32_t killcount;
    int32_t pendingweapon;
    int32_t readyweapon;
    int32_t weaponowned[NUMWEAPONS];
    int32_t ammo[NUMAMMO];
    int32_t maxammo[NUMAMMO];
    int32_t attackdown;
    int32_t usedown;
    int32_t cheats;
    int32_t refire;
    int32_t damagecount;
    int32_t bonuscount;
    szp<AActor> attacker;
    int32_t extralight;
    int32_t fixedcolormap;
    pspdef_t psprites[NUMPSPRITES];
    int32_t respawn_time;
    szp<AActor> camera;
    int32_t air_finished;
    float fov;
    int64_t jointime; // seconds since the epoch at connection
    int32_t ping;     // milliseconds, 0..999
    // Actors spawned since the last visibility pass, to be introduced to this client.
    std::deque<szp<AActor>> pending_introductions;

    client_t client;
};

// The player records in connection order; records move when a player leaves.
extern std::vector<player_t> players;

// States 4 to 6: the player plays on the map.
bool P_IsInGame(const player_t& player);

// The player lets go of its body: the body stays in the world as an actor nobody controls, and
// nothing reaches the player through it or treats it as the player's any more.
void P_LeaveBodyBehind(player_t& player);

// The reborn values: a fresh inventory for a player entering the game again; scores, user
// information and the network fields are kept.
void G_PlayerReborn(player_t& player);
