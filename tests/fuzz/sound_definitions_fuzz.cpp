// Fuzz target of the sound definitions: the input as a SNDINFO lump, beside sound lumps of
// the names a definition may give. The registry built must find every sound by its own name,
// and a number that fits a sound message must stay below its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <strings.h>

#include "fuzz_lumps.h"
#include "s_sound.h"

namespace
{
void CheckRegistry()
{
    for (int i = 0; i < S_NumSounds(); ++i)
    {
        const sfxinfo_t* info = S_SoundInfo(i);
        if (info == nullptr) abort();
        const int found = S_FindSound(info->name);
        if (found < 0 || found > i) abort();
        if (strncasecmp(S_SoundInfo(found)->name, info->name, SOUND_NAME_LENGTH) != 0) abort();
        const int sendable = S_FindSendableSound(info->name);
        if (sendable >= NUM_SENDABLE_SOUNDS) abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpDataFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WadImage wad;
    WW_AddLump(wad, "SNDINFO", WadBytes(data, data + size));
    for (const char* lump : {"DSPISTOL", "DSEMPTY", "DSSHOTGN"})
        WW_AddLump(wad, lump, WadBytes(16, 128));
    FZ_LoadOnly(wad);
    S_ParseSndInfo();
    CheckRegistry();
    return 0;
}
