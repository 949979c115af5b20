// The sound registry: the logical sound names of the data files' sound definitions, numbered
// as the clients number them, with ambient sounds, map music and the silent local sound calls.
#include "s_sound.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "c_dispatch.h"
#include "c_output.h"
#include "cmdlib.h"
#include "g_level.h"
#include "version.h"
#include "w_wad.h"
#include "z_zone.h"

REGISTER_VERSION(s_sound_cpp);

int SawUpSound = -1, SawIdleSound = -1, SawFullSound = -1, SawHitSound = -1;
int ItemPickupSound = -1, ChatSound = -1, PlasmaFireSound = -1, ChaingunSound = -1;
int ChaingunnerSound = -1;
int EmptySoundLump = -1;

namespace
{
constexpr int TICRATE = 35;
constexpr size_t FIRST_CAPACITY = 128;
constexpr int MUSIC_NAME_LENGTH = 8;

std::vector<sfxinfo_t> Sounds;
ambientsound_t Ambients[NUM_AMBIENTS];

struct WellKnownSound
{
    int* number;
    const char* name;
};

const WellKnownSound WELL_KNOWN_SOUNDS[] = {
    {&SawUpSound, "weapons/sawup"},         {&SawIdleSound, "weapons/sawidle"},
    {&SawFullSound, "weapons/sawfull"},     {&SawHitSound, "weapons/sawhit"},
    {&ItemPickupSound, "misc/i_pkup"},      {&ChatSound, "misc/chat2"},
    {&PlasmaFireSound, "weapons/plasmaf"},  {&ChaingunSound, "weapons/chngun"},
    {&ChaingunnerSound, "chainguy/attack"},
};

// Copies at most N - 1 characters, always terminated; nullptr gives "".
template <size_t N> void CopyBounded(char (&destination)[N], const char* source)
{
    snprintf(destination, N, "%s", source != nullptr ? source : "");
}

// Names are stored cut to 63 characters, so lookups hash only that much of a name.
uint32_t SoundNameHash(const char* name)
{
    char cut[SOUND_NAME_LENGTH + 1];
    CopyBounded(cut, name);
    return C_ActionHash(cut);
}

// Decimal like atoi, but a number beyond the int range is clamped instead of undefined.
int ReadInt(const std::string& text)
{
    const long value = strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

float ReadFloat(const std::string& text)
{
    return strtof(text.c_str(), nullptr);
}

// Truncated toward zero; NaN gives 0 and anything beyond 32 bits is clamped.
int32_t SecondsToTics(const std::string& text)
{
    const double tics = static_cast<double>(ReadFloat(text)) * TICRATE;
    if (std::isnan(tics)) return 0;
    if (tics >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (tics <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(tics);
}

float ReadVolume(const std::string& text)
{
    const float volume = ReadFloat(text);
    if (!(volume >= 0)) return 0; // NaN included
    return volume > 1 ? 1 : volume;
}

bool IsWord(const std::string& token, const char* word)
{
    return strcasecmp(token.c_str(), word) == 0;
}

// Walks one lump's text token by token; Next() is false at the end of the text.
class SndInfoText
{
public:
    explicit SndInfoText(const char* text) : m_Position(text) {}

    bool Next()
    {
        m_Position = ParseToken(m_Position);
        if (m_Position == nullptr) return false;
        m_Token = ParseTokenText();
        return true;
    }
    const std::string& Token() const { return m_Token; }
    void SkipLine()
    {
        while (m_Position != nullptr && *m_Position != '\0' && *m_Position != '\n')
            ++m_Position;
    }

private:
    const char* m_Position;
    std::string m_Token;
};

// Each parser below reads the rest of one definition and is false when the text ran out.

bool ParseDefinition(SndInfoText& text)
{
    char name[SOUND_NAME_LENGTH + 1];
    CopyBounded(name, text.Token().c_str());
    if (!text.Next()) return false;
    S_DefineSound(name, text.Token().c_str());
    return true;
}

// "point" may be followed by an attenuation; a word that is not a positive number is the
// ambient's kind instead. Leaves the kind as the current token.
bool ParsePlacement(SndInfoText& text, ambientsound_t& ambient)
{
    if (IsWord(text.Token(), "point"))
    {
        ambient.type = AMBIENT_POINT;
        if (!text.Next()) return false;
        const float attenuation = ReadFloat(text.Token());
        if (!(std::isfinite(attenuation) && attenuation > 0))
        {
            ambient.attenuation = 1;
            return true;
        }
        ambient.attenuation = attenuation;
        return text.Next();
    }
    if (IsWord(text.Token(), "surround"))
    {
        ambient.type = AMBIENT_SURROUND;
        ambient.attenuation = -1;
        return text.Next();
    }
    return true;
}

bool ParseKind(SndInfoText& text, ambientsound_t& ambient)
{
    if (IsWord(text.Token(), "continuous"))
    {
        ambient.type |= AMBIENT_CONTINUOUS;
        return true;
    }
    if (IsWord(text.Token(), "random"))
    {
        ambient.type |= AMBIENT_RANDOM;
        if (!text.Next()) return false;
        ambient.min_tics = SecondsToTics(text.Token());
        if (!text.Next()) return false;
        ambient.max_tics = SecondsToTics(text.Token());
        return true;
    }
    if (IsWord(text.Token(), "periodic"))
    {
        ambient.type |= AMBIENT_PERIODIC;
        if (!text.Next()) return false;
        ambient.min_tics = SecondsToTics(text.Token());
        return true;
    }
    C_Print(PRINT_NORMAL, "Unknown ambient type (%s)\n", text.Token().c_str());
    return true;
}

// A bad index is reported and its line still read, into an entry nobody keeps.
bool ParseAmbient(SndInfoText& text)
{
    if (!text.Next()) return false;
    const int index = ReadInt(text.Token());
    ambientsound_t discarded;
    ambientsound_t* ambient = &discarded;
    if (index >= 0 && index < NUM_AMBIENTS)
        ambient = &Ambients[index];
    else
        C_Print(PRINT_NORMAL, "Bad ambient index (%d)\n", index);
    *ambient = {};

    if (!text.Next()) return false;
    CopyBounded(ambient->sound, text.Token().c_str());
    if (!text.Next() || !ParsePlacement(text, *ambient) || !ParseKind(text, *ambient)) return false;
    if (!text.Next()) return false;
    ambient->volume = ReadVolume(text.Token());
    return true;
}

// Only a map the level information knows gets music.
void SetMapMusic(const char* map, const std::string& lumpName)
{
    LevelInfo& row = G_FindLevelInfo(map);
    if (row.mapname[0] == '\0') return;
    CopyBounded(row.music, lumpName.c_str());
    for (char& c : row.music)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
}

bool ParseMapMusic(SndInfoText& text)
{
    if (!text.Next()) return false;
    char map[MUSIC_NAME_LENGTH + 1];
    snprintf(map, sizeof map, "MAP%02d", ReadInt(text.Token()));
    if (!text.Next()) return false;
    SetMapMusic(map, text.Token());
    return true;
}

// False when the text ended inside a definition.
bool ParseStatement(SndInfoText& text)
{
    const std::string& token = text.Token();
    if (token[0] == ';')
    {
        text.SkipLine();
        return true;
    }
    if (token[0] != '$') return ParseDefinition(text);
    if (IsWord(token, "$ambient")) return ParseAmbient(text);
    if (IsWord(token, "$map")) return ParseMapMusic(text);
    C_Print(PRINT_NORMAL, "Unknown SNDINFO command %s\n", token.c_str());
    text.SkipLine();
    return true;
}

void ParseSndInfoLump(int lump)
{
    const auto* bytes = static_cast<const char*>(W_CacheLumpNum(lump, PU_CACHE));
    // A copy, because nothing keeps a purgeable block from going while the text is read.
    const std::string copy(bytes, static_cast<size_t>(W_LumpLength(lump)));
    SndInfoText text(copy.c_str());
    while (text.Next() && ParseStatement(text))
    {
    }
}

void ClearAmbients()
{
    for (ambientsound_t& ambient : Ambients)
        ambient = {};
}

void FindWellKnownSounds()
{
    for (const WellKnownSound& sound : WELL_KNOWN_SOUNDS)
        *sound.number = S_FindSound(sound.name);
    EmptySoundLump = W_CheckNumForName("dsempty", NS_GLOBAL);
}
} // namespace

void S_ParseSndInfo()
{
    S_ClearSounds();
    ClearAmbients();
    int cursor = 0;
    for (int lump; (lump = W_FindLump("SNDINFO", cursor)) != -1;)
        ParseSndInfoLump(lump);
    S_HashSounds();
    FindWellKnownSounds();
}

void S_ClearSounds()
{
    std::vector<sfxinfo_t>().swap(Sounds);
}

int S_AddSound(const char* name, int lump)
{
    if (Sounds.size() == Sounds.capacity())
        Sounds.reserve(Sounds.empty() ? FIRST_CAPACITY : Sounds.capacity() * 2);
    sfxinfo_t entry{};
    CopyBounded(entry.name, name);
    entry.lump = lump;
    entry.next = -1;
    entry.head = -1;
    Sounds.push_back(entry);
    return static_cast<int>(Sounds.size()) - 1;
}

int S_DefineSound(const char* name, const char* lumpName)
{
    char cut[SOUND_NAME_LENGTH + 1];
    CopyBounded(cut, name);
    const int lump = lumpName != nullptr ? W_CheckNumForName(lumpName, NS_GLOBAL) : -1;
    for (size_t i = 0; i < Sounds.size(); ++i)
        if (strcasecmp(Sounds[i].name, cut) == 0)
        {
            Sounds[i].lump = lump;
            return static_cast<int>(i);
        }
    return S_AddSound(cut, lump);
}

void S_HashSounds()
{
    const auto count = static_cast<uint32_t>(Sounds.size());
    for (sfxinfo_t& sound : Sounds)
        sound.head = -1;
    for (uint32_t i = 0; i < count; ++i)
    {
        sfxinfo_t& bucket = Sounds[SoundNameHash(Sounds[i].name) % count];
        Sounds[i].next = bucket.head;
        bucket.head = static_cast<int32_t>(i);
    }
}

int S_FindSound(const char* name)
{
    if (Sounds.empty() || name == nullptr) return -1;
    const auto count = static_cast<int32_t>(Sounds.size());
    for (int32_t i = Sounds[SoundNameHash(name) % Sounds.size()].head; i >= 0 && i < count;
         i = Sounds[i].next)
        if (strncasecmp(Sounds[i].name, name, SOUND_NAME_LENGTH) == 0) return i;
    return -1;
}

int S_FindSoundByLump(int lump)
{
    if (lump == -1) return -1;
    for (size_t i = 0; i < Sounds.size(); ++i)
        if (Sounds[i].lump == lump) return static_cast<int>(i);
    return -1;
}

int S_NumSounds()
{
    return static_cast<int>(Sounds.size());
}

const sfxinfo_t* S_SoundInfo(int number)
{
    if (number < 0 || number >= S_NumSounds()) return nullptr;
    return &Sounds[static_cast<size_t>(number)];
}

int S_FindSendableSound(const char* name)
{
    const int number = S_FindSound(name);
    return number < NUM_SENDABLE_SOUNDS ? number : -1;
}

const ambientsound_t* S_Ambient(int index)
{
    if (index < 0 || index >= NUM_AMBIENTS) return nullptr;
    return &Ambients[index];
}

void (*S_SoundObserver)(AActor*, int, const char*) = nullptr;

void S_Sound(AActor* origin, int channel, const char* name, float /*volume*/, int /*attenuation*/)
{
    if (S_SoundObserver != nullptr) S_SoundObserver(origin, channel, name);
}

void S_SectorSound(sector_t* /*origin*/, int /*channel*/, const char* /*name*/, float /*volume*/,
                   int /*attenuation*/)
{
}

void S_LoopedSound(AActor* /*origin*/, int /*channel*/, const char* /*name*/, float /*volume*/,
                   int /*attenuation*/)
{
}

void S_StopSound(AActor* /*origin*/) {}

void S_RelinkSound(AActor* /*from*/, AActor* /*to*/) {}

bool S_GetSoundPlayingInfo(AActor* /*origin*/, int /*number*/)
{
    return false;
}

void S_Start() {}
