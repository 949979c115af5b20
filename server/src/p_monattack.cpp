// Monster attacks: the soldiers' hitscan shots and refire checks, melee blows, the missiles of
// every monster, the homing missile's steering, the flying skull's charge and the skull
// spawner's skulls.
#include "p_monattack.h"

#include <cstdint>

#include "dobject.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_fixed.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_mondeath.h"
#include "p_movement.h"
#include "p_sight.h"
#include "s_sound.h"
#include "sv_world.h"
#include "version.h"

REGISTER_VERSION(p_monattack_cpp);

namespace
{
constexpr int32_t MT_TRACER = 6, MT_FATSHOT = 9, MT_BRUISERSHOT = 16, MT_SKULL = 18,
                  MT_TROOPSHOT = 31, MT_HEADSHOT = 32, MT_ARACHPLAZ = 36;

constexpr fixed_t SKULLSPEED = 20 * FRACUNIT;
constexpr angle_t TRACEANGLE = 0x0C000000;
constexpr angle_t FATSPREAD = ANG90 / 8;
// The homing missile steers on one tic in this many, toward this height above its victim's
// feet, changing its climb by this much each time.
constexpr int32_t TRACER_STEER_PERIOD = 4;
constexpr fixed_t TRACER_AIM_HEIGHT = 40 * FRACUNIT;
constexpr fixed_t TRACER_CLIMB = FRACUNIT / 8;
// The skeleton's missile leaves this much higher than other monsters' missiles.
constexpr fixed_t SKELETON_MISSILE_RAISE = 16 * FRACUNIT;
// Refire draws below these keep a soldier or spider firing whatever it sees.
constexpr int CHAINGUY_KEEP_FIRING = 40;
constexpr int SPIDER_KEEP_FIRING = 10;
// A new skull appears this far beyond both bodies' edges, this much above the spawner's feet.
constexpr fixed_t SKULL_PRESTEP_MARGIN = 4 * FRACUNIT;
constexpr fixed_t SKULL_SPAWN_RAISE = 8 * FRACUNIT;
constexpr int MAX_SKULLS = 20;
constexpr int SKULL_CRUSH_DAMAGE = 10000;

bool IsDestroyed(const AActor* actor)
{
    return (actor->ObjectFlags & OF_Destroyed) != 0;
}

void AttackSound(AActor* actor, const char* name)
{
    if (name != nullptr) S_Sound(actor, CHAN_WEAPON, name, 1, ATTN_NORM);
}

// ((draw % sides) + 1) * scale, from the actor's own sequence.
int Roll(AActor* actor, int sides, int scale)
{
    return (P_Random(actor->rndindex) % sides + 1) * scale;
}

void MeleeDamage(AActor* actor, int damage)
{
    P_DamageMobj(actor->target.get(), actor, actor, damage, MOD_HIT, 0);
}

// Turns the monster to its target; false when it has none, and the attack does nothing.
bool FacedTarget(AActor* actor)
{
    if (actor->target.get() == nullptr) return false;
    A_FaceTarget(actor);
    return true;
}

// The wind-up before a blow or a volley.
void FaceWithSound(AActor* actor, const char* sound)
{
    if (FacedTarget(actor)) AttackSound(actor, sound);
}

// Faces the target and takes the slope of the shots to it.
fixed_t AimAtTarget(AActor* actor)
{
    A_FaceTarget(actor);
    return P_AimLineAttack(actor, actor->angle, MISSILERANGE);
}

void HitscanShot(AActor* actor, angle_t base, fixed_t slope)
{
    const int first = P_Random(actor->rndindex);
    const int second = P_Random(actor->rndindex);
    const angle_t angle = base + static_cast<angle_t>((first - second) << 20);
    const int damage = Roll(actor, 5, 3);
    P_LineAttack(actor, angle, MISSILERANGE, slope, damage);
}

// The soldiers' volley: shots spread about the one direction they face.
void Volley(AActor* actor, const char* sound, int shots)
{
    if (actor->target.get() == nullptr) return;
    AttackSound(actor, sound);
    const fixed_t slope = AimAtTarget(actor);
    const angle_t base = actor->angle;
    for (int shot = 0; shot < shots; ++shot)
        HitscanShot(actor, base, slope);
}

// A firing monster stops now and then, and always once its target is dead or out of sight.
void Refire(AActor* actor, int keepFiringDraw)
{
    A_FaceTarget(actor);
    if (P_Random(actor->rndindex) < keepFiringDraw) return;
    const AActor* target = actor->target.get();
    if (target == nullptr || target->health <= 0 || !P_CheckSight(actor, target))
        P_SetMobjState(actor, actor->info->seestate);
}

// The missile of that type at the target; null when there is no target or the missile is gone.
AActor* FireMissile(AActor* actor, int32_t type)
{
    AActor* target = actor->target.get();
    if (target == nullptr) return nullptr;
    AActor* missile = P_SpawnMissile(actor, target, type);
    return IsDestroyed(missile) ? nullptr : missile;
}

// Horizontal momentum of that speed the way the actor faces.
void MoveAlongAngle(AActor* actor, fixed_t speed)
{
    const int fine = R_AngleToFine(actor->angle);
    actor->momx = FixedMul(speed, finecosine[fine]);
    actor->momy = FixedMul(speed, finesine[fine]);
}

// Turns a fired missile; its climb stays aimed at the target.
void TurnMissile(AActor* missile, angle_t turn)
{
    if (missile == nullptr) return;
    missile->angle += turn;
    MoveAlongAngle(missile, missile->info->speed);
}

// A blow in melee reach, else the missile (type 0: none).
void MeleeOrMissile(AActor* actor, int sides, int scale, const char* sound, int32_t missile)
{
    if (P_CheckMeleeRange(actor))
    {
        AttackSound(actor, sound);
        MeleeDamage(actor, Roll(actor, sides, scale));
        return;
    }
    if (missile != 0) FireMissile(actor, missile);
}

void FaceAndFire(AActor* actor, int32_t type)
{
    if (FacedTarget(actor)) FireMissile(actor, type);
}

// Steps of at least one to cover the distance at that speed.
int64_t StepsToCover(fixed_t distance, fixed_t speed)
{
    const int64_t steps = speed > 0 ? distance / speed : 1;
    return steps < 1 ? 1 : steps;
}

// The homing missile turns by at most TRACEANGLE toward its victim.
void SteerToward(AActor* actor, angle_t exact)
{
    if (exact == actor->angle) return;
    if (exact - actor->angle > ANG180)
    {
        actor->angle -= TRACEANGLE;
        if (exact - actor->angle < ANG180) actor->angle = exact;
    }
    else
    {
        actor->angle += TRACEANGLE;
        if (exact - actor->angle > ANG180) actor->angle = exact;
    }
}

int CountSkulls()
{
    int count = 0;
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
        if (thinker->IsKindOf(&AActor::StaticType) &&
            static_cast<AActor*>(thinker)->type == MT_SKULL)
            ++count;
    return count;
}

[[maybe_unused]] const bool AttackActionsRegistered = []
{
    mobjactions[ACT_PosAttack] = A_PosAttack;
    mobjactions[ACT_SPosAttack] = A_SPosAttack;
    mobjactions[ACT_CPosAttack] = A_CPosAttack;
    mobjactions[ACT_CPosRefire] = A_CPosRefire;
    mobjactions[ACT_SpidRefire] = A_SpidRefire;
    mobjactions[ACT_TroopAttack] = A_TroopAttack;
    mobjactions[ACT_SargAttack] = A_SargAttack;
    mobjactions[ACT_HeadAttack] = A_HeadAttack;
    mobjactions[ACT_BruisAttack] = A_BruisAttack;
    mobjactions[ACT_SkelFist] = A_SkelFist;
    mobjactions[ACT_SkelWhoosh] = A_SkelWhoosh;
    mobjactions[ACT_SkelMissile] = A_SkelMissile;
    mobjactions[ACT_Tracer] = A_Tracer;
    mobjactions[ACT_FatRaise] = A_FatRaise;
    mobjactions[ACT_FatAttack1] = A_FatAttack1;
    mobjactions[ACT_FatAttack2] = A_FatAttack2;
    mobjactions[ACT_FatAttack3] = A_FatAttack3;
    mobjactions[ACT_CyberAttack] = A_CyberAttack;
    mobjactions[ACT_BspiAttack] = A_BspiAttack;
    mobjactions[ACT_SkullAttack] = A_SkullAttack;
    mobjactions[ACT_PainAttack] = A_PainAttack;
    mobjactions[ACT_PainDie] = A_PainDie;
    return true;
}();
} // namespace

