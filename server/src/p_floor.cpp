// Moving floors: simple floors with their many targets, floors that change texture and special
// on arrival, stairs, donuts, changes without movement, and elevators moving both planes.
#include "p_floor.h"

#include <algorithm>
#include <optional>

#include "p_neighbours.h"
#include "p_setup.h"
#include "s_sound.h"
#include "version.h"

// Starts movers that shift a sector's floor, or floor and ceiling together, and runs them tic by
// tic until they arrive. Apart from EV_DoChange, which edits sectors on the spot, the EV_
// functions pick sectors, pass over busy ones, work out a destination and direction, and fill in a
// new mover. RunThink then moves the plane, and arrival applies pending texture and special
// changes before the mover is destroyed. A set floordata or ceilingdata marks a sector as busy.
// Stairs also use stairlock and the prevsec and nextsec links, so that a finished step stays
// locked while others in its chain still move.
REGISTER_VERSION(p_floor_cpp);

IMPLEMENT_THINKER_CLASS(DFloor, DMovingFloor)
IMPLEMENT_THINKER_CLASS(DElevator, DMover)

namespace
{
// floorRaiseAndCrush stops this far below the ceiling: under a ceiling at 128 the floor rises to
// 120.
constexpr fixed_t CRUSH_GAP = 8 * FRACUNIT;
// Stairs built at exactly this speed along their lines crush what stands on them.
constexpr fixed_t CRUSHING_STAIR_SPEED = 4 * FRACUNIT;
// Stair links and locks: stairlock values and the end of a chain.
constexpr int32_t STAIR_MOVING = -2;
// Arrived, but another step of the chain still moves. A stairlock of 0 means free, so both this
// and STAIR_MOVING make StairBusy hold.
constexpr int32_t STAIR_DONE = -1;
// Negative, so FindOnStairChain takes it as the end of the chain.
constexpr int32_t NO_SECTOR = -1;
// Sector specials that shape stairs built by specials: the steps alternate between them.
constexpr int STAIR_SPECIAL_1 = 26;
constexpr int STAIR_SPECIAL_2 = 27;

// At most the sector's own ceiling, which also stands in when no neighbour has one.
fixed_t LowestCeilingAtMost(const sector_t* sec)
{
    return std::min(P_FindLowestCeilingSurrounding(sec), sec->ceilingheight);
}

// With no texture to measure, the result is 0, so a move by texture aims at the floor's present
// height.
fixed_t ShortestLowerOrNothing(const sector_t* sec)
{
    return P_FoundOr(P_FindShortestTextureAround(int(sec - sectors)), 0);
}

// The height is added only when the highest neighbour differs from the sector's own floor. With a
// floor at 64, a highest neighbour at 32 and height 8 the target is 40; with that neighbour also
// at 64 the target stays 64. With no neighbour the floor keeps its height.
fixed_t HighestPlusHeight(const sector_t* sec, fixed_t height)
{
    const fixed_t highest = P_FindHighestFloorSurrounding(sec);
    if (highest == NO_HIGHEST) return sec->floorheight;
    return highest != sec->floorheight ? P_AddHeight(highest, height) : highest;
}

// The direction follows from the type alone, except for floorMoveToValue, which compares heights.
// Types without a rule here, among them the stair, donut and genFloorChg types, give nullopt, and
// EV_DoFloor then creates no mover.
std::optional<MoverTarget> FloorTarget(DFloor::EFloor type, const sector_t* sec, fixed_t height)
{
    const fixed_t floor = sec->floorheight;
    const fixed_t ceiling = sec->ceilingheight;
    switch (type)
    {
    case DFloor::floorLowerToLowest:
    case DFloor::floorLowerAndChange:
        return MoverTarget{-1, P_FindLowestFloorSurrounding(sec)};
    case DFloor::floorLowerToNearest:
        return MoverTarget{-1, P_FindNextLowestFloor(sec, floor)};
    case DFloor::floorLowerToHighest:
        return MoverTarget{-1, HighestPlusHeight(sec, height)};
    case DFloor::floorLowerByValue:
    case DFloor::floorLowerInstant:
        // Widened before the negation, because the lowest fixed_t has no positive counterpart in
        // its own width.
        return MoverTarget{-1, P_AddHeight(floor, -int64_t(height))};
    case DFloor::floorRaiseByValue:
    case DFloor::floorRaiseInstant:
    case DFloor::floorRaiseAndChange:
        return MoverTarget{1, P_AddHeight(floor, height)};
    case DFloor::floorRaiseToHighest:
        return MoverTarget{1, P_FoundOr(P_FindHighestFloorSurrounding(sec), floor)};
    case DFloor::floorRaiseToNearest:
        return MoverTarget{1, P_FindNextHighestFloor(sec, floor)};
    case DFloor::floorRaiseAndCrush:
        return MoverTarget{1, P_AddHeight(LowestCeilingAtMost(sec), -CRUSH_GAP)};
    case DFloor::floorMoveToValue:
        // A height equal to the present floor counts as down.
        return MoverTarget{height > floor ? 1 : -1, height};
    case DFloor::floorRaiseToLowestCeiling:
        return MoverTarget{1, LowestCeilingAtMost(sec)};
    case DFloor::floorRaiseByTexture:
        return MoverTarget{1, P_AddHeight(floor, ShortestLowerOrNothing(sec))};
    case DFloor::floorRaiseToLowest:
        return MoverTarget{1, P_FindLowestFloorSurrounding(sec)};
    case DFloor::floorRaiseToCeiling:
        return MoverTarget{1, ceiling};
    case DFloor::floorLowerToLowestCeiling:
        return MoverTarget{-1, P_FoundOr(P_FindLowestCeilingSurrounding(sec), floor)};
    case DFloor::floorLowerByTexture:
        return MoverTarget{-1, P_AddHeight(floor, -int64_t(ShortestLowerOrNothing(sec)))};
    case DFloor::floorLowerToCeiling:
        return MoverTarget{-1, ceiling};
    default:
        return std::nullopt;
    }
}

// Tells SetUpChange whether the destination was taken from a ceiling, so that the model is looked
// up among ceilings at that height. floorRaiseAndCrush is left out, as it stops short of the
// ceiling.
bool TargetsACeiling(DFloor::EFloor type)
{
    return type == DFloor::floorRaiseToLowestCeiling || type == DFloor::floorRaiseToCeiling ||
           type == DFloor::floorLowerToLowestCeiling || type == DFloor::floorLowerToCeiling;
}

// The texture and special the floor takes on arrival, from a neighbour at its destination or
// from the line's front sector.
void SetUpChange(DFloor& floor, const line_t* line, int secnum, int change)
{
    // The lookup compares against m_FloorDestHeight and the type's own target rule, so both must
    // be set before this call, and m_Type may only be replaced afterwards.
    const sector_t* model =
        P_ChangeModel(change, line,
                      [&]
                      {
                          return TargetsACeiling(floor.m_Type)
                                     ? P_FindModelCeilingSector(floor.m_FloorDestHeight, secnum)
                                     : P_FindModelFloorSector(floor.m_FloorDestHeight, secnum);
                      });
    // Without a model the floor still moves, with its type and any change set up earlier left as
    // they are.
    if (model == nullptr) return;
    floor.m_Texture = model->floorpic;
    // Replaces the movement type by one that says what ApplyChange has to do. The destination,
    // direction, speed and crushing were fixed before, so the movement itself does not depend on
    // the old type any more.
    floor.m_Type = P_ChangeType(change, model, floor.m_NewSpecial, DFloor::genFloorChg0,
                                DFloor::genFloorChgT, DFloor::genFloorChg);
}

void StartFloor(sector_t* sec, int secnum, DFloor::EFloor type, const line_t* line,
                const MoverTarget& target, fixed_t speed, fixed_t height, bool crush, int change)
{
    auto* floor = new DFloor(sec);
    floor->m_Type = type;
    // Instant types take the whole distance as their speed: with height 32 a floor at 64 aims at
    // 32 and moves 32 a tic. The speed passed in is ignored for them.
    floor->m_Speed =
        type == DFloor::floorLowerInstant || type == DFloor::floorRaiseInstant ? height : speed;
    floor->m_Crush = type == DFloor::floorRaiseAndCrush && crush;
    floor->m_OrgHeight = sec->floorheight;
    floor->m_Direction = target.direction;
    floor->m_FloorDestHeight = target.dest;
    // The sector's own texture and special are stored first, so that arrival changes nothing when
    // no neighbour has its floor at the destination.
    if (type == DFloor::floorLowerAndChange)
    {
        floor->m_Texture = sec->floorpic;
        floor->m_NewSpecial = sec->special;
        if (const sector_t* model = P_FindModelFloorSector(target.dest, secnum))
        {
            floor->m_Texture = model->floorpic;
            floor->m_NewSpecial = model->special;
        }
    }
    // This type changes the sector at the start of the move, not on arrival, and needs a line to
    // copy from.
    if (type == DFloor::floorRaiseAndChange && line != nullptr)
    {
        sec->floorpic = line->frontsector->floorpic;
        sec->special = line->frontsector->special;
    }
    // Comes last: it reads the destination set above and may overwrite the texture, the special
    // and the type.
    SetUpChange(*floor, line, secnum, change);
}

// Walks the stair chain from the sector along link, at most once round the map, and gives the
// first sector after it for which found holds, or null.
template <class Found>
sector_t* FindOnStairChain(const sector_t& from, int32_t sector_t::*link, Found found)
{
    const sector_t* at = &from;
    // The bound ends the walk even if the links form a ring. The starting sector is not tested
    // unless the links lead back to it.
    for (int32_t steps = 0; steps < numsectors; ++steps)
    {
        const int32_t next = at->*link;
        if (next < 0 || next >= numsectors) return nullptr;
        sector_t& sector = sectors[next];
        if (found(sector)) return &sector;
        at = &sector;
    }
    return nullptr;
}

bool StepStillMoving(const sector_t& sector)
{
    return sector.stairlock == STAIR_MOVING;
}

// A visitor for FindOnStairChain: returning false keeps the walk going, so it clears the lock of
// each sector up to the chain's end.
bool Unlock(sector_t& sector)
{
    sector.stairlock = 0;
    return false;
}

// A step that arrived; when no step of its chain moves any more, the chain may be built again.
void ReleaseStairLock(sector_t& sector)
{
    // Arrive calls this for other floors too; a sector that is not a moving stair step is left
    // alone.
    if (sector.stairlock != STAIR_MOVING) return;
    // Marked before the search, so that this step does not count as moving if the links form a
    // ring. With steps A, B and C, the arrivals of A and B leave their locks at STAIR_DONE; when C
    // arrives, nothing moves any more and all three go back to 0.
    sector.stairlock = STAIR_DONE;
    if (FindOnStairChain(sector, &sector_t::prevsec, StepStillMoving) != nullptr ||
        FindOnStairChain(sector, &sector_t::nextsec, StepStillMoving) != nullptr)
        return;
    FindOnStairChain(sector, &sector_t::prevsec, Unlock);
    FindOnStairChain(sector, &sector_t::nextsec, Unlock);
    sector.stairlock = 0;
}

// Settings shared by all steps of one EV_BuildStairs call. Sizes and speeds are kept apart from
// the sign, which is direction: 1 up, -1 down.
struct StairRequest
{
    int direction;
    fixed_t stairsize;
    fixed_t speed;
    int32_t delay;
    int32_t reset;
    bool igntxt;
    int usespecials;
    // Tics of movement between two rests of m_Delay tics; 0 means the step never rests.
    int32_t perStepTime;
    bool crush;
};

// A step can be locked after its mover is gone, while the rest of the chain still moves, so both
// marks have to be tested.
bool StairBusy(const sector_t* sector)
{
    return sector->floordata != nullptr || sector->stairlock != 0;
}

void StartStep(sector_t* sec, const StairRequest& request, fixed_t dest, fixed_t speed)
{
    auto* floor = new DFloor(sec);
    floor->m_Type = DFloor::buildStair;
    floor->m_Direction = request.direction;
    floor->m_Crush = request.crush;
    floor->m_ResetCount = request.reset;
    floor->m_OrgHeight = sec->floorheight;
    floor->m_Delay = request.delay;
    floor->m_StepTime = floor->m_PerStepTime = request.perStepTime;
    floor->m_FloorDestHeight = dest;
    floor->m_Speed = speed;
}

// Steps built by specials all arrive together when asked to.
fixed_t StepSpeed(const sector_t* sec, const StairRequest& request, fixed_t dest)
{
    if (request.usespecials != 2) return request.speed;
    // Multiplying by the direction makes the distance positive for stairs that go down as well.
    // With a step size of 8 and speed 1, a step that has to rise 24 gets speed 3 and takes 8 tics,
    // just like the first step, which rises 8 at speed 1.
    const fixed_t rise =
        P_ClampFixed((int64_t(dest) - sec->floorheight) * int64_t(request.direction));
    return FixedDiv(FixedMul(request.speed, rise), request.stairsize);
}

// Along the lines: the back sector of a line the current step faces, with the first step's
// floor texture unless that is ignored. Every such sector counts a step, busy ones too.
sector_t* NextStepByLines(const sector_t* current, int16_t texture, const StairRequest& request,
                          fixed_t& height)
{
    for (int32_t i = 0; i < current->linecount; ++i)
    {
        const line_t* line = current->lines[i];
        // Only lines whose front side belongs to the current step lead onward, so the way the
        // lines face decides where the stair goes.
        if (!P_IsTwoSided(line) || line->frontsector != current) continue;
        sector_t* candidate = line->backsector;
        if (!request.igntxt && candidate->floorpic != texture) continue;
        // The height is the caller's running value and grows before the busy test. Building up by
        // 8 from a step at 8, a busy sector uses up 16 and the next free one is built at 24.
        height = P_AddHeight(height, int64_t(request.direction) * request.stairsize);
        if (!StairBusy(candidate)) return candidate;
    }
    return nullptr;
}

// Appends the step to the chain and locks it. The end mark must be set anew, since nextsec may
// still hold a link from an earlier stair.
void LinkStep(sector_t* current, sector_t* step)
{
    current->nextsec = int32_t(step - sectors);
    step->prevsec = int32_t(current - sectors);
    step->nextsec = NO_SECTOR;
    step->stairlock = STAIR_MOVING;
}

// Along the sector specials: each step's neighbour with the other stair special; busy ones
// are passed through. Bounded, so a ring of busy sectors ends the stair.
void BuildBySpecials(sector_t* first, const StairRequest& request, fixed_t height)
{
    sector_t* current = first;
    const sector_t* previous = nullptr;
    for (int32_t searched = 0; searched < numsectors; ++searched)
    {
        // Only the low byte of the special is compared. A first sector with neither stair special
        // looks for STAIR_SPECIAL_1.
        const int wanted =
            (current->special & 0xFF) == STAIR_SPECIAL_1 ? STAIR_SPECIAL_2 : STAIR_SPECIAL_1;
        sector_t* candidate = P_NextSpecialSector(current, wanted, previous);
        if (candidate == nullptr) return;
        // A busy sector counts as a step in height but gets no mover, so the steps beyond it keep
        // the height they would have had.
        height = P_AddHeight(height, int64_t(request.direction) * request.stairsize);
        if (!StairBusy(candidate))
        {
            LinkStep(current, candidate);
            StartStep(candidate, request, height, StepSpeed(candidate, request, height));
        }
        previous = current;
        current = candidate;
    }
}

void BuildByLines(sector_t* first, const StairRequest& request, fixed_t height)
{
    sector_t* current = first;
    // The texture of the first sector is compared all the way along, not that of the step before.
    const int16_t texture = first->floorpic;
    for (int32_t built = 0; built < numsectors; ++built)
    {
        sector_t* step = NextStepByLines(current, texture, request, height);
        if (step == nullptr) return;
        LinkStep(current, step);
        StartStep(step, request, height, request.speed);
        // The new step is already locked, so the search cannot pick it again and the stair cannot
        // run back over itself.
        current = step;
    }
}

// The first sector must be free, which EV_BuildStairs checks. It is locked and started before the
// others are searched, so a stair that leads back to it finds it busy. It moves by one step size
// at the plain speed, even when the later steps get speeds of their own.
void BuildStair(sector_t* first, const StairRequest& request)
{
    first->prevsec = first->nextsec = NO_SECTOR;
    first->stairlock = STAIR_MOVING;
    const fixed_t height =
        P_AddHeight(first->floorheight, int64_t(request.direction) * request.stairsize);
    StartStep(first, request, height, request.speed);
    if (request.usespecials == 0)
        BuildByLines(first, request, height);
    else
        BuildBySpecials(first, request, height);
}

// Relies on elevateUp being the first and elevateLower the last value of the enum. It takes an int
// so that a number from outside the enum can be tested.
bool IsElevatorType(int type)
{
    return type >= DElevator::elevateUp && type <= DElevator::elevateLower;
}

void SetElevatorTargets(DElevator& elevator, const sector_t* sec, const line_t* line,
                        fixed_t height)
{
    const fixed_t floor = sec->floorheight;
    const fixed_t ceiling = sec->ceilingheight;
    fixed_t dest = floor;
    switch (elevator.m_Type)
    {
    case DElevator::elevateUp:
        dest = P_FindNextHighestFloor(sec, floor);
        break;
    case DElevator::elevateDown:
        dest = P_FindNextLowestFloor(sec, floor);
        break;
    case DElevator::elevateCurrent:
        // Needs a line; EV_DoElevator turns this type down without one.
        dest = line->frontsector->floorheight;
        break;
    case DElevator::elevateRaise:
        dest = P_AddHeight(floor, height);
        break;
    case DElevator::elevateLower:
        dest = P_AddHeight(floor, -int64_t(height));
        break;
    }
    // For elevateCurrent the heights decide, and an equal height counts as down. The other types
    // carry their direction in themselves.
    const bool up =
        elevator.m_Type == DElevator::elevateCurrent
            ? dest > floor
            : elevator.m_Type == DElevator::elevateUp || elevator.m_Type == DElevator::elevateRaise;
    elevator.m_Direction = up ? 1 : -1;
    elevator.m_FloorDestHeight = dest;
    const bool byValue =
        elevator.m_Type == DElevator::elevateRaise || elevator.m_Type == DElevator::elevateLower;
    // Otherwise the ceiling keeps its distance from the floor: with floor 0, ceiling 128 and a
    // destination of 64 the ceiling goes to 192. By value, both planes are shifted by the same
    // height.
    elevator.m_CeilingDestHeight =
        byValue ? P_AddHeight(ceiling, int64_t(elevator.m_Direction) * height)
                : P_AddHeight(dest, int64_t(ceiling) - floor);
}
} // namespace

