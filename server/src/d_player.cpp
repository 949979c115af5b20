// Player records: the play state of each client's player, and the array that holds them.
#include "d_player.h"

#include <algorithm>

#include "d_modwerks.h"
#include "g_level.h"
#include "p_mobj.h"
#include "version.h"

// Keeps the player records and handles a player losing its body and starting a new life. Letting
// go of a body cuts the links from both sides, while rebirth rewrites the record in place from the
// configured starting values and only then marks it live.
REGISTER_VERSION(d_player_cpp);

std::vector<player_t> players;

bool P_IsInGame(const player_t& player)
{
    // The range test relies on the enum's order: a dead player (5) still counts as in the game, a
    // spectator (2) does not.
    return player.playerstate >= PST_LIVE && player.playerstate <= PST_REBORN;
}

void P_LeaveBodyBehind(player_t& player)
{
    AActor* body = player.mo.get();
    if (body == nullptr) return;
    body->player = nullptr;
    player.mo.reset();
    // Compared through body because player.mo is already cleared; a camera on another actor stays.
    if (player.camera.get() == body) player.camera.reset();
}

namespace
{
void ResetInventory(player_t& player)
{
    std::copy(std::begin(maxammo), std::end(maxammo), std::begin(player.maxammo));
    std::fill(std::begin(player.ammo), std::end(player.ammo), 0);
    // Must follow the fill, which would otherwise wipe the starting bullets.
    player.ammo[am_clip] = miscinfo.initialbullets;
    std::fill(std::begin(player.weaponowned), std::end(player.weaponowned), 0);
    player.weaponowned[wp_fist] = player.weaponowned[wp_pistol] = 1;
    player.readyweapon = player.pendingweapon = wp_pistol;
    player.backpack = false;
}

void ResetProtection(player_t& player)
{
    std::fill(std::begin(player.cards), std::end(player.cards), false);
    std::fill(std::begin(player.powers), std::end(player.powers), 0);
    std::fill(std::begin(player.flags), std::end(player.flags), false);
    player.armortype = player.armorpoints = 0;
    player.health = miscinfo.initialhealth;
}
} // namespace

void G_PlayerReborn(player_t& player)
{
    ResetInventory(player);
    ResetProtection(player);
    player.playerstate = PST_LIVE;
    // A button still held from before does not fire or use at once.
    player.attackdown = player.usedown = 1;
    player.respawn_time = LevelState.time;
}
