// The sound requests of monsters: the type's numbered sound variants, chosen by the actor's
// own random draw even though the server plays nothing.
#include "p_monsound.h"

#include <cstdio>
#include <cstring>

#include "m_random.h"
#include "p_mobj.h"
#include "s_sound.h"
#include "version.h"

REGISTER_VERSION(p_monsound_cpp);

namespace
{
constexpr int VARIANTS = 3;
} // namespace

void P_VariedSound(AActor* actor, const char* name)
{
    const size_t length = strlen(name);
    const bool numbered = length > 0 && name[length - 1] == '1';
    const int variant = numbered ? P_Random(actor->rndindex) % VARIANTS : 0;
    // The registry tells longer names apart only by their first characters.
    if (variant == 0 || length > SOUND_NAME_LENGTH)
    {
        S_Sound(actor, CHAN_VOICE, name, 1, ATTN_NORM);
        return;
    }
    char chosen[SOUND_NAME_LENGTH + 1];
    snprintf(chosen, sizeof chosen, "%s", name);
    chosen[length - 1] = static_cast<char>('1' + variant);
    if (S_FindSound(chosen) < 0) chosen[length - 1] = '1';
    S_Sound(actor, CHAN_VOICE, chosen, 1, ATTN_NORM);
}
