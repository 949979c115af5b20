// Scrollers: the thinkers that move wall and flat textures a little every tic and carry what
// stands on a conveyor floor, steady, in step with a control sector's movement, or speeding up.
#include "p_scroll.h"

#include <climits>
#include <vector>

#include "dsectoreffect.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "version.h"

REGISTER_VERSION(p_scroll_cpp);

IMPLEMENT_THINKER_CLASS(DScroller, DThinker)

namespace
{
fixed_t ControlHeight(int32_t control)
{
    return sectors[control].floorheight + sectors[control].ceilingheight;
}
} // namespace

DScroller::DScroller(EScrollType type, fixed_t dx, fixed_t dy, int32_t control, int32_t affectee,
                     bool accel)
    : m_Type(type), m_dx(dx), m_dy(dy), m_Affectee(affectee), m_Control(control),
      m_LastHeight(control != -1 ? ControlHeight(control) : 0), m_Accel(accel)
{
}

void DScroller::Step(fixed_t& dx, fixed_t& dy)
{
    dx = m_dx;
    dy = m_dy;
    if (m_Control != -1)
    {
        const fixed_t height = ControlHeight(m_Control);
        const fixed_t delta = height - m_LastHeight;
        m_LastHeight = height;
        dx = FixedMul(dx, delta);
        dy = FixedMul(dy, delta);
    }
    if (m_Accel)
    {
        dx = m_vdx += dx;
        dy = m_vdy += dy;
    }
}

void DScroller::RunThink()
{
    fixed_t dx, dy;
    Step(dx, dy);
    if (dx == 0 && dy == 0) return;
    switch (m_Type)
    {
    case sc_side:
        sides[m_Affectee].textureoffset += dx;
        sides[m_Affectee].rowoffset += dy;
        break;
    case sc_floor:
        sectors[m_Affectee].floor_xoffs += dx;
        sectors[m_Affectee].floor_yoffs += dy;
        break;
    case sc_ceiling:
        sectors[m_Affectee].ceiling_xoffs += dx;
        sectors[m_Affectee].ceiling_yoffs += dy;
        break;
    case sc_carry:
        Carry(dx, dy);
        break;
    }
}

// What stands on the floor, or lies below the water of a transferred floor above it.
void DScroller::Carry(fixed_t dx, fixed_t dy) const
{
    const sector_t& sector = sectors[m_Affectee];
    const fixed_t floor = sector.floorheight;
    const fixed_t water = sector.heightsec != nullptr && sector.heightsec->floorheight > floor
                              ? sector.heightsec->floorheight
                              : INT_MIN;
    for (msecnode_t* node = sector.touching_thinglist; node != nullptr; node = node->m_snext)
    {
        AActor* thing = node->m_thing;
        if (thing->flags & MF_NOCLIP) continue;
        if ((!(thing->flags & MF_NOGRAVITY) && thing->z <= floor) || thing->z < water)
        {
            thing->momx += dx;
            thing->momy += dy;
        }
    }
}

void P_SetSideScroller(int32_t side, fixed_t dx, fixed_t dy)
{
    std::vector<DScroller*> found;
    P_ForEachThinkerOf<DScroller>(
        [&](DScroller& scroller)
        {
            if (scroller.m_Type == DScroller::sc_side && scroller.m_Affectee == side)
                found.push_back(&scroller);
        });
    if (dx == 0 && dy == 0)
    {
        for (DScroller* scroller : found)
            scroller->Destroy();
        return;
    }
    for (DScroller* scroller : found)
    {
        scroller->m_dx = dx;
        scroller->m_dy = dy;
    }
    if (found.empty()) new DScroller(DScroller::sc_side, dx, dy, -1, side, false);
}
