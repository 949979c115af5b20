// The sound registry: the logical sound names of the data files' sound definitions, numbered
// as the clients number them, with ambient sounds, map music and the silent local sound calls.
#pragma once

#include <cstdint>

class AActor;
struct sector_t;

constexpr int SOUND_NAME_LENGTH = 63;
// Sound messages carry the number in one byte.
constexpr int NUM_SENDABLE_SOUNDS = 256;
constexpr int NUM_AMBIENTS = 256;

// Sound channels and attenuations of the sound calls.
enum : int
{
    CHAN_AUTO = 0,
    CHAN_WEAPON = 1,
    CHAN_VOICE = 2,
    CHAN_ITEM = 3,
    CHAN_BODY = 4,
};
enum : int
{
    ATTN_NONE = 0,
    ATTN_NORM = 1,
};

struct sfxinfo_t
{
    char name[SOUND_NAME_LENGTH + 1]; // compared ignoring case
    int32_t lump;                     // -1 when no lump of that name exists
    int32_t next;                     // next entry of the same hash chain, -1 at the end
    int32_t head;                     // first entry of the chain hashed to this index, -1 for none
};

enum : int
{
    AMBIENT_RANDOM = 1,
    AMBIENT_PERIODIC = 2,
    AMBIENT_CONTINUOUS = 3,
    AMBIENT_POINT = 4,
    AMBIENT_SURROUND = 16,
};

struct ambientsound_t
{
    int type;          // AMBIENT_ bits
    int32_t min_tics;  // random: shortest pause; periodic: the period
    int32_t max_tics;  // random: longest pause
    float volume;      // 0..1
    float attenuation; // point: given or 1; surround: -1
    char sound[SOUND_NAME_LENGTH + 1];
};

// Sound numbers of the sounds the game code names, -1 where SNDINFO lacks them; found once
// after every parse. EmptySoundLump is the lump "dsempty", or -1.
extern int SawUpSound, SawIdleSound, SawFullSound, SawHitSound;
extern int ItemPickupSound, ChatSound, PlasmaFireSound, ChaingunSound, ChaingunnerSound;
extern int EmptySoundLump;

// Rebuilds the sound and ambient tables from every "SNDINFO" lump in load order.
void S_ParseSndInfo();
void S_ClearSounds();
// Appends an entry (name cut to 63 characters) and gives its number.
int S_AddSound(const char* name, int lump);
// The number of the entry of that name, given the lump named lumpName; the number of a
// redefined name stays that of its first definition.
int S_DefineSound(const char* name, const char* lumpName);
// Rebuilds the hash chains; needed after S_AddSound before S_FindSound sees the new entries.
void S_HashSounds();
int S_FindSound(const char* name);
// The first entry holding that lump, or -1 (always for lump -1).
int S_FindSoundByLump(int lump);
int S_NumSounds();
// nullptr for a number out of range.
const sfxinfo_t* S_SoundInfo(int number);
// The number of a sound that fits a sound message, or -1: senders send nothing then.
int S_FindSendableSound(const char* name);

// nullptr for an index out of range.
const ambientsound_t* S_Ambient(int index);

// The local sound operations of the game code. The server plays nothing, so they do nothing
// and no sound is ever playing.
void S_Sound(AActor* origin, int channel, const char* name, float volume, int attenuation);
// Called with every S_Sound request, so the sounds the game code asks for can be seen.
extern void (*S_SoundObserver)(AActor* origin, int channel, const char* name);
void S_SectorSound(sector_t* origin, int channel, const char* name, float volume, int attenuation);
void S_LoopedSound(AActor* origin, int channel, const char* name, float volume, int attenuation);
void S_StopSound(AActor* origin);
void S_RelinkSound(AActor* from, AActor* to);
bool S_GetSoundPlayingInfo(AActor* origin, int number);
// The reset at every level start.
void S_Start();
