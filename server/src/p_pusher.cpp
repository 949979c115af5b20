// Pushers: wind over a sector, currents in its water, and point sources that push players away
// or pull them in, started at level start by line specials.
#include "p_pusher.h"

#include <algorithm>
#include <cstdlib>

#include "d_player.h"
#include "dsectoreffect.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_sight.h"
#include "p_tick.h"
#include "tables.h"
#include "version.h"

REGISTER_VERSION(p_pusher_cpp);

IMPLEMENT_THINKER_CLASS(DPusher, DThinker)

namespace
{
enum : int
{
    PUSH_WIND = 218,
    PUSH_CURRENT = 220,
    PUSH_POINT = 227,
};
// A byte angle times this is a fine angle.
constexpr int BYTE_TO_FINE = 32;
// A point force falls by one unit of magnitude per 2 units of distance.
constexpr int FALLOFF_SHIFT = 17;
// Forces in whole units become momentum at these scales.
constexpr int POINT_FORCE_SCALE = 256;
constexpr int SECTOR_FORCE_SCALE = 512;

// The pusher PIT_PushThing works for.
DPusher* CurrentPusher = nullptr;

bool IsPointSource(const AActor& actor)
{
    return actor.type == MT_PUSH || actor.type == MT_PULL;
}

// Bodies of players that walk on the ground and collide are pushed; nothing else is.
bool IsPushable(const AActor& thing)
{
    return thing.player != nullptr && !(thing.flags & (MF_NOGRAVITY | MF_NOCLIP));
}

// P_ApproxDistance over differences that may leave 32 bits.
int64_t ApproxDistance64(int64_t dx, int64_t dy)
{
    dx = std::llabs(dx);
    dy = std::llabs(dy);
    return dx + dy - (std::min(dx, dy) >> 1);
}

// The blockmap columns or rows a span of fixed-point coordinates reaches, widened by the
// largest actor radius and kept inside the map.
void BlockSpan(int64_t low, int64_t high, fixed_t origin, int32_t blocks, int& first, int& last)
{
    first = int(std::max<int64_t>((low - origin - MAXRADIUS) >> MAPBLOCKSHIFT, 0));
    last = int(std::min<int64_t>((high - origin + MAXRADIUS) >> MAPBLOCKSHIFT, blocks - 1));
}

enum class Force
{
    none,
    half,
    full,
};

// Wind blows at full strength over what is in the air (or above the water of a transferred
// floor), at half on what stands or wades, and not at all on a player whose view is under water.
Force WindForce(const AActor& thing, const sector_t& sector)
{
    if (sector.heightsec == nullptr) return thing.z > thing.floorz ? Force::full : Force::half;
    const fixed_t water = sector.heightsec->floorheight;
    if (thing.z > water) return Force::full;
    return thing.player->viewz < water ? Force::none : Force::half;
}

// A current moves what is on the floor, or under the water of a transferred floor.
Force CurrentForce(const AActor& thing, const sector_t& sector)
{
    const fixed_t surface =
        sector.heightsec != nullptr ? sector.heightsec->floorheight : sector.floorheight;
    return thing.z <= surface ? Force::full : Force::none;
}

const line_t* LineOrNone(const line_t& line)
{
    return line.args[3] != 0 ? &line : nullptr;
}

void SpawnSectorPushers(const line_t& line, DPusher::EPusher type)
{
    P_ForEachTaggedSector(
        line.args[0], [&](int32_t sector)
        { new DPusher(type, LineOrNone(line), line.args[1], line.args[2], nullptr, sector); });
}

void SpawnPointPusher(const line_t& line, AActor* source, int32_t sector)
{
    new DPusher(DPusher::p_push, LineOrNone(line), line.args[2], 0, source, sector);
}

// The oldest point source standing in the sector, or null. Sources stay out of the sectors'
// thing lists, so the actors are searched.
AActor* FirstSourceIn(const sector_t& sector)
{
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!thinker->IsKindOf(&AActor::StaticType)) continue;
        AActor* actor = static_cast<AActor*>(thinker);
        if (IsPointSource(*actor) && actor->subsector->sector == &sector) return actor;
    }
    return nullptr;
}

// Sources by thing identifier without a tag, else the first source of each tagged sector
// when it has the identifier asked for (or none is asked for).
void SpawnPointPushers(const line_t& line)
{
    const int tag = line.args[0], tid = line.args[1];
    if (tag == 0)
    {
        for (AActor* actor = AActor::FindByTID(nullptr, tid); actor != nullptr;
             actor = AActor::FindByTID(actor, tid))
            if (IsPointSource(*actor))
                SpawnPointPusher(line, actor, int32_t(actor->subsector->sector - sectors));
        return;
    }
    P_ForEachTaggedSector(tag,
                          [&](int32_t sector)
                          {
                              AActor* source = FirstSourceIn(sectors[sector]);
                              if (source != nullptr && (tid == 0 || source->tid == tid))
                                  SpawnPointPusher(line, source, sector);
                          });
}

