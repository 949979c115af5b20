// Actor movement and missiles: horizontal steps through the collision code, gravity, floating
// and landing, and the spawning of missiles, bullet puffs and blood.
#include "p_movement.h"

#include <cstdint>

#include "d_player.h"
#include "info.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_user.h"
#include "r_data.h"
#include "s_sound.h"
#include "sv_main.h"
#include "tables.h"
#include "vectors.h"
#include "version.h"

REGISTER_VERSION(p_movement_cpp);

namespace
{
// Channel and attenuation of the local sound requests, as the spawn code uses them.

// The running frames of a player's body, left for standing when it stops.
constexpr int32_t S_PLAY_RUN4 = 153;
// Faster than this on an axis, a corpse keeps sliding off a ledge.
constexpr fixed_t CORPSE_SLIDE_SPEED = 0x4000;
// Landing faster than this jolts a player's view.
constexpr fixed_t HARD_LANDING = -0x80000;
// A missile's explosion shows two-thirds opaque.
constexpr fixed_t EXPLOSION_TRANSLUCENCY = 43690;
// Autoaim looks this far to either side when nothing is straight ahead.
constexpr angle_t AIM_SPREAD = 1u << 26;
// An attack of melee reach leaves the puff without its spark.
constexpr fixed_t PUFF_MELEE_RANGE = 64 * FRACUNIT;
constexpr int32_t S_PUFF3 = 95;
constexpr int32_t S_BLOOD2 = 91;
constexpr int32_t S_BLOOD3 = 92;
constexpr fixed_t PUFF_RISE = FRACUNIT;
constexpr fixed_t BLOOD_RISE = 2 * FRACUNIT;

bool IsDestroyed(const AActor* mo)
{
    return (mo->ObjectFlags & OF_Destroyed) != 0;
}

// The player whose own body this is.
player_t* BodyPlayer(const AActor* mo)
{
    player_t* player = mo->player;
    return player != nullptr && player->mo.get() == mo ? player : nullptr;
}

fixed_t ClampMomentum(fixed_t mom, fixed_t maxmove)
{
    if (mom > maxmove) return maxmove;
    if (mom < -maxmove) return -maxmove;
    return mom;
}

// Shortens the first state by up to three tics, so a crowd of effects does not move in step.
void JitterTics(AActor* mo)
{
    mo->tics -= P_Random(mo->rndindex) & 3;
    if (mo->tics < 1) mo->tics = 1;
}

void StartSound(AActor* mo, const char* name)
{
    if (name != nullptr) S_Sound(mo, CHAN_VOICE, name, 1, ATTN_NORM);
}

bool HitSkyWall()
{
    const sector_t* back = ceilingline != nullptr ? ceilingline->backsector : nullptr;
    return back != nullptr && back->ceilingpic == skyflatnum;
}

// What a refused step does; false when the actor is gone.
bool BlockedStep(AActor* mo, player_t* player)
{
    if (player != nullptr)
    {
        P_SlideMove(mo);
    }
    else if (mo->flags & MF_MISSILE)
    {
        // No explosion against the sky: the missile flew out of the world.
        if (HitSkyWall())
        {
            mo->Destroy();
            return false;
        }
        P_ExplodeMissile(mo);
    }
    else
    {
        mo->momx = mo->momy = 0;
    }
    return !IsDestroyed(mo);
}

// Steps of at most half the limit, so a fast actor cannot pass through a thin wall; false when
// the actor is gone.
bool StepMomentum(AActor* mo, player_t* player, fixed_t maxmove)
{
    fixed_t xmove = mo->momx;
    fixed_t ymove = mo->momy;
    while (xmove != 0 || ymove != 0)
    {
        fixed_t tryx, tryy;
        if (xmove > maxmove / 2 || ymove > maxmove / 2)
        {
            tryx = mo->x + xmove / 2;
            tryy = mo->y + ymove / 2;
            xmove >>= 1;
            ymove >>= 1;
        }
        else
        {
            tryx = mo->x + xmove;
            tryy = mo->y + ymove;
            xmove = ymove = 0;
        }
        const bool moved = P_TryMove(mo, tryx, tryy);
        if (IsDestroyed(mo)) return false;
        if (!moved && !BlockedStep(mo, player)) return false;
    }
    return true;
}

bool AtStopSpeed(const AActor* mo)
{
    const fixed_t under = STOPSPEED - 1;
    return mo->momx <= under && mo->momx >= -under && mo->momy <= under && mo->momy >= -under;
}

bool DrivenByCommand(const player_t* player)
{
    return player != nullptr && (player->cmd.forwardmove != 0 || player->cmd.sidemove != 0);
}

bool SlidingOffLedge(const AActor* mo)
{
    const bool fast = mo->momx > CORPSE_SLIDE_SPEED || mo->momx < -CORPSE_SLIDE_SPEED ||
                      mo->momy > CORPSE_SLIDE_SPEED || mo->momy < -CORPSE_SLIDE_SPEED;
    return fast && mo->floorz != mo->subsector->sector->floorheight;
}

bool InRunningState(const AActor* mo)
{
    const int32_t number = static_cast<int32_t>(mo->state - states);
    return number >= S_PLAY_RUN1 && number <= S_PLAY_RUN4;
}

void ApplyFriction(AActor* mo, player_t* player)
{
    if (mo->flags & (MF_MISSILE | MF_SKULLFLY)) return;
    if (mo->z > mo->floorz && mo->waterlevel == 0) return;
    if ((mo->flags & MF_CORPSE) && SlidingOffLedge(mo)) return;
    if (AtStopSpeed(mo) && !DrivenByCommand(player))
    {
        if (player != nullptr && InRunningState(mo) && !P_SetMobjState(mo, S_PLAY)) return;
        mo->momx = mo->momy = 0;
        return;
    }
    const fixed_t friction = P_GetFriction(mo, nullptr);
    mo->momx = FixedMul(mo->momx, friction);
    mo->momy = FixedMul(mo->momy, friction);
}

// A floater closes on its target's height at a slope no steeper than one in three.
void FloatTowardTarget(AActor* mo)
{
    const AActor* target = mo->target.get();
    const int64_t dist = P_ApproxDistance(mo->x - target->x, mo->y - target->y);
    const int64_t delta = int64_t{target->z} + (mo->height >> 1) - mo->z;
    if (delta < 0 && dist < -3 * delta)
        mo->z -= FLOATSPEED;
    else if (delta > 0 && dist < 3 * delta)
        mo->z += FLOATSPEED;
}

bool MayFloat(const AActor* mo)
{
    return (mo->flags & MF_FLOAT) && mo->target.get() != nullptr &&
           !(mo->flags & (MF_SKULLFLY | MF_INFLOAT));
}

bool ExplodesOnContact(const AActor* mo)
{
    return (mo->flags & MF_MISSILE) && !(mo->flags & MF_NOCLIP);
}

void Land(AActor* mo, player_t* player)
{
    if (mo->momz < 0)
    {
        if (player != nullptr && mo->momz < HARD_LANDING)
        {
            player->deltaviewheight = mo->momz >> 3;
            StartSound(mo, "*land1");
        }
        mo->momz = 0;
    }
    mo->z = mo->floorz;
}

void Fall(AActor* mo)
{
    if (mo->flags & MF_NOGRAVITY) return;
    mo->momz = mo->momz == 0 ? -2 * GRAVITY : mo->momz - GRAVITY;
}

void HitCeiling(AActor* mo)
{
    if (mo->momz > 0) mo->momz = 0;
    mo->z = mo->ceilingz - mo->height;
    if (mo->flags & MF_SKULLFLY) mo->momz = -mo->momz;
    if (ExplodesOnContact(mo)) P_ExplodeMissile(mo);
}

// The direction toward the point as single-precision floats, as clients predicting missiles
// compute it; differences in 64 bits so opposite map corners keep their sign.
vec3_t AimVector(const AActor* source, fixed_t x, fixed_t y, fixed_t z)
{
    const float scale = 1.0f / FRACUNIT;
    vec3_t direction = {static_cast<float>(int64_t{x} - source->x) * scale,
                        static_cast<float>(int64_t{y} - source->y) * scale,
                        static_cast<float>(int64_t{z} - source->z) * scale};
    M_VectorNormalize(direction);
    return direction;
}

void AimAt(AActor* th, const AActor* source, fixed_t x, fixed_t y, fixed_t z)
{
    const vec3_t direction = AimVector(source, x, y, z);
    const float speed = static_cast<float>(th->info->speed) / FRACUNIT;
    th->momx = static_cast<fixed_t>(speed * direction.x * FRACUNIT);
    th->momy = static_cast<fixed_t>(speed * direction.y * FRACUNIT);
    th->momz = static_cast<fixed_t>(speed * direction.z * FRACUNIT);
}

// A shadowy target throws the aim off by a random fine angle either way.
void MissShadow(AActor* th)
{
    const int r1 = P_Random();
    const int r2 = P_Random();
    const int k = (2 * r1 - 2 * r2) & FINEMASK;
    const fixed_t mx = th->momx;
    const fixed_t my = th->momy;
    th->momx = FixedMul(mx, finecosine[k]) - FixedMul(my, finesine[k]);
    th->momy = FixedMul(mx, finesine[k]) + FixedMul(my, finecosine[k]);
}

struct Aim
{
    angle_t angle;
    fixed_t slope;
};

bool WantsAutoaim(const player_t* player)
{
    return player == nullptr || player->userinfo.aimdist != 0 || freelook.value == 0;
}

// Straight ahead, then a little to the left, then to the right.
Aim FindAutoaimTarget(AActor* source)
{
    Aim aim = {source->angle, P_AimLineAttack(source, source->angle, AUTOAIM_RANGE)};
    if (linetarget == nullptr)
    {
        aim.angle = source->angle + AIM_SPREAD;
        aim.slope = P_AimLineAttack(source, aim.angle, AUTOAIM_RANGE);
    }
    if (linetarget == nullptr)
    {
        aim.angle = source->angle - AIM_SPREAD;
        aim.slope = P_AimLineAttack(source, aim.angle, AUTOAIM_RANGE);
    }
    return aim;
}

// A player with free look keeps its own aim unless the target lies within its autoaim
// distance of the view.
Aim PlayerMissileAim(AActor* source)
{
    const fixed_t pitchslope = R_PitchTangent(static_cast<int32_t>(source->pitch));
    const Aim own = {source->angle, pitchslope};
    const player_t* player = source->player;
    if (!WantsAutoaim(player)) return own;
    const Aim found = FindAutoaimTarget(source);
    const bool looking = freelook.value != 0;
    if (linetarget == nullptr) return looking ? own : Aim{source->angle, 0};
    if (player == nullptr || !looking) return found;
    const int64_t off = int64_t{found.slope} - pitchslope;
    const int64_t reach = player->userinfo.aimdist;
    return off > reach || -off > reach ? own : found;
}

AActor* SpawnMissileActor(AActor* source, int32_t type)
{
    auto* th = new AActor(source->x, source->y, source->z + MISSILEHEIGHT, type);
    th->target = source->self;
    return th;
}

// Puffs and blood start at a random height close to the hit.
AActor* SpawnHitEffect(fixed_t x, fixed_t y, fixed_t z, int32_t type, fixed_t rise)
{
    const int r1 = P_Random();
    const int r2 = P_Random();
    auto* th = new AActor(x, y, z + ((r1 - r2) << 10), type);
    th->momz = rise;
    JitterTics(th);
    return th;
}
} // namespace

