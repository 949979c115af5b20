// The item table: the things a player can be given or carry, by class name and pickup name,
// for the console's give command, the armour constants of patches and the team flags.
#include "d_items.h"

#include <iterator>
#include <strings.h>

#include "version.h"

REGISTER_VERSION(d_items_cpp);

namespace
{
// Not const: text patches change the armour classes of the two armour rows.
gitem_t ItemList[] = {
    {"", 0, 0, 0, ""},
    {"item_armor_basic", IT_ARMOR, 1, 0, "Basic Armor"},
    {"item_armor_mega", IT_ARMOR, 2, 0, "Mega Armor"},
    {"item_armor_bonus", IT_ARMOR, 1, 0, "Armor Bonus"},
    {"weapon_fist", IT_WEAPON, 0, 0, "Fist"},
    {"weapon_chainsaw", IT_WEAPON, 7, 0, "Chainsaw"},
    {"weapon_pistol", IT_WEAPON, 1, 0, "Pistol"},
    {"weapon_shotgun", IT_WEAPON, 2, 0, "Shotgun"},
    {"weapon_supershotgun", IT_WEAPON, 8, 0, "Super Shotgun"},
    {"weapon_chaingun", IT_WEAPON, 3, 0, "Chaingun"},
    {"weapon_rocketlauncher", IT_WEAPON, 4, 0, "Rocket Launcher"},
    {"weapon_plasmagun", IT_WEAPON, 5, 0, "Plasma Gun"},
    {"weapon_bfg", IT_WEAPON, 6, 0, "BFG9000"},
    {"ammo_bullets", IT_AMMO, 0, 1, "Bullets"},
    {"ammo_shells", IT_AMMO, 1, 1, "Shells"},
    {"ammo_cells", IT_AMMO, 2, 1, "Cells"},
    {"ammo_rocket", IT_AMMO, 3, 1, "Rockets"},
    {"item_invulnerability", IT_POWERUP, 0, 0, "Invulnerability"},
    {"item_berserk", IT_POWERUP, 1, 0, "Berserk"},
    {"item_invisibility", IT_POWERUP, 2, 0, "Invisibility"},
    {"item_ironfeet", IT_POWERUP, 3, 0, "Radiation Suit"},
    {"item_allmap", IT_POWERUP, 4, 0, "Computer Map"},
    {"item_visor", IT_POWERUP, 5, 0, "Light Amplification Visor"},
    {"key_blue_card", IT_KEY, 0, 0, "Blue Keycard"},
    {"key_yellow_card", IT_KEY, 1, 0, "Yellow Keycard"},
    {"key_red_card", IT_KEY, 2, 0, "Red Keycard"},
    {"key_blue_skull", IT_KEY, 3, 0, "Blue Skull Key"},
    {"key_yellow_skull", IT_KEY, 4, 0, "Yellow Skull Key"},
    {"key_red_skull", IT_KEY, 5, 0, "Red Skull Key"},
    {"blue_flag", IT_FLAG, 0, 0, "Blue Flag"},
    {"red_flag", IT_FLAG, 1, 0, "Red Flag"},
    {"gold_flag", IT_FLAG, 2, 0, "Gold Flag"},
};
static_assert(std::size(ItemList) == 32, "the give command and the flags rely on 32 rows");

// The first row among those in use whose field (skipping absent ones) matches name.
gitem_t* FindByField(const char* gitem_t::*field, const char* name)
{
    if (name == nullptr) return nullptr;
    for (int i = 0; i < numitems; ++i)
    {
        const char* text = ItemList[i].*field;
        if (text != nullptr && strcasecmp(text, name) == 0) return &ItemList[i];
    }
    return nullptr;
}
} // namespace

int numitems = 0;

void D_InitItems()
{
    numitems = static_cast<int>(std::size(ItemList));
}

gitem_t* GetItem(int index)
{
    return index > 0 && index < numitems ? &ItemList[index] : nullptr;
}

gitem_t* FindItemByClassname(const char* name)
{
    return FindByField(&gitem_t::classname, name);
}

gitem_t* FindItem(const char* pickupName)
{
    return FindByField(&gitem_t::pickup_name, pickupName);
}
