// Level-start specials: the pass that turns a loaded map's sector and line specials into light
// effects, timed doors, scrollers, pushers and sector properties, and the forced-water setting.
#include "p_levelspec.h"

#include <algorithm>

#include "dsectoreffect.h"
#include "g_game.h"
#include "g_level.h"
#include "p_doors.h"
#include "p_lights.h"
#include "p_pusher.h"
#include "p_scroll.h"
#include "p_setup.h"
#include "p_spec.h"
#include "version.h"

REGISTER_VERSION(p_levelspec_cpp);

namespace
{
void FloodTransfers(cvar_t& var);
} // namespace

cvar_t forcewater("forcewater", "0", CVF_ARCHIVE, FloodTransfers);

namespace
{
// Sector specials started here.
enum : int
{
    CLOSE_IN_30 = 74,
    RAISE_IN_5_MINS = 78,
    SKY_SECTOR = 200,
};
// Line specials applied here.
enum : int
{
    STATIC_INIT = 190,
    TRANSFER_HEIGHTS = 209,
    TRANSFER_FLOOR_LIGHT = 210,
    TRANSFER_CEILING_LIGHT = 211,
    FRICTION = 219,
};
// What the second argument of a static initialisation sets.
enum : int
{
    INIT_GRAVITY = 0,
    INIT_DAMAGE = 2,
    INIT_SKY = 255,
};
constexpr uint32_t SKY_BIT = 0x80000000u;
constexpr uint8_t WATER_OF_MAP = 1, WATER_FORCED = 2;
// A line's length in units over this is the gravity factor it sets.
constexpr float GRAVITY_LENGTH = 6553600.0f;
// Friction from a strength of 0 .. 200, and the movement factor that goes with it.
constexpr int MAX_FRICTION_STRENGTH = 200;
constexpr int64_t MIN_FRICTION = 0xD000, FRICTION_PER_STRENGTH = 0x1EB8;
constexpr int32_t MIN_MOVEFACTOR = 32;

void FloodTransfers(cvar_t& var)
{
    if (GameState != GS_LEVEL) return;
    for (int32_t i = 0; i < numsectors; ++i)
    {
        sector_t* water = sectors[i].heightsec;
        if (water != nullptr && water->waterzone != WATER_OF_MAP)
            water->waterzone = var.value != 0 ? WATER_FORCED : 0;
    }
}

// A timed door clears the special; the flag bits stay, so a secret there can still be found.
void SpawnTimedDoor(sector_t& sector, void (*spawn)(sector_t*))
{
    const int16_t flags = int16_t(sector.special & ~SECTOR_NUMBER_MASK);
    spawn(&sector);
    sector.special = flags;
}

void SpawnSectorSpecial(sector_t& sector)
{
    if (sector.special == 0) return;
    if (sector.special & SECRET_MASK) ++LevelState.total_secrets;
    switch (sector.special & SECTOR_NUMBER_MASK)
    {
    case CLOSE_IN_30:
        SpawnTimedDoor(sector, P_SpawnDoorCloseIn30);
        break;
    case RAISE_IN_5_MINS:
        SpawnTimedDoor(sector, P_SpawnDoorRaiseIn5Mins);
        break;
    case SKY_SECTOR:
        sector.sky = SKY_BIT;
        break;
    default:
        P_SpawnSectorLight(&sector);
        break;
    }
}

template <class Set> void ForTagged(const line_t& line, Set set)
{
    P_ForEachTaggedSector(line.args[0], [&](int32_t s) { set(sectors[s]); });
}

int32_t LengthInUnits(const line_t& line)
{
    return P_ApproxDistance(line.dx, line.dy) >> FRACBITS;
}

struct Friction
{
    fixed_t friction;
    int32_t movefactor;
};

// Higher strengths make ice, lower ones mud; the factor speeds up walking on ice and slows it
// in mud.
Friction FrictionOfStrength(int64_t strength)
{
    const int64_t friction =
        std::clamp<int64_t>(FRICTION_PER_STRENGTH * strength / 128 + MIN_FRICTION, 0, FRACUNIT);
    const int64_t movefactor = friction <= ORIG_FRICTION
                                   ? (10 * friction - 0x89008) / 128
                                   : ((0x10092 - friction) * 1024) / 0x1100 + 0x238;
    return {fixed_t(friction), int32_t(std::max<int64_t>(movefactor, MIN_MOVEFACTOR))};
}

void ApplyFriction(const line_t& line)
{
    const int strength = line.args[1] != 0 ? std::min<int>(line.args[1], MAX_FRICTION_STRENGTH)
                                           : LengthInUnits(line);
    const Friction f = FrictionOfStrength(strength);
    ForTagged(line,
              [&](sector_t& sector)
              {
                  sector.friction = f.friction;
                  sector.movefactor = f.movefactor;
              });
}

void ApplyFrictions()
{
    for (int32_t i = 0; i < numlines; ++i)
        if (lines[i].special == FRICTION) ApplyFriction(lines[i]);
}

void TransferHeights(const line_t& line)
{
    sector_t* control = line.frontsector;
    ForTagged(line,
              [&](sector_t& sector)
              {
                  sector.heightsec = control;
                  sector.alwaysfake = line.args[1] != 0;
                  if (forcewater.value != 0) control->waterzone = WATER_FORCED;
              });
}

void StaticInit(const line_t& line, int32_t number)
{
    switch (line.args[1])
    {
    case INIT_DAMAGE:
        ForTagged(line,
                  [&](sector_t& sector)
                  {
                      sector.damage = int16_t(LengthInUnits(line));
                      sector.mod = 0;
                  });
        break;
    case INIT_GRAVITY:
        ForTagged(line, [&](sector_t& sector)
                  { sector.gravity = float(P_ApproxDistance(line.dx, line.dy)) / GRAVITY_LENGTH; });
        break;
    case INIT_SKY:
        ForTagged(line, [&](sector_t& sector) { sector.sky = uint32_t(number + 1) | SKY_BIT; });
        break;
    default:
        break;
    }
}

void ApplyTransfer(const line_t& line, int32_t number)
{
    switch (line.special)
    {
    case TRANSFER_HEIGHTS:
        TransferHeights(line);
        break;
    case TRANSFER_FLOOR_LIGHT:
        ForTagged(line, [&](sector_t& sector) { sector.floorlightsec = line.frontsector; });
        break;
    case TRANSFER_CEILING_LIGHT:
        ForTagged(line, [&](sector_t& sector) { sector.ceilinglightsec = line.frontsector; });
        break;
    case STATIC_INIT:
        StaticInit(line, number);
        break;
    default:
        break;
    }
}
} // namespace

void P_SpawnSpecials()
{
    for (int32_t i = 0; i < numsectors; ++i)
        SpawnSectorSpecial(sectors[i]);
    P_BuildTagChains();
    P_SpawnScrollers();
    ApplyFrictions();
    P_SpawnPushers();
    for (int32_t i = 0; i < numlines; ++i)
        ApplyTransfer(lines[i], i);
}
