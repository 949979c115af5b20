// Scrollers: the thinkers that move wall and flat textures a little every tic and carry what
// stands on a conveyor floor, steady, in step with a control sector's movement, or speeding up.
#include "p_scroll.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "dsectoreffect.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "tables.h"
#include "version.h"

REGISTER_VERSION(p_scroll_cpp);

IMPLEMENT_THINKER_CLASS(DScroller, DThinker)

namespace
{
// A slope of 1 in fixed point becomes the last index of slopetoangle.
constexpr int SLOPE_SHIFT = 5;

// The scroller specials of the lines.
enum : int
{
    SCROLL_LEFT = 100,
    SCROLL_RIGHT = 101,
    SCROLL_UP = 102,
    SCROLL_DOWN = 103,
    SCROLL_BY_ARGS = 221,
    SCROLL_MODEL_WALLS = 222,
    SCROLL_FLOOR = 223,
    SCROLL_CEILING = 224,
    SCROLL_BY_OFFSETS = 225,
};
// Fixed-point units a speed argument counts in: 1/64 unit for walls, 1/32 unit for planes.
constexpr fixed_t WALL_SPEED_UNIT = 1024;
constexpr fixed_t PLANE_SPEED_UNIT = 2048;
// Plane speed arguments are stored with this bias.
constexpr int PLANE_SPEED_BIAS = 128;
// Bits of the second argument of 222..224: moved by the control sector, accelerating, speed
// taken from the line.
constexpr int BY_CONTROL = 3, ACCELERATES = 2, SPEED_OF_LINE = 4;
// Third argument of 223: only the carry, or the carry too when above.
constexpr int CARRY_ONLY = 1;

fixed_t ControlHeight(int32_t control)
{
    return sectors[control].floorheight + sectors[control].ceilingheight;
}

// The line's length from its longer axis and its slope; 0 for a line of no length.
fixed_t LineLength(const line_t& line)
{
    const int64_t ax = std::llabs(line.dx), ay = std::llabs(line.dy);
    const fixed_t hi = fixed_t(std::min<int64_t>(std::max(ax, ay), INT_MAX));
    const fixed_t lo = fixed_t(std::min<int64_t>(std::min(ax, ay), INT_MAX));
    if (hi == 0) return 0;
    const angle_t angle = slopetoangle[FixedDiv(lo, hi) >> SLOPE_SHIFT] + ANG90;
    return FixedDiv(hi, finesine[R_AngleToFine(angle)]);
}

struct Speed
{
    fixed_t dx, dy;
};

// (dx, dy) as a speed along the model line: x along it, y across it.
Speed AlongLine(fixed_t dx, fixed_t dy, const line_t& line)
{
    const fixed_t length = LineLength(line);
    if (length == 0) return {0, 0};
    return {-FixedDiv(FixedMul(dy, line.dy) + FixedMul(dx, line.dx), length),
            -FixedDiv(FixedMul(dx, line.dy) - FixedMul(dy, line.dx), length)};
}
} // namespace

DScroller::DScroller(EScrollType type, fixed_t dx, fixed_t dy, int32_t control, int32_t affectee,
                     bool accel)
    : m_Type(type), m_dx(dx), m_dy(dy), m_Affectee(affectee), m_Control(control),
      m_LastHeight(control != -1 ? ControlHeight(control) : 0), m_Accel(accel)
{
}

