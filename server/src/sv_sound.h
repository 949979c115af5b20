// Sounds for clients: each listener hears a sound with a volume and position of its own,
// computed from the distance to its camera.
#pragma once

#include "m_fixed.h"

class AActor;
struct player_t;

// The hearing distance, and how far short of it a sound's position stops being sent. Clients
// compare these fixed-point values with distances in map units, so the server does too.
constexpr float SOUND_CLIPPING_DIST = 78643200.0f;
constexpr float SOUND_FAR_MARGIN = 19660800.0f;
// The position sent for a sound too far away to be placed.
constexpr fixed_t SOUND_UNPLACED = -1;

// The volume 0..255 at which the client hears a sound at (x, y); x and y may be moved.
int SV_SoundVolume(const player_t& player, fixed_t& x, fixed_t& y);
// The steps of SV_SoundVolume: the approximate distance in map units from the listener to
// (x, y); the position the listener is told, unplaced when far, else jittered more the farther
// it is (four rand() draws: x, x, y, y); the volume at that distance.
float SV_SoundDistance(const AActor& listener, fixed_t x, fixed_t y);
void SV_PlaceHeardSound(float distance, fixed_t& x, fixed_t& y);
int SV_VolumeAtDistance(float distance);

// Unknown sound names send nothing; numbers above 255 are reported and send nothing.
void SV_Sound(AActor* actor, int channel, const char* name, int attenuation);
void SV_SoundAvoidPlayer(player_t& player, AActor* actor, int channel, const char* name,
                         int attenuation);
void SV_SoundToPlayer(player_t& player, AActor* actor, int channel, const char* name,
                      int attenuation);
// Only the players in the game who hear it at all.
void SV_SoundAtPoint(fixed_t x, fixed_t y, int channel, const char* name, int attenuation);
// At full volume on each team member's own body.
void SV_SoundToTeam(int channel, const char* name, int attenuation, int team);
