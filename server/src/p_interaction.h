// Damage, death and pickups: every hurt in the world and every item a player's actor touches.
// For now both entries are placeholders that only report their calls.
#pragma once

class AActor;
struct player_t;

// Health a player's body has at most from health items.
constexpr int MAXHEALTH = 100;

// Means of death: what a damage was done by; the friendly-fire bit is or-ed into it.
enum : int
{
    MOD_UNKNOWN,
    MOD_FIST,
    MOD_PISTOL,
    MOD_SHOTGUN,
    MOD_CHAINGUN,
    MOD_ROCKET,
    MOD_R_SPLASH,
    MOD_PLASMARIFLE,
    MOD_BFG_BOOM,
    MOD_BFG_SPLASH,
    MOD_CHAINSAW,
    MOD_SSHOTGUN,
    MOD_WATER,
    MOD_SLIME,
    MOD_LAVA,
    MOD_CRUSH,
    MOD_TELEFRAG,
    MOD_FALLING,
    MOD_SUICIDE,
    MOD_BARREL,
    MOD_EXIT,
    MOD_SPLASH,
    MOD_HIT,
};
constexpr int MOD_FRIENDLY_FIRE = int(0x80000000u);

// Damage flags: armour absorbs nothing.
constexpr int DMG_NO_ARMOR = 1;

// Placeholder until damage is built: applies nothing.
void P_DamageMobj(AActor* target, AActor* inflictor, AActor* source, int damage, int mod,
                  int flags = 0);
// Placeholder until pickups are built: applies nothing.
void P_TouchSpecialThing(AActor* special, AActor* toucher);
// Heals the player by num, at most to MAXHEALTH; false when already there.
bool P_GiveBody(player_t* player, int num);

// Called with every request while the placeholders stand, so callers' requests can be seen.
extern void (*P_DamageMobjObserver)(AActor* target, AActor* inflictor, AActor* source, int damage,
                                    int mod, int flags);
extern void (*P_TouchSpecialThingObserver)(AActor* special, AActor* toucher);