DScroller::DScroller(fixed_t dx, fixed_t dy, const line_t& model, int32_t control, bool accel)
    : DScroller(sc_side, 0, 0, control, model.sidenum[0], accel)
{
    const Speed speed = AlongLine(dx, dy, model);
    m_dx = speed.dx;
    m_dy = speed.dy;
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

namespace
{
// How a scroller of 222..224 moves: its speed, control sector and whether it accelerates.
struct Steering
{
    Speed speed;
    int32_t control;
    bool accel;
};

Steering SteeringOf(const line_t& line, int special)
{
    const int bits = line.args[1];
    Steering steering{{0, 0}, -1, false};
    if (bits & BY_CONTROL)
    {
        steering.control = int32_t(line.frontsector - sectors);
        steering.accel = (bits & ACCELERATES) != 0;
    }
    if (special == SCROLL_MODEL_WALLS || (bits & SPEED_OF_LINE))
        steering.speed = {line.dx >> SCROLL_SHIFT, line.dy >> SCROLL_SHIFT};
    else
        steering.speed = {(line.args[3] - PLANE_SPEED_BIAS) * PLANE_SPEED_UNIT,
                          (line.args[4] - PLANE_SPEED_BIAS) * PLANE_SPEED_UNIT};
    return steering;
}

void ScrollFrontSide(const line_t& line, fixed_t dx, fixed_t dy)
{
    new DScroller(DScroller::sc_side, dx, dy, -1, line.sidenum[0], false);
}

void ScrollModelWalls(const line_t& line, const Steering& steering)
{
    for (int32_t i = P_FindLineFromID(line.args[0], -1); i >= 0;
         i = P_FindLineFromID(line.args[0], i))
        if (&lines[i] != &line)
            new DScroller(steering.speed.dx, steering.speed.dy, lines[i], steering.control,
                          steering.accel);
}

void ScrollPlanes(DScroller::EScrollType type, int tag, fixed_t dx, fixed_t dy,
                  const Steering& steering)
{
    P_ForEachTaggedSector(tag,
                          [&](int32_t sector) {
                              new DScroller(type, dx, dy, steering.control, sector, steering.accel);
                          });
}

void ScrollFloor(const line_t& line, const Steering& steering)
{
    const Speed speed = steering.speed;
    if (line.args[2] != CARRY_ONLY)
        ScrollPlanes(DScroller::sc_floor, line.args[0], -speed.dx, speed.dy, steering);
    if (line.args[2] > 0)
        ScrollPlanes(DScroller::sc_carry, line.args[0], FixedMul(speed.dx, CARRYFACTOR),
                     FixedMul(speed.dy, CARRYFACTOR), steering);
}

// Makes the scrollers of the line's special; false when it is no scroller special.
bool SpawnScrollersOf(const line_t& line, int special)
{
    const int16_t* arg = line.args;
    switch (special)
    {
    case SCROLL_LEFT:
        ScrollFrontSide(line, arg[0] * WALL_SPEED_UNIT, 0);
        return true;
    case SCROLL_RIGHT:
        ScrollFrontSide(line, -arg[0] * WALL_SPEED_UNIT, 0);
        return true;
    case SCROLL_UP:
        ScrollFrontSide(line, 0, arg[0] * WALL_SPEED_UNIT);
        return true;
    case SCROLL_DOWN:
        ScrollFrontSide(line, 0, -arg[0] * WALL_SPEED_UNIT);
        return true;
    case SCROLL_BY_ARGS:
        if (arg[0] == 0)
            ScrollFrontSide(line, (arg[1] - arg[2]) * WALL_SPEED_UNIT,
                            (arg[4] - arg[3]) * WALL_SPEED_UNIT);
        return true;
    case SCROLL_MODEL_WALLS:
        ScrollModelWalls(line, SteeringOf(line, special));
        return true;
    case SCROLL_FLOOR:
        ScrollFloor(line, SteeringOf(line, special));
        return true;
    case SCROLL_CEILING:
    {
        const Steering steering = SteeringOf(line, special);
        ScrollPlanes(DScroller::sc_ceiling, arg[0], -steering.speed.dx, steering.speed.dy,
                     steering);
        return true;
    }
    case SCROLL_BY_OFFSETS:
    {
        const side_t& front = sides[line.sidenum[0]];
        ScrollFrontSide(line, -front.textureoffset, front.rowoffset);
        return true;
    }
    default:
        return false;
    }
}
} // namespace

void P_SpawnScrollers()
{
    for (int32_t i = 0; i < numlines; ++i)
    {
        line_t& line = lines[i];
        const int special = line.special;
        line.special = 0;
        if (!SpawnScrollersOf(line, special)) line.special = uint8_t(special);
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
