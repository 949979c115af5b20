// Collision: whether an actor fits at a position, moves that obey the map's steps, drop-offs
// and walls, sliding along walls, teleport moves, floor friction and crushing sectors.
#include "p_map.h"

#include <cstdlib>

#include "c_cvars.h"
#include "c_output.h"
#include "d_modwerks.h"
#include "g_level.h"
#include "i_error.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_pickups.h"
#include "p_setup.h"
#include "version.h"

// Tests a mover's box against the blockmap and leaves the findings in the tm globals, spechit and
// floatok, which the callbacks share because the iterators hand them nothing but the item. A check
// resets that state to the centre's sector, then things and lines narrow it or refuse the move.
// P_TryMove copies the result into the actor, relinks it and only then crosses special lines.
// Sliding traces for the nearest blocking line, turns the momentum along it and moves through
// P_TryMove again. A further check overwrites the shared results, so take what is needed before
// starting one.
REGISTER_VERSION(p_map_cpp);

cvar_t var_friction("var_friction", "1", 0);

AActor* tmthing;
fixed_t tmx, tmy, tmz;
fixed_t tmbbox[BOXCOUNT];
fixed_t tmfloorz, tmceilingz, tmdropoffz;
sector_t* tmsector;
line_t* ceilingline;
bool floatok;
std::vector<line_t*> spechit;
fixed_t tmxmove, tmymove;

