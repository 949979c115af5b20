// Sector effects: the thinkers that act on one sector each, the movers among them with the one
// step that moves a plane, what every mover request shares, and what clients are told of them.
#include "dsectoreffect.h"

#include <algorithm>
#include <cstdint>

#include "p_map.h"
#include "p_plats.h"
#include "p_setup.h"
#include "version.h"

// Moves sector planes step by step and keeps track of which effect owns a sector. Floor and
// ceiling movers enter themselves in the sector's links when constructed, and destruction clears
// those links again. In between, MovePlane changes the height, has P_ChangeSector test the fit and
// decides whether the step stands. The remaining functions do clamped height arithmetic and answer
// questions about a sector's floor mover or a line's back sector.
REGISTER_VERSION(dsectoreffect_cpp);

IMPLEMENT_THINKER_CLASS(DSectorEffect, DThinker)
IMPLEMENT_THINKER_CLASS(DMover, DSectorEffect)
IMPLEMENT_THINKER_CLASS(DMovingFloor, DMover)
IMPLEMENT_THINKER_CLASS(DMovingCeiling, DMover)

namespace
{
void ClearIfThis(DSectorEffect*& link, const DSectorEffect* effect)
{
    // A link already taken over by another effect is left alone.
    if (link == effect) link = nullptr;
}

fixed_t& PlaneHeight(sector_t& sector, int floorOrCeiling)
{
    return floorOrCeiling == DMover::FLOOR ? sector.floorheight : sector.ceilingheight;
}

// A rising floor stops at the ceiling and a lowering ceiling at the floor.
fixed_t LimitByOtherPlane(const sector_t& sector, fixed_t dest, int floorOrCeiling, int direction)
{
    // A floor sent up to 200 under a ceiling at 128 gets 128 as its target; opening moves keep
    // theirs.
    if (floorOrCeiling == DMover::FLOOR && direction > 0)
        return std::min(dest, sector.ceilingheight);
    if (floorOrCeiling == DMover::CEILING && direction < 0)
        return std::max(dest, sector.floorheight);
    return dest;
}

// Whether a blocked step stays where it pressed instead of being put back.
bool KeepsPressing(int floorOrCeiling, int direction, bool crush)
{
    // True for a floor going up (both sides true) and a ceiling going down (both false), the two
    // moves that narrow the gap.
    const bool closing = (floorOrCeiling == DMover::FLOOR) == (direction > 0);
    return closing && crush;
}
} // namespace

DSectorEffect::DSectorEffect(sector_t* sector) : m_Sector(sector) {}

DSectorEffect::~DSectorEffect()
{
    ReleaseLinks();
}

void DSectorEffect::ReleaseLinks()
{
    if (m_Sector == nullptr) return;
    ClearIfThis(m_Sector->floordata, this);
    ClearIfThis(m_Sector->ceilingdata, this);
    ClearIfThis(m_Sector->lightingdata, this);
}

DMover::DMover(sector_t* sector) : DSectorEffect(sector)
{
    // The sector is dereferenced here, so a mover needs a real one, although ReleaseLinks accepts
    // null.
    sector->moved = 1;
}

DMover::EResult DMover::MovePlane(fixed_t speed, fixed_t dest, bool crush, int floorOrCeiling,
                                  int direction)
{
    if (direction != -1 && direction != 1) return ok;
    fixed_t& height = PlaneHeight(*m_Sector, floorOrCeiling);
    const fixed_t old = height;
    dest = LimitByOtherPlane(*m_Sector, dest, floorOrCeiling, direction);
    // The sum is taken in 64 bits so that it cannot wrap before it is compared with dest.
    const int64_t next = int64_t(old) + int64_t(direction) * speed;
    // The comparison is strict: from 0 at speed 8 toward 16, the second step lands on 16 and
    // returns ok, and the third returns pastdest.
    if (direction < 0 ? next < dest : next > dest)
    {
        height = dest;
        if (P_ChangeSector(m_Sector, crush))
        {
            // The last step is put back even when crushing, and pastdest is still returned, so a
            // caller cannot take it as proof that the plane stands at dest.
            height = old;
            P_ChangeSector(m_Sector, crush);
        }
        return pastdest;
    }
    height = P_ClampFixed(next);
    const bool misfit = P_ChangeSector(m_Sector, crush);
    // Nothing stops a rising ceiling.
    if (!misfit || (floorOrCeiling == CEILING && direction > 0)) return ok;
    if (!KeepsPressing(floorOrCeiling, direction, crush))
    {
        height = old;
        // The height has changed again, so the sector is checked again; this second result does
        // not alter the answer.
        P_ChangeSector(m_Sector, crush);
    }
    return crushed;
}

DMovingFloor::DMovingFloor(sector_t* sector) : DMover(sector)
{
    sector->floordata = this;
}

DMovingCeiling::DMovingCeiling(sector_t* sector) : DMover(sector)
{
    sector->ceilingdata = this;
}

fixed_t P_ClampFixed(int64_t value)
{
    return fixed_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

fixed_t P_AddHeight(fixed_t height, int64_t offset)
{
    return P_ClampFixed(int64_t(height) + offset);
}

bool P_FloorMoverState(const sector_t& sector, int& status, int32_t& count)
{
    const DSectorEffect* mover = sector.floordata;
    // The link can hold an effect of another kind, so its type is checked first; on false, status
    // and count keep the caller's values.
    if (mover == nullptr || !mover->IsKindOf(&DMovingFloor::StaticType)) return false;
    status = 0;
    count = 0;
    if (mover->IsKindOf(&DPlat::StaticType))
    {
        const auto* plat = static_cast<const DPlat*>(mover);
        status = plat->m_Status;
        count = plat->m_Count;
    }
    return true;
}

int P_ManualSector(const line_t* line)
{
    if (line == nullptr || line->backsector == nullptr) return -1;
    // The pointer difference is the index into sectors, so backsector must point into that array.
    return int(line->backsector - sectors);
}
