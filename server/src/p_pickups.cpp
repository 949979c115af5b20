// Pickups: what a player gains from the items his body touches, and the helpers that give
// ammunition, weapons, health, armour, keys and powers.
#include "p_pickups.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "c_output.h"
#include "d_modwerks.h"
#include "d_player.h"
#include "g_level.h"
#include "i_error.h"
#include "info.h"
#include "p_mobj.h"
#include "r_things.h"
#include "s_sound.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "version.h"

// Turns a player's touch on an item into what he gains from it. P_TouchSpecialThing checks that
// the toucher is alive and the item within vertical reach, finds the item's sprite name in a table
// and hands the row to Give, whose result decides whether the item is counted and destroyed. The
// P_Give functions make the changes and partly build on one another. Health is kept both in the
// player and in his body, and the two are written together. Health and ammunition sums are worked
// out in 64 bits and clamped, so large settings cannot overflow them.
REGISTER_VERSION(p_pickups_cpp);

// Called before any check, so it also sees touches that give nothing, and may be handed null
// actors. Null means no observer.
void (*P_TouchSpecialThingObserver)(AActor*, AActor*) = nullptr;

namespace
{
// An item lying up to this far below the feet can still be reached.
constexpr int64_t REACH_BELOW = 8 * FRACUNIT;
// A weapon placed on the map under weaponstay gives this many clips in games of more than
// one side, and STAY_CLIPS otherwise.
constexpr int STAY_CLIPS_VERSUS = 5;
// Clips as P_GiveAmmo counts them: at 10 rounds a clip this is 20 rounds, or 40 where the skill
// doubles them.
constexpr int STAY_CLIPS = 2;
constexpr int ARMOR_POINTS_PER_CLASS = 100;
// Berserk heals fully.
constexpr int BERSERK_HEALING = 100;

// Selects the branch of Give. A new value needs a case there, or its items are refused.
enum class Gain : uint8_t
{
    Armor, // what: GREEN_ARMOR or BLUE_ARMOR
    HealthBonus,
    ArmorBonus,
    SoulSphere,
    MegaSphere,
    Card,  // what: the key
    Body,  // amount: the health
    Power, // what: the power
    Berserk,
    Ammo, // what: the type; amount: clips
    Clip, // half a clip when dropped
    Backpack,
    Weapon, // what: the weapon
    Flag,   // what: the team
};

// Markers for the table, not armour classes. Give looks up the class in miscinfo at each touch, so
// the table holds no copy that could go stale.
enum : int
{
    GREEN_ARMOR,
    BLUE_ARMOR,
};

// A row belongs to a sprite, not to an actor type: whatever item shows the sprite gives the gain.
struct Pickup
{
    const char* sprite;
    Gain gain;
    int what = 0;
    int amount = 0;
};

// The first matching row wins, so each sprite name should appear once.
const Pickup PICKUPS[] = {
    {"ARM1", Gain::Armor, GREEN_ARMOR},
    {"ARM2", Gain::Armor, BLUE_ARMOR},
    {"BON1", Gain::HealthBonus},
    {"BON2", Gain::ArmorBonus},
    {"SOUL", Gain::SoulSphere},
    {"MEGA", Gain::MegaSphere},
    {"BKEY", Gain::Card, it_bluecard},
    {"YKEY", Gain::Card, it_yellowcard},
    {"RKEY", Gain::Card, it_redcard},
    {"BSKU", Gain::Card, it_blueskull},
    {"YSKU", Gain::Card, it_yellowskull},
    {"RSKU", Gain::Card, it_redskull},
    {"STIM", Gain::Body, 0, 10},
    {"MEDI", Gain::Body, 0, 25},
    {"PINV", Gain::Power, pw_invulnerability},
    {"PSTR", Gain::Berserk},
    {"PINS", Gain::Power, pw_invisibility},
    {"SUIT", Gain::Power, pw_ironfeet},
    {"PMAP", Gain::Power, pw_allmap},
    {"PVIS", Gain::Power, pw_infrared},
    {"CLIP", Gain::Clip, am_clip, 1},
    {"AMMO", Gain::Ammo, am_clip, 5},
    {"ROCK", Gain::Ammo, am_misl, 1},
    {"BROK", Gain::Ammo, am_misl, 5},
    {"CELL", Gain::Ammo, am_cell, 1},
    {"CELP", Gain::Ammo, am_cell, 5},
    {"SHEL", Gain::Ammo, am_shell, 1},
    {"SBOX", Gain::Ammo, am_shell, 5},
    {"BPAK", Gain::Backpack},
    {"BFUG", Gain::Weapon, wp_bfg},
    {"MGUN", Gain::Weapon, wp_chaingun},
    {"CSAW", Gain::Weapon, wp_chainsaw},
    {"LAUN", Gain::Weapon, wp_missile},
    {"PLAS", Gain::Weapon, wp_plasma},
    {"SHOT", Gain::Weapon, wp_shotgun},
    {"SGN2", Gain::Weapon, wp_supershotgun},
    {"BFLG", Gain::Flag, 0},
    {"BDWN", Gain::Flag, 0},
    {"RFLG", Gain::Flag, 1},
    {"RDWN", Gain::Flag, 1},
    {"GFLG", Gain::Flag, 2},
    {"GDWN", Gain::Flag, 2},
};

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Patches may rename sprites and point states at any sprite number.
const Pickup* FindPickup(int32_t sprite)
{
    // The number indexes sprnames next, so it has to be checked first.
    if (sprite < 0 || sprite >= NUMSPRITES) return nullptr;
    const char* name = sprnames[sprite];
    const auto found =
        std::find_if(std::begin(PICKUPS), std::end(PICKUPS),
                     [name](const Pickup& p) { return strcmp(p.sprite, name) == 0; });
    return found != std::end(PICKUPS) ? found : nullptr;
}

// Once for each sprite, and once for all numbers outside the table: a patched item must not
// fill the console every time a player walks over it.
void ReportUnknown(int32_t sprite)
{
    // The marks last as long as the process, so a sprite reported on one level stays quiet on the
    // next.
    static std::bitset<NUMSPRITES + 1> reported;
    const size_t slot = sprite >= 0 && sprite < NUMSPRITES ? size_t(sprite) : NUMSPRITES;
    if (reported.test(slot)) return;
    reported.set(slot);
    C_Print(PRINT_NORMAL, "P_SpecialThing: Unknown gettable thing %d\n", sprite);
}

// The touch check reads the body's health and P_GiveBody the player's, so the two must not drift
// apart.
void SetHealth(player_t& player, AActor& body, int64_t health)
{
    player.health = body.health = ClampToInt32(health);
}

// Lets the weapon functions skip the ammunition of a weapon that uses none, where P_GiveAmmo would
// raise an error for a bad type.
bool UsesAmmo(int32_t ammo)
{
    return ammo >= 0 && ammo < NUMAMMO;
}

bool IsVersusGame()
{
    return deathmatch.value != 0 || teamplay.value != 0 || SV_CTFActive();
}

// The frame the weapon shows when ready must be among its sprite's frames.
bool HasGraphics(int weapon)
{
    const int32_t ready = weaponinfo[weapon].readystate;
    if (ready < 0 || ready >= NUMSTATES) return false;
    const state_t& state = states[ready];
    if (state.sprite < 0 || state.sprite >= numsprites) return false;
    // The flag bits are masked off first, as they would make the frame number look too large. With
    // 4 frames, 0 to 3 pass.
    return (state.frame & FF_FRAMEMASK) < sprites[size_t(state.sprite)].numframes;
}

// Taking the first ammunition of a kind switches from the weakest weapons to one using it.
void SwitchForNewAmmo(player_t& player, int ammo)
{
    const int32_t ready = player.readyweapon;
    const bool weakest = ready == wp_fist || ready == wp_pistol;
    // Shells and cells replace the fist or the pistol; bullets and rockets replace only the fist.
    // Just the pending weapon is set here.
    switch (ammo)
    {
    case am_clip:
        if (ready == wp_fist)
            player.pendingweapon = player.weaponowned[wp_chaingun] ? wp_chaingun : wp_pistol;
        break;
    case am_shell:
        if (weakest && player.weaponowned[wp_shotgun]) player.pendingweapon = wp_shotgun;
        break;
    case am_cell:
        if (weakest && player.weaponowned[wp_plasma]) player.pendingweapon = wp_plasma;
        break;
    case am_misl:
        if (ready == wp_fist && player.weaponowned[wp_missile]) player.pendingweapon = wp_missile;
        break;
    }
}

// Under weaponstay a weapon placed on the map is there for everybody: it gives itself and some
// ammunition to whoever lacks it, and stays.
bool GiveStayingWeapon(player_t& player, int weapon)
{
    // An owner gets no ammunition either, or he could refill at the same weapon again and again.
    if (player.weaponowned[weapon]) return false;
    // The false result makes P_TouchSpecialThing return before it sets the flash, so it is set
    // here.
    player.bonuscount = BONUSADD;
    player.weaponowned[weapon] = 1;
    const int32_t ammo = weaponinfo[weapon].ammo;
    if (UsesAmmo(ammo)) P_GiveAmmo(player, ammo, IsVersusGame() ? STAY_CLIPS_VERSUS : STAY_CLIPS);
    // Has to follow P_GiveAmmo, which may itself pick a pending weapon; the new weapon must win.
    player.pendingweapon = weapon;
    S_Sound(player.mo.get(), CHAN_ITEM, "misc/w_pkup", 1, ATTN_NORM);
    return false;
}

bool GiveBackpack(player_t& player)
{
    // Limits double only with the first backpack; later ones give just the ammunition.
    if (!player.backpack)
    {
        for (int32_t& most : player.maxammo)
            most = ClampToInt32(int64_t{most} * 2);
        player.backpack = true;
    }
    // Runs after the limits are raised, so a player who was full before still gains. The results
    // are ignored: the backpack is taken even if nothing fits.
    for (int ammo = 0; ammo < NUMAMMO; ++ammo)
        P_GiveAmmo(player, ammo, 1);
    return true;
}

bool GiveBerserk(player_t& player)
{
    P_GivePower(player, pw_strength);
    if (player.readyweapon != wp_fist) player.pendingweapon = wp_fist;
    return true;
}

bool GiveArmorBonus(player_t& player)
{
    player.armorpoints = std::min(player.armorpoints + 1, miscinfo.maxarmor);
    // Armour already worn keeps its class; the bonus only adds a point to it.
    if (player.armortype == 0) player.armortype = miscinfo.greenac;
    return true;
}

// Whether the item was taken.
bool Give(const Pickup& pickup, player_t& player, AActor& body, const AActor& item)
{
    switch (pickup.gain)
    {
    case Gain::Armor:
        return P_GiveArmor(player, pickup.what == BLUE_ARMOR ? miscinfo.blueac : miscinfo.greenac);
    case Gain::HealthBonus:
        // Taken even at the limit, unlike Body items. With a limit of 200, 199 becomes 200 and 200
        // stays.
        SetHealth(player, body,
                  std::min<int64_t>(int64_t{player.health} + 1, miscinfo.maxsoulsphere));
        return true;
    case Gain::ArmorBonus:
        return GiveArmorBonus(player);
    case Gain::SoulSphere:
        SetHealth(player, body,
                  std::min<int64_t>(int64_t{player.health} + miscinfo.soulspherehealth,
                                    miscinfo.maxsoulsphere));
        return true;
    case Gain::MegaSphere:
        // Sets the health instead of adding to it. The armour's result is ignored, so the sphere
        // is taken even by a player whose armour is as good or better.
        SetHealth(player, body, miscinfo.megaspherehealth);
        P_GiveArmor(player, miscinfo.blueac);
        return true;
    case Gain::Card:
        // Keys stay for the other players and flash by themselves.
        P_GiveCard(player, pickup.what);
        return false;
    case Gain::Body:
        return P_GiveBody(player, pickup.amount);
    case Gain::Power:
        return P_GivePower(player, pickup.what);
    case Gain::Berserk:
        return GiveBerserk(player);
    case Gain::Ammo:
        return P_GiveAmmo(player, pickup.what, pickup.amount);
    case Gain::Clip:
        // Zero is P_GiveAmmo's code for half a clip: of a 10-round clip, a dropped one gives 5.
        return P_GiveAmmo(player, pickup.what, (item.flags & MF_DROPPED) ? 0 : pickup.amount);
    case Gain::Backpack:
        return GiveBackpack(player);
    case Gain::Weapon:
        return P_GiveWeapon(player, pickup.what, (item.flags & MF_DROPPED) != 0);
    case Gain::Flag:
        return SV_FlagTouch(player, pickup.what);
    }
    return false;
}
} // namespace