namespace
{
constexpr size_t FIRST_SPECHIT = 8;
// Two monster types that count as one species, so neither hurts the other by accident.
constexpr int32_t MT_KNIGHT = 15, MT_BRUISER = 17;
constexpr int32_t S_GIBS = 895;
constexpr int TELEFRAG_DAMAGE = 10000;
constexpr int CRUSH_DAMAGE = 10;
// Water this far above the floor still leaves an actor wading rather than swimming.
constexpr fixed_t WADE_HEIGHT = 6 * FRACUNIT;
constexpr fixed_t ICY_SLIDE_SPEED = 4 * FRACUNIT;
constexpr int MUD_MOMENTUM = 15000;
// A slide stops this far short of the wall so the next move does not start inside it.
constexpr fixed_t SLIDE_MARGIN = 0x800;

// Set by P_TeleportMove before its walk over the things, for PIT_StompThing to read.
bool TelefragAllowed;

// The slide in progress: the mover and the nearest blocking line found along its move.
AActor* slidemo;
fixed_t bestslidefrac, secondslidefrac;
line_t* bestslideline;
line_t* secondslideline;

bool IsDestroyed(const AActor* thing)
{
    return (thing->ObjectFlags & OF_Destroyed) != 0;
}

// Grows the list by hand so that each growth is reported: the ninth line finds the 8 places full
// and asks for 16. Clearing the list keeps its capacity, so later checks reuse the room.
void AddSpecHit(line_t* line)
{
    if (spechit.capacity() == 0) spechit.reserve(FIRST_SPECHIT);
    if (spechit.size() == spechit.capacity())
    {
        spechit.reserve(spechit.capacity() * 2);
        C_Print(PRINT_NORMAL, "MaxSpecialCross increased to %d\n",
                static_cast<int>(spechit.capacity()));
    }
    spechit.push_back(line);
}

// Calls func for every block of the box widened by margin, columns outer, rows inner.
template <typename Item>
bool BoxBlocksIterator(fixed_t margin, bool (*iterator)(int, int, bool (*)(Item*)),
                       bool (*func)(Item*))
{
    // The edges are widened in 64 bits, so a box near the limit of fixed_t does not wrap round to
    // the far side of the map. Blocks outside the map are harmless, as the iterators skip them.
    const int xl = P_BlockOf(static_cast<int64_t>(tmbbox[BOXLEFT]) - margin, bmaporgx);
    const int xh = P_BlockOf(static_cast<int64_t>(tmbbox[BOXRIGHT]) + margin, bmaporgx);
    const int yl = P_BlockOf(static_cast<int64_t>(tmbbox[BOXBOTTOM]) - margin, bmaporgy);
    const int yh = P_BlockOf(static_cast<int64_t>(tmbbox[BOXTOP]) + margin, bmaporgy);
    for (int bx = xl; bx <= xh; ++bx)
        for (int by = yl; by <= yh; ++by)
            if (!iterator(bx, by, func)) return false;
    return true;
}

// The state every position check starts from: the bounds of the sector of the centre.
void StartPositionCheck(AActor* thing, fixed_t x, fixed_t y, fixed_t z)
{
    tmthing = thing;
    tmx = x;
    tmy = y;
    tmz = z;
    tmbbox[BOXTOP] = y + thing->radius;
    tmbbox[BOXBOTTOM] = y - thing->radius;
    tmbbox[BOXLEFT] = x - thing->radius;
    tmbbox[BOXRIGHT] = x + thing->radius;
    tmsector = R_PointInSubsector(x, y)->sector;
    ceilingline = nullptr;
    // The centre's sector gives the first bounds; PIT_CheckLine can then only raise the floor,
    // lower the ceiling and lower the drop-off.
    tmfloorz = tmdropoffz = tmsector->floorheight;
    tmceilingz = tmsector->ceilingheight;
    // A new stamp makes P_BlockLinesIterator offer a line once per check, even when several blocks
    // list it.
    ++validcount;
    spechit.clear();
}

// Compares the two square boxes and ignores height. With radii of 16 and 20 units, centres 35
// apart on both axes overlap, while 36 on either axis is only a touch and does not count.
bool WithinReach(const AActor* thing)
{
    const fixed_t blockdist = thing->radius + tmthing->radius;
    return std::abs(thing->x - tmx) < blockdist && std::abs(thing->y - tmy) < blockdist;
}

// Deals 1 to 8 times the type's damage, so a base of 3 gives 3 to 24, then ends the charge.
// Returning false stops the walk and refuses the move.
bool SkullSlams(AActor* thing)
{
    const int damage = ((P_Random(tmthing->rndindex) % 8) + 1) * tmthing->info->damage;
    P_DamageMobj(thing, tmthing, tmthing, damage, MOD_UNKNOWN);
    tmthing->flags &= ~MF_SKULLFLY;
    tmthing->momx = tmthing->momy = tmthing->momz = 0;
    P_SetMobjState(tmthing, tmthing->info->spawnstate);
    return false;
}

bool SameSpecies(int32_t a, int32_t b)
{
    return a == b || (a == MT_KNIGHT && b == MT_BRUISER) || (a == MT_BRUISER && b == MT_KNIGHT);
}

int MissileMeansOfDeath(int32_t type)
{
    switch (type)
    {
    case MT_ROCKET:
        return MOD_ROCKET;
    case MT_PLASMA:
        return MOD_PLASMARIFLE;
    case MT_BFG:
        return MOD_BFG_BOOM;
    default:
        return MOD_UNKNOWN;
    }
}

// True lets the missile fly on, false stops it here. The height tests are strict, so a missile
// exactly level with the top of the thing still hits.
bool MissileHits(AActor* thing)
{
    if (tmthing->z > thing->z + thing->height) return true;
    if (tmthing->z + tmthing->height < thing->z) return true;
    AActor* shooter = tmthing->target.get();
    // A missile passes through its own shooter. Others of the shooter's species stop it unhurt,
    // unless the thing is a player or the map allows infighting.
    if (shooter != nullptr && SameSpecies(shooter->type, thing->type))
    {
        if (thing == shooter) return true;
        if (thing->player == nullptr && !miscinfo.infight) return false;
    }
    // Things that cannot be hurt stop the missile only if they are solid.
    if (!(thing->flags & MF_SHOOTABLE)) return !(thing->flags & MF_SOLID);
    if (tmthing->info->damage == 0) return false;
    const int damage = ((P_Random(tmthing->rndindex) % 8) + 1) * tmthing->info->damage;
    P_DamageMobj(thing, tmthing, shooter, damage, MissileMeansOfDeath(tmthing->type));
    return false;
}

bool PIT_CheckThing(AActor* thing)
{
    if (thing == tmthing || !(thing->flags & (MF_SOLID | MF_SPECIAL | MF_SHOOTABLE))) return true;
    if (!WithinReach(thing)) return true;
    if (tmthing->flags & MF_SKULLFLY) return SkullSlams(thing);
    if (tmthing->flags & MF_MISSILE) return MissileHits(thing);
    // Read before the touch, so the answer rests on the flags the thing had when it was met,
    // whatever the pickup does to them.
    const bool solid = (thing->flags & MF_SOLID) != 0;
    if ((thing->flags & MF_SPECIAL) && (tmthing->flags & MF_PICKUP))
        P_TouchSpecialThing(thing, tmthing);
    return !solid;
}

// The bounding boxes reject cheaply first; then -1 from P_BoxOnLineSide means that the corners lie
// on both sides, so the line really cuts the box.
bool BoxTouchesLine(const line_t& line)
{
    if (tmbbox[BOXRIGHT] <= line.bbox[BOXLEFT] || tmbbox[BOXLEFT] >= line.bbox[BOXRIGHT] ||
        tmbbox[BOXTOP] <= line.bbox[BOXBOTTOM] || tmbbox[BOXBOTTOM] >= line.bbox[BOXTOP])
        return false;
    return P_BoxOnLineSide(tmbbox, line) == -1;
}

bool PIT_CheckLine(line_t* line)
{
    if (!BoxTouchesLine(*line)) return true;
    // This test must precede P_LineOpening, which leaves opentop, openbottom and lowfloor from an
    // earlier line when there is no back sector.
    if (line->backsector == nullptr) return false;
    if (!(tmthing->flags & MF_MISSILE))
    {
        if (line->flags & ML_BLOCKING) return false;
        if ((line->flags & ML_BLOCKMONSTERS) && tmthing->player == nullptr) return false;
    }
    P_LineOpening(*line);
    if (opentop < tmceilingz)
    {
        tmceilingz = opentop;
        ceilingline = line;
    }
    if (openbottom > tmfloorz) tmfloorz = openbottom;
    if (lowfloor < tmdropoffz) tmdropoffz = lowfloor;
    // Lines are noted while the check is still running, so the list may hold some even when a
    // later line refuses the move. P_TryMove walks it only after success.
    if (line->special != 0) AddSpecHit(line);
    return true;
}

bool FitsVertically(const AActor* thing)
{
    if (tmceilingz - tmfloorz < thing->height) return false;
    // Set between the tests on purpose: floatok with a refused move means that the gap is tall
    // enough and the refusal came from the actor's height or from a drop-off.
    floatok = true;
    if (!(thing->flags & MF_TELEPORT))
    {
        if (tmceilingz - thing->z < thing->height) return false;
        if (tmfloorz - thing->z > MAXSTEPHEIGHT) return false;
    }
    // Measures the drop between the highest and the lowest floor touched. With floors at 64 and 32
    // the difference of 32 exceeds the 24 allowed, so a walker is refused.
    if (!(thing->flags & (MF_DROPOFF | MF_FLOAT)) && tmfloorz - tmdropoffz > MAXSTEPHEIGHT)
        return false;
    return true;
}

// Last crossed first. A special may run another check, which refills the list, so it is
// read by index against its live size; a special that removed the mover ends the walk.
void CrossSpecialLines(AActor* thing, fixed_t oldx, fixed_t oldy)
{
    for (size_t i = spechit.size(); i > 0;)
    {
        --i;
        if (i >= spechit.size()) continue;
        line_t* line = spechit[i];
        const int side = P_PointOnLineSide(thing->x, thing->y, *line);
        const int oldside = P_PointOnLineSide(oldx, oldy, *line);
        // The special is tested again because one crossed earlier in this walk may have cleared
        // it. The sides use the actor's present position, so a special that moves the actor
        // affects the lines still to come.
        if (side == oldside || line->special == 0) continue;
        P_CrossSpecialLine(static_cast<int>(line - lines), oldside, thing);
        if (IsDestroyed(thing)) return;
    }
}

// Height is not compared, so things above or below the spot are struck too. Without the right to
// telefrag, the first shootable thing in reach refuses the move before any damage is done.
bool PIT_StompThing(AActor* thing)
{
    if (!(thing->flags & MF_SHOOTABLE) || thing == tmthing) return true;
    if (!WithinReach(thing)) return true;
    if (!TelefragAllowed) return false;
    P_DamageMobj(thing, tmthing, tmthing, TELEFRAG_DAMAGE, MOD_TELEFRAG);
    return true;
}

// True lets the trace run on past a line that does not block, false ends it at the first one that
// does. The best fraction is kept across the traces of one search, so the nearest hit of them all
// wins.
bool PTR_SlideTraverse(intercept_t* in)
{
    if (!in->isaline) I_RaiseRecoverable("PTR_SlideTraverse: not a line?");
    line_t* line = in->d.line;
    if (line->backsector == nullptr)
    {
        // A one-sided line is ignored when the mover stands behind it.
        if (P_PointOnLineSide(slidemo->x, slidemo->y, *line) != 0) return true;
    }
    else
    {
        P_LineOpening(*line);
        if (openrange >= slidemo->height && opentop - slidemo->z >= slidemo->height &&
            openbottom - slidemo->z <= MAXSTEPHEIGHT)
            return true;
    }
    if (in->frac < bestslidefrac)
    {
        secondslidefrac = bestslidefrac;
        secondslideline = bestslideline;
        bestslidefrac = in->frac;
        bestslideline = line;
    }
    return false;
}

// An icy floor bounces a steep hit off the wall instead of killing the momentum into it.
bool SlidesOnIce()
{
    return P_ApproxDistance(tmxmove, tmymove) > ICY_SLIDE_SPEED && var_friction.value != 0 &&
           slidemo->z <= slidemo->floorz && P_GetFriction(slidemo, nullptr) > ORIG_FRICTION;
}

// Along an axis-parallel wall: across is the momentum into it, along the momentum beside it.
void HitStraightWall(bool icy, fixed_t& along, fixed_t& across)
{
    // Only a hit more into the wall than along it bounces: 8 units across and 4 along become -4
    // and 2. Any other hit loses the part into the wall and keeps the rest.
    if (icy && std::abs(across) > std::abs(along))
    {
        // The grunt of a hard bounce is the client's own sound: nothing to send.
        along /= 2;
        across = -across / 2;
        return;
    }
    across = 0;
}

// Angles are unsigned and wrap at a full circle, so delta is the turn from the wall's direction to
// the move's whatever their order.
void HitSlopedWall(const line_t& line, bool icy)
{
    angle_t lineangle = R_PointToAngle(0, 0, line.dx, line.dy);
    // From the back side the line is taken as running the other way, so delta is measured alike
    // from both sides.
    if (P_PointOnLineSide(slidemo->x, slidemo->y, line) == 1) lineangle += ANG180;
    const angle_t moveangle = R_PointToAngle(0, 0, tmxmove, tmymove);
    angle_t delta = moveangle - lineangle;
    // On ice, hits between 45 and 135 degrees to the wall are mirrored at half speed: 60 degrees
    // in leaves at about 60 degrees on the mover's own side.
    if (icy && delta > ANG45 && delta < 0x60000000)
    {
        const fixed_t movelen = P_ApproxDistance(tmxmove, tmymove) / 2;
        const angle_t direction = lineangle - delta - 10;
        tmxmove = FixedMul(movelen, finecosine[R_AngleToFine(direction)]);
        tmymove = FixedMul(movelen, finesine[R_AngleToFine(direction)]);
        return;
    }
    if (delta > ANG180) delta += ANG180;
    // Keeps only the part of the move that runs along the wall: 8 units at 60 degrees leave about
    // 4.
    const fixed_t movelen =
        FixedMul(P_ApproxDistance(tmxmove, tmymove), finecosine[R_AngleToFine(delta)]);
    tmxmove = FixedMul(movelen, finecosine[R_AngleToFine(lineangle)]);
    tmymove = FixedMul(movelen, finesine[R_AngleToFine(lineangle)]);
}

// Turns tmxmove, tmymove to run along the struck line.
void P_HitSlideLine(const line_t& line)
{
    const bool icy = SlidesOnIce();
    if (line.slopetype == ST_HORIZONTAL)
        HitStraightWall(icy, tmxmove, tmymove);
    else if (line.slopetype == ST_VERTICAL)
        HitStraightWall(icy, tmymove, tmxmove);
    else
        HitSlopedWall(line, icy);
}

// Finds the nearest line the actor's box runs into, by its leading and trailing corners.
void FindSlideLine(AActor* mo)
{
    const fixed_t leadx = mo->momx > 0 ? mo->x + mo->radius : mo->x - mo->radius;
    const fixed_t trailx = mo->momx > 0 ? mo->x - mo->radius : mo->x + mo->radius;
    const fixed_t leady = mo->momy > 0 ? mo->y + mo->radius : mo->y - mo->radius;
    const fixed_t traily = mo->momy > 0 ? mo->y - mo->radius : mo->y + mo->radius;
    // One more than a whole move, which no accepted hit can reach, so SlideOnce can tell that
    // nothing was found.
    bestslidefrac = FRACUNIT + 1;
    // Three corners are traced; the one that trails on both axes is left out.
    P_PathTraverse(leadx, leady, leadx + mo->momx, leady + mo->momy, PT_ADDLINES,
                   PTR_SlideTraverse);
    P_PathTraverse(trailx, leady, trailx + mo->momx, leady + mo->momy, PT_ADDLINES,
                   PTR_SlideTraverse);
    P_PathTraverse(leadx, traily, leadx + mo->momx, traily + mo->momy, PT_ADDLINES,
                   PTR_SlideTraverse);
}

// Tries the y part alone and, if that fails, the x part. The destroyed test keeps the second try
// away from a mover that the first one removed.
void StairStep(AActor* mo)
{
    if (!P_TryMove(mo, mo->x, mo->y + mo->momy) && !IsDestroyed(mo))
        P_TryMove(mo, mo->x + mo->momx, mo->y);
}

// Done ends the slide, Retry asks for another pass with the turned momentum, and StairStep gives
// up on the wall and tries the axes one by one.
enum class SlideResult
{
    Done,
    Retry,
    StairStep
};

SlideResult SlideOnce(AActor* mo)
{
    FindSlideLine(mo);
    if (bestslidefrac == FRACUNIT + 1) return SlideResult::StairStep;
    // The margin is a fraction of the move, 1/32 of it, not a map distance. A hit at 32768 gives
    // 30720, so the mover first goes 15/32 of the way.
    bestslidefrac -= SLIDE_MARGIN;
    if (bestslidefrac > 0)
    {
        const fixed_t newx = FixedMul(mo->momx, bestslidefrac);
        const fixed_t newy = FixedMul(mo->momy, bestslidefrac);
        if (!P_TryMove(mo, mo->x + newx, mo->y + newy)) return SlideResult::StairStep;
        if (IsDestroyed(mo)) return SlideResult::Done;
    }
    // What is left after the hit, with the margin dropped: for that hit at 32768, 65536 - 2048 -
    // 30720 = 32768, half of the move.
    fixed_t remaining = FRACUNIT - SLIDE_MARGIN - bestslidefrac;
    if (remaining > FRACUNIT) remaining = FRACUNIT;
    if (remaining <= 0) return SlideResult::Done;
    tmxmove = FixedMul(mo->momx, remaining);
    tmymove = FixedMul(mo->momy, remaining);
    P_HitSlideLine(*bestslideline);
    // Stored before the move is tried, so after Retry the next pass traces along the wall just
    // struck instead of into it again.
    mo->momx = tmxmove;
    mo->momy = tmymove;
    if (P_TryMove(mo, mo->x + tmxmove, mo->y + tmymove) || IsDestroyed(mo))
        return SlideResult::Done;
    return SlideResult::Retry;
}

// Where the sector has a height sector, standing at or below that sector's floor counts as well.
bool OnFrictionFloor(const AActor* mo, const sector_t* sector)
{
    if (mo->z <= sector->floorheight) return true;
    return sector->heightsec != nullptr && mo->z <= sector->heightsec->floorheight;
}

bool InWater(const AActor* mo)
{
    return (!(mo->flags & MF_NOGRAVITY) && mo->waterlevel > 1) ||
           (mo->waterlevel == 1 && mo->z > mo->floorz + WADE_HEIGHT);
}

void CrushThing(AActor* thing)
{
    P_DamageMobj(thing, nullptr, nullptr, CRUSH_DAMAGE, MOD_CRUSH);
    if (thing->flags & MF_NOBLOOD) return;
    // The blood is the crusher's own effect: clients see it from their own crushing.
    AActor* blood = new AActor(thing->x, thing->y, thing->z + thing->height / 2, MT_BLOOD);
    // Each random number is drawn in its own statement, because C++ does not fix which operand of
    // a subtraction is evaluated first. The difference lies between -255 and 255, which the shift
    // turns into just under 16 units either way.
    const int firstx = P_Random(blood->rndindex);
    blood->momx = (firstx - P_Random(blood->rndindex)) << 12;
    const int firsty = P_Random(blood->rndindex);
    blood->momy = (firsty - P_Random(blood->rndindex)) << 12;
}

// True when the actor is shootable and did not fit.
bool ChangeThing(AActor* thing, bool crunch)
{
    if (P_ThingHeightClip(thing)) return false;
    // Corpses are turned to gibs and shrunk to nothing, so they no longer hold up the sector. If
    // P_SetMobjState answers false, the actor is not touched again.
    if (thing->health <= 0)
    {
        if (!P_SetMobjState(thing, S_GIBS)) return false;
        thing->flags &= ~MF_SOLID;
        thing->height = 0;
        thing->radius = 0;
        return false;
    }
    if (thing->flags & MF_DROPPED)
    {
        thing->Destroy();
        return false;
    }
    if (!(thing->flags & MF_SHOOTABLE)) return false;
    // Damage falls on every fourth tic only, but the actor is reported as not fitting on the
    // others too.
    if (crunch && (LevelState.time & 3) == 0) CrushThing(thing);
    return true;
}

// Starts from the head at each call, so no pointer into the list is held while an actor is being
// changed. Nodes added meanwhile start unvisited and are found as well.
msecnode_t* FirstUnvisited(sector_t* sector)
{
    for (msecnode_t* node = sector->touching_thinglist; node != nullptr; node = node->m_snext)
        if (!node->visited) return node;
    return nullptr;
}
} // namespace

