// Monster attacks: the soldiers' hitscan shots and refire checks, melee blows, the missiles of
// every monster, the homing missile's steering, the flying skull's charge and the skull
// spawner's skulls.
#pragma once

#include "tables.h"

class AActor;

void A_PosAttack(AActor* actor);
void A_SPosAttack(AActor* actor);
void A_CPosAttack(AActor* actor);
void A_CPosRefire(AActor* actor);
void A_SpidRefire(AActor* actor);
void A_TroopAttack(AActor* actor);
void A_SargAttack(AActor* actor);
void A_HeadAttack(AActor* actor);
void A_BruisAttack(AActor* actor);
void A_SkelFist(AActor* actor);
void A_SkelWhoosh(AActor* actor);
void A_SkelMissile(AActor* actor);
// Steers the homing missile toward its tracer on every fourth tic of the level.
void A_Tracer(AActor* actor);
void A_FatRaise(AActor* actor);
void A_FatAttack1(AActor* actor);
void A_FatAttack2(AActor* actor);
void A_FatAttack3(AActor* actor);
void A_CyberAttack(AActor* actor);
void A_BspiAttack(AActor* actor);
// The flying skull charges at its target, timed to reach the target's middle height.
void A_SkullAttack(AActor* actor);
void A_PainAttack(AActor* actor);
void A_PainDie(AActor* actor);
// A new flying skull in front of the spawner along angle, sent at the spawner's target; one
// that does not fit there dies at once, and none comes while more than 20 are on the map.
void A_PainShootSkull(AActor* actor, angle_t angle);
