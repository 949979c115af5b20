// Line specials and their activation: crossing, using and shooting lines that carry a special.
// For now every activation is a placeholder that only reports its calls; key locks are checked.
#include "p_lnspec.h"

#include "d_player.h"
#include "version.h"

REGISTER_VERSION(p_lnspec_cpp);

void (*P_CrossSpecialLineObserver)(int, int, AActor*) = nullptr;
void (*P_UseSpecialLineObserver)(AActor*, line_t*, int) = nullptr;
void (*P_ShootSpecialLineObserver)(AActor*, line_t*) = nullptr;

namespace
{
constexpr int LOCK_NONE = 7;
constexpr int LOCK_RED_CARD = 8;
constexpr int LOCK_YELLOW_SKULL = 13;
constexpr int LOCK_ANY = 100;
constexpr int LOCK_ALL = 101;
// Either key of the colour serves.
constexpr int LOCK_EITHER_BIT = 0x80;

struct Colour
{
    int card, skull;
};
// In lock order: red, blue, yellow; the card locks come first, then the skull locks.
constexpr Colour COLOURS[] = {
    {it_redcard, it_redskull}, {it_bluecard, it_blueskull}, {it_yellowcard, it_yellowskull}};
constexpr int NUM_COLOURS = 3;

bool HasColour(const player_t& player, const Colour& colour)
{
    return player.cards[colour.card] || player.cards[colour.skull];
}

bool HasAll(const player_t& player, bool eitherServes)
{
    for (const Colour& colour : COLOURS)
    {
        const bool held = eitherServes ? HasColour(player, colour)
                                       : player.cards[colour.card] && player.cards[colour.skull];
        if (!held) return false;
    }
    return true;
}

bool HasKeyOf(const player_t& player, int lock, bool eitherServes)
{
    const int index = lock - LOCK_RED_CARD;
    const Colour& colour = COLOURS[index % NUM_COLOURS];
    if (eitherServes) return HasColour(player, colour);
    return player.cards[index < NUM_COLOURS ? colour.card : colour.skull];
}
} // namespace

// Placeholders: the specials come with their own issue.
void P_CrossSpecialLine(int linenum, int side, AActor* thing)
{
    if (P_CrossSpecialLineObserver != nullptr) P_CrossSpecialLineObserver(linenum, side, thing);
}

bool P_UseSpecialLine(AActor* thing, line_t* line, int side)
{
    if (P_UseSpecialLineObserver != nullptr) P_UseSpecialLineObserver(thing, line, side);
    return false;
}

void P_ShootSpecialLine(AActor* thing, line_t* line)
{
    if (P_ShootSpecialLineObserver != nullptr) P_ShootSpecialLineObserver(thing, line);
}

// The refusal's sound and message are for a local display; the server has none.
bool P_CheckKeys(const player_t* player, int lock)
{
    const bool eitherServes = (lock & LOCK_EITHER_BIT) != 0;
    lock &= ~LOCK_EITHER_BIT;
    if (lock == LOCK_NONE) return true;
    if (player == nullptr) return false;
    if (lock >= LOCK_RED_CARD && lock <= LOCK_YELLOW_SKULL)
        return HasKeyOf(*player, lock, eitherServes);
    if (lock == LOCK_ANY)
    {
        for (const bool card : player->cards)
            if (card) return true;
        return false;
    }
    if (lock == LOCK_ALL) return HasAll(*player, eitherServes);
    return true;
}