// Things come before lines, so pickups and damage can happen even if a wall then refuses the
// position. Actors are linked by their centre alone, hence the search widened by MAXRADIUS; with
// MF_NOCLIP the bounds are those of the centre's sector.
bool P_CheckPosition(AActor* thing, fixed_t x, fixed_t y)
{
    StartPositionCheck(thing, x, y, thing->z);
    if (thing->flags & MF_NOCLIP) return true;
    if (!BoxBlocksIterator(MAXRADIUS, P_BlockThingsIterator, PIT_CheckThing)) return false;
    return BoxBlocksIterator(0, P_BlockLinesIterator, PIT_CheckLine);
}

bool P_TryMove(AActor* thing, fixed_t x, fixed_t y)
{
    floatok = false;
    if (!P_CheckPosition(thing, x, y)) return false;
    if (!(thing->flags & MF_NOCLIP) && !FitsVertically(thing)) return false;
    // Unlinked first and linked again once x and y are set, since P_SetThingPosition picks the
    // sector and block from them. Specials are crossed last, when the actor already stands in its
    // new place.
    P_UnsetThingPosition(thing);
    const fixed_t oldx = thing->x;
    const fixed_t oldy = thing->y;
    thing->floorz = tmfloorz;
    thing->ceilingz = tmceilingz;
    thing->x = x;
    thing->y = y;
    P_SetThingPosition(thing);
    if (!(thing->flags & (MF_TELEPORT | MF_NOCLIP))) CrossSpecialLines(thing, oldx, oldy);
    return true;
}