// Moves one player's body toward or away from the pusher being run; the search always goes on.
bool PIT_PushThing(AActor* thing)
{
    const DPusher& pusher = *CurrentPusher;
    const AActor* source = pusher.m_Source.get();
    if (!IsPushable(*thing) || source == nullptr) return true;
    const int64_t distance =
        ApproxDistance64(int64_t{thing->x} - pusher.m_X, int64_t{thing->y} - pusher.m_Y);
    const int64_t speed = (pusher.m_Magnitude - (distance >> FALLOFF_SHIFT)) * POINT_FORCE_SCALE;
    if (speed <= 0 || !P_CheckSight(thing, source)) return true;
    angle_t angle = R_PointToAngle(thing->x, thing->y, pusher.m_X, pusher.m_Y);
    if (source->type == MT_PUSH) angle += ANG180;
    thing->momx += FixedMul(fixed_t(speed), finecosine[R_AngleToFine(angle)]);
    thing->momy += FixedMul(fixed_t(speed), finesine[R_AngleToFine(angle)]);
    return true;
}
} // namespace

DPusher::DPusher(EPusher type, const line_t* line, int magnitude, int angle, AActor* source,
                 int32_t affectee)
    : m_Type(type), m_Xmag(0), m_Ymag(0), m_Magnitude(magnitude), m_Radius(0), m_X(0), m_Y(0),
      m_Affectee(affectee)
{
    if (line != nullptr)
    {
        m_Xmag = line->dx >> FRACBITS;
        m_Ymag = line->dy >> FRACBITS;
        m_Magnitude = P_ApproxDistance(m_Xmag, m_Ymag);
    }
    else
    {
        const int fine = uint8_t(angle) * BYTE_TO_FINE;
        m_Xmag = int32_t((int64_t{magnitude} * finecosine[fine]) >> FRACBITS);
        m_Ymag = int32_t((int64_t{magnitude} * finesine[fine]) >> FRACBITS);
    }
    if (source != nullptr)
    {
        m_Source = source->self;
        m_Radius = int64_t{m_Magnitude} << FALLOFF_SHIFT;
        m_X = source->x;
        m_Y = source->y;
    }
}

// A point pusher whose source is gone pushes nothing.
void DPusher::RunThink()
{
    if (var_pushers.value == 0 || !(sectors[m_Affectee].special & PUSH_MASK)) return;
    if (m_Type != p_push)
        PushAcrossSector();
    else if (m_Source.get() != nullptr)
        PushAroundSource();
}

// Only the blocks under the source's reach are searched.
void DPusher::PushAroundSource()
{
    int firstX, lastX, firstY, lastY;
    BlockSpan(int64_t{m_X} - m_Radius, int64_t{m_X} + m_Radius, bmaporgx, bmapwidth, firstX, lastX);
    BlockSpan(int64_t{m_Y} - m_Radius, int64_t{m_Y} + m_Radius, bmaporgy, bmapheight, firstY,
              lastY);
    DPusher* const outer = CurrentPusher;
    CurrentPusher = this;
    for (int bx = firstX; bx <= lastX; ++bx)
        for (int by = firstY; by <= lastY; ++by)
            P_BlockThingsIterator(bx, by, PIT_PushThing);
    CurrentPusher = outer;
}

void DPusher::PushAcrossSector() const
{
    const sector_t& sector = sectors[m_Affectee];
    for (msecnode_t* node = sector.touching_thinglist; node != nullptr; node = node->m_snext)
    {
        AActor* thing = node->m_thing;
        if (!IsPushable(*thing)) continue;
        const Force force =
            m_Type == p_wind ? WindForce(*thing, sector) : CurrentForce(*thing, sector);
        if (force == Force::none) continue;
        const int shift = force == Force::half ? 1 : 0;
        thing->momx += (m_Xmag >> shift) * SECTOR_FORCE_SCALE;
        thing->momy += (m_Ymag >> shift) * SECTOR_FORCE_SCALE;
    }
}

void P_SpawnPushers()
{
    for (int32_t i = 0; i < numlines; ++i)
    {
        const line_t& line = lines[i];
        switch (line.special)
        {
        case PUSH_WIND:
            SpawnSectorPushers(line, DPusher::p_wind);
            break;
        case PUSH_CURRENT:
            SpawnSectorPushers(line, DPusher::p_current);
            break;
        case PUSH_POINT:
            SpawnPointPushers(line);
            break;
        default:
            break;
        }
    }
}
