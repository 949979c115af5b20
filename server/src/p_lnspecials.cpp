// The line-special table: what each of the 256 line specials does with its line's five
// arguments and the actor that activated it.
#include "p_lnspecials.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "i_error.h"
#include "p_ceiling.h"
#include "p_doors.h"
#include "p_floor.h"
#include "p_interaction.h"
#include "p_pickups.h"
#include "p_lights.h"
#include "p_mobj.h"
#include "p_pillar.h"
#include "p_plats.h"
#include "p_scroll.h"
#include "p_setup.h"
#include "p_teleport.h"
#include "r_data.h"
#include "version.h"

// Runs a line's special by looking its number up in a table of 256 functions, filled once during
// static initialisation from a list of numbered entries. Each function gets one Call, holding the
// line, an activator that may be null, and a pointer to the line's own arguments. The functions
// convert raw arguments to fixed-point speeds, heights and tic counts, then start movers, lights,
// teleports or exits, or change actors, players and sectors directly. The returned bool decides
// what P_LNSPEC's activation code does next: on true a line that is not repeatable loses its
// special, on false the line stays as it was and can be tried again.
REGISTER_VERSION(p_lnspecials_cpp);

namespace
{
constexpr int NUM_SPECIALS = 256;
// Actor types some specials look for: patrol points and cameras.
constexpr int32_t MT_PATROLPOINT = 148;
constexpr int32_t MT_CAMERA = 151;
constexpr int DEFAULT_DAMAGE = 10000;
// Stair chains that follow the sector specials 26 and 27 instead of the floor textures, and
// the same with every step arriving together.
constexpr int USE_SPECIALS = 1;
constexpr int ARRIVE_TOGETHER = 2;
// Direction values for EV_BuildStairs. They run opposite to bit 0 of special 204's flags, where a
// set bit means up, so GenericStairs maps the bit instead of passing it on.
constexpr int BUILD_UP = 0, BUILD_DOWN = 1;
// Lip for the fixed lift specials 60 and 62; specials 206 and 207 take theirs from a3 instead.
constexpr int LIFT_LIP = 8;
// A full turn is 2^32, and the fraction left by dividing it by 360 is dropped: 90 degrees gives
// 1073741760, 64 short of an exact quarter turn.
constexpr angle_t ANGLE_PER_DEGREE = 11930464;
// The fraction of a unit that one hundredth of an argument stands for.
constexpr int HUNDREDTH = 655;

// What a special is called with: the line, the actor that activated it (or none) and the
// line's arguments a0..a4.
struct Call
{
    // Not const, because GenericStairs and ScrollSides write back into the line's arguments.
    line_t* line;
    // May be null, so each special that acts on the activator tests it first and fails without
    // one.
    AActor* thing;
    // Points at line->args itself, not at a copy: a write to line->args shows through arg at once.
    const int16_t* arg;
};
using C = const Call&;
using LineSpecial = bool (*)(C);

// -- Argument conventions

// x eighths of a unit per tic.
fixed_t Speed(int x)
{
    // An argument of 16 gives 131072, which is 2 units per tic. A 16-bit argument cannot overflow
    // here.
    return x * (FRACUNIT / 8);
}

// Whole units to fixed point. The product is formed in 64 bits so that P_ClampFixed sees the true
// value before it is narrowed.
fixed_t Units(int64_t x)
{
    return P_ClampFixed(x * FRACUNIT);
}

// Widened before the multiplication and limited by Units: an argument of 5000 means 40000 units,
// which is more than a 16.16 number can hold.
fixed_t EightUnits(int x)
{
    return Units(int64_t{x} * 8);
}

// x eighths of a second.
int32_t Octics(int x)
{
    // Multiplying before dividing keeps the precision; the rest is cut off. 8 gives 35 tics, 3
    // gives 13 and 1 gives 4.
    return x * 35 / 8;
}

// A speed of half the argument's eighths.
fixed_t HalfSpeed(int x)
{
    // Exactly half of Speed for the same argument, with no rounding: 16 gives 65536, or 1 unit per
    // tic.
    return x * (FRACUNIT / 16);
}

// Whole units plus hundredths.
fixed_t UnitsAndHundredths(int units, int hundredths)
{
    // 1 and 50 give 65536 + 32750 = 98286, a little under 1.5, since HUNDREDTH is cut to a whole
    // number.
    return fixed_t(int64_t{units} * FRACUNIT + int64_t{hundredths} * HUNDREDTH);
}

// -- The mover families

bool Door(C c, DDoor::EVlDoor type, int32_t delay = 0, int lock = 0)
{
    // The delay is passed on in tics, so specials whose argument counts eighths of a second must
    // convert it with Octics first, as 202 and 249 do; 12 and 13 hand over a2 unchanged.
    return EV_DoDoor(type, c.line, c.thing, c.arg[0], Speed(c.arg[1]), delay, lock);
}

// Takes the tag from a0 and the speed from a1. The height must already be fixed point, because the
// specials differ in how they scale a2: Units for 20 and 23, EightUnits for 35 and 36.
bool Floor(C c, DFloor::EFloor type, fixed_t height = 0, bool crush = false, int change = 0)
{
    return EV_DoFloor(type, c.line, c.arg[0], Speed(c.arg[1]), height, crush, change);
}

// Tag, speed and step height sit in a0, a1 and a2 for every stair special. Delay and reset come
// from the caller because their places differ: 26 and 27 keep reset in a4, while 31 and 32 have no
// delay and keep it in a3.
bool Stairs(C c, int direction, int32_t delay, int reset, int igntxt, int usespecials)
{
    return EV_BuildStairs(c.arg[0], direction, c.line, Units(c.arg[2]), Speed(c.arg[1]), delay,
                          reset, igntxt, usespecials);
}

// One speed serves both directions and crushing is off; ceilings that crush or need two speeds go
// through Crusher.
bool Ceiling(C c, DCeiling::ECeiling type, fixed_t height = 0, int change = 0)
{
    const fixed_t speed = Speed(c.arg[1]);
    return EV_DoCeiling(type, c.line, c.arg[0], speed, speed, height, false, 0, change);
}

// Takes finished speeds rather than arguments, since the crusher specials derive the upward speed
// in different ways. The height is 0 for all of them.
bool Crusher(C c, DCeiling::ECeiling type, fixed_t down, fixed_t up, bool crush, int silent = 0)
{
    return EV_DoCeiling(type, c.line, c.arg[0], down, up, 0, crush, silent, 0);
}

// The classic crushers: up at half the speed down.
bool HalfSpeedCrusher(C c, DCeiling::ECeiling type)
{
    return Crusher(c, type, Speed(c.arg[1]), HalfSpeed(c.arg[1]), c.arg[2] != 0);
}

// Crushers with both speeds and the crush flag in a3.
bool TwoSpeedCrusher(C c, DCeiling::ECeiling type, int silent = 0)
{
    return Crusher(c, type, Speed(c.arg[1]), Speed(c.arg[2]), c.arg[3] != 0, silent);
}

// The delay is in tics, as for Door. Height, lip and change default to 0, so a special names only
// what its lift type needs.
bool Lift(C c, DPlat::EPlatType type, int32_t delay, fixed_t height = 0, int lip = 0,
          int change = 0)
{
    return EV_DoPlat(c.arg[0], c.line, type, height, Speed(c.arg[1]), delay, lip, change);
}

// The tag goes last in this call, unlike in the other mover families, and the value before it
// stays 0.
bool Elevator(C c, DElevator::EElevator type)
{
    return EV_DoElevator(c.line, type, Speed(c.arg[1]), 0, c.arg[0]);
}

// A value relative to the floor or ceiling, negative when a3 is set.
fixed_t SignedEightUnits(C c)
{
    // The sign has its own argument: a2 = 16 gives 128 units, and with a3 = 1 it gives -128.
    return c.arg[3] != 0 ? -EightUnits(c.arg[2]) : EightUnits(c.arg[2]);
}

// Generic floors and ceilings by target a3, down and up; a4: bit 3 up, bits 0..2 the change.
constexpr int GENERIC_TARGETS = 7;
// The row is a3 and the column the direction, down first. The order is therefore the meaning of
// the arguments, and a row moved here changes what lines with special 200 do.
constexpr DFloor::EFloor GENERIC_FLOORS[GENERIC_TARGETS][2] = {
    {DFloor::floorLowerByValue, DFloor::floorRaiseByValue},
    {DFloor::floorLowerToHighest, DFloor::floorRaiseToHighest},
    {DFloor::floorLowerToLowest, DFloor::floorRaiseToLowest},
    {DFloor::floorLowerToNearest, DFloor::floorRaiseToNearest},
    {DFloor::floorLowerToLowestCeiling, DFloor::floorRaiseToLowestCeiling},
    {DFloor::floorLowerToCeiling, DFloor::floorRaiseToCeiling},
    {DFloor::floorLowerByTexture, DFloor::floorRaiseByTexture},
};
// Same layout as the floors, with the rows for targets 4 and 5 aimed at floors instead of
// ceilings.
constexpr DCeiling::ECeiling GENERIC_CEILINGS[GENERIC_TARGETS][2] = {
    {DCeiling::ceilLowerByValue, DCeiling::ceilRaiseByValue},
    {DCeiling::ceilLowerToHighest, DCeiling::ceilRaiseToHighest},
    {DCeiling::ceilLowerToLowest, DCeiling::ceilRaiseToLowest},
    {DCeiling::ceilLowerToNearest, DCeiling::ceilRaiseToNearest},
    {DCeiling::ceilLowerToHighestFloor, DCeiling::ceilRaiseToHighestFloor},
    {DCeiling::ceilLowerToFloor, DCeiling::ceilRaiseToFloor},
    {DCeiling::ceilLowerByTexture, DCeiling::ceilRaiseByTexture},
};
constexpr int GENERIC_UP = 8;
// With a4 = 11, bit 3 is set and the mover goes up, while the low bits give change 3.
constexpr int GENERIC_CHANGE = 7;

// The type for target a3 and the direction in bit 3 of a4, or null for an unknown target.
template <class Type> const Type* GenericType(C c, const Type (&types)[GENERIC_TARGETS][2])
{
    // Checked before indexing because a3 comes straight from the line. Null makes the caller fail,
    // so the line keeps its special.
    if (c.arg[3] < 0 || c.arg[3] >= GENERIC_TARGETS) return nullptr;
    return &types[c.arg[3]][(c.arg[4] & GENERIC_UP) ? 1 : 0];
}

bool GenericFloor(C c)
{
    const DFloor::EFloor* type = GenericType(c, GENERIC_FLOORS);
    // The type is tested before it is read. a2 is passed as the height for every target, not just
    // for the two by-value types.
    return type != nullptr && Floor(c, *type, Units(c.arg[2]), false, c.arg[4] & GENERIC_CHANGE);
}

bool GenericCeiling(C c)
{
    const DCeiling::ECeiling* type = GenericType(c, GENERIC_CEILINGS);
    return type != nullptr && Ceiling(c, *type, Units(c.arg[2]), c.arg[4] & GENERIC_CHANGE);
}

bool GenericDoor(C c)
{
    constexpr DDoor::EVlDoor KINDS[] = {DDoor::doorRaise, DDoor::doorOpen, DDoor::doorCloseWaitOpen,
                                        DDoor::doorClose};
    // An unknown kind fails, unlike in GenericLift, which falls back to a default.
    if (c.arg[2] < 0 || c.arg[2] >= int(std::size(KINDS))) return false;
    // a3 is in eighths of a second, so 24 waits 105 tics; a4 is the lock.
    return Door(c, KINDS[c.arg[2]], Octics(c.arg[3]), c.arg[4]);
}

// Kinds 1 to 4 in a3; any other raises by a4 eighths.
bool GenericLift(C c)
{
    constexpr DPlat::EPlatType KINDS[] = {
        DPlat::platUpByValue, DPlat::platDownWaitUpStay, DPlat::platDownToNearestFloor,
        DPlat::platDownToLowestCeiling, DPlat::platPerpetualRaise};
    // Kind 0 and values outside the array both select platUpByValue, so this special does not fail
    // for a bad kind. a4 counts steps of eight units: 4 gives 32 units.
    const bool known = c.arg[3] > 0 && c.arg[3] < int(std::size(KINDS));
    return Lift(c, KINDS[known ? c.arg[3] : 0], Octics(c.arg[2]), EightUnits(c.arg[4]));
}

// a3: bit 0 builds up, bit 1 ignores textures. A repeatable line builds the other way next.
bool GenericStairs(C c)
{
    // Read once before the call; the write below changes the same argument.
    const int flags = c.arg[3];
    if (!Stairs(c, (flags & 1) ? BUILD_UP : BUILD_DOWN, 0, c.arg[4], (flags >> 1) & 1, 0))
        return false;
    // Flipped only after the stairs have started, so a failed attempt keeps its direction. Only
    // bit 0 changes: 3 (up, ignoring textures) becomes 2 (down, still ignoring them).
    if (c.line->flags & ML_REPEAT) c.line->args[3] ^= 1;
    return true;
}

// -- Exits

bool ExitTo(C c, void (*exit)())
{
    // Fails without an activator, and before the exit is called, so a refused exit leaves the
    // line's special in place.
    if (c.thing == nullptr || !G_CheckIfExitIsGood(c.thing)) return false;
    exit();
    return true;
}

void SetNextMap(const char* name)
{
    // The name goes through "%s" and not in as the format, and snprintf cuts it to the buffer and
    // always terminates it.
    snprintf(LevelState.nextmap, sizeof LevelState.nextmap, "%s", name);
}

bool ExitToLevel(C c)
{
    const LevelInfo* level = G_FindLevelByNumber(c.arg[0]);
    // Everything is checked before nextmap is touched, so an unknown level number or a refused
    // exit leaves the level state unchanged.
    if (c.thing == nullptr || level == nullptr || !G_CheckIfExitIsGood(c.thing)) return false;
    SetNextMap(level->mapname);
    G_ExitLevel();
    return true;
}

bool EndGame(C c)
{
    if (c.thing == nullptr || !G_CheckIfExitIsGood(c.thing)) return false;
    // This string takes the place of a map name and, as in ExitToLevel, is stored before the exit
    // is requested.
    SetNextMap("EndGameC");
    G_ExitLevel();
    return true;
}

// -- Actors

bool Thrust(C c)
{
    if (c.thing == nullptr) return false;
    // a0 is a byte angle with 256 steps to the turn, each 32 fine angles wide. The cast wraps
    // other values into range: 64 is a quarter turn at fine angle 2048, and -64 becomes 192, three
    // quarters.
    const int fine = uint8_t(c.arg[0]) * (FINEANGLES / 256);
    // The momentum is replaced, not added to. At a0 = 64 and a1 = 10 the thing moves at about 10
    // units per tic along y and hardly along x.
    c.thing->momx = P_ClampFixed(int64_t{c.arg[1]} * finecosine[fine]);
    c.thing->momy = P_ClampFixed(int64_t{c.arg[1]} * finesine[fine]);
    return true;
}

bool Damage(C c)
{
    if (c.thing == nullptr) return false;
    // An amount of 0 means DEFAULT_DAMAGE rather than no damage. Inflictor and source are both
    // null, so the damage is tied to no actor.
    P_DamageMobj(c.thing, nullptr, nullptr, c.arg[0] != 0 ? c.arg[0] : DEFAULT_DAMAGE, MOD_UNKNOWN);
    return true;
}

bool Heal(C c)
{
    AActor* thing = c.thing;
    if (thing == nullptr) return false;
    // Players go through P_GiveBody. Other actors are capped at their type's spawnhealth: 50 plus
    // 20 with a spawnhealth of 60 gives 60.
    if (thing->player != nullptr)
        P_GiveBody(*thing->player, c.arg[0]);
    else
        thing->health = std::min(thing->health + c.arg[0], thing->info->spawnhealth);
    return true;
}

// Gathers the matches before anything is done to them, because the search continues from the last
// actor found and DestroyTagged would destroy that actor under it. The list is empty when none
// match.
std::vector<AActor*> ActorsWithTID(int tid)
{
    std::vector<AActor*> found;
    for (AActor* actor = AActor::FindByTID(nullptr, tid); actor != nullptr;
         actor = AActor::FindByTID(actor, tid))
        found.push_back(actor);
    return found;
}

bool DestroyTagged(C c)
{
    for (AActor* actor : ActorsWithTID(c.arg[0]))
        actor->Destroy();
    // True even when no actor had the identifier, so a line that is not repeatable is spent either
    // way.
    return true;
}

bool SetGoal(C c)
{
    // Looked up once and shared by all the actors. Without a patrol point of that identifier it is
    // null, and the loop then clears their goals.
    AActor* goal = AActor::FindByTIDAndType(nullptr, c.arg[1], MT_PATROLPOINT);
    for (AActor* actor : ActorsWithTID(c.arg[0]))
    {
        if (!(actor->flags & MF_SHOOTABLE)) continue;
        actor->goal = goal != nullptr ? goal->self : szp<AActor>();
        // a2 is in seconds, so 3 gives 105 tics. An actor that already has a target keeps its
        // reaction time.
        if (actor->target.get() == nullptr) actor->reactiontime = c.arg[2] * 35;
    }
    return true;
}

// a0 0: the activating player alone, else every player in the game.
template <class Act> bool ForPlayers(C c, bool activatorOnly, Act act)
{
    // Fails only here, when the activator is missing or is not a player; the run over all players
    // succeeds even if nobody is in the game.
    if (activatorOnly)
    {
        if (c.thing == nullptr || c.thing->player == nullptr) return false;
        act(*c.thing->player);
        return true;
    }
    for (player_t& player : players)
        if (P_IsInGame(player)) act(player);
    return true;
}

bool PlayerProperty(C c)
{
    constexpr int32_t PROPERTIES[] = {CF_FROZEN, CF_NOTARGET};
    // a2 indexes the array, so it is checked first; an unknown property fails before any player is
    // changed.
    if (c.arg[2] < 0 || c.arg[2] >= int(std::size(PROPERTIES))) return false;
    const int32_t bit = PROPERTIES[c.arg[2]];
    const bool set = c.arg[1] != 0;
    return ForPlayers(c, c.arg[0] == 0,
                      [&](player_t& player)
                      {
                          if (set)
                              player.cheats |= bit;
                          else
                              player.cheats &= ~bit;
                      });
}

bool ChangeCamera(C c)
{
    AActor* camera = AActor::FindByTIDAndType(nullptr, c.arg[0], MT_CAMERA);
    // The activator is tested before the choice is made, so with a1 = 0 and no activating player
    // the camera applies to everyone. PlayerProperty fails in that case instead.
    ForPlayers(c, c.arg[1] == 0 && c.thing != nullptr && c.thing->player != nullptr,
               [&](player_t& player)
               {
                   // Without a camera of that identifier the view returns to the player's own
                   // body, and the request to revert is dropped with it.
                   if (camera == nullptr)
                   {
                       player.camera = player.mo;
                       player.cheats &= ~CF_REVERTPLEASE;
                       return;
                   }
                   player.camera = camera->self;
                   if (c.arg[2] != 0) player.cheats |= CF_REVERTPLEASE;
               });
    return true;
}

// -- Sectors and lines

template <class Act> bool ForTaggedSectors(int tag, Act act)
{
    // Returns true whatever the number of sectors found, so every special built on this uses up a
    // one-shot line even if no sector has the tag.
    P_ForEachTaggedSector(tag, [&](int secnum) { act(sectors[secnum]); });
    return true;
}

template <class Act> void ForLinesWithID(int id, Act act)
{
    // -1 starts the search, each result is where the next search resumes, and a negative result
    // ends it.
    for (int32_t i = P_FindLineFromID(id, -1); i >= 0; i = P_FindLineFromID(id, i))
        act(i);
}

bool AlignFlats(C c, int ceiling, const char* name)
{
    // An identifier that no line carries is reported under the special's name, which is why the
    // caller passes it in.
    if (P_FindLineFromID(c.arg[0], -1) < 0)
        I_RaiseRecoverable("%s: Lineid %d is undefined", name, c.arg[0]);
    ForLinesWithID(c.arg[0], [&](int32_t linenum) { R_AlignFlat(linenum, c.arg[1], ceiling); });
    return true;
}

bool Rotate(C c)
{
    return ForTaggedSectors(c.arg[0],
                            [&](sector_t& sector)
                            {
                                // The product is made in 64 bits and then wraps to the 32-bit
                                // angle, so -90 ends up at the same place as 270 would, to within
                                // the rounding of ANGLE_PER_DEGREE.
                                sector.floor_angle = angle_t(int64_t{c.arg[1]} * ANGLE_PER_DEGREE);
                                sector.ceiling_angle =
                                    angle_t(int64_t{c.arg[2]} * ANGLE_PER_DEGREE);
                            });
}

// The member pointers choose the ceiling's or the floor's offsets, so one function serves 186 and
// 187. The offsets are set, not added to, and running the special twice gives the same result.
bool Pan(C c, fixed_t sector_t::*x, fixed_t sector_t::*y)
{
    return ForTaggedSectors(c.arg[0],
                            [&](sector_t& sector)
                            {
                                sector.*x = UnitsAndHundredths(c.arg[1], c.arg[2]);
                                sector.*y = UnitsAndHundredths(c.arg[3], c.arg[4]);
                            });
}

// A scale of 0 leaves the scale as it is.
void SetScale(fixed_t& scale, int units, int hundredths)
{
    const fixed_t value = UnitsAndHundredths(units, hundredths);
    // The stored scale is the inverse of the argument: 2 units store 32768, one half. The test
    // also keeps 0 from becoming the divisor.
    if (value != 0) scale = FixedDiv(FRACUNIT, value);
}

bool Scale(C c, fixed_t sector_t::*x, fixed_t sector_t::*y)
{
    return ForTaggedSectors(c.arg[0],
                            [&](sector_t& sector)
                            {
                                SetScale(sector.*x, c.arg[1], c.arg[2]);
                                SetScale(sector.*y, c.arg[3], c.arg[4]);
                            });
}

bool SetDamage(C c)
{
    return ForTaggedSectors(c.arg[0],
                            [&](sector_t& sector)
                            {
                                sector.damage = c.arg[1];
                                sector.mod = c.arg[2];
                            });
}

bool SetGravity(C c)
{
    // a1 is the whole part and a2 the hundredths, capped so that they never reach a full unit: 1
    // and 50 give 1.5, while 0 and 150 give 0.99.
    const float gravity = float(c.arg[1]) + float(std::min<int>(c.arg[2], 99)) / 100.0f;
    return ForTaggedSectors(c.arg[0], [&](sector_t& sector) { sector.gravity = gravity; });
}

// Front sides of the lines with the identifier, or their back sides for a negative one.
bool ScrollSides(C c)
{
    if (c.arg[0] == 0) return false;
    // The sign and the absolute value are both taken before args[0] is overwritten below, since
    // c.arg reads the same array.
    const bool back = c.arg[0] < 0;
    const int id = std::abs(c.arg[0]);
    c.line->args[0] = int16_t(id);
    // Opposing arguments cancel out, in steps of 1/64 unit: a1 = 96 and a2 = 32 give 1 unit. For
    // dy the later argument, a4, is the positive one.
    const fixed_t dx = (c.arg[1] - c.arg[2]) * (FRACUNIT / 64);
    const fixed_t dy = (c.arg[4] - c.arg[3]) * (FRACUNIT / 64);
    ForLinesWithID(id,
                   [&](int32_t linenum)
                   {
                       const int16_t side = lines[linenum].sidenum[back ? 1 : 0];
                       // A negative side number means the line has no such side, as with the back
                       // of a one-sided line, and the line is skipped.
                       if (side >= 0) P_SetSideScroller(side, dx, dy);
                   });
    return true;
}

// -- The table

struct Entry
{
    int number;
    LineSpecial run;
};

// The number is the table index, so the order here is free, but a number listed twice would keep
// only its last function. The lambdas capture nothing, as they must to convert to LineSpecial.
// Some arguments carry an offset: 242 subtracts 128 from a2, so 136 means 8 units and 120 means
// -8.
const Entry ENTRIES[] = {
    {10, [](C c) { return Door(c, DDoor::doorClose); }},
    {11, [](C c) { return Door(c, DDoor::doorOpen); }},
    {12, [](C c) { return Door(c, DDoor::doorRaise, c.arg[2]); }},
    {13, [](C c)
     { return Door(c, c.arg[2] != 0 ? DDoor::doorRaise : DDoor::doorOpen, c.arg[2], c.arg[3]); }},
    {20, [](C c) { return Floor(c, DFloor::floorLowerByValue, Units(c.arg[2])); }},
    {21, [](C c) { return Floor(c, DFloor::floorLowerToLowest); }},
    {22, [](C c) { return Floor(c, DFloor::floorLowerToNearest); }},
    {23, [](C c) { return Floor(c, DFloor::floorRaiseByValue, Units(c.arg[2])); }},
    {24, [](C c) { return Floor(c, DFloor::floorRaiseToHighest); }},
    {25, [](C c) { return Floor(c, DFloor::floorRaiseToNearest); }},
    {26, [](C c) { return Stairs(c, BUILD_DOWN, c.arg[3], c.arg[4], 0, USE_SPECIALS); }},
    {27, [](C c) { return Stairs(c, BUILD_UP, c.arg[3], c.arg[4], 0, USE_SPECIALS); }},
    {28, [](C c) { return Floor(c, DFloor::floorRaiseAndCrush, 0, c.arg[2] != 0); }},
    {29,
     [](C c) {
         // Building uses a single height from a2 and leaves the second at 0; opening, below, fills
         // the second from a3.
         return EV_DoPillar(DPillar::pillarBuild, c.arg[0], Speed(c.arg[1]), Units(c.arg[2]), 0,
                            true);
     }},
    {30,
     [](C c)
     {
         return EV_DoPillar(DPillar::pillarOpen, c.arg[0], Speed(c.arg[1]), Units(c.arg[2]),
                            Units(c.arg[3]), true);
     }},
    {31, [](C c) { return Stairs(c, BUILD_DOWN, 0, c.arg[3], 0, ARRIVE_TOGETHER); }},
    {32, [](C c) { return Stairs(c, BUILD_UP, 0, c.arg[3], 0, ARRIVE_TOGETHER); }},
    {35, [](C c) { return Floor(c, DFloor::floorRaiseByValue, EightUnits(c.arg[2])); }},
    {36, [](C c) { return Floor(c, DFloor::floorLowerByValue, EightUnits(c.arg[2])); }},
    {40, [](C c) { return Ceiling(c, DCeiling::ceilLowerByValue, Units(c.arg[2])); }},
    {41, [](C c) { return Ceiling(c, DCeiling::ceilRaiseByValue, Units(c.arg[2])); }},
    {42, [](C c) { return HalfSpeedCrusher(c, DCeiling::ceilCrushAndRaise); }},
    {43, [](C c) { return HalfSpeedCrusher(c, DCeiling::ceilLowerAndCrush); }},
    {44, [](C c) { return EV_CeilingCrushStop(c.arg[0]); }},
    {45, [](C c) { return HalfSpeedCrusher(c, DCeiling::ceilCrushRaiseAndStay); }},
    {60, [](C c) { return Lift(c, DPlat::platPerpetualRaise, c.arg[2], 0, LIFT_LIP); }},
    {61,
     [](C c)
     {
         // Reports success whether or not a lift was stopped, so a one-shot line is spent by its
         // first activation.
         EV_StopPlat(c.arg[0]);
         return true;
     }},
    {62, [](C c) { return Lift(c, DPlat::platDownWaitUpStay, c.arg[2], 0, LIFT_LIP); }},
    {63, [](C c) { return Lift(c, DPlat::platDownByValue, c.arg[2], EightUnits(c.arg[3])); }},
    {64, [](C c) { return Lift(c, DPlat::platUpWaitDownStay, c.arg[2]); }},
    {65, [](C c) { return Lift(c, DPlat::platUpByValue, c.arg[2], EightUnits(c.arg[3])); }},
    {66, [](C c) { return Floor(c, DFloor::floorLowerInstant, EightUnits(c.arg[2])); }},
    {67, [](C c) { return Floor(c, DFloor::floorRaiseInstant, EightUnits(c.arg[2])); }},
    {68, [](C c) { return Floor(c, DFloor::floorMoveToValue, SignedEightUnits(c)); }},
    {69, [](C c) { return Ceiling(c, DCeiling::ceilMoveToValue, SignedEightUnits(c)); }},
    {70, [](C c) { return c.thing != nullptr && EV_Teleport(c.arg[0], c.thing); }},
    {71, [](C c) { return c.thing != nullptr && EV_SilentTeleport(c.arg[0], c.line, c.thing); }},
    {72, Thrust},
    {73, Damage},
    {74, ExitToLevel},
    {75, EndGame},
    {110,
     [](C c)
     {
         EV_LightChange(c.arg[0], c.arg[1]);
         return true;
     }},
    {111,
     [](C c)
     {
         // Dimming is the same change with the sign turned. Because the result is held within
         // 0..255, a level of 100 lowered by 120 ends at 0.
         EV_LightChange(c.arg[0], -c.arg[1]);
         return true;
     }},
    {112,
     [](C c)
     {
         EV_LightTurnOn(c.arg[0], c.arg[1]);
         return true;
     }},
    {113,
     [](C c)
     {
         // Sectors that already have a light effect are skipped, yet the special still succeeds,
         // so a one-shot line can be used up without a visible change.
         EV_StartLightFading(c.arg[0], c.arg[1], c.arg[2]);
         return true;
     }},
    {114,
     [](C c)
     {
         EV_StartLightGlowing(c.arg[0], c.arg[1], c.arg[2], c.arg[3]);
         return true;
     }},
    {115,
     [](C c)
     {
         EV_StartLightFlickering(c.arg[0], c.arg[1], c.arg[2]);
         return true;
     }},
    {116,
     [](C c)
     {
         // The five-argument overload takes both light levels from the line; 232 calls the
         // three-argument one, which has only the bright and dark times.
         EV_StartLightStrobing(c.arg[0], c.arg[1], c.arg[2], c.arg[3], c.arg[4]);
         return true;
     }},
    {132, DestroyTagged},
    {183, [](C c) { return AlignFlats(c, 1, "Sector_AlignCeiling"); }},
    {184, [](C c) { return AlignFlats(c, 0, "Sector_AlignFloor"); }},
    {185, Rotate},
    {186, [](C c) { return Pan(c, &sector_t::ceiling_xoffs, &sector_t::ceiling_yoffs); }},
    {187, [](C c) { return Pan(c, &sector_t::floor_xoffs, &sector_t::floor_yoffs); }},
    {188, [](C c) { return Scale(c, &sector_t::ceiling_xscale, &sector_t::ceiling_yscale); }},
    {189, [](C c) { return Scale(c, &sector_t::floor_xscale, &sector_t::floor_yscale); }},
    {191, PlayerProperty},
    {192, [](C c) { return Ceiling(c, DCeiling::ceilLowerToHighestFloor); }},
    {193, [](C c) { return Ceiling(c, DCeiling::ceilLowerInstant, EightUnits(c.arg[2])); }},
    {194, [](C c) { return Ceiling(c, DCeiling::ceilRaiseInstant, EightUnits(c.arg[2])); }},
    {195, [](C c) { return TwoSpeedCrusher(c, DCeiling::ceilCrushRaiseAndStay); }},
    {196, [](C c) { return TwoSpeedCrusher(c, DCeiling::ceilCrushAndRaise); }},
    {197, [](C c) { return TwoSpeedCrusher(c, DCeiling::ceilCrushAndRaise, 1); }},
    {198, [](C c) { return Ceiling(c, DCeiling::ceilRaiseByValue, EightUnits(c.arg[2])); }},
    {199, [](C c) { return Ceiling(c, DCeiling::ceilLowerByValue, EightUnits(c.arg[2])); }},
    {200, GenericFloor},
    {201, GenericCeiling},
    {202, GenericDoor},
    {203, GenericLift},
    {204, GenericStairs},
    {205,
     [](C c)
     {
         // Here a3 is the silent setting and a4 the crush flag, so TwoSpeedCrusher, which reads
         // crush from a3, does not fit.
         return Crusher(c, DCeiling::ceilCrushAndRaise, Speed(c.arg[1]), Speed(c.arg[2]),
                        c.arg[4] != 0, c.arg[3] != 0 ? 2 : 0);
     }},
    {206, [](C c) { return Lift(c, DPlat::platDownWaitUpStay, c.arg[2], 0, c.arg[3]); }},
    {207, [](C c) { return Lift(c, DPlat::platPerpetualRaise, c.arg[2], 0, c.arg[3]); }},
    {208, [](C) { return true; }},
    // The server keeps one colour map, which every sector already has: colours change nothing.
    {212, [](C) { return true; }},
    {213, [](C) { return true; }},
    {214, SetDamage},
    {215,
     [](C c) {
         // The test comes first, so without an activator the teleport is never called and the
         // special fails.
         return c.thing != nullptr &&
                EV_SilentLineTeleport(c.line, c.thing, c.arg[1], c.arg[2] != 0);
     }},
    {216, SetGravity},
    {217, [](C c) { return Stairs(c, BUILD_UP, c.arg[3], c.arg[4], 0, 0); }},
    {221, ScrollSides},
    {228, [](C c) { return Lift(c, DPlat::platRaiseAndStay, 0, 0, 0, 1); }},
    {229, SetGoal},
    {230, [](C c) { return Lift(c, DPlat::platUpByValueStay, 0, EightUnits(c.arg[2]), 0, 2); }},
    {231, [](C c) { return EV_DoPlat(c.arg[0], c.line, DPlat::platToggle, 0, 0, 0, 0, 0); }},
    {232,
     [](C c)
     {
         EV_StartLightStrobing(c.arg[0], c.arg[1], c.arg[2]);
         return true;
     }},
    {233,
     [](C c)
     {
         EV_TurnTagLightsOff(c.arg[0]);
         return true;
     }},
    {234,
     [](C c)
     {
         // A level below 0 asks for the brightest neighbour of the first tagged sector instead of
         // a fixed value.
         EV_LightTurnOn(c.arg[0], -1);
         return true;
     }},
    {235, [](C c) { return EV_DoChange(c.line, 0, c.arg[0]); }},
    {236, [](C c) { return EV_DoChange(c.line, 1, c.arg[0]); }},
    {237, ChangeCamera},
    {238, [](C c) { return Floor(c, DFloor::floorRaiseToLowestCeiling); }},
    {239, [](C c) { return Floor(c, DFloor::floorRaiseAndChange, Units(c.arg[2])); }},
    {240, [](C c) { return Floor(c, DFloor::floorRaiseByTexture); }},
    {241, [](C c) { return Floor(c, DFloor::floorLowerAndChange); }},
    {242, [](C c) { return Floor(c, DFloor::floorLowerToHighest, Units(c.arg[2] - 128)); }},
    {243, [](C c) { return ExitTo(c, G_ExitLevel); }},
    {244, [](C c) { return ExitTo(c, G_SecretExitLevel); }},
    {245, [](C c) { return Elevator(c, DElevator::elevateUp); }},
    {246, [](C c) { return Elevator(c, DElevator::elevateCurrent); }},
    {247, [](C c) { return Elevator(c, DElevator::elevateDown); }},
    {248, Heal},
    {249, [](C c) { return Door(c, DDoor::doorCloseWaitOpen, Octics(c.arg[2])); }},
    {250, [](C c) { return EV_DoDonut(c.arg[0], Speed(c.arg[1]), Speed(c.arg[2])); }},
    {251,
     [](C c)
     {
         // The ceiling rises at the speed in a2, so it bypasses Ceiling, which would read a1. The
         // floor is tried, at the speed in a1, only if no ceiling was started; the special
         // succeeds if either one was.
         const fixed_t up = Speed(c.arg[2]);
         return EV_DoCeiling(DCeiling::ceilRaiseToHighest, c.line, c.arg[0], up, up, 0, false, 0,
                             0) ||
                Floor(c, DFloor::floorLowerToLowest);
     }},
    {252, [](C c) { return Ceiling(c, DCeiling::ceilRaiseToNearest); }},
    {253, [](C c) { return Ceiling(c, DCeiling::ceilLowerToLowest); }},
    {254, [](C c) { return Ceiling(c, DCeiling::ceilLowerToFloor); }},
    {255, [](C c) { return TwoSpeedCrusher(c, DCeiling::ceilCrushRaiseAndStay, 1); }},
};

// Every number the entries do not name does nothing and fails, among them those that act only
// at level start.
const std::array<LineSpecial, NUM_SPECIALS> TABLE = []
{
    // Filled with the failing function first, so that no slot is left without a valid pointer, and
    // then overwritten by the entries. ENTRIES is defined above and so is ready when this runs.
    std::array<LineSpecial, NUM_SPECIALS> table;
    table.fill([](C) { return false; });
    for (const Entry& entry : ENTRIES)
        table[size_t(entry.number)] = entry.run;
    return table;
}();
} // namespace

// The line must not be null and its special must lie in 0..255, since it indexes the table
// directly; the actor may be null. A special of 0, which is what a spent line holds, has no entry
// and returns false.
bool P_ExecuteLineSpecial(line_t* line, AActor* thing)
{
    return TABLE[line->special]({line, thing, line->args});
}