bool P_ThingHeightClip(AActor* thing)
{
    // Must be read before floorz is replaced: an actor that stood on the floor rides it up or
    // down.
    const bool onfloor = thing->z == thing->floorz;
    P_CheckPosition(thing, thing->x, thing->y);
    thing->floorz = tmfloorz;
    thing->ceilingz = tmceilingz;
    if (onfloor)
        thing->z = thing->floorz;
    else if (thing->z + thing->height > thing->ceilingz)
        thing->z = thing->ceilingz - thing->height;
    return thing->ceilingz - thing->floorz >= thing->height;
}

// Only things are checked, not lines, so floorz and ceilingz come from the sector of the new
// centre alone. A refused move leaves the actor where it was.
bool P_TeleportMove(AActor* thing, fixed_t x, fixed_t y, fixed_t z, bool telefrag)
{
    StartPositionCheck(thing, x, y, z);
    TelefragAllowed =
        thing->player != nullptr || (LevelState.flags & LEVEL_MONSTERSTELEFRAG) != 0 || telefrag;
    if (!BoxBlocksIterator(MAXRADIUS, P_BlockThingsIterator, PIT_StompThing)) return false;
    P_MoveThing(thing, x, y, z);
    thing->floorz = tmfloorz;
    thing->ceilingz = tmceilingz;
    return true;
}

