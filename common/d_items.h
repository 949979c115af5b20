// The item table: the things a player can be given or carry, by class name and pickup name,
// for the console's give command, the armour constants of patches and the team flags.
#pragma once

#include <cstdint>

// What kind of thing a row is; `offset` then indexes that kind's own table.
enum : uint8_t
{
    IT_WEAPON = 1,
    IT_AMMO = 2,
    IT_ARMOR = 4, // offset: the armour class
    IT_KEY = 8,
    IT_FLAG = 16, // offset: the team
    IT_POWERUP = 32,
};

struct gitem_t
{
    const char* classname;
    uint8_t flags;
    uint8_t offset;
    int16_t quantity;
    const char* pickup_name;
};

// Rows in use; 0 until D_InitItems.
extern int numitems;

void D_InitItems();
// Row 0 is the empty row and is never given out: nullptr for it and outside 1..numitems-1.
gitem_t* GetItem(int index);
// Letter case ignored; the first matching row, or nullptr.
gitem_t* FindItemByClassname(const char* name);
gitem_t* FindItem(const char* pickupName);
