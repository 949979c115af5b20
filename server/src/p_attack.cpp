// Aiming, hitscan attacks, use and explosions: traces through the map to the first actor or
// wall in the way, the use key's reach to the lines in front, and blasts that hurt what they see.
#include "p_attack.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "c_cvars.h"
#include "d_player.h"
#include "dobject.h"
#include "info.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_movement.h"
#include "p_setup.h"
#include "p_sight.h"
#include "r_data.h"
#include "s_sound.h"
#include "sv_cvars.h"
#include "version.h"

REGISTER_VERSION(p_attack_cpp);

// The chase camera of clients; the server keeps the settings only.
cvar_t chase_dist("chase_dist", "90", CVF_ARCHIVE);
cvar_t chase_height("chase_height", "-8", CVF_ARCHIVE);

AActor* linetarget;
fixed_t attackrange;

namespace
{
// Attacks leave from this far above the middle of the attacker.
constexpr fixed_t SHOT_RISE = 8 * FRACUNIT;
// Free look widens the aim window 32 degrees above and below the view.
constexpr int32_t AIM_PITCH_SPREAD = 0x16C16C00;
// A puff on a wall shows this far in front of it, blood or a puff on an actor this far.
constexpr fixed_t WALL_PUFF_SHORTFALL = 4 * FRACUNIT;
constexpr fixed_t ACTOR_HIT_SHORTFALL = 10 * FRACUNIT;
constexpr int EXPLOSION_DAMAGE = 128;
// The two largest bosses shrug off explosions.
constexpr int32_t MT_SPIDER = 19, MT_CYBORG = 21;
constexpr int32_t MT_BARREL = 30;

// The running attack: who attacks, from what height, and the window or slope of the trace.
AActor* shootthing;
fixed_t shootz;
fixed_t aimslope, topslope, bottomslope;
int la_damage;
AActor* usething;

// The running explosion.
AActor* bombspot;
AActor* bombsource;
int bombdamage;
int bombmod;

bool Destroyed(const AActor* actor)
{
    return (actor->ObjectFlags & OF_Destroyed) != 0;
}

// Heights, coordinates and pitches worked out in 64 bits saturate rather than wrap.
int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The slope from the attack's height to a height dist along the trace.
fixed_t SlopeFromShot(int64_t height, fixed_t dist)
{
    return FixedDiv(Saturate(height - shootz), dist);
}

fixed_t ShotHeight(const AActor* t1)
{
    return Saturate(int64_t{t1->z} + (t1->height >> 1) + SHOT_RISE);
}

// The far end of a trace of the given length along the angle.
void TraceEnd(const AActor* t1, angle_t angle, fixed_t distance, fixed_t& x2, fixed_t& y2)
{
    const int64_t length = distance >> FRACBITS;
    const int fine = R_AngleToFine(angle);
    x2 = Saturate(t1->x + length * finecosine[fine]);
    y2 = Saturate(t1->y + length * finesine[fine]);
}

void SetAimWindow(const AActor* t1)
{
    if (freelook.value == 0)
    {
        topslope = AIM_TOP_SLOPE;
        bottomslope = AIM_BOTTOM_SLOPE;
        return;
    }
    const int64_t pitch = static_cast<int32_t>(t1->pitch);
    const int64_t lo = pitch - AIM_PITCH_SPREAD;
    const int64_t hi = pitch + AIM_PITCH_SPREAD;
    topslope = lo < 0 ? R_PitchTangent(Saturate(lo)) : finetangent[FINEANGLES / 2 - 1];
    bottomslope = hi < 0 ? finetangent[0] : R_PitchTangent(Saturate(hi));
}

bool OneSided(const line_t& line)
{
    return !(line.flags & ML_TWOSIDED) || line.backsector == nullptr;
}

bool FloorsDiffer(const line_t& line)
{
    return line.frontsector->floorheight != line.backsector->floorheight;
}

bool CeilingsDiffer(const line_t& line)
{
    return line.frontsector->ceilingheight != line.backsector->ceilingheight;
}

// What a trace meets of actors: never the attacker, nothing that cannot be shot, nothing an
// earlier hit removed.
bool Targetable(const AActor* thing)
{
    return thing != shootthing && (thing->flags & MF_SHOOTABLE) && !Destroyed(thing);
}

bool AimThroughLine(const line_t& line, fixed_t frac)
{
    if (OneSided(line)) return false;
    P_LineOpening(line);
    if (openbottom >= opentop) return false;
    const fixed_t dist = FixedMul(attackrange, frac);
    if (FloorsDiffer(line)) bottomslope = std::max(bottomslope, SlopeFromShot(openbottom, dist));
    if (CeilingsDiffer(line)) topslope = std::min(topslope, SlopeFromShot(opentop, dist));
    return topslope > bottomslope;
}

bool PTR_AimTraverse(intercept_t* in)
{
    if (in->isaline) return AimThroughLine(*in->d.line, in->frac);
    AActor* th = in->d.thing;
    if (!Targetable(th)) return true;
    const fixed_t dist = FixedMul(attackrange, in->frac);
    const fixed_t top = SlopeFromShot(int64_t{th->z} + th->height, dist);
    if (top < bottomslope) return true;
    const fixed_t bottom = SlopeFromShot(th->z, dist);
    if (bottom > topslope) return true;
    aimslope = static_cast<fixed_t>(
        (int64_t{std::min(top, topslope)} + std::max(bottom, bottomslope)) / 2);
    linetarget = th;
    return false;
}

// Where a trace stops short of what it hit, along the trace and in height.
struct HitPoint
{
    fixed_t x, y, z;
};

HitPoint ShortOf(fixed_t frac, fixed_t shortfall)
{
    const fixed_t at = frac - FixedDiv(shortfall, attackrange);
    return {trace.x + FixedMul(trace.dx, at), trace.y + FixedMul(trace.dy, at),
            Saturate(int64_t{shootz} + FixedMul(aimslope, FixedMul(at, attackrange)))};
}

// The shot passes an opening whose edges, where the sectors differ, leave the aim line free.
bool ShotPasses(const line_t& line, fixed_t frac)
{
    if (OneSided(line)) return false;
    P_LineOpening(line);
    const fixed_t dist = FixedMul(attackrange, frac);
    if (FloorsDiffer(line) && SlopeFromShot(openbottom, dist) > aimslope) return false;
    if (CeilingsDiffer(line) && SlopeFromShot(opentop, dist) < aimslope) return false;
    return true;
}

// Shots into the sky leave nothing behind.
bool IntoTheSky(const line_t& line, fixed_t z)
{
    const sector_t* front = line.frontsector;
    if (front->ceilingpic != skyflatnum) return false;
    return z > front->ceilingheight ||
           (line.backsector != nullptr && line.backsector->ceilingpic == skyflatnum);
}

bool ShootLine(line_t* line, fixed_t frac)
{
    if (line->special != 0) P_ShootSpecialLine(shootthing, line);
    if (ShotPasses(*line, frac)) return true;
    const HitPoint hit = ShortOf(frac, WALL_PUFF_SHORTFALL);
    if (!IntoTheSky(*line, hit.z)) P_SpawnPuff(hit.x, hit.y, hit.z);
    return false;
}

// The means of death by the weapon in the shooter's player's hands.
int ShotMeansOfDeath(const AActor* shooter)
{
    if (shooter->player == nullptr) return MOD_UNKNOWN;
    switch (shooter->player->readyweapon)
    {
    case wp_fist:
        return MOD_FIST;
    case wp_pistol:
        return MOD_PISTOL;
    case wp_shotgun:
        return MOD_SHOTGUN;
    case wp_chaingun:
        return MOD_CHAINGUN;
    case wp_chainsaw:
        return MOD_CHAINSAW;
    case wp_supershotgun:
        return MOD_SSHOTGUN;
    default:
        return MOD_UNKNOWN;
    }
}

bool ShootThing(AActor* th, fixed_t frac)
{
    if (!Targetable(th)) return true;
    const fixed_t dist = FixedMul(attackrange, frac);
    if (SlopeFromShot(int64_t{th->z} + th->height, dist) < aimslope) return true;
    if (SlopeFromShot(th->z, dist) > aimslope) return true;
    const HitPoint hit = ShortOf(frac, ACTOR_HIT_SHORTFALL);
    if (th->flags & MF_NOBLOOD)
        P_SpawnPuff(hit.x, hit.y, hit.z);
    else
        P_SpawnBlood(hit.x, hit.y, hit.z, la_damage);
    if (la_damage != 0)
        P_DamageMobj(th, shootthing, shootthing, la_damage, ShotMeansOfDeath(shootthing), 0);
    return false;
}

bool PTR_ShootTraverse(intercept_t* in)
{
    return in->isaline ? ShootLine(in->d.line, in->frac) : ShootThing(in->d.thing, in->frac);
}

void Grunt(AActor* body)
{
    S_Sound(body, CHAN_VOICE, "*grunt1", 1, ATTN_NORM);
}

bool PTR_UseTraverse(intercept_t* in)
{
    line_t* line = in->d.line;
    if (line->special == 0)
    {
        P_LineOpening(*line);
        if (openrange > 0) return true;
        Grunt(usething);
        return false;
    }
    const int side = P_PointOnLineSide(usething->x, usething->y, *line) == 1 ? 1 : 0;
    P_UseSpecialLine(usething, line, side);
    return false;
}

// Stops at what the body could not walk through: a blocking line, a closed gap, a step too
// high or a gap too low.
bool PTR_NoWayTraverse(intercept_t* in)
{
    const line_t* line = in->d.line;
    if (line->special != 0) return true;
    if (line->flags & ML_BLOCKING) return false;
    P_LineOpening(*line);
    return openrange > 0 && openbottom <= int64_t{usething->z} + MAXSTEPHEIGHT &&
           opentop >= int64_t{usething->z} + usething->height;
}

bool PIT_RadiusAttack(AActor* thing)
{
    if (!(thing->flags & MF_SHOOTABLE) || Destroyed(thing)) return true;
    if (thing->type == MT_CYBORG || thing->type == MT_SPIDER) return true;
    const int64_t dx = std::llabs(int64_t{thing->x} - bombspot->x);
    const int64_t dy = std::llabs(int64_t{thing->y} - bombspot->y);
    const int64_t dist = std::max<int64_t>((std::max(dx, dy) - thing->radius) >> FRACBITS, 0);
    if (dist >= bombdamage) return true;
    if (P_CheckSight(thing, bombspot))
        P_DamageMobj(thing, bombspot, bombsource, bombdamage - static_cast<int>(dist), bombmod, 0);
    return true;
}

// The blockmap columns or rows a span of coordinates covers, kept inside the blockmap.
void BlockSpan(int64_t from, int64_t to, fixed_t origin, int32_t blocks, int& first, int& last)
{
    first = std::max(P_BlockOf(from, origin), 0);
    last = std::min(P_BlockOf(to, origin), blocks - 1);
}

int ExplosionMeansOfDeath(int32_t type)
{
    if (type == MT_BARREL) return MOD_BARREL;
    if (type == MT_ROCKET) return MOD_ROCKET;
    return MOD_UNKNOWN;
}

[[maybe_unused]] const bool ExplodeRegistered = []
{
    mobjactions[ACT_Explode] = A_Explode;
    return true;
}();
} // namespace

