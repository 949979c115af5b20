// Teleporters: to a destination thing with fog and a standstill, silently keeping height and
// speed turned by the angle between line and destination, and from one line to another.
#include "p_teleport.h"

#include <cstdlib>

#include "d_player.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spec.h"
#include "p_user.h"
#include "s_sound.h"
#include "version.h"

REGISTER_VERSION(p_teleport_cpp);

namespace
{
// The fog at the arrival stands this far in front of the destination.
constexpr int FOG_DISTANCE = 20;
// A player arriving with fog cannot move for this long.
constexpr int32_t ARRIVAL_STANDSTILL = 18;
// Steps of 1/65536 unit taken at most to put a line teleport's arrival on the right side.
constexpr int FUDGEFACTOR = 10;

AActor* FindDestination(int tid)
{
    AActor* destination = AActor::FindByTIDAndType(nullptr, tid, MT_TELEPORTMAN);
    return destination != nullptr ? destination
                                  : AActor::FindByTIDAndType(nullptr, tid, MT_TELEPORTMAN2);
}

// The player whose body the thing is, or null.
player_t* BodyOwner(const AActor* thing)
{
    player_t* player = thing->player;
    return player != nullptr && player->mo.get() == thing ? player : nullptr;
}

void SpawnFog(fixed_t x, fixed_t y, fixed_t z)
{
    auto* fog = new AActor(x, y, z, MT_TFOG);
    S_Sound(fog, CHAN_VOICE, "misc/teleport", 1, ATTN_NORM);
}

// Turns the thing and its horizontal momentum by the angle.
void Turn(AActor* thing, angle_t angle)
{
    const fixed_t sn = finesine[R_AngleToFine(angle)];
    const fixed_t cs = finecosine[R_AngleToFine(angle)];
    const fixed_t mx = thing->momx, my = thing->momy;
    thing->angle += angle;
    thing->momx = FixedMul(mx, cs) - FixedMul(my, sn);
    thing->momy = FixedMul(my, cs) + FixedMul(mx, sn);
}

// A silent arrival moves the view with the body without the jolt of a landing.
void RefreshView(AActor* thing)
{
    player_t* player = BodyOwner(thing);
    if (player == nullptr) return;
    const fixed_t saved = player->deltaviewheight;
    player->deltaviewheight = 0;
    P_CalcHeight(*player);
    player->deltaviewheight = saved;
}

angle_t LineAngle(const line_t& line)
{
    return R_PointToAngle(0, 0, line.dx, line.dy);
}

// The first other line with the identifier that has sectors on both sides.
line_t* FindExitLine(const line_t* line, int id)
{
    for (int32_t i = P_FindLineFromID(id, -1); i >= 0; i = P_FindLineFromID(id, i))
    {
        line_t* other = &lines[i];
        if (other != line && other->frontsector != nullptr && other->backsector != nullptr)
            return other;
    }
    return nullptr;
}

// Where along the line the thing is, as a fraction of the line from its first vertex.
fixed_t FractionAlong(const line_t& line, const AActor& thing)
{
    if (std::llabs(line.dx) > std::llabs(line.dy)) return FixedDiv(thing.x - line.v1->x, line.dx);
    return FixedDiv(thing.y - line.v1->y, line.dy);
}

// Nudges the point onto the wanted side of the line, a fraction of a unit at a time.
void NudgeOntoSide(fixed_t& x, fixed_t& y, const line_t& line, int side)
{
    const bool alongX = std::llabs(line.dx) > std::llabs(line.dy);
    for (int i = 0; i < FUDGEFACTOR && P_PointOnLineSide(x, y, line) != side; ++i)
    {
        if (alongX)
            y += ((line.dx < 0) == (side != 0)) ? -1 : 1;
        else
            x += ((line.dy < 0) == (side != 0)) ? 1 : -1;
    }
}
} // namespace

bool EV_Teleport(int tid, AActor* thing)
{
    if (thing->flags & MF_MISSILE) return false;
    AActor* destination = FindDestination(tid);
    if (destination == nullptr) return false;
    player_t* player = BodyOwner(thing);
    const fixed_t oldx = thing->x, oldy = thing->y, oldz = thing->z;
    const fixed_t z = destination->type == MT_TELEPORTMAN
                          ? destination->subsector->sector->floorheight
                          : destination->z;
    if (!P_TeleportMove(thing, destination->x, destination->y, z, false)) return false;
    if (player != nullptr) player->viewz = thing->z + player->viewheight;
    SpawnFog(oldx, oldy, oldz);
    const int fine = R_AngleToFine(destination->angle);
    SpawnFog(destination->x + FOG_DISTANCE * finecosine[fine],
             destination->y + FOG_DISTANCE * finesine[fine], thing->z);
    if (player != nullptr) thing->reactiontime = ARRIVAL_STANDSTILL;
    thing->angle = destination->angle;
    thing->momx = thing->momy = thing->momz = 0;
    return true;
}

bool EV_SilentTeleport(int tid, line_t* line, AActor* thing)
{
    if ((thing->flags & MF_MISSILE) || line == nullptr) return false;
    AActor* destination = FindDestination(tid);
    if (destination == nullptr) return false;
    const fixed_t z = thing->z - thing->floorz + destination->floorz;
    const angle_t angle = LineAngle(*line) - destination->angle + ANG90;
    if (!P_TeleportMove(thing, destination->x, destination->y, z, false)) return false;
    Turn(thing, angle);
    RefreshView(thing);
    return true;
}

bool EV_SilentLineTeleport(line_t* line, AActor* thing, int id, bool reverse)
{
    if ((thing->flags & MF_MISSILE) || line == nullptr) return false;
    const line_t* exit = FindExitLine(line, id);
    if (exit == nullptr) return false;
    fixed_t pos = FractionAlong(*line, *thing);
    angle_t angle = LineAngle(*exit) - LineAngle(*line);
    if (reverse)
        pos = FRACUNIT - pos;
    else
        angle += ANG180;
    fixed_t x = exit->v2->x - FixedMul(pos, exit->dx);
    fixed_t y = exit->v2->y - FixedMul(pos, exit->dy);
    const bool stepdown = exit->frontsector->floorheight < exit->backsector->floorheight;
    const int side = (reverse || (BodyOwner(thing) != nullptr && stepdown)) ? 1 : 0;
    NudgeOntoSide(x, y, *exit, side);
    const sector_t* landing = stepdown ? exit->backsector : exit->frontsector;
    const fixed_t z = thing->z - thing->floorz + landing->floorheight;
    if (!P_TeleportMove(thing, x, y, z, false)) return false;
    Turn(thing, angle);
    RefreshView(thing);
    return true;
}