void P_XYMovement(AActor* mo)
{
    if (mo->momx == 0 && mo->momy == 0)
    {
        if (!(mo->flags & MF_SKULLFLY)) return;
        // A charging skull that has stopped goes back to its spawn state.
        mo->flags &= ~MF_SKULLFLY;
        mo->momx = mo->momy = mo->momz = 0;
        P_SetMobjState(mo, mo->info->spawnstate);
        return;
    }
    player_t* player = BodyPlayer(mo);
    const bool wading = mo->waterlevel >= 2 && !(mo->flags & MF_MISSILE);
    const fixed_t maxmove = wading ? MAXMOVE_WATER : MAXMOVE;
    mo->momx = ClampMomentum(mo->momx, maxmove);
    mo->momy = ClampMomentum(mo->momy, maxmove);
    if (!StepMomentum(mo, player, maxmove)) return;
    if (player != nullptr && (player->cheats & CF_NOMOMENTUM))
    {
        mo->momx = mo->momy = 0;
        return;
    }
    ApplyFriction(mo, player);
}

void P_ZMovement(AActor* mo)
{
    player_t* player = BodyPlayer(mo);
    if (player != nullptr && mo->z < mo->floorz)
    {
        // Stepping up: the view catches up over the next tics.
        player->viewheight -= mo->floorz - mo->z;
        player->deltaviewheight = (VIEWHEIGHT - player->viewheight) >> 3;
    }
    mo->z += mo->momz;
    if (MayFloat(mo)) FloatTowardTarget(mo);
    if (mo->z <= mo->floorz)
    {
        Land(mo, player);
        // Explodes before any ceiling test, so it is never exploded twice.
        if (ExplodesOnContact(mo))
        {
            P_ExplodeMissile(mo);
            return;
        }
    }
    else
    {
        Fall(mo);
    }
    if (int64_t{mo->z} + mo->height > mo->ceilingz) HitCeiling(mo);
}

