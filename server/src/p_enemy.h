// Monster behaviour: how monsters look for, chase and attack their targets, and the boss
// brain's list of spawn targets.
#pragma once

class AActor;

// Rebuilds the boss brain's spawn-target list from the map's actors.
void P_CollectBrainTargets();
// A noise made by emitter wakes the monsters that hear it, with target as what they hunt.
// Placeholder until monsters hear: wakes nobody.
void P_NoiseAlert(AActor* target, AActor* emitter);

// Called with every noise while the placeholder stands, so the noises made can be seen.
extern void (*P_NoiseAlertObserver)(AActor* target, AActor* emitter);