DFloor::DFloor(sector_t* sector) : DMovingFloor(sector)
{
    S_SectorSound(sector, CHAN_BODY, "plats/pt1_mid", 1, ATTN_NORM);
}

void DFloor::RunThink()
{
    if ((m_Type == buildStair || m_Type == waitStair) && !StairStepDue()) return;
    // Tested after StairStepDue, which may just have turned a waiting step into a returning one
    // that has to move.
    if (m_Type == waitStair) return;
    // Any result other than pastdest leaves the mover in place to try again next tic.
    if (MovePlane(m_Speed, m_FloorDestHeight, m_Crush, FLOOR, m_Direction) == pastdest) Arrive();
}

bool DFloor::StairStepDue()
{
    // The count runs from the step's creation, through movement and rests alike. When it reaches 0
    // the step heads back to its old height, even if it had not yet arrived. As resetStair it no
    // longer comes through here, so it returns without rests.
    if (m_ResetCount > 0 && --m_ResetCount == 0)
    {
        m_Type = resetStair;
        m_Direction = -m_Direction;
        m_FloorDestHeight = m_OrgHeight;
    }
    if (m_PauseTime > 0)
    {
        --m_PauseTime;
        return false;
    }
    // The step still moves in the tic that starts a rest. With m_PerStepTime 8 and m_Delay 5 it
    // moves for 8 tics, rests for 5, and so on. With m_StepTime at 0 this never applies.
    if (m_StepTime > 0 && --m_StepTime == 0)
    {
        m_PauseTime = m_Delay;
        m_StepTime = m_PerStepTime;
    }
    return true;
}