void P_ExplodeMissile(AActor* mo)
{
    SV_SendMissileExplode(*mo);
    mo->momx = mo->momy = mo->momz = 0;
    if (!P_SetMobjState(mo, mo->info->deathstate)) return;
    if (mo->translucency == FRACUNIT) mo->translucency = EXPLOSION_TRANSLUCENCY;
    JitterTics(mo);
    mo->flags &= ~MF_MISSILE;
    StartSound(mo, mo->info->deathsound);
    mo->effects = 0;
}

bool P_CheckMissileSpawn(AActor* th)
{
    JitterTics(th);
    // Half a step at once, so a missile fired point-blank into a wall explodes on it.
    th->x += th->momx >> 1;
    th->y += th->momy >> 1;
    th->z += th->momz >> 1;
    if (P_TryMove(th, th->x, th->y)) return true;
    if (!IsDestroyed(th)) P_ExplodeMissile(th);
    return false;
}

AActor* P_SpawnMissile(AActor* source, AActor* dest, int32_t type)
{
    return P_SpawnMissileAt(source, dest->x, dest->y, dest->z, type,
                            (dest->flags & MF_SHADOW) != 0);
}

AActor* P_SpawnMissileAt(AActor* source, fixed_t x, fixed_t y, fixed_t z, int32_t type,
                         bool shadowed)
{
    AActor* th = SpawnMissileActor(source, type);
    StartSound(th, th->info->seesound);
    AimAt(th, source, x, y, z);
    if (shadowed) MissShadow(th);
    th->angle = R_PointToAngle(0, 0, th->momx, th->momy);
    P_CheckMissileSpawn(th);
    // A missile whose explosion removed it at once has no identifier left to announce.
    if (!IsDestroyed(th)) SV_SpawnMobj(th);
    return th;
}

