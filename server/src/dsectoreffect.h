// Sector effects: the thinkers that act on one sector each, the movers among them with the one
// step that moves a plane, what every mover request shares, and what clients are told of them.
#pragma once

#include <cstdint>

#include "dthinker.h"
#include "m_fixed.h"
#include "p_spec.h"
#include "r_defs.h"

class DSectorEffect : public DThinker
{
    DECLARE_CLASS(DSectorEffect, DThinker)
public:
    explicit DSectorEffect(sector_t* sector);
    // Leaves the sector free for the next effect.
    ~DSectorEffect() override;

protected:
    // Clears the sector's floor, ceiling and lighting links that still name this effect.
    void ReleaseLinks();

    sector_t* m_Sector;
};

class DMover : public DSectorEffect
{
    DECLARE_CLASS(DMover, DSectorEffect)
public:
    enum EResult
    {
        ok,       // moved a step
        crushed,  // something did not fit
        pastdest, // arrived
    };
    enum : int
    {
        FLOOR = 0,
        CEILING = 1,
    };

    // Marks the sector as moved, so clients joining later are sent its heights.
    explicit DMover(sector_t* sector);

    // One step of the floor (FLOOR) or the ceiling (CEILING) toward dest; direction -1 down, 1 up,
    // any other value does nothing. A blocked move is put back, except that a crushing floor
    // going up or ceiling going down keeps pressing; a rising ceiling never reports a misfit.
    EResult MovePlane(fixed_t speed, fixed_t dest, bool crush, int floorOrCeiling, int direction);
};

// Constructing one makes it the sector's floor mover.
class DMovingFloor : public DMover
{
    DECLARE_CLASS(DMovingFloor, DMover)
public:
    explicit DMovingFloor(sector_t* sector);
};

// Constructing one makes it the sector's ceiling mover.
class DMovingCeiling : public DMover
{
    DECLARE_CLASS(DMovingCeiling, DMover)
public:
    explicit DMovingCeiling(sector_t* sector);
};

// Where a mover heads: up (1) or down (-1), and the height it stops at.
struct MoverTarget
{
    int direction;
    fixed_t dest;
};

// Plane arithmetic in 64 bits, clamped to the fixed-point range: no height or speed wraps.
fixed_t P_ClampFixed(int64_t value);
fixed_t P_AddHeight(fixed_t height, int64_t offset);

// Calls act on every thinker of class T not yet destroyed, oldest first.
template <class T, class Act> void P_ForEachThinkerOf(Act act)
{
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
        if (thinker->IsKindOf(&T::StaticType)) act(*static_cast<T*>(thinker));
}

// Change bits of floors and ceilings: bits 0..1 the kind (0 none; 1 texture, special cleared;
// 2 texture and special; 3 texture only), bit 2 a neighbour at the target as the model instead
// of the trigger's front sector.
enum : int
{
    CHANGE_KIND_MASK = 3,
    CHANGE_NUMERIC_MODEL = 4,
};

// The sector a change copies: with the numeric bit the neighbour findNumeric finds at the
// target, else the line's front sector; null when no change is asked or there is no model.
template <class FindNumeric>
const sector_t* P_ChangeModel(int change, const line_t* line, FindNumeric findNumeric)
{
    if ((change & CHANGE_KIND_MASK) == 0) return nullptr;
    if (change & CHANGE_NUMERIC_MODEL) return findNumeric();
    return line != nullptr ? line->frontsector : nullptr;
}

// The type a change gives its mover, with the special it leaves on arrival: none, the model's,
// or (texture only) newSpecial untouched.
template <class Type>
Type P_ChangeType(int change, const sector_t* model, int16_t& newSpecial, Type clearsSpecial,
                  Type takesSpecial, Type textureOnly)
{
    switch (change & CHANGE_KIND_MASK)
    {
    case 1:
        newSpecial = 0;
        return clearsSpecial;
    case 2:
        newSpecial = model->special;
        return takesSpecial;
    default:
        return textureOnly;
    }
}

// Whether a floor mover drives the sector's floor; a lift's status and count, 0 and 0 for any
// other floor mover.
bool P_FloorMoverState(const sector_t& sector, int& status, int32_t& count);

// The sector of a request without a tag: the line's back sector number, or -1.
int P_ManualSector(const line_t* line);

// Calls act(sector number) for every sector with the tag, in order.
template <class Act> void P_ForEachTaggedSector(int tag, Act act)
{
    for (int32_t secnum = P_FindSectorFromTag(tag, -1); secnum >= 0;
         secnum = P_FindSectorFromTag(tag, secnum))
        act(secnum);
}

// The sectors a mover request names: with tag 0 the line's back sector alone (a manual use;
// none without a line or a back side), else every sector with the tag.
template <class Act> void P_ForEachRequestedSector(int tag, const line_t* line, Act act)
{
    if (tag != 0)
        P_ForEachTaggedSector(tag, act);
    else if (const int manual = P_ManualSector(line); manual >= 0)
        act(manual);
}
