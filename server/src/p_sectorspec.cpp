// Sector specials a player's actor feels while standing in a sector: damaging floors,
// secrets and the exit floor.
#include "p_sectorspec.h"

#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "sv_cvars.h"
#include "version.h"

REGISTER_VERSION(p_sectorspec_cpp);

namespace
{
// The numbered specials that hurt or end the level; the numbers in between act elsewhere.
enum : int
{
    FIRST_NUMBERED = 65,
    STROBE_HURT = 68,
    HURT_10 = 69,
    HURT_5 = 71,
    EXIT_HURT = 75,
    HURT_20 = 80,
    LAST_NUMBERED = 81,
};
// Damage classes of a sector special's flag bits.
enum : int
{
    CLASS_LAVA = 0x100,
    CLASS_SLIME = 0x200,
    CLASS_STRONG_SLIME = 0x300,
};
// Sector damage of at least this gets through a suit now and then, of at least the second
// every tic whatever the suit.
constexpr int SUIT_LEAK_DAMAGE = 20, EVERY_TIC_DAMAGE = 50;
// A suit lets strong poison through on a draw of at most this.
constexpr int SUIT_LEAK_DRAW = 4;
// The exit floor lets a player this weak leave.
constexpr int EXIT_HEALTH = 10;

struct Standing
{
    player_t& player;
    AActor& body;
    bool suit;
    bool hitTic; // a level tic that is a multiple of 32
};

void Hurt(const Standing& at, int damage, int mod)
{
    P_DamageMobj(&at.body, nullptr, nullptr, damage, mod, 0);
}

void HurtOnHitTic(const Standing& at, int damage, int mod)
{
    if (at.hitTic) Hurt(at, damage, mod);
}

void HurtWithoutSuit(const Standing& at, int damage, int mod)
{
    if (!at.suit) HurtOnHitTic(at, damage, mod);
}

// Strong poison gets through a suit on a low draw, from the body's own index or, without
// one, the play index; only a suit draws.
void HurtThroughSuit(const Standing& at, int damage, int mod, uint8_t* index)
{
    if (at.suit && (index != nullptr ? P_Random(*index) : P_Random()) > SUIT_LEAK_DRAW) return;
    HurtOnHitTic(at, damage, mod);
}

bool MayLeaveByExitFloor(const player_t& player)
{
    return (deathmatch.value == 0 || allowexit.value != 0) && GameState == GS_LEVEL &&
           player.health <= EXIT_HEALTH;
}

void NumberedSpecial(const Standing& at, int number)
{
    switch (number)
    {
    case STROBE_HURT:
    case HURT_20:
        HurtThroughSuit(at, 20, MOD_SLIME, nullptr);
        break;
    case HURT_10:
        HurtWithoutSuit(at, 10, MOD_SLIME);
        break;
    case HURT_5:
        HurtWithoutSuit(at, 5, MOD_LAVA);
        break;
    case EXIT_HURT:
        at.player.cheats &= ~CF_GODMODE;
        HurtOnHitTic(at, 20, MOD_UNKNOWN);
        if (MayLeaveByExitFloor(at.player)) G_ExitLevel();
        break;
    default:
        break;
    }
}

void DamageClass(const Standing& at, int special)
{
    switch (special & DAMAGE_MASK)
    {
    case CLASS_LAVA:
        HurtWithoutSuit(at, 5, MOD_LAVA);
        break;
    case CLASS_SLIME:
        HurtWithoutSuit(at, 10, MOD_SLIME);
        break;
    case CLASS_STRONG_SLIME:
        HurtThroughSuit(at, 20, MOD_SLIME, &at.body.rndindex);
        break;
    default:
        break;
    }
}

void SectorDamage(const Standing& at, const sector_t& sector)
{
    const int damage = sector.damage;
    if (damage == 0) return;
    if (damage < SUIT_LEAK_DAMAGE)
        HurtWithoutSuit(at, damage, sector.mod);
    else if (damage < EVERY_TIC_DAMAGE)
        HurtThroughSuit(at, damage, sector.mod, &at.body.rndindex);
    else
        Hurt(at, damage, sector.mod);
}

void CreditSecret(sector_t& sector)
{
    if (!(sector.special & SECRET_MASK)) return;
    ++LevelState.found_secrets;
    sector.special = int16_t(sector.special & ~SECRET_MASK);
}
} // namespace

// A secret sector with a numbered special is credited too, so every secret the level counted
// can be found.
void P_PlayerInSpecialSector(player_t& player)
{
    AActor* body = player.mo.get();
    if (body == nullptr) return;
    sector_t& sector = *body->subsector->sector;
    if (body->z != sector.floorheight && body->waterlevel == 0) return;
    const Standing at{player, *body, player.powers[pw_ironfeet] != 0, (LevelState.time & 31) == 0};
    const int special = sector.special & ~SECRET_MASK;
    if (special >= FIRST_NUMBERED && special <= LAST_NUMBERED)
        NumberedSpecial(at, special);
    else
    {
        DamageClass(at, special);
        SectorDamage(at, sector);
    }
    CreditSecret(sector);
}
