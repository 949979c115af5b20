// Sounds for clients: each listener hears a sound with a volume and position of its own,
// computed from the distance to its camera.
#include "sv_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "c_output.h"
#include "d_player.h"
#include "g_level.h"
#include "p_mobj.h"
#include "s_sound.h"
#include "sv_messages.h"
#include "version.h"

REGISTER_VERSION(sv_sound_cpp);

namespace
{
constexpr int FULL_VOLUME = 255;

// One axis of the jitter: two draws, the first added and the second taken away, in whole map
// units. Wraps like the rest of the coordinate arithmetic.
fixed_t Jitter(fixed_t coordinate, int spread)
{
    const int up = rand() % spread;
    const int down = rand() % spread;
    const uint32_t offset = static_cast<uint32_t>(up - down) << FRACBITS;
    return static_cast<fixed_t>(static_cast<uint32_t>(coordinate) + offset);
}

// The sound's number, or -1 when it is unknown or does not fit a sound message.
int SendableSound(const char* name)
{
    if (name == nullptr) return -1;
    const int number = S_FindSound(name);
    if (number >= NUM_SENDABLE_SOUNDS)
    {
        C_Print(PRINT_NORMAL, "SV_StartSound: range error. Sfx_id = %d\n", number);
        return -1;
    }
    return number;
}

// Without an actor the sound has no position and no volume.
void SendActorSound(player_t& listener, AActor* actor, int channel, int sound, int attenuation)
{
    fixed_t x = 0;
    fixed_t y = 0;
    int volume = 0;
    uint32_t netid = 0;
    if (actor != nullptr)
    {
        x = actor->x;
        y = actor->y;
        volume = SV_SoundVolume(listener, x, y);
        netid = actor->netid;
    }
    SVC_WriteActorSound(listener.client.unreliable, netid, x, y, channel, sound, attenuation,
                        volume);
}
} // namespace

float SV_SoundDistance(const AActor& listener, fixed_t x, fixed_t y)
{
    const int64_t dx = std::llabs(int64_t{listener.x} - x);
    const int64_t dy = std::llabs(int64_t{listener.y} - y);
    const int64_t approximate = dx + dy - std::min(dx, dy) / 2;
    return static_cast<float>(approximate) / FRACUNIT;
}

void SV_PlaceHeardSound(float distance, fixed_t& x, fixed_t& y)
{
    if (SOUND_CLIPPING_DIST - distance < SOUND_FAR_MARGIN)
    {
        x = y = SOUND_UNPLACED;
        return;
    }
    if (distance == 0) return;
    // At least 1, and below 2^26 for every distance that reaches this point.
    const int spread = static_cast<int>(distance * distance / SOUND_CLIPPING_DIST + 1);
    x = Jitter(x, spread);
    y = Jitter(y, spread);
}

int SV_VolumeAtDistance(float distance)
{
    if (distance >= SOUND_CLIPPING_DIST && (LevelState.flags & LEVEL_NOSOUNDCLIPPING) == 0)
        return 0;
    // Beyond the hearing distance the level goes negative; clients take it modulo 256.
    const float level = std::trunc(FULL_VOLUME * (1 - distance / SOUND_CLIPPING_DIST));
    const int volume = static_cast<int>(std::fmod(level, 256.0f));
    return volume < 0 ? volume + 256 : volume;
}

int SV_SoundVolume(const player_t& player, fixed_t& x, fixed_t& y)
{
    const AActor* camera = player.camera.get();
    if (camera == nullptr) return 0;
    const float distance = SV_SoundDistance(*camera, x, y);
    SV_PlaceHeardSound(distance, x, y);
    return SV_VolumeAtDistance(distance);
}

void SV_Sound(AActor* actor, int channel, const char* name, int attenuation)
{
    const int sound = SendableSound(name);
    if (sound < 0) return;
    for (player_t& listener : players)
        SendActorSound(listener, actor, channel, sound, attenuation);
}

void SV_SoundAvoidPlayer(player_t& player, AActor* actor, int channel, const char* name,
                         int attenuation)
{
    const int sound = SendableSound(name);
    if (sound < 0) return;
    for (player_t& listener : players)
        if (&listener != &player) SendActorSound(listener, actor, channel, sound, attenuation);
}

void SV_SoundToPlayer(player_t& player, AActor* actor, int channel, const char* name,
                      int attenuation)
{
    const int sound = SendableSound(name);
    if (sound >= 0) SendActorSound(player, actor, channel, sound, attenuation);
}

void SV_SoundAtPoint(fixed_t x, fixed_t y, int channel, const char* name, int attenuation)
{
    const int sound = SendableSound(name);
    if (sound < 0) return;
    for (player_t& listener : players)
    {
        if (!P_IsInGame(listener)) continue;
        fixed_t heardx = x;
        fixed_t heardy = y;
        const int volume = SV_SoundVolume(listener, heardx, heardy);
        if (volume != 0)
            SVC_WritePointSound(listener.client.unreliable, heardx, heardy, channel, sound,
                                attenuation, volume);
    }
}

void SV_SoundToTeam(int channel, const char* name, int attenuation, int team)
{
    const int sound = SendableSound(name);
    if (sound < 0) return;
    for (player_t& listener : players)
    {
        if (!P_IsInGame(listener) || listener.userinfo.team != team) continue;
        const AActor* body = listener.mo.get();
        SVC_WriteActorSound(listener.client.unreliable, body != nullptr ? body->netid : 0, 0, 0,
                            channel, sound, attenuation, FULL_VOLUME);
    }
}