fixed_t P_AimLineAttack(AActor* t1, angle_t angle, fixed_t distance)
{
    shootthing = t1;
    shootz = ShotHeight(t1);
    fixed_t x2, y2;
    TraceEnd(t1, angle, distance, x2, y2);
    SetAimWindow(t1);
    attackrange = distance;
    linetarget = nullptr;
    P_PathTraverse(t1->x, t1->y, x2, y2, PT_ADDLINES | PT_ADDTHINGS, PTR_AimTraverse);
    return linetarget != nullptr ? aimslope : 0;
}

void P_LineAttack(AActor* t1, angle_t angle, fixed_t distance, fixed_t slope, int damage)
{
    shootthing = t1;
    la_damage = damage;
    shootz = ShotHeight(t1);
    fixed_t x2, y2;
    TraceEnd(t1, angle, distance, x2, y2);
    attackrange = distance;
    aimslope = slope;
    const sector_t* sector = t1->subsector->sector;
    opentop = sector->ceilingheight;
    openbottom = sector->floorheight;
    P_PathTraverse(t1->x, t1->y, x2, y2, PT_ADDLINES | PT_ADDTHINGS, PTR_ShootTraverse);
}

void P_UseLines(player_t* player)
{
    AActor* body = player->mo.get();
    if (body == nullptr) return;
    usething = body;
    fixed_t x2, y2;
    TraceEnd(body, body->angle, USERANGE, x2, y2);
    if (P_PathTraverse(body->x, body->y, x2, y2, PT_ADDLINES, PTR_UseTraverse) &&
        !P_PathTraverse(body->x, body->y, x2, y2, PT_ADDLINES, PTR_NoWayTraverse))
        Grunt(body);
}

void P_RadiusAttack(AActor* spot, AActor* source, int damage, int mod)
{
    // An explosion set off by another leaves the outer one's blast as it was.
    const std::tuple outer{bombspot, bombsource, bombdamage, bombmod};
    std::tie(bombspot, bombsource, bombdamage, bombmod) = std::tuple{spot, source, damage, mod};
    const int64_t dist = int64_t{damage} << FRACBITS;
    int xl, xh, yl, yh;
    BlockSpan(spot->x - dist, spot->x + dist, bmaporgx, bmapwidth, xl, xh);
    BlockSpan(spot->y - dist, spot->y + dist, bmaporgy, bmapheight, yl, yh);
    for (int by = yl; by <= yh; ++by)
        for (int bx = xl; bx <= xh; ++bx)
            P_BlockThingsIterator(bx, by, PIT_RadiusAttack);
    std::tie(bombspot, bombsource, bombdamage, bombmod) = outer;
}

void A_Explode(AActor* actor)
{
    P_RadiusAttack(actor, actor->target.get(), EXPLOSION_DAMAGE,
                   ExplosionMeansOfDeath(actor->type));
}