void P_SpawnPlayerMissile(AActor* source, int32_t type)
{
    const Aim aim = PlayerMissileAim(source);
    AActor* th = SpawnMissileActor(source, type);
    th->angle = aim.angle;
    const fixed_t speed = th->info->speed;
    th->momx = FixedMul(speed, finecosine[R_AngleToFine(aim.angle)]);
    th->momy = FixedMul(speed, finesine[R_AngleToFine(aim.angle)]);
    th->momz = FixedMul(speed, aim.slope);
    SV_SpawnMobj(th);
    StartSound(th, th->info->seesound);
    P_CheckMissileSpawn(th);
}

void P_SpawnPuff(fixed_t x, fixed_t y, fixed_t z)
{
    AActor* th = SpawnHitEffect(x, y, z, MT_PUFF, PUFF_RISE);
    if (attackrange == PUFF_MELEE_RANGE && !P_SetMobjState(th, S_PUFF3)) return;
    SV_SpawnMobj(th);
}

void P_SpawnBlood(fixed_t x, fixed_t y, fixed_t z, int damage)
{
    AActor* th = SpawnHitEffect(x, y, z, MT_BLOOD, BLOOD_RISE);
    bool alive = true;
    if (damage >= 9 && damage <= 12)
        alive = P_SetMobjState(th, S_BLOOD2);
    else if (damage < 9)
        alive = P_SetMobjState(th, S_BLOOD3);
    if (alive) SV_SpawnMobj(th);
}
