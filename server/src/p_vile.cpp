// The resurrecting monster: it raises the corpses it walks over, and attacks by setting a fire
// on its victim that follows the victim and bursts.
#include "p_vile.h"

#include <cstdint>
#include <cstdlib>

#include "info.h"
#include "p_attack.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_sight.h"
#include "s_sound.h"
#include "sv_world.h"
#include "tables.h"
#include "version.h"

REGISTER_VERSION(p_vile_cpp);

namespace
{
constexpr int32_t MT_VILE = 3, MT_FIRE = 4;
constexpr int32_t S_VILE_HEAL1 = 266;
// The fire burns this far in front of its victim.
constexpr fixed_t FIRE_LEAD = 24 * FRACUNIT;
constexpr int ATTACK_DAMAGE = 20;
constexpr int BLAST_DAMAGE = 70;
// The throw upward of the attack, divided by the victim's mass.
constexpr int32_t THROW = 1000 * FRACUNIT;
// Corpses are looked for in the blocks within this reach of the point one step ahead.
constexpr fixed_t CORPSE_REACH = 2 * MAXRADIUS;

// The corpse search of the running A_VileChase.
fixed_t viletryx, viletryy;
AActor* corpsehit;

fixed_t AheadOf(fixed_t from, int32_t speed, fixed_t step)
{
    return from + speed * step;
}

// The nearest corpse one step ahead that has room to stand up, or null.
AActor* FindCorpseAhead(const AActor* actor)
{
    const int32_t speed = actor->info->speed;
    viletryx = AheadOf(actor->x, speed, dir_xspeed[actor->movedir]);
    viletryy = AheadOf(actor->y, speed, dir_yspeed[actor->movedir]);
    const int xl = P_BlockOf(int64_t{viletryx} - CORPSE_REACH, bmaporgx);
    const int xh = P_BlockOf(int64_t{viletryx} + CORPSE_REACH, bmaporgx);
    const int yl = P_BlockOf(int64_t{viletryy} - CORPSE_REACH, bmaporgy);
    const int yh = P_BlockOf(int64_t{viletryy} + CORPSE_REACH, bmaporgy);
    corpsehit = nullptr;
    for (int bx = xl; bx <= xh; ++bx)
        for (int by = yl; by <= yh; ++by)
            if (!P_BlockThingsIterator(bx, by, PIT_VileCheck)) return corpsehit;
    return nullptr;
}

// The monster turns to the corpse, keeping its target, and heals it.
void Raise(AActor* actor, AActor* corpse)
{
    szp<AActor> kept = actor->target;
    actor->target = corpse->self;
    A_FaceTarget(actor);
    actor->target = kept;
    if (!P_SetMobjState(actor, S_VILE_HEAL1)) return;
    S_Sound(corpse, CHAN_BODY, "vile/raise", 1, ATTN_NORM);
    const mobjinfo_t& info = *corpse->info;
    if (!P_SetMobjState(corpse, info.raisestate)) return;
    corpse->height = info.height;
    corpse->radius = info.radius;
    corpse->flags = info.flags;
    corpse->health = info.spawnhealth;
    corpse->target.reset();
    SV_ActorRevived(*corpse);
}

void BurnWithSound(AActor* fire, const char* sound)
{
    S_Sound(fire, CHAN_BODY, sound, 1, ATTN_NORM);
    A_Fire(fire);
}

[[maybe_unused]] const bool VileActionsRegistered = []
{
    mobjactions[ACT_VileStart] = A_VileStart;
    mobjactions[ACT_VileTarget] = A_VileTarget;
    mobjactions[ACT_Fire] = A_Fire;
    mobjactions[ACT_StartFire] = A_StartFire;
    mobjactions[ACT_FireCrackle] = A_FireCrackle;
    mobjactions[ACT_VileAttack] = A_VileAttack;
    mobjactions[ACT_VileChase] = A_VileChase;
    return true;
}();
} // namespace

bool PIT_VileCheck(AActor* thing)
{
    const mobjinfo_t& info = *thing->info;
    if (!(thing->flags & MF_CORPSE) || thing->tics != -1 || info.raisestate == S_NULL) return true;
    const int64_t reach = int64_t{info.radius} + mobjinfo[MT_VILE].radius;
    if (std::llabs(int64_t{thing->x} - viletryx) > reach ||
        std::llabs(int64_t{thing->y} - viletryy) > reach)
        return true;
    corpsehit = thing;
    thing->momx = thing->momy = 0;
    const uint32_t flags = thing->flags;
    const fixed_t radius = thing->radius, height = thing->height;
    thing->flags |= MF_SOLID;
    thing->height = info.height;
    const bool fits = P_CheckPosition(thing, thing->x, thing->y);
    thing->flags = flags;
    thing->radius = radius;
    thing->height = height;
    return !fits;
}

void A_VileStart(AActor* actor)
{
    S_Sound(actor, CHAN_VOICE, "vile/start", 1, ATTN_NORM);
}

void A_VileTarget(AActor* actor)
{
    AActor* target = actor->target.get();
    if (target == nullptr) return;
    A_FaceTarget(actor);
    auto* fire = new AActor(target->x, target->y, target->z, MT_FIRE);
    actor->tracer = fire->self;
    fire->target = actor->self;
    fire->tracer = target->self;
    A_Fire(fire);
    SV_SpawnMobj(fire);
}

void A_Fire(AActor* fire)
{
    const AActor* dest = fire->tracer.get();
    const AActor* monster = fire->target.get();
    if (dest == nullptr || monster == nullptr || !P_CheckSight(monster, dest)) return;
    const int fine = R_AngleToFine(dest->angle);
    P_MoveThing(fire, dest->x + FixedMul(FIRE_LEAD, finecosine[fine]),
                dest->y + FixedMul(FIRE_LEAD, finesine[fine]), dest->z);
}

void A_StartFire(AActor* fire)
{
    BurnWithSound(fire, "vile/firestrt");
}

void A_FireCrackle(AActor* fire)
{
    BurnWithSound(fire, "vile/firecrkl");
}

void A_VileAttack(AActor* actor)
{
    AActor* target = actor->target.get();
    if (target == nullptr) return;
    A_FaceTarget(actor);
    if (!P_CheckSight(actor, target)) return;
    S_Sound(actor, CHAN_WEAPON, "vile/stop", 1, ATTN_NORM);
    P_DamageMobj(target, actor, actor, ATTACK_DAMAGE, MOD_UNKNOWN);
    // A patched mass of 0 leaves the victim where it is.
    if (target->info->mass != 0) target->momz = THROW / target->info->mass;
    AActor* fire = actor->tracer.get();
    if (fire == nullptr) return;
    const int fine = R_AngleToFine(actor->angle);
    fire->x = target->x - FixedMul(FIRE_LEAD, finecosine[fine]);
    fire->y = target->y - FixedMul(FIRE_LEAD, finesine[fine]);
    P_RadiusAttack(fire, actor, BLAST_DAMAGE, MOD_UNKNOWN);
}

void A_VileChase(AActor* actor)
{
    // A direction beyond the last is left to the chase, which reports it.
    if (actor->movedir < DIR_NONE)
    {
        AActor* corpse = FindCorpseAhead(actor);
        if (corpse != nullptr)
        {
            Raise(actor, corpse);
            return;
        }
    }
    A_Chase(actor);
}