// A stair step with a reset count left stays alive as waitStair, and its mover keeps the sector
// busy. Steps without a reset, returning steps and all other floors are finished here.
void DFloor::Arrive()
{
    S_SectorSound(m_Sector, CHAN_BODY, "plats/pt1_stop", 1, ATTN_NORM);
    if (m_Type == buildStair) m_Type = waitStair;
    if (m_Type != waitStair || m_ResetCount == 0)
    {
        ApplyChange();
        ReleaseLinks();
        Destroy();
    }
    // Needed for waiting steps as well, because the chain is unlocked by its last arrival, not by
    // the end of its movers.
    ReleaseStairLock(*m_Sector);
}

void DFloor::ApplyChange()
{
    // donutRaise counts only on the way up and floorLowerAndChange only on the way down.
    // genFloorChg changes the texture but keeps the special.
    const bool changesSpecial =
        m_Type == genFloorChg0 || m_Type == genFloorChgT ||
        (m_Direction > 0 ? m_Type == donutRaise : m_Type == floorLowerAndChange);
    if (changesSpecial) m_Sector->special = m_NewSpecial;
    if (changesSpecial || m_Type == genFloorChg) m_Sector->floorpic = m_Texture;
}

DElevator::DElevator(sector_t* sector) : DMover(sector)
{
    // Takes both slots, so that floors, stairs, donuts and further elevators pass over this sector
    // while it moves.
    sector->floordata = this;
    sector->ceilingdata = this;
}

