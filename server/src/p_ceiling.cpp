// Moving ceilings and crushers: ceilings with their many targets, ceilings that change texture
// and special on arrival, and crushers that can be stopped and restarted by tag.
#include "p_ceiling.h"

#include <optional>

#include "p_neighbours.h"
#include "p_setup.h"
#include "version.h"

// Turns a request for a ceiling move into DCeiling thinkers and moves them tic by tic.
// EV_DoCeiling picks the sectors, CeilingTarget works out a direction and a destination, and
// StartCeiling stores both in a new mover. From then on RunThink steps the plane until it arrives,
// where a crusher may turn round and other movers go through Finish. The tag kept in a mover is
// how the stop and restart functions find it later, and a direction of 0 marks it as stopped.
REGISTER_VERSION(p_ceiling_cpp);

IMPLEMENT_THINKER_CLASS(DCeiling, DMovingCeiling)

namespace
{
constexpr fixed_t CRUSH_GAP = 8 * FRACUNIT;
// A crusher running at 1 unit per tic both ways slows to this while it presses.
constexpr fixed_t SLOW_CRUSH_SPEED = FRACUNIT;
constexpr fixed_t PRESSING_SPEED = FRACUNIT / 8;
// Manual ceilings are found again by their sector number with this bit.
constexpr int32_t MANUAL_TAG_BIT = 0x1000000;

// With no upper texture found the distance is 0, so the mover's destination is the height it
// already has.
fixed_t ShortestUpperOrNothing(const sector_t* sec)
{
    return P_FoundOr(P_FindShortestUpperAround(int(sec - sectors)), 0);
}

// The change types have no case here: a request for one yields nothing, since they are set only by
// SetUpChange on a mover that already has its target.
std::optional<MoverTarget> CeilingTarget(DCeiling::ECeiling type, const sector_t* sec,
                                         fixed_t height)
{
    const fixed_t floor = sec->floorheight;
    const fixed_t ceiling = sec->ceilingheight;
    switch (type)
    {
    case DCeiling::ceilLowerByValue:
    case DCeiling::ceilLowerInstant:
        // Widened before the minus sign, because negating the lowest 32-bit value would overflow.
        return MoverTarget{-1, P_AddHeight(ceiling, -int64_t(height))};
    case DCeiling::ceilRaiseByValue:
    case DCeiling::ceilRaiseInstant:
        return MoverTarget{1, P_AddHeight(ceiling, height)};
    case DCeiling::ceilMoveToValue:
        // Here height is the destination itself, not a distance. From a ceiling at 128, a height
        // of 96 goes down; 128 counts as up, with no way left to go.
        return MoverTarget{height < ceiling ? -1 : 1, height};
    case DCeiling::ceilLowerToHighestFloor:
        return MoverTarget{-1, P_FoundOr(P_FindHighestFloorSurrounding(sec), ceiling)};
    case DCeiling::ceilCrushAndRaise:
    case DCeiling::ceilLowerAndCrush:
    case DCeiling::ceilCrushRaiseAndStay:
        // Crushers stop 8 units short of the floor: over a floor at 0 the lowest point is 8.
        return MoverTarget{-1, P_AddHeight(floor, CRUSH_GAP)};
    case DCeiling::ceilRaiseToNearest:
        return MoverTarget{1, P_FindNextHighestCeiling(sec, ceiling)};
    case DCeiling::ceilLowerToLowest:
        return MoverTarget{-1, P_FoundOr(P_FindLowestCeilingSurrounding(sec), ceiling)};
    case DCeiling::ceilLowerToFloor:
        return MoverTarget{-1, floor};
    case DCeiling::ceilRaiseToHighest:
        return MoverTarget{1, P_FoundOr(P_FindHighestCeilingSurrounding(sec), ceiling)};
    case DCeiling::ceilLowerToHighest:
        return MoverTarget{-1, P_FoundOr(P_FindHighestCeilingSurrounding(sec), ceiling)};
    case DCeiling::ceilRaiseToLowest:
        return MoverTarget{1, P_FoundOr(P_FindLowestCeilingSurrounding(sec), ceiling)};
    case DCeiling::ceilLowerToNearest:
        return MoverTarget{-1, P_FindNextLowestCeiling(sec, ceiling)};
    case DCeiling::ceilRaiseToHighestFloor:
        return MoverTarget{1, P_FoundOr(P_FindHighestFloorSurrounding(sec), ceiling)};
    case DCeiling::ceilRaiseToFloor:
        return MoverTarget{1, floor};
    case DCeiling::ceilRaiseByTexture:
        return MoverTarget{1, P_AddHeight(ceiling, ShortestUpperOrNothing(sec))};
    case DCeiling::ceilLowerByTexture:
        return MoverTarget{-1, P_AddHeight(ceiling, -int64_t(ShortestUpperOrNothing(sec)))};
    default:
        return std::nullopt;
    }
}

bool IsCrusher(DCeiling::ECeiling type)
{
    return type == DCeiling::ceilCrushAndRaise || type == DCeiling::ceilLowerAndCrush ||
           type == DCeiling::ceilCrushRaiseAndStay;
}

bool ModelIsAFloor(DCeiling::ECeiling type)
{
    return type == DCeiling::ceilLowerToFloor || type == DCeiling::ceilRaiseToHighest ||
           type == DCeiling::ceilLowerToHighest || type == DCeiling::ceilRaiseToFloor;
}

// Must run after the type and target are set, since both steer the search for a model sector.
// Without a model the mover keeps its type and changes nothing on arrival. With one, the change
// type replaces the movement type, so a crusher given a change ends at its first arrival instead
// of turning back.
void SetUpChange(DCeiling& ceiling, const line_t* line, int secnum, fixed_t target, int change)
{
    const sector_t* model = P_ChangeModel(change, line,
                                          [&]
                                          {
                                              return ModelIsAFloor(ceiling.m_Type)
                                                         ? P_FindModelFloorSector(target, secnum)
                                                         : P_FindModelCeilingSector(target, secnum);
                                          });
    if (model == nullptr) return;
    ceiling.m_Texture = model->ceilingpic;
    ceiling.m_Type = P_ChangeType(change, model, ceiling.m_NewSpecial, DCeiling::genCeilingChg0,
                                  DCeiling::genCeilingChgT, DCeiling::genCeilingChg);
}

struct CeilingRequest
{
    DCeiling::ECeiling type;
    const line_t* line;
    int32_t tag;
    fixed_t speed, speed2, height;
    bool crush;
    int silent;
    int change;
};

void StartCeiling(sector_t* sec, int secnum, const CeilingRequest& request,
                  const MoverTarget& target)
{
    auto* ceiling = new DCeiling(sec);
    ceiling->m_Type = request.type;
    // The first move uses this speed even when it goes up; m_Speed2 takes over only after a
    // crusher reaches its bottom.
    ceiling->m_Speed = ceiling->m_Speed1 = request.speed;
    ceiling->m_Speed2 = request.speed2;
    ceiling->m_Silent = uint8_t(request.silent);
    ceiling->m_Crush = IsCrusher(request.type) && request.crush;
    ceiling->m_Tag = request.tag;
    ceiling->m_Direction = target.direction;
    (target.direction < 0 ? ceiling->m_BottomHeight : ceiling->m_TopHeight) = target.dest;
    // These two come back up, so they need a top as well: the height at creation. A ceiling at 128
    // over a floor at 0 travels between 128 and 8.
    if (request.type == DCeiling::ceilCrushAndRaise ||
        request.type == DCeiling::ceilCrushRaiseAndStay)
        ceiling->m_TopHeight = sec->ceilingheight;
    // A speed equal to the whole distance covers it in one tic: by 64 units at 64 per tic.
    if (request.type == DCeiling::ceilLowerInstant || request.type == DCeiling::ceilRaiseInstant)
        ceiling->m_Speed = request.height;
    SetUpChange(*ceiling, request.line, secnum, target.dest, request.change);
}
} // namespace

