// Doors: ceilings that open, wait and close, opened by tag or by using the door's line, locked
// ones with a key, and the timed doors that sector specials start at level start.
#include "p_doors.h"

#include "p_lnspec.h"
#include "p_mobj.h"
#include "p_neighbours.h"
#include "p_setup.h"
#include "s_sound.h"
#include "version.h"

REGISTER_VERSION(p_doors_cpp);

IMPLEMENT_THINKER_CLASS(DDoor, DMovingCeiling)

namespace
{
// An open door stops this far below the lowest neighbouring ceiling.
constexpr fixed_t DOOR_LIP = 4 * FRACUNIT;
// Doors at least this fast sound heavier.
constexpr fixed_t FAST_DOOR_SPEED = 8 * FRACUNIT;
constexpr fixed_t TIMED_DOOR_SPEED = 2 * FRACUNIT;
constexpr int32_t CLOSE_IN_30_TICS = 30 * 35;
constexpr int32_t RAISE_IN_5_MINS_TICS = 5 * 60 * 35;

fixed_t OpenHeight(const sector_t* sector)
{
    const fixed_t lowest = P_FindLowestCeilingSurrounding(sector);
    return lowest == NO_LOWEST ? sector->ceilingheight : P_AddHeight(lowest, -DOOR_LIP);
}

// A raise door used again: a closing one reopens; an open or opening one is closed by a
// player using its line, while walking into it leaves it open.
bool RetriggerRaiseDoor(DDoor& door, const line_t* line, const AActor* thing)
{
    if (door.m_Direction == DDoor::CLOSING)
    {
        door.Start(DDoor::OPENING);
        return true;
    }
    if (!(line->flags & ML_ACT_USE)) return true;
    if (thing == nullptr || thing->player == nullptr) return false;
    door.Start(DDoor::CLOSING);
    return true;
}

// A door waiting 5 minutes is set up by its spawner alone; any other value is no door.
bool IsRequestType(DDoor::EVlDoor type)
{
    return type == DDoor::doorClose || type == DDoor::doorOpen || type == DDoor::doorRaise ||
           type == DDoor::doorCloseWaitOpen;
}

DDoor* DoorOf(sector_t* sector)
{
    DSectorEffect* mover = sector->ceilingdata;
    return mover != nullptr && mover->IsKindOf(&DDoor::StaticType) ? static_cast<DDoor*>(mover)
                                                                   : nullptr;
}
} // namespace

DDoor::DDoor(sector_t* sector, EVlDoor type, fixed_t speed, int32_t delay)
    : DMovingCeiling(sector), m_Type(type), m_Speed(speed), m_TopWait(delay)
{
    switch (type)
    {
    case doorOpen:
    case doorRaise:
        m_TopHeight = OpenHeight(sector);
        Start(OPENING);
        break;
    case doorCloseWaitOpen:
        m_TopHeight = sector->ceilingheight;
        Start(CLOSING);
        break;
    case doorClose:
        Start(CLOSING);
        break;
    case doorRaiseIn5Mins:
        break;
    }
}

void DDoor::Start(int direction)
{
    m_Direction = direction;
    const bool fast = m_Speed >= FAST_DOOR_SPEED;
    if (direction == OPENING)
        S_SectorSound(m_Sector, CHAN_BODY, fast ? "doors/dr2_open" : "doors/dr1_open", 1,
                      ATTN_NORM);
    else if (direction == CLOSING)
        S_SectorSound(m_Sector, CHAN_BODY, fast ? "doors/dr2_clos" : "doors/dr1_clos", 1,
                      ATTN_NORM);
}

void DDoor::RunThink()
{
    switch (m_Direction)
    {
    case WAITING:
    case INITIAL_WAIT:
        Wait();
        break;
    case CLOSING:
        Close();
        break;
    case OPENING:
        Open();
        break;
    }
}

// A wait of 0 or less ends at once.
void DDoor::Wait()
{
    if (m_TopCountdown > 0 && --m_TopCountdown > 0) return;
    if (m_Direction == INITIAL_WAIT)
    {
        if (m_Type != doorRaiseIn5Mins) return;
        m_Type = doorRaise;
        Start(OPENING);
    }
    else if (m_Type == doorRaise)
        Start(CLOSING);
    else if (m_Type == doorCloseWaitOpen)
        Start(OPENING);
}

void DDoor::Close()
{
    const EResult result = MovePlane(m_Speed, m_Sector->floorheight, false, CEILING, -1);
    if (result == pastdest)
    {
        if (m_Type == doorRaise || m_Type == doorClose)
            End();
        else if (m_Type == doorCloseWaitOpen)
        {
            m_Direction = WAITING;
            m_TopCountdown = m_TopWait;
        }
    }
    else if (result == crushed && m_Type != doorClose)
        Start(OPENING);
}

void DDoor::Open()
{
    if (MovePlane(m_Speed, m_TopHeight, false, CEILING, 1) != pastdest) return;
    if (m_Type == doorRaise)
    {
        m_Direction = WAITING;
        m_TopCountdown = m_TopWait;
    }
    else if (m_Type == doorOpen || m_Type == doorCloseWaitOpen)
        End();
}

void DDoor::End()
{
    ReleaseLinks();
    Destroy();
}

bool EV_DoDoor(DDoor::EVlDoor type, line_t* line, AActor* thing, int tag, fixed_t speed,
               int32_t delay, int lock)
{
    if (!IsRequestType(type)) return false;
    if (lock != 0 && thing != nullptr && !P_CheckKeys(thing->player, lock)) return false;
    if (tag != 0)
    {
        bool created = false;
        P_ForEachTaggedSector(tag,
                              [&](int secnum)
                              {
                                  sector_t* sec = &sectors[secnum];
                                  if (sec->ceilingdata != nullptr) return;
                                  new DDoor(sec, type, speed, delay);
                                  created = true;
                              });
        return created;
    }
    if (line == nullptr) return false;
    if (line->backsector == nullptr)
    {
        if (thing != nullptr) S_Sound(thing, CHAN_VOICE, "*grunt1", 1, ATTN_NORM);
        return false;
    }
    sector_t* sec = line->backsector;
    DDoor* door = DoorOf(sec);
    if (door != nullptr && door->m_Type == DDoor::doorRaise && type == DDoor::doorRaise)
        return RetriggerRaiseDoor(*door, line, thing);
    new DDoor(sec, type, speed, delay);
    return true;
}

void P_SpawnDoorCloseIn30(sector_t* sector)
{
    auto* door = new DDoor(sector, DDoor::doorRaise, TIMED_DOOR_SPEED, 0);
    // Blocked while closing, it goes back up to where it stood open.
    door->m_TopHeight = sector->ceilingheight;
    door->m_Direction = DDoor::WAITING;
    door->m_TopCountdown = CLOSE_IN_30_TICS;
    sector->special = 0;
}

void P_SpawnDoorRaiseIn5Mins(sector_t* sector)
{
    auto* door = new DDoor(sector, DDoor::doorRaiseIn5Mins, TIMED_DOOR_SPEED, VDOORWAIT);
    door->m_TopHeight = OpenHeight(sector);
    door->m_Direction = DDoor::INITIAL_WAIT;
    door->m_TopCountdown = RAISE_IN_5_MINS_TICS;
    sector->special = 0;
}
