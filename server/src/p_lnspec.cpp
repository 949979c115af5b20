// Line specials and their activation: crossing, using and shooting lines that carry a special,
// with the rules of who may activate which line how, and the key locks.
#include "p_lnspec.h"

#include <algorithm>
#include <iterator>

#include "d_player.h"
#include "info.h"
#include "p_lnspecials.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_switch.h"
#include "sv_messages.h"
#include "sv_world.h"
#include "version.h"

REGISTER_VERSION(p_lnspec_cpp);

void (*P_CrossSpecialLineObserver)(int, int, AActor*) = nullptr;
void (*P_UseSpecialLineObserver)(AActor*, line_t*, int) = nullptr;
void (*P_ShootSpecialLineObserver)(AActor*, line_t*) = nullptr;

namespace
{
// Projectiles the monster bit does not let through a crossed line.
constexpr int32_t PROJECTILE_TYPES[] = {16, 31, 32, 33, 34, 35};
// Teleports and map changes, which a line crossed from its back never starts.
constexpr int FRONT_ONLY_SPECIALS[] = {70, 71, 74, 75, 215};

template <class T, size_t N> bool IsOneOf(int value, const T (&list)[N])
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool MayCross(const line_t& line, int side, const AActor& thing)
{
    if (!(line.flags & ML_ACT_CROSS)) return false;
    if (thing.player == nullptr)
    {
        if (IsOneOf(thing.type, PROJECTILE_TYPES) || !(line.flags & ML_ACT_MONSTER)) return false;
    }
    else if (line.flags & ML_ACT_NOPLAYER)
        return false;
    return side != 1 || !IsOneOf(line.special, FRONT_ONLY_SPECIALS);
}

bool MayUse(const line_t& line, const AActor& thing)
{
    if (!(line.flags & ML_ACT_USE)) return false;
    return thing.player != nullptr || ((line.flags & ML_ACT_MONSTER) && !(line.flags & ML_SECRET));
}

bool MayShoot(const line_t& line, const AActor& thing)
{
    if (!(line.flags & ML_ACT_IMPACT) || (thing.flags & MF_MISSILE)) return false;
    return thing.player != nullptr || (line.flags & ML_ACT_MONSTER);
}

bool Repeatable(const line_t& line)
{
    return (line.flags & ML_REPEAT) != 0;
}

// Runs the special; a line that is not repeatable loses it when it worked.
bool Activate(line_t* line, AActor* thing)
{
    if (!P_ExecuteLineSpecial(line, thing)) return false;
    if (!Repeatable(*line)) line->special = 0;
    return true;
}

// A used or shot switch flips, and every client is told what it shows now.
void FlipSwitch(line_t* line, AActor* thing, int side, int kind)
{
    SV_LineTriggered(line, thing, side, kind);
    P_ChangeSwitchTexture(line, Repeatable(*line) ? 1 : 0);
    SV_SwitchChanged(line);
}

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

void P_CrossSpecialLine(int linenum, int side, AActor* thing)
{
    if (P_CrossSpecialLineObserver != nullptr) P_CrossSpecialLineObserver(linenum, side, thing);
    line_t* line = &lines[linenum];
    if (thing != nullptr && !MayCross(*line, side, *thing)) return;
    Activate(line, thing);
    SV_LineTriggered(line, thing, side, LINE_CROSSED);
}

bool P_UseSpecialLine(AActor* thing, line_t* line, int side)
{
    if (P_UseSpecialLineObserver != nullptr) P_UseSpecialLineObserver(thing, line, side);
    if (thing != nullptr && !MayUse(*line, *thing)) return false;
    if (Activate(line, thing)) FlipSwitch(line, thing, side, LINE_USED);
    return true;
}

void P_ShootSpecialLine(AActor* thing, line_t* line)
{
    if (P_ShootSpecialLineObserver != nullptr) P_ShootSpecialLineObserver(thing, line);
    if (thing != nullptr && !MayShoot(*line, *thing)) return;
    if (Activate(line, thing)) FlipSwitch(line, thing, 0, LINE_SHOT);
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
