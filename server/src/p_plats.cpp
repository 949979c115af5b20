// Lifts: floors that go down or up, wait and come back, perpetual and toggling lifts, and the
// stasis in which lifts of a tag can be frozen and resumed.
#include "p_plats.h"

#include <algorithm>
#include <optional>

#include "m_random.h"
#include "p_neighbours.h"
#include "p_setup.h"
#include "version.h"

// EV_DoPlat gives each free requested sector a DPlat whose range and first direction come from
// LiftRange, and RunThink works it as a state machine on m_Status. MoveUp and MoveDown step the
// floor, and Reached chooses between waiting and stasis at an end. The range is not worked out
// again, so neighbours that move later do not change it. EV_StopPlat and P_ActivateInStasis switch
// the state from outside by tag, with m_OldStatus keeping what to resume.
REGISTER_VERSION(p_plats_cpp);

IMPLEMENT_THINKER_CLASS(DPlat, DMovingFloor)

namespace
{
struct Range
{
    fixed_t low, high;
    DPlat::EPlatState status;
};

fixed_t LowestPlusLip(const sector_t* sec, fixed_t lip)
{
    // The present floor caps the result, so a lip cannot put the low end above the start: with the
    // lowest neighbour at 0 and a lip of 8, a floor at 64 goes down to 8, but one at 4 stays at 4.
    return std::min(P_AddHeight(P_FindLowestFloorSurrounding(sec), lip), sec->floorheight);
}

fixed_t HighestOrFloor(const sector_t* sec)
{
    return std::max(P_FindHighestFloorSurrounding(sec), sec->floorheight);
}

std::optional<Range> LiftRange(DPlat::EPlatType type, const sector_t* sec, fixed_t height,
                               fixed_t lip)
{
    const fixed_t floor = sec->floorheight;
    switch (type)
    {
    // Only this type draws a random number, one for each sector that gets a lift, to choose its
    // first direction.
    case DPlat::platPerpetualRaise:
        return Range{LowestPlusLip(sec, lip), HighestOrFloor(sec),
                     (P_Random() & 1) == 0 ? DPlat::down : DPlat::up};
    case DPlat::platDownWaitUpStay:
        return Range{LowestPlusLip(sec, lip), floor, DPlat::down};
    case DPlat::platUpWaitDownStay:
        return Range{floor, HighestOrFloor(sec), DPlat::up};
    case DPlat::platDownByValue:
        // Back up to where it started, like the other lifts that go down first.
        return Range{P_AddHeight(floor, -int64_t(height)), floor, DPlat::down};
    case DPlat::platUpByValue:
    case DPlat::platUpByValueStay:
        return Range{floor, P_AddHeight(floor, height), DPlat::up};
    case DPlat::platRaiseAndStay:
        return Range{floor, P_FindNextHighestFloor(sec, floor), DPlat::up};
    case DPlat::platToggle:
        // Here low is the ceiling height and high the starting floor, so the state called down
        // sends the floor to the ceiling and up brings it back.
        return Range{sec->ceilingheight, floor, DPlat::down};
    case DPlat::platDownToNearestFloor:
        return Range{P_AddHeight(P_FindNextLowestFloor(sec, floor), lip), floor, DPlat::down};
    case DPlat::platDownToLowestCeiling:
        return Range{std::min(P_FindLowestCeilingSurrounding(sec), floor), floor, DPlat::down};
    // An unknown type yields no range, and EV_DoPlat then leaves the sector untouched.
    default:
        return std::nullopt;
    }
}

bool EndsAtTop(DPlat::EPlatType type)
{
    return type == DPlat::platDownWaitUpStay || type == DPlat::platUpByValueStay ||
           type == DPlat::platRaiseAndStay || type == DPlat::platDownToNearestFloor ||
           type == DPlat::platDownToLowestCeiling;
}

bool EndsAtBottom(DPlat::EPlatType type)
{
    return type == DPlat::platUpWaitDownStay || type == DPlat::platUpByValue;
}

// Lifts that only rise end once they had to come down.
bool EndsWhenGoingDown(DPlat::EPlatType type)
{
    return type == DPlat::platUpByValueStay || type == DPlat::platRaiseAndStay;
}

DPlat::EPlatState Opposite(DPlat::EPlatState status)
{
    return status == DPlat::up ? DPlat::down : DPlat::up;
}

void TakeLineFloor(sector_t* sec, const line_t* line, int change)
{
    if (change == 0) return;
    if (line != nullptr) sec->floorpic = line->frontsector->floorpic;
    if (change == 1) sec->special = 0;
}
} // namespace

