// The damage requests the code under test makes, recorded as they are made and then applied, so
// a test can see who was to be hurt, by what and how much.
#include "damage_calls.h"

#include "p_interaction.h"

std::vector<DamageCall> DamageCalls;

namespace
{
void RecordDamage(AActor* target, AActor* inflictor, AActor* source, int damage, int mod, int flags)
{
    DamageCalls.push_back({target, inflictor, source, damage, mod, flags});
}
} // namespace

void DC_StartRecording()
{
    DamageCalls.clear();
    P_DamageMobjObserver = RecordDamage;
}

void DC_StopRecording()
{
    P_DamageMobjObserver = nullptr;
}