// Down the ceiling leads and up the floor, so the two never close on each other.
void DElevator::RunThink()
{
    const int first = m_Direction < 0 ? CEILING : FLOOR;
    const int second = first == FLOOR ? CEILING : FLOOR;
    auto destOf = [this](int plane)
    { return plane == FLOOR ? m_FloorDestHeight : m_CeilingDestHeight; };
    const EResult result = MovePlane(m_Speed, destOf(first), false, first, m_Direction);
    // The second plane follows only if the first one could move, so a blocked elevator does not
    // change the sector's height. Both planes travel the same way at the same speed, and the first
    // one's arrival ends the move.
    if (result == ok || result == pastdest)
        MovePlane(m_Speed, destOf(second), false, second, m_Direction);
    if (result != pastdest) return;
    ReleaseLinks();
    Destroy();
}

bool EV_DoFloor(DFloor::EFloor type, line_t* line, int tag, fixed_t speed, fixed_t height,
                bool crush, int change)
{
    bool created = false;
    P_ForEachRequestedSector(
        tag, line,
        [&](int secnum)
        {
            sector_t* sec = &sectors[secnum];
            if (sec->floordata != nullptr) return;
            const std::optional<MoverTarget> target = FloorTarget(type, sec, height);
            // Checked before anything is created, so a type without a target leaves the sector
            // untouched.
            if (!target) return;
            StartFloor(sec, secnum, type, line, *target, speed, height, crush, change);
            created = true;
        });
    return created;
}

