// The damage requests the code under test makes, recorded as they are made and then applied, so
// a test can see who was to be hurt, by what and how much.
#pragma once

#include <vector>

class AActor;

struct DamageCall
{
    AActor* target;
    AActor* inflictor;
    AActor* source;
    int damage;
    int mod;
    int flags = 0;
    bool operator==(const DamageCall&) const = default;
};

// Every request since DC_StartRecording, oldest first.
extern std::vector<DamageCall> DamageCalls;

// Empties DamageCalls and records from now on; DC_StopRecording ends it.
void DC_StartRecording();
void DC_StopRecording();
