// Scrollers: the thinkers that move wall and flat textures a little every tic and carry what
// stands on a conveyor floor, steady, in step with a control sector's movement, or speeding up.
#pragma once

#include <cstdint>

#include "dthinker.h"
#include "m_fixed.h"

struct line_t;

// Line speeds are scaled down by this shift; a carry moves what stands on a conveyor at 3/32 of
// the speed its texture scrolls.
constexpr int SCROLL_SHIFT = 5;
constexpr fixed_t CARRYFACTOR = 0x1800;

class DScroller : public DThinker
{
    DECLARE_CLASS(DScroller, DThinker)
public:
    enum EScrollType : int32_t
    {
        sc_side,
        sc_floor,
        sc_ceiling,
        sc_carry,
    };

    // affectee: a side number for sc_side, else a sector number; control -1 for none.
    DScroller(EScrollType type, fixed_t dx, fixed_t dy, int32_t control, int32_t affectee,
              bool accel);
    // Scrolls the model line's front side along the line: (dx, dy) turned into the line's own
    // directions and divided by its length. A line of no length scrolls nothing.
    DScroller(fixed_t dx, fixed_t dy, const line_t& model, int32_t control, bool accel);
    void RunThink() override;

    EScrollType m_Type;
    fixed_t m_dx, m_dy; // per tic
    int32_t m_Affectee;
    int32_t m_Control;
    fixed_t m_LastHeight;         // the control sector's floor + ceiling at the last think
    fixed_t m_vdx = 0, m_vdy = 0; // accumulated by an accelerating scroller
    bool m_Accel;

private:
    // The movement of this tic: scaled by the control sector's, accumulated when accelerating.
    void Step(fixed_t& dx, fixed_t& dy);
    void Carry(fixed_t dx, fixed_t dy) const;
};

// The side's scrollers take the new speeds, or the side gets one; both 0 removes them.
void P_SetSideScroller(int32_t side, fixed_t dx, fixed_t dy);

// The level-start pass over the lines: every scroller special makes its scrollers and leaves
// the line without a special; other lines keep theirs. Needs the tag chains.
void P_SpawnScrollers();
