// Moving ceilings and crushers: ceilings with their many targets, ceilings that change texture
// and special on arrival, and crushers that can be stopped and restarted by tag.
#pragma once

#include <cstdint>

#include "dsectoreffect.h"

class DCeiling : public DMovingCeiling
{
    DECLARE_CLASS(DCeiling, DMovingCeiling)
public:
    enum ECeiling : int32_t
    {
        ceilLowerByValue,
        ceilRaiseByValue,
        ceilMoveToValue,
        ceilLowerToHighestFloor,
        ceilLowerInstant,
        ceilRaiseInstant,
        ceilCrushAndRaise,
        ceilLowerAndCrush,
        ceilCrushRaiseAndStay,
        ceilRaiseToNearest,
        ceilLowerToLowest,
        ceilLowerToFloor,
        ceilRaiseToHighest,
        ceilLowerToHighest,
        ceilRaiseToLowest,
        ceilLowerToNearest,
        ceilRaiseToHighestFloor,
        ceilRaiseToFloor,
        ceilRaiseByTexture,
        ceilLowerByTexture,
        genCeilingChg0, // arrival sets the ceiling texture and clears the special
        genCeilingChgT, // arrival sets the ceiling texture and the special
        genCeilingChg,  // arrival sets the ceiling texture only
    };

    explicit DCeiling(sector_t* sector);
    void RunThink() override;

    ECeiling m_Type = ceilLowerByValue;
    fixed_t m_BottomHeight = 0;
    fixed_t m_TopHeight = 0;
    fixed_t m_Speed = 0;  // current
    fixed_t m_Speed1 = 0; // going down
    fixed_t m_Speed2 = 0; // going up
    bool m_Crush = false;
    uint8_t m_Silent = 0;  // 0 normal sounds, 1 the stop sound only, 2 none
    int m_Direction = 0;   // -1 down, 0 in stasis, 1 up
    int16_t m_Texture = 0; // flat
    int16_t m_NewSpecial = 0;
    int32_t m_Tag = 0;
    int m_OldDirection = 0; // before the stop

private:
    void MoveUp();
    void MoveDown();
    // The texture and special of a change type, then the end.
    void Finish();
};

// Creates ceiling movers on the tagged sectors, or on the line's back sector for tag 0; true
// when at least one was created (always for a manual one). Stopped crushers of the tag resume.
bool EV_DoCeiling(DCeiling::ECeiling type, line_t* line, int tag, fixed_t speed, fixed_t speed2,
                  fixed_t height, bool crush, int silent, int change);
// Stops the moving ceilings of the tag; true if any.
bool EV_CeilingCrushStop(int tag);
// Stopped ceilings of the tag go on the way they went.
void P_ActivateInStasisCeiling(int tag);