bool EV_BuildStairs(int tag, int direction, line_t* line, fixed_t stairsize, fixed_t speed,
                    int delay, int reset, int igntxt, int usespecials)
{
    // The speed divides the step size below to give the tics per step.
    if (speed == 0) return false;
    const StairRequest request{direction == 0 ? 1 : -1,
                               stairsize,
                               speed,
                               delay,
                               reset,
                               igntxt != 0,
                               usespecials,
                               FixedDiv(stairsize, speed) >> FRACBITS,
                               usespecials == 0 && speed == CRUSHING_STAIR_SPEED};
    bool created = false;
    P_ForEachRequestedSector(tag, line,
                             [&](int secnum)
                             {
                                 sector_t* sec = &sectors[secnum];
                                 // Also passes over a tagged sector that an earlier stair of this
                                 // same call has taken in as a step.
                                 if (StairBusy(sec)) return;
                                 BuildStair(sec, request);
                                 created = true;
                             });
    return created;
}

bool EV_DoDonut(int tag, fixed_t pillarspeed, fixed_t slimespeed)
{
    bool activated = false;
    P_ForEachTaggedSector(tag,
                          [&](int secnum)
                          {
                              sector_t* s1 = &sectors[secnum];
                              if (s1->floordata != nullptr) return;
                              // Set once a tagged sector with a free floor is found, so the result
                              // can be true even if the sectors around it allow no donut.
                              activated = true;
                              sector_t* s2 =
                                  s1->linecount > 0 ? P_NeighbourSector(s1->lines[0], s1) : nullptr;
                              // The pool's floor is busy: the donut would need a second mover on
                              // it.
                              if (s2 == nullptr || s2->floordata != nullptr) return;
                              // The first two-sided line of the pool with something other than the
                              // pillar behind it gives the height and texture that both movers
                              // work from.
                              const sector_t* s3 = nullptr;
                              for (int32_t i = 0; i < s2->linecount && s3 == nullptr; ++i)
                              {
                                  const line_t* l = s2->lines[i];
                                  if (P_IsTwoSided(l) && l->backsector != s1) s3 = l->backsector;
                              }
                              if (s3 == nullptr) return;
                              // Pool and pillar meet at the height of s3: with the pillar at 128,
                              // the pool at -8 and s3 at 0, the pool rises to 0 and the pillar
                              // sinks to 0. On arrival the pool takes the texture of s3 and loses
                              // its special.
                              auto* slime = new DFloor(s2);
                              slime->m_Type = DFloor::donutRaise;
                              slime->m_Direction = 1;
                              slime->m_Speed = slimespeed;
                              slime->m_FloorDestHeight = s3->floorheight;
                              slime->m_Texture = s3->floorpic;
                              slime->m_NewSpecial = 0;
                              auto* pillar = new DFloor(s1);
                              // The destination is set by hand below, so the type's own target
                              // rule is not used; the type only makes sure that arrival changes
                              // neither texture nor special.
                              pillar->m_Type = DFloor::floorLowerToNearest;
                              pillar->m_Direction = -1;
                              pillar->m_Speed = pillarspeed;
                              pillar->m_FloorDestHeight = s3->floorheight;
                          });
    return activated;
}