// Two passes let the mover slide along one wall and then along a second that it meets, as in a
// corner; after that only single-axis moves remain.
void P_SlideMove(AActor* mo)
{
    slidemo = mo;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const SlideResult result = SlideOnce(mo);
        if (result == SlideResult::Done) return;
        if (result == SlideResult::StairStep) break;
    }
    StairStep(mo);
}

// Goes through the actors whose boxes touch the sector, including those whose centre lies in
// another. The visited marks are cleared first, as an earlier call leaves them set.
bool P_ChangeSector(sector_t* sector, bool crunch)
{
    for (msecnode_t* node = sector->touching_thinglist; node != nullptr; node = node->m_snext)
        node->visited = false;
    bool nofit = false;
    // A change may remove the actor and its nodes, so the list is searched again each time.
    for (msecnode_t* node = FirstUnvisited(sector); node != nullptr; node = FirstUnvisited(sector))
    {
        node->visited = true;
        AActor* thing = node->m_thing;
        if (!(thing->flags & MF_NOBLOCKMAP) && ChangeThing(thing, crunch)) nofit = true;
    }
    return nofit;
}

int P_GetFriction(const AActor* mo, int* movefactor)
{
    int friction = ORIG_FRICTION;
    int factor = ORIG_FRICTION_FACTOR;
    if (InWater(mo))
    {
        // In water the centre's sector decides alone, and its movement factor is halved.
        const sector_t* sector = mo->subsector->sector;
        friction = sector->friction;
        factor = sector->movefactor >> 1;
    }
    else if (var_friction.value != 0 && !(mo->flags & (MF_NOGRAVITY | MF_NOCLIP)))
    {
        for (const msecnode_t* node = mo->touching_sectorlist; node != nullptr;
             node = node->m_tnext)
        {
            const sector_t* sector = node->m_sector;
            if (!(sector->special & FRICTION_MASK) || !OnFrictionFloor(mo, sector)) continue;
            // The lowest friction touched wins, but the first friction floor replaces the ordinary
            // value even if it is higher. An actor on both ice and mud therefore gets the mud, in
            // whichever order the nodes come.
            if (sector->friction < friction || friction == ORIG_FRICTION)
            {
                friction = sector->friction;
                factor = sector->movefactor;
            }
        }
    }
    if (movefactor != nullptr) *movefactor = factor;
    return friction;
}

int P_GetMoveFactor(const AActor* mo, int* friction)
{
    int movefactor = 0;
    const int found = P_GetFriction(mo, &movefactor);
    // Friction below the ordinary is mud, where an actor already moving gets a larger factor. The
    // limits are tested from the highest down: a momentum of 40000 is over 30000 but not 60000, so
    // the factor is multiplied by 4.
    if (found < ORIG_FRICTION)
    {
        const fixed_t momentum = P_ApproxDistance(mo->momx, mo->momy);
        if (momentum > MUD_MOMENTUM * 4)
            movefactor <<= 3;
        else if (momentum > MUD_MOMENTUM * 2)
            movefactor <<= 2;
        else if (momentum > MUD_MOMENTUM)
            movefactor <<= 1;
    }
    if (friction != nullptr) *friction = found;
    return movefactor;
}