void A_PosAttack(AActor* actor)
{
    Volley(actor, "grunt/attack", 1);
}

void A_SPosAttack(AActor* actor)
{
    Volley(actor, "shotguy/attack", 3);
}

void A_CPosAttack(AActor* actor)
{
    Volley(actor, "chainguy/attack", 1);
}

void A_CPosRefire(AActor* actor)
{
    Refire(actor, CHAINGUY_KEEP_FIRING);
}

void A_SpidRefire(AActor* actor)
{
    Refire(actor, SPIDER_KEEP_FIRING);
}

void A_TroopAttack(AActor* actor)
{
    if (!FacedTarget(actor)) return;
    MeleeOrMissile(actor, 8, 3, "imp/melee", MT_TROOPSHOT);
}

void A_SargAttack(AActor* actor)
{
    if (!FacedTarget(actor)) return;
    MeleeOrMissile(actor, 10, 4, nullptr, 0);
}

void A_HeadAttack(AActor* actor)
{
    if (!FacedTarget(actor)) return;
    MeleeOrMissile(actor, 6, 10, nullptr, MT_HEADSHOT);
}

// The only attack that does not turn the monster to its target first.
void A_BruisAttack(AActor* actor)
{
    if (actor->target.get() == nullptr) return;
    MeleeOrMissile(actor, 8, 10, "baron/melee", MT_BRUISERSHOT);
}

