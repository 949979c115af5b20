// Pickups: what a player gains from the items his body touches, and the helpers that give
// ammunition, weapons, health, armour, keys and powers.
#pragma once

class AActor;
struct player_t;

// The flash of a pickup, in tics.
constexpr int BONUSADD = 6;
// Stimpacks and medikits heal up to this.
constexpr int MAXHEALTH = 100;
// How long the timed powers last.
constexpr int INVULNTICS = 1050;
constexpr int INVISTICS = 2100;
constexpr int INFRATICS = 4200;
constexpr int IRONTICS = 2100;

// The item goes when what it gives was taken; keys and, under weaponstay, weapons placed on
// the map stay for the others. An item of a kind nobody knows is reported once for its sprite
// and stays.
void P_TouchSpecialThing(AActor* special, AActor* toucher);

// num clips' worth, or half a clip for num 0, doubled on the easiest and hardest skill; false
// when the player could take none. Taking the first of a kind may switch to a weapon using it.
bool P_GiveAmmo(player_t& player, int ammo, int num);
// false when the weapon's graphics are missing or neither the weapon nor its ammunition was
// taken, which is always so for a placed weapon under weaponstay.
bool P_GiveWeapon(player_t& player, int weapon, bool dropped);
// Heals up to MAXHEALTH; false at full health.
bool P_GiveBody(player_t& player, int num);
// false unless the armour class gives more points than the player has.
bool P_GiveArmor(player_t& player, int armortype);
void P_GiveCard(player_t& player, int card);
// The timed powers start again; the computer map is refused when held.
bool P_GivePower(player_t& player, int power);

// Called with every touch before it is applied, so the touches the collision code makes can be
// seen.
extern void (*P_TouchSpecialThingObserver)(AActor* special, AActor* toucher);
