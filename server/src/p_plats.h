// Lifts: floors that go down or up, wait and come back, perpetual and toggling lifts, and the
// stasis in which lifts of a tag can be frozen and resumed.
#pragma once

#include <cstdint>

#include "dsectoreffect.h"

class DPlat : public DMovingFloor
{
    DECLARE_CLASS(DPlat, DMovingFloor)
public:
    enum EPlatState : int
    {
        up,
        down,
        waiting,
        in_stasis,
    };
    enum EPlatType : int32_t
    {
        platPerpetualRaise,
        platDownWaitUpStay,
        platUpWaitDownStay,
        platDownByValue,
        platUpByValue,
        platUpByValueStay,
        platRaiseAndStay,
        platToggle,
        platDownToNearestFloor,
        platDownToLowestCeiling,
    };

    explicit DPlat(sector_t* sector);
    void RunThink() override;

    fixed_t m_Speed = 0;
    fixed_t m_Low = 0;
    fixed_t m_High = 0;
    int32_t m_Wait = 0;
    int32_t m_Count = 0;
    EPlatState m_Status = up;
    EPlatState m_OldStatus = up;
    bool m_Crush = false;
    int32_t m_Tag = 0;
    EPlatType m_Type = platPerpetualRaise;

private:
    void MoveUp();
    void MoveDown();
    // At an end: a toggle rests in stasis, the others wait there.
    void Reached(EPlatState from);
};

// Lifts on the tagged sectors, or at most one on the line's back sector for tag 0; lip in whole
// units; change non-zero takes the line's front floor texture, 1 also clears the special.
bool EV_DoPlat(int tag, line_t* line, DPlat::EPlatType type, fixed_t height, fixed_t speed,
               int32_t delay, int lip, int change);
// Freezes the moving lifts of the tag.
void EV_StopPlat(int tag);
// Frozen lifts of the tag go on as before; a toggle goes the other way.
void P_ActivateInStasis(int tag);