void A_SkelFist(AActor* actor)
{
    if (!FacedTarget(actor)) return;
    if (!P_CheckMeleeRange(actor)) return;
    const int damage = Roll(actor, 10, 6);
    AttackSound(actor, "skeleton/melee");
    MeleeDamage(actor, damage);
}

void A_SkelWhoosh(AActor* actor)
{
    FaceWithSound(actor, "skeleton/swing");
}

void A_SkelMissile(AActor* actor)
{
    if (!FacedTarget(actor)) return;
    actor->z += SKELETON_MISSILE_RAISE;
    AActor* missile = FireMissile(actor, MT_TRACER);
    actor->z -= SKELETON_MISSILE_RAISE;
    if (missile == nullptr) return;
    // A step ahead at once, past the skeleton's own body; the next move links it there.
    missile->x += missile->momx;
    missile->y += missile->momy;
    missile->tracer = actor->target;
}

void A_Tracer(AActor* actor)
{
    if (LevelState.time % TRACER_STEER_PERIOD != 0) return;
    const AActor* dest = actor->tracer.get();
    if (dest == nullptr || dest->health <= 0) return;
    SteerToward(actor, R_PointToAngle(actor->x, actor->y, dest->x, dest->y));
    const fixed_t speed = actor->info->speed;
    MoveAlongAngle(actor, speed);
    const int64_t steps =
        StepsToCover(P_ApproxDistance(dest->x - actor->x, dest->y - actor->y), speed);
    const int64_t slope = (int64_t{dest->z} + TRACER_AIM_HEIGHT - actor->z) / steps;
    if (slope < actor->momz)
        actor->momz -= TRACER_CLIMB;
    else
        actor->momz += TRACER_CLIMB;
}

void A_FatRaise(AActor* actor)
{
    FaceWithSound(actor, "fatso/raiseguns");
}

void A_FatAttack1(AActor* actor)
{
    if (!FacedTarget(actor)) return;
    actor->angle += FATSPREAD;
    FireMissile(actor, MT_FATSHOT);
    TurnMissile(FireMissile(actor, MT_FATSHOT), FATSPREAD);
}

void A_FatAttack2(AActor* actor)
{
    if (!FacedTarget(actor)) return;
    actor->angle -= FATSPREAD;
    FireMissile(actor, MT_FATSHOT);
    TurnMissile(FireMissile(actor, MT_FATSHOT), 0 - 2 * FATSPREAD);
}

void A_FatAttack3(AActor* actor)
{
    if (!FacedTarget(actor)) return;
    TurnMissile(FireMissile(actor, MT_FATSHOT), 0 - FATSPREAD / 2);
    TurnMissile(FireMissile(actor, MT_FATSHOT), FATSPREAD / 2);
}

void A_CyberAttack(AActor* actor)
{
    FaceAndFire(actor, MT_ROCKET);
}

void A_BspiAttack(AActor* actor)
{
    FaceAndFire(actor, MT_ARACHPLAZ);
}

void A_SkullAttack(AActor* actor)
{
    const AActor* dest = actor->target.get();
    if (dest == nullptr) return;
    actor->flags |= MF_SKULLFLY;
    AttackSound(actor, actor->info->attacksound);
    A_FaceTarget(actor);
    MoveAlongAngle(actor, SKULLSPEED);
    const int64_t steps =
        StepsToCover(P_ApproxDistance(dest->x - actor->x, dest->y - actor->y), SKULLSPEED);
    actor->momz = static_cast<fixed_t>((int64_t{dest->z} + dest->height / 2 - actor->z) / steps);
}

void A_PainAttack(AActor* actor)
{
    if (!FacedTarget(actor)) return;
    A_PainShootSkull(actor, actor->angle);
}

void A_PainDie(AActor* actor)
{
    A_Fall(actor);
    A_PainShootSkull(actor, actor->angle + ANG90);
    A_PainShootSkull(actor, actor->angle + ANG180);
    A_PainShootSkull(actor, actor->angle + ANG270);
}

void A_PainShootSkull(AActor* actor, angle_t angle)
{
    if (CountSkulls() > MAX_SKULLS) return;
    const fixed_t prestep =
        SKULL_PRESTEP_MARGIN + 3 * (actor->info->radius + mobjinfo[MT_SKULL].radius) / 2;
    const int fine = R_AngleToFine(angle);
    auto* skull = new AActor(actor->x + FixedMul(prestep, finecosine[fine]),
                             actor->y + FixedMul(prestep, finesine[fine]),
                             actor->z + SKULL_SPAWN_RAISE, MT_SKULL);
    if (!P_TryMove(skull, skull->x, skull->y))
    {
        // Spawned into a wall or another body.
        P_DamageMobj(skull, actor, actor, SKULL_CRUSH_DAMAGE, MOD_UNKNOWN, 0);
    }
    else
    {
        skull->target = actor->target;
        A_SkullAttack(skull);
    }
    if (!IsDestroyed(skull)) SV_SpawnMobj(skull);
}