DPlat::DPlat(sector_t* sector) : DMovingFloor(sector) {}

void DPlat::RunThink()
{
    switch (m_Status)
    {
    case up:
        MoveUp();
        break;
    case down:
        MoveDown();
        break;
    // With a wait of 3, two calls only count, the third picks the direction and the fourth moves
    // the floor.
    case waiting:
        // A wait of 0 or less ends at once.
        if (m_Count > 0 && --m_Count > 0) break;
        m_Status = m_Sector->floorheight == m_Low ? up : down;
        break;
    case in_stasis:
        break;
    }
}

void DPlat::MoveUp()
{
    const EResult result = MovePlane(m_Speed, m_High, m_Crush, FLOOR, 1);
    // A blocked lift turns back at once, without waiting at the point where it was stopped.
    if (result == crushed && !m_Crush)
    {
        m_Count = m_Wait;
        m_Status = down;
    }
    else if (result == pastdest)
    {
        Reached(up);
        if (EndsAtTop(m_Type)) Destroy();
    }
}

void DPlat::MoveDown()
{
    if (MovePlane(m_Speed, m_Low, false, FLOOR, -1) == pastdest)
    {
        Reached(down);
        if (EndsAtBottom(m_Type)) Destroy();
    }
    // This applies after the first step down, wherever the floor is. These types are not among
    // those that end at the bottom, so Destroy is not called twice.
    if (EndsWhenGoingDown(m_Type)) Destroy();
}

void DPlat::Reached(EPlatState from)
{
    if (m_Type == platToggle)
    {
        // The end just reached is kept so that P_ActivateInStasis can send the toggle to the other
        // one: after down it goes up.
        m_OldStatus = from;
        m_Status = in_stasis;
        return;
    }
    m_Count = m_Wait;
    m_Status = waiting;
}

bool EV_DoPlat(int tag, line_t* line, DPlat::EPlatType type, fixed_t height, fixed_t speed,
               int32_t delay, int lip, int change)
{
    bool result = false;
    // Existing lifts are woken before new ones are made. A toggle reports success even if none was
    // frozen, while a perpetual lift counts only when newly created. Tag 0 wakes nothing.
    if (tag != 0 && (type == DPlat::platPerpetualRaise || type == DPlat::platToggle))
    {
        P_ActivateInStasis(tag);
        result = type == DPlat::platToggle;
    }
    const fixed_t lipHeight = P_ClampFixed(int64_t(lip) * FRACUNIT);
    P_ForEachRequestedSector(tag, line,
                             [&](int secnum)
                             {
                                 sector_t* sec = &sectors[secnum];
                                 if (sec->floordata != nullptr) return;
                                 const std::optional<Range> range =
                                     LiftRange(type, sec, height, lipHeight);
                                 if (!range) return;
                                 // The texture and special change only once the sector is known to
                                 // be free and the type to have a range.
                                 TakeLineFloor(sec, line, change);
                                 auto* plat = new DPlat(sec);
                                 plat->m_Tag = tag;
                                 plat->m_Type = type;
                                 plat->m_Wait = delay;
                                 plat->m_Speed = speed;
                                 plat->m_Low = range->low;
                                 plat->m_High = range->high;
                                 plat->m_Status = range->status;
                                 result = true;
                             });
    return result;
}

void EV_StopPlat(int tag)
{
    P_ForEachThinkerOf<DPlat>(
        [&](DPlat& plat)
        {
            // Waiting lifts freeze too and keep their remaining count. One already in stasis is
            // skipped, or its saved state would be overwritten with in_stasis and it could not
            // resume.
            if (plat.m_Tag != tag || plat.m_Status == DPlat::in_stasis) return;
            plat.m_OldStatus = plat.m_Status;
            plat.m_Status = DPlat::in_stasis;
        });
}

void P_ActivateInStasis(int tag)
{
    P_ForEachThinkerOf<DPlat>(
        [&](DPlat& plat)
        {
            if (plat.m_Tag != tag || plat.m_Status != DPlat::in_stasis) return;
            // A toggle frozen by EV_StopPlat on its way also turns round here, since its saved
            // state is the direction it was moving in.
            plat.m_Status =
                plat.m_Type == DPlat::platToggle ? Opposite(plat.m_OldStatus) : plat.m_OldStatus;
        });
}