bool EV_DoChange(line_t* line, int changetype, int tag)
{
    bool found = false;
    P_ForEachTaggedSector(tag,
                          [&](int secnum)
                          {
                              // Reports that the tag matched a sector, even when there is no model
                              // and nothing is copied. Sectors with a moving floor are changed
                              // too.
                              found = true;
                              sector_t* sec = &sectors[secnum];
                              const sector_t* model = nullptr;
                              if (changetype == 0 && line != nullptr)
                                  model = line->frontsector;
                              else if (changetype == 1)
                                  model = P_FindModelFloorSector(sec->floorheight, secnum);
                              if (model == nullptr) return;
                              sec->floorpic = model->floorpic;
                              sec->special = model->special;
                          });
    return found;
}

bool EV_DoElevator(line_t* line, DElevator::EElevator type, fixed_t speed, fixed_t height, int tag)
{
    if (!IsElevatorType(type) || (type == DElevator::elevateCurrent && line == nullptr))
        return false;
    bool created = false;
    P_ForEachTaggedSector(tag,
                          [&](int secnum)
                          {
                              sector_t* sec = &sectors[secnum];
                              // Both planes must be free, since the elevator takes over both.
                              if (sec->floordata != nullptr || sec->ceilingdata != nullptr) return;
                              auto* elevator = new DElevator(sec);
                              elevator->m_Type = type;
                              elevator->m_Speed = speed;
                              SetElevatorTargets(*elevator, sec, line, height);
                              created = true;
                          });
    return created;
}