DCeiling::DCeiling(sector_t* sector) : DMovingCeiling(sector) {}

// In stasis neither branch runs, but the thinker lives on and can be restarted.
void DCeiling::RunThink()
{
    if (m_Direction > 0)
        MoveUp();
    else if (m_Direction < 0)
        MoveDown();
}

void DCeiling::MoveUp()
{
    if (MovePlane(m_Speed, m_TopHeight, false, CEILING, 1) != pastdest) return;
    // Only this type goes down again from the top, so it cycles until it is stopped.
    if (m_Type == ceilCrushAndRaise)
    {
        m_Direction = -1;
        m_Speed = m_Speed1;
        return;
    }
    Finish();
}

void DCeiling::MoveDown()
{
    const EResult result = MovePlane(m_Speed, m_BottomHeight, m_Crush, CEILING, -1);
    if (result == crushed)
    {
        // Only crushers set to exactly 1 unit per tic both ways slow down, to an eighth of that.
        // The slow speed stays until the bottom is reached, where turning round loads m_Speed2.
        if ((m_Type == ceilCrushAndRaise || m_Type == ceilLowerAndCrush) &&
            m_Speed1 == SLOW_CRUSH_SPEED && m_Speed2 == SLOW_CRUSH_SPEED)
            m_Speed = PRESSING_SPEED;
        // The direction is kept, so a blocked ceiling presses again on the next tic.
        return;
    }
    if (result != pastdest) return;
    if (m_Type == ceilCrushAndRaise || m_Type == ceilCrushRaiseAndStay)
    {
        m_Direction = 1;
        m_Speed = m_Speed2;
        return;
    }
    Finish();
}

