// Monster behaviour: how monsters look for, chase and attack their targets, and the boss
// brain's list of spawn targets.
#include "p_enemy.h"

#include "version.h"

REGISTER_VERSION(p_enemy_cpp);

void (*P_NoiseAlertObserver)(AActor*, AActor*) = nullptr;

// Nothing to collect until monsters have their behaviour.
void P_CollectBrainTargets() {}

// Placeholder until monsters hear: no monster listens yet, so the noise only reports itself.
void P_NoiseAlert(AActor* target, AActor* emitter)
{
    if (P_NoiseAlertObserver != nullptr) P_NoiseAlertObserver(target, emitter);
}
