// Damage, death and pickups: every hurt in the world and every item a player's actor touches.
// For now both entries are placeholders that only report their calls.
#include "p_interaction.h"

#include <algorithm>

#include "d_player.h"
#include "p_mobj.h"
#include "version.h"

REGISTER_VERSION(p_interaction_cpp);

void (*P_DamageMobjObserver)(AActor*, AActor*, AActor*, int, int, int) = nullptr;
void (*P_TouchSpecialThingObserver)(AActor*, AActor*) = nullptr;

// Placeholder: damage and death come with their own issue.
void P_DamageMobj(AActor* target, AActor* inflictor, AActor* source, int damage, int mod, int flags)
{
    if (P_DamageMobjObserver != nullptr)
        P_DamageMobjObserver(target, inflictor, source, damage, mod, flags);
}

// Placeholder: pickups come with their own issue.
void P_TouchSpecialThing(AActor* special, AActor* toucher)
{
    if (P_TouchSpecialThingObserver != nullptr) P_TouchSpecialThingObserver(special, toucher);
}

bool P_GiveBody(player_t* player, int num)
{
    if (player->health >= MAXHEALTH) return false;
    player->health = std::min(player->health + num, MAXHEALTH);
    if (AActor* body = player->mo.get()) body->health = player->health;
    return true;
}
