// Moving floors: simple floors with their many targets, floors that change texture and special
// on arrival, stairs, donuts, changes without movement, and elevators moving both planes.
#pragma once

#include <cstdint>

#include "dsectoreffect.h"

class DFloor : public DMovingFloor
{
    DECLARE_CLASS(DFloor, DMovingFloor)
public:
    enum EFloor : int32_t
    {
        floorLowerToLowest,
        floorLowerToNearest,
        floorLowerToHighest,
        floorLowerByValue,
        floorRaiseByValue,
        floorRaiseToHighest,
        floorRaiseToNearest,
        floorRaiseAndCrush,
        floorReserved, // no target rule: EV_DoFloor refuses it
        floorLowerInstant,
        floorRaiseInstant,
        floorMoveToValue,
        floorRaiseToLowestCeiling,
        floorRaiseByTexture,
        floorLowerAndChange,
        floorRaiseAndChange,
        floorRaiseToLowest,
        floorRaiseToCeiling,
        floorLowerToLowestCeiling,
        floorLowerByTexture,
        floorLowerToCeiling,
        donutRaise,
        buildStair,
        waitStair,
        resetStair,
        genFloorChg0, // arrival sets the texture and clears the special
        genFloorChgT, // arrival sets the texture and the special
        genFloorChg,  // arrival sets the texture only
    };

    // Starts the floor's sound; the creator sets everything else.
    explicit DFloor(sector_t* sector);
    void RunThink() override;

    EFloor m_Type = floorLowerToLowest;
    bool m_Crush = false;
    int m_Direction = 0; // -1 down, 1 up
    int16_t m_NewSpecial = 0;
    int16_t m_Texture = 0;
    fixed_t m_FloorDestHeight = 0;
    fixed_t m_Speed = 0;
    int32_t m_ResetCount = 0; // tics until a stair step returns, 0 never
    fixed_t m_OrgHeight = 0;
    int32_t m_Delay = 0;
    int32_t m_PauseTime = 0;
    int32_t m_StepTime = 0;
    int32_t m_PerStepTime = 0;

private:
    // Stair pacing; false when the step rests this tic.
    bool StairStepDue();
    void Arrive();
    void ApplyChange();
};

// Moves floor and ceiling together, keeping the sector's height.
class DElevator : public DMover
{
    DECLARE_CLASS(DElevator, DMover)
public:
    enum EElevator : int32_t
    {
        elevateUp,
        elevateDown,
        elevateCurrent,
        elevateRaise,
        elevateLower,
    };

    // Becomes the sector's floor and ceiling mover.
    explicit DElevator(sector_t* sector);
    void RunThink() override;

    EElevator m_Type = elevateUp;
    int m_Direction = 0;
    fixed_t m_FloorDestHeight = 0;
    fixed_t m_CeilingDestHeight = 0;
    fixed_t m_Speed = 0;
};

// True when at least one floor mover was created; tag 0 moves the line's back sector; change
// as in CHANGE_KIND_MASK.
bool EV_DoFloor(DFloor::EFloor type, line_t* line, int tag, fixed_t speed, fixed_t height,
                bool crush, int change);
// direction 0 builds up, 1 down; usespecials 0 follows the lines, else the sector specials 26
// and 27 (2: every step arrives together).
bool EV_BuildStairs(int tag, int direction, line_t* line, fixed_t stairsize, fixed_t speed,
                    int delay, int reset, int igntxt, int usespecials);
bool EV_DoDonut(int tag, fixed_t pillarspeed, fixed_t slimespeed);
// changetype 0 copies the line's front sector, 1 the neighbour at the sector's floor height.
bool EV_DoChange(line_t* line, int changetype, int tag);
bool EV_DoElevator(line_t* line, DElevator::EElevator type, fixed_t speed, fixed_t height, int tag);
