// Damage and death: every hurt in the world, the corpse a death leaves, the scores a kill
// gives and the item a dead soldier drops.
#pragma once

class AActor;
struct player_t;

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

// A monster sticks to a new attacker this many tics.
constexpr int BASETHRESHOLD = 100;
// A dead player is reborn by himself this many tics after his death.
constexpr int RESPAWN_DELAY_TICS = 2100;

// What the latest damage was done by; the kill message and the obituary read it.
extern int MeansOfDeath;

// inflictor is what hit (a missile, the shooter of a bullet), source who is to blame; either
// may be null. Damage of 1000 or more passes god mode and invulnerability.
void P_DamageMobj(AActor* target, AActor* inflictor, AActor* source, int damage, int mod,
                  int flags = 0);
// Turns the target into a corpse and scores the death.
void P_KillMobj(AActor* source, AActor* target, AActor* inflictor);

// Called with every damage request before it is applied, so callers' requests can be seen.
extern void (*P_DamageMobjObserver)(AActor* target, AActor* inflictor, AActor* source, int damage,
                                    int mod, int flags);