void P_TouchSpecialThing(AActor* special, AActor* toucher)
{
    if (P_TouchSpecialThingObserver != nullptr) P_TouchSpecialThingObserver(special, toucher);
    if (special == nullptr || toucher == nullptr || toucher->health <= 0) return;
    // Taken in 64 bits because two distant heights can differ by more than fixed_t holds. For a
    // toucher 56 units high at height 0, items from -8 to 56 are within reach.
    const int64_t above = int64_t{special->z} - toucher->z;
    if (above > toucher->height || above < -REACH_BELOW) return;
    if (toucher->player == nullptr) return;
    const Pickup* pickup = FindPickup(special->sprite);
    if (pickup == nullptr)
    {
        ReportUnknown(special->sprite);
        return;
    }
    player_t& player = *toucher->player;
    // A refused item stays where it is, uncounted and without a flash from here.
    if (!Give(*pickup, player, *toucher, *special)) return;
    // The flags must be read before Destroy. Keys and staying weapons return false, so they do not
    // reach this count.
    if (special->flags & MF_COUNTITEM) ++LevelState.found_items;
    special->Destroy();
    player.bonuscount = BONUSADD;
}

bool P_GiveAmmo(player_t& player, int ammo, int num)
{
    if (ammo == am_noammo) return false;
    if (!UsesAmmo(ammo)) I_RaiseRecoverable("P_GiveAmmo: bad type %i", ammo);
    if (player.ammo[ammo] >= player.maxammo[ammo]) return false;
    // For a 10-round clip, num 0 gives 5 rounds and num 5 gives 50, which skill 1 or 5 turns into
    // 100.
    int64_t amount = num == 0 ? clipammo[ammo] / 2 : int64_t{num} * clipammo[ammo];
    if (skill.value == 1 || skill.value == 5) amount *= 2;
    // Kept from before the store, since only a player who had none of this kind is considered for
    // a weapon switch.
    const int32_t before = player.ammo[ammo];
    player.ammo[ammo] = ClampToInt32(std::min<int64_t>(before + amount, player.maxammo[ammo]));
    if (before == 0) SwitchForNewAmmo(player, ammo);
    return true;
}

