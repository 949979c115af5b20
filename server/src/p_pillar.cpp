// Pillars: floor and ceiling moving toward each other until they meet, or apart from a closed
// sector, both arriving together.
#include "p_pillar.h"

#include <cstdlib>

#include "p_neighbours.h"
#include "p_setup.h"
#include "version.h"

// EV_DoPillar puts a DPillar on each tagged sector that can take one and fixes its targets and
// speeds at once; RunThink then only steps the two planes. The targets must be set before the
// speeds, which are worked out from them. The pillar destroys itself once both planes have
// arrived.
REGISTER_VERSION(p_pillar_cpp);

IMPLEMENT_THINKER_CLASS(DPillar, DMover)

namespace
{
void SetTargets(DPillar& pillar, const sector_t* sec, fixed_t height, fixed_t height2)
{
    const fixed_t floor = sec->floorheight;
    const fixed_t ceiling = sec->ceilingheight;
    if (pillar.m_Type == DPillar::pillarOpen)
    {
        pillar.m_FloorTarget =
            height != 0 ? P_AddHeight(floor, -int64_t(height)) : P_FindLowestFloorSurrounding(sec);
        pillar.m_CeilingTarget = height2 != 0
                                     ? P_AddHeight(ceiling, height2)
                                     : P_FoundOr(P_FindHighestCeilingSurrounding(sec), ceiling);
        return;
    }
    // Half the gap is added to the floor, so 32 and 128 units meet at 80. The gap is taken in 64
    // bits because extreme heights would overflow fixed_t.
    const fixed_t meet = height != 0 ? P_AddHeight(floor, height)
                                     : P_ClampFixed(floor + (int64_t(ceiling) - floor) / 2);
    pillar.m_FloorTarget = pillar.m_CeilingTarget = meet;
}

// The plane with the longer way moves at speed, the other slower so both arrive together.
void SetSpeeds(DPillar& pillar, const sector_t* sec, fixed_t speed)
{
    const fixed_t floorWay =
        P_ClampFixed(std::llabs(int64_t(pillar.m_FloorTarget) - sec->floorheight));
    const fixed_t ceilingWay =
        P_ClampFixed(std::llabs(int64_t(pillar.m_CeilingTarget) - sec->ceilingheight));
    // Dividing by the longer way keeps the derived speed within speed: ways of 96 for the floor
    // and 32 for the ceiling at speed 3 give the ceiling 3 * 32 / 96 = 1.
    if (ceilingWay < floorWay)
    {
        pillar.m_FloorSpeed = speed;
        pillar.m_CeilingSpeed = FixedDiv(FixedMul(speed, ceilingWay), floorWay);
    }
    else
    {
        pillar.m_CeilingSpeed = speed;
        pillar.m_FloorSpeed = FixedDiv(FixedMul(speed, floorWay), ceilingWay);
    }
}

bool CanTake(DPillar::EPillar type, const sector_t* sec)
{
    // The constructor would overwrite the pointer of a mover already on either plane.
    if (sec->floordata != nullptr || sec->ceilingdata != nullptr) return false;
    const bool closed = sec->floorheight == sec->ceilingheight;
    return type == DPillar::pillarBuild ? !closed : closed;
}
} // namespace

DPillar::DPillar(sector_t* sector) : DMover(sector)
{
    sector->floordata = this;
    sector->ceilingdata = this;
}

void DPillar::RunThink()
{
    const int towards = m_Type == pillarBuild ? 1 : -1;
    const EResult floor = MovePlane(m_FloorSpeed, m_FloorTarget, m_Crush, FLOOR, towards);
    const EResult ceiling = MovePlane(m_CeilingSpeed, m_CeilingTarget, m_Crush, CEILING, -towards);
    // Rounding in the slower speed can bring the planes in on different calls, so the pillar stays
    // until one call finds both there.
    if (floor == pastdest && ceiling == pastdest) Destroy();
}

bool EV_DoPillar(DPillar::EPillar type, int tag, fixed_t speed, fixed_t height, fixed_t height2,
                 bool crush)
{
    // CanTake would treat an unknown type as opening and SetTargets as building, so it is refused
    // before either sees it.
    if (type != DPillar::pillarBuild && type != DPillar::pillarOpen) return false;
    bool created = false;
    P_ForEachTaggedSector(tag,
                          [&](int secnum)
                          {
                              sector_t* sec = &sectors[secnum];
                              if (!CanTake(type, sec)) return;
                              auto* pillar = new DPillar(sec);
                              pillar->m_Type = type;
                              pillar->m_Crush = crush;
                              SetTargets(*pillar, sec, height, height2);
                              SetSpeeds(*pillar, sec, speed);
                              created = true;
                          });
    return created;
}
