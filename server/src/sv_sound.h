// Sounds for clients: each listener hears a sound with a volume and position of its own.
#pragma once

#include "m_fixed.h"

class AActor;
struct player_t;

// The volume 0..255 at which the client hears a sound at (x, y); x and y may be moved.
int SV_SoundVolume(const player_t& player, fixed_t& x, fixed_t& y);
void SV_Sound(AActor* actor, int channel, const char* name, int attenuation);
void SV_SoundAvoidPlayer(player_t& player, AActor* actor, int channel, const char* name,
                         int attenuation);
void SV_SoundToPlayer(player_t& player, AActor* actor, int channel, const char* name,
                      int attenuation);
void SV_SoundAtPoint(fixed_t x, fixed_t y, int channel, const char* name, int attenuation);
void SV_SoundToTeam(int channel, const char* name, int attenuation, int team);
