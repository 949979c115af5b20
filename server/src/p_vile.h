// The resurrecting monster: it raises the corpses it walks over, and attacks by setting a fire
// on its victim that follows the victim and bursts.
#pragma once

class AActor;

void A_VileStart(AActor* actor);
// Sets the fire on the target, remembered as the monster's tracer.
void A_VileTarget(AActor* actor);
// Keeps the fire just in front of its victim while the monster sees the victim.
void A_Fire(AActor* fire);
void A_StartFire(AActor* fire);
void A_FireCrackle(AActor* fire);
// The fire bursts: the victim is hurt and thrown up, and the blast hurts what stands near.
void A_VileAttack(AActor* actor);
// Raises a corpse one step ahead, or chases.
void A_VileChase(AActor* actor);
// Blockmap callback of A_VileChase: false (stop) at a corpse that fits where it lies.
bool PIT_VileCheck(AActor* thing);