bool P_GiveWeapon(player_t& player, int weapon, bool dropped)
{
    // A weapon that could not be drawn is refused before anything changes.
    if (!HasGraphics(weapon)) return false;
    // Dropped weapons take the ordinary path even under weaponstay, so they disappear when taken.
    if (weaponstay.value != 0 && !dropped) return GiveStayingWeapon(player, weapon);
    const int32_t ammo = weaponinfo[weapon].ammo;
    // For a weapon already owned, this alone decides whether the item is taken: an owner with full
    // ammunition leaves it.
    const bool gaveAmmo = UsesAmmo(ammo) && P_GiveAmmo(player, ammo, dropped ? 1 : 2);
    if (player.weaponowned[weapon]) return gaveAmmo;
    player.weaponowned[weapon] = 1;
    player.pendingweapon = weapon;
    return true;
}

bool P_GiveBody(player_t& player, int num)
{
    // Health above MAXHEALTH, as a sphere can give, is refused here and not cut back to it.
    if (player.health >= MAXHEALTH) return false;
    player.health = ClampToInt32(std::min<int64_t>(int64_t{player.health} + num, MAXHEALTH));
    if (AActor* body = player.mo.get()) body->health = player.health;
    return true;
}

bool P_GiveArmor(player_t& player, int armortype)
{
    // Class 2 is worth 200 points. A player with 150 points takes it; one with 200 or more
    // refuses, whatever class he wears.
    const int32_t hits = ClampToInt32(int64_t{armortype} * ARMOR_POINTS_PER_CLASS);
    if (player.armorpoints >= hits) return false;
    player.armortype = armortype;
    player.armorpoints = hits;
    return true;
}

void P_GiveCard(player_t& player, int card)
{
    // Keys stay on the map and are touched repeatedly, so only a new one may flash.
    if (player.cards[card]) return;
    player.bonuscount = BONUSADD;
    player.cards[card] = true;
}

bool P_GivePower(player_t& player, int power)
{
    // The timed powers restart at their full length and are taken even while still running; the
    // time left is not added.
    switch (power)
    {
    case pw_invulnerability:
        player.powers[power] = INVULNTICS;
        return true;
    case pw_invisibility:
        player.powers[power] = INVISTICS;
        if (AActor* body = player.mo.get()) body->flags |= MF_SHADOW;
        return true;
    case pw_infrared:
        player.powers[power] = INFRATICS;
        return true;
    case pw_ironfeet:
        player.powers[power] = IRONTICS;
        return true;
    case pw_strength:
        // The result is ignored, so a player in full health still gets the strength.
        P_GiveBody(player, BERSERK_HEALING);
        player.powers[power] = 1;
        return true;
    default:
        // The remaining powers are simply held or not, so a second one is left lying.
        if (player.powers[power]) return false;
        player.powers[power] = 1;
        return true;
    }
}
