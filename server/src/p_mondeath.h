// Monster deaths and the sounds around them: screams, falling corpses, self-destruction,
// the fat monster's mushroom blast, the walking sounds of the large monsters and the level
// actions that the death of the last boss of a kind sets off.
#pragma once

class AActor;

// A boss's death ends the level, unless deathmatch rules forbid leaving it.
void P_BossExitLevel();

void A_Scream(AActor* actor);
void A_XScream(AActor* actor);
void A_Pain(AActor* actor);
void A_PlayerScream(AActor* actor);
// The corpse no longer blocks: it can be walked over.
void A_Fall(AActor* actor);
void A_Die(AActor* actor);
void A_Detonate(AActor* actor);
void A_Mushroom(AActor* actor);
void A_Metal(AActor* actor);
void A_BabyMetal(AActor* actor);
void A_Hoof(AActor* actor);
void A_BossDeath(AActor* actor);
void A_BrelDie(AActor* actor);
