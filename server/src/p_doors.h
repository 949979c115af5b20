// Doors: ceilings that open, wait and close, opened by tag or by using the door's line, locked
// ones with a key, and the timed doors that sector specials start at level start.
#pragma once

#include <cstdint>

#include "dsectoreffect.h"

class AActor;

constexpr fixed_t VDOORSPEED = 2 * FRACUNIT;
constexpr int32_t VDOORWAIT = 150;

class DDoor : public DMovingCeiling
{
    DECLARE_CLASS(DDoor, DMovingCeiling)
public:
    enum EVlDoor : int32_t
    {
        doorClose,
        doorOpen,
        doorRaise, // open, wait, close
        doorRaiseIn5Mins,
        doorCloseWaitOpen,
    };
    enum : int
    {
        CLOSING = -1,
        WAITING = 0,
        OPENING = 1,
        INITIAL_WAIT = 2,
    };

    DDoor(sector_t* sector, EVlDoor type, fixed_t speed, int32_t delay);
    void RunThink() override;
    // Sets the direction, with the sound of a door starting to move.
    void Start(int direction);

    EVlDoor m_Type;
    fixed_t m_TopHeight = 0;
    fixed_t m_Speed;
    int m_Direction = WAITING;
    int32_t m_TopWait;
    int32_t m_TopCountdown = 0;

private:
    void Wait();
    void Close();
    void Open();
    void End();
};

// With a tag, a door on every tagged sector with a free ceiling; without one, the door behind
// the used line, where a raise door already there reopens or closes. lock: the key it needs.
bool EV_DoDoor(DDoor::EVlDoor type, line_t* line, AActor* thing, int tag, fixed_t speed,
               int32_t delay, int lock);
// Sector specials at level start: an open door that closes after 30 s; a closed door that opens
// after 5 minutes, waits and closes. Both clear the sector's special.
void P_SpawnDoorCloseIn30(sector_t* sector);
void P_SpawnDoorRaiseIn5Mins(sector_t* sector);