// Destroy comes last because the lines before it still read the mover's own fields.
void DCeiling::Finish()
{
    if (m_Type == genCeilingChg0 || m_Type == genCeilingChgT) m_Sector->special = m_NewSpecial;
    if (m_Type == genCeilingChg0 || m_Type == genCeilingChgT || m_Type == genCeilingChg)
        m_Sector->ceilingpic = m_Texture;
    Destroy();
}

bool EV_DoCeiling(DCeiling::ECeiling type, line_t* line, int tag, fixed_t speed, fixed_t speed2,
                  fixed_t height, bool crush, int silent, int change)
{
    CeilingRequest request{type, line, tag, speed, speed2, height, crush, silent, change};
    if (tag == 0)
    {
        const int manual = P_ManualSector(line);
        if (manual < 0) return false;
        // Sector 5 gives 0x1000005, which keeps a manual ceiling apart from movers started with
        // tag 5.
        request.tag = manual | MANUAL_TAG_BIT;
        P_ActivateInStasisCeiling(request.tag);
    }
    else if (type == DCeiling::ceilCrushAndRaise)
        P_ActivateInStasisCeiling(tag);
    bool created = false;
    P_ForEachRequestedSector(tag, line,
                             [&](int secnum)
                             {
                                 sector_t* sec = &sectors[secnum];
                                 // A sector carries one ceiling mover at a time, so a busy one is
                                 // passed over.
                                 if (sec->ceilingdata != nullptr) return;
                                 const std::optional<MoverTarget> target =
                                     CeilingTarget(type, sec, height);
                                 if (!target) return;
                                 StartCeiling(sec, secnum, request, *target);
                                 created = true;
                             });
    // With a tag, restarting stopped crushers does not count: if no new mover was created the
    // result is false.
    return tag == 0 || created;
}

bool EV_CeilingCrushStop(int tag)
{
    bool stopped = false;
    P_ForEachThinkerOf<DCeiling>(
        [&](DCeiling& ceiling)
        {
            // Movers already stopped are skipped; stopping one twice would overwrite its saved
            // direction with 0, and it could not resume.
            if (ceiling.m_Tag != tag || ceiling.m_Direction == 0) return;
            ceiling.m_OldDirection = ceiling.m_Direction;
            ceiling.m_Direction = 0;
            stopped = true;
        });
    return stopped;
}

void P_ActivateInStasisCeiling(int tag)
{
    P_ForEachThinkerOf<DCeiling>(
        [&](DCeiling& ceiling)
        {
            // Moving ceilings are left alone, since their saved direction is 0 or left over from
            // an earlier stop.
            if (ceiling.m_Tag == tag && ceiling.m_Direction == 0)
                ceiling.m_Direction = ceiling.m_OldDirection;
        });
}
