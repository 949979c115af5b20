// Sounds for clients: each listener hears a sound with a volume and position of its own.
#include "sv_sound.h"

#include "version.h"

REGISTER_VERSION(sv_sound_cpp);

// Placeholders until the senders are built: nobody hears anything yet.
int SV_SoundVolume(const player_t& /*player*/, fixed_t& /*x*/, fixed_t& /*y*/)
{
    return 0;
}
void SV_Sound(AActor* /*actor*/, int /*channel*/, const char* /*name*/, int /*attenuation*/) {}
void SV_SoundAvoidPlayer(player_t& /*player*/, AActor* /*actor*/, int /*channel*/,
                         const char* /*name*/, int /*attenuation*/)
{
}
void SV_SoundToPlayer(player_t& /*player*/, AActor* /*actor*/, int /*channel*/,
                      const char* /*name*/, int /*attenuation*/)
{
}
void SV_SoundAtPoint(fixed_t /*x*/, fixed_t /*y*/, int /*channel*/, const char* /*name*/,
                     int /*attenuation*/)
{
}
void SV_SoundToTeam(int /*channel*/, const char* /*name*/, int /*attenuation*/, int /*team*/) {}
