// The boss brain: the spots its cubes fly to, the cubes it spits at them in turn, and the
// monsters the cubes bring in where they land. P_CollectBrainTargets is declared in p_enemy.h.
#pragma once

#include <cstddef>

class AActor;

// The spots collected at the level's set-up, in thinker order.
size_t P_NumBrainTargets();

void A_BrainAwake(AActor* actor);
void A_BrainPain(AActor* actor);
void A_BrainScream(AActor* actor);
void A_BrainExplode(AActor* actor);
// The brain's death ends the level, unless deathmatch rules forbid leaving it.
void A_BrainDie(AActor* actor);
// A cube toward the next spot; on the two easiest skills only every other time.
void A_BrainSpit(AActor* actor);
void A_SpawnSound(AActor* cube);
// Counts the cube's flight down; at the end a monster chosen by a random draw arrives at the
// cube's spot, and the cube is gone.
void A_SpawnFly(AActor* cube);
