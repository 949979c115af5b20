// Damage and death: every hurt in the world, the corpse a death leaves, the scores a kill
// gives and the item a dead soldier drops.
#include "p_interaction.h"

#include <algorithm>
#include <cstdint>

#include "d_modwerks.h"
#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_obituary.h"
#include "p_pspr.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "tables.h"
#include "version.h"

REGISTER_VERSION(p_interaction_cpp);

int MeansOfDeath = MOD_UNKNOWN;

void (*P_DamageMobjObserver)(AActor*, AActor*, AActor*, int, int, int) = nullptr;

namespace
{
constexpr int32_t MT_POSSESSED = 1, MT_SHOTGUY = 2, MT_VILE = 3, MT_CHAINGUY = 10, MT_SKULL = 18,
                  MT_WOLFSS = 23;
constexpr int32_t MT_CHAINGUN = 73, MT_CLIP = 63, MT_SHOTGUN = 77;

// The spectate and suicide requests hurt this much or more, past god mode and invulnerability.
constexpr int UNSTOPPABLE_DAMAGE = 1000;
// 100 * FRACUNIT / 8: the push of one point of damage on a mass of 1.
constexpr int64_t THRUST_PER_DAMAGE = 819200;
// A weak blow from far below, against a victim it will kill, may tip him over forward.
constexpr int FALL_FORWARD_DAMAGE = 40;
constexpr int64_t FALL_FORWARD_HEIGHT = 64 * FRACUNIT;
constexpr int64_t FALL_FORWARD_PUSH = 4;
constexpr int DAMAGECOUNT_MAX = 100;
// The sector special where nobody dies of damage outside deathmatch: the end of the game.
constexpr int EXIT_DAMAGE_SPECIAL = 75;
constexpr int SECTOR_SPECIAL_MASK = 0xFF;

uint32_t NetIDOf(const AActor* actor)
{
    return actor != nullptr ? actor->netid : 0;
}

bool IsPlayerBody(const AActor* actor)
{
    return actor != nullptr && actor->player != nullptr;
}

bool SawInHand(const AActor* source)
{
    return IsPlayerBody(source) && source->player->readyweapon == wp_chainsaw;
}

// The push is worked in 64 bits and keeps its low 32 bits, the wrap-around the rest of the
// simulation relies on; a patched mass of 0 counts as 1.
fixed_t Thrust(int damage, const AActor& target, int64_t push)
{
    const int64_t mass = target.info->mass != 0 ? target.info->mass : 1;
    const int64_t thrust = int64_t{damage} * THRUST_PER_DAMAGE / mass * push;
    return static_cast<fixed_t>(static_cast<uint32_t>(thrust));
}

// Away from what hit; the coin for tipping over is tossed only when the rest holds.
void PushAway(AActor& target, const AActor& inflictor, int damage)
{
    angle_t angle = R_PointToAngle(inflictor.x, inflictor.y, target.x, target.y);
    int64_t push = 1;
    if (damage < FALL_FORWARD_DAMAGE && damage > target.health &&
        int64_t{target.z} - inflictor.z > FALL_FORWARD_HEIGHT && (P_Random() & 1))
    {
        angle += ANG180;
        push = FALL_FORWARD_PUSH;
    }
    const fixed_t thrust = Thrust(damage, target, push);
    target.momx += FixedMul(thrust, finecosine[R_AngleToFine(angle)]);
    target.momy += FixedMul(thrust, finesine[R_AngleToFine(angle)]);
}

void SendActorDamage(const AActor& target, int health, int random)
{
    for (player_t& player : players)
        SVC_WriteActorDamage(player.client.reliable, target.netid, health, random);
}

void SendPlayerDamage(const player_t& hurt, int health)
{
    for (player_t& player : players)
        SVC_WritePlayerDamage(player.client.reliable, hurt.number, hurt.armorpoints, health);
}

// The armour's share of the damage; armour with less left than its share gives what it has
// and is gone.
int AbsorbByArmour(player_t& player, int damage)
{
    int saved = player.armortype == miscinfo.greenac ? damage / 3 : damage / 2;
    if (player.armorpoints <= saved)
    {
        saved = player.armorpoints;
        player.armortype = 0;
    }
    player.armorpoints -= saved;
    return damage - saved;
}

// Without friendly fire, team mates (everybody in cooperative play) cannot hurt each other,
// except by a telefrag.
bool SparedByTeamMate(const AActor& target, const AActor* source, int mod)
{
    if (friendlyfire.value != 0) return false;
    if (teamplay.value == 0 && !SV_CTFActive() && deathmatch.value != 0) return false;
    if (!IsPlayerBody(source) || source == &target || mod == MOD_TELEFRAG) return false;
    return source->player->userinfo.team == target.player->userinfo.team;
}

bool OnExitDamageFloor(const AActor& target)
{
    return (target.subsector->sector->special & SECTOR_SPECIAL_MASK) == EXIT_DAMAGE_SPECIAL;
}

// The player's part of a hit on his body; false when he is spared it all.
bool HurtPlayer(AActor& target, AActor* source, int& damage, int mod, int flags)
{
    player_t& player = *target.player;
    if ((deathmatch.value == 0 || allowexit.value != 0) && OnExitDamageFloor(target) &&
        damage >= target.health)
        damage = target.health - 1;
    if (damage < UNSTOPPABLE_DAMAGE &&
        ((player.cheats & CF_GODMODE) || player.powers[pw_invulnerability] != 0))
        return false;
    if (player.armortype != 0 && !(flags & DMG_NO_ARMOR)) damage = AbsorbByArmour(player, damage);
    if (SparedByTeamMate(target, source, mod)) damage = 0;
    player.health = std::max(player.health - damage, 0);
    player.attacker = source != nullptr ? source->self : szp<AActor>();
    player.damagecount = std::min(player.damagecount + damage, DAMAGECOUNT_MAX);
    SendPlayerDamage(player, target.health - damage);
    return true;
}

// False when the pain state removed the actor.
bool FeelPain(AActor& target, int random)
{
    if (random >= target.info->painchance || (target.flags & MF_SKULLFLY)) return true;
    target.flags |= MF_JUSTHIT;
    return P_SetMobjState(&target, target.info->painstate);
}

bool IsLivingPlayer(const AActor* actor)
{
    return IsPlayerBody(actor) && actor->health > 0;
}

// The hurt turns on whoever is to blame, unless it is still set on an earlier attacker; an
// arch-vile is never chosen and always turns.
void Retarget(AActor& target, AActor* source)
{
    if (target.threshold != 0 && target.type != MT_VILE) return;
    if (source == nullptr || source == &target || source->type == MT_VILE) return;
    if (!IsLivingPlayer(target.lastenemy.get())) target.lastenemy = target.target;
    target.target = source->self;
    target.threshold = BASETHRESHOLD;
    const mobjinfo_t& info = *target.info;
    if (target.state == &states[info.spawnstate] && info.seestate != S_NULL &&
        !P_SetMobjState(&target, info.seestate))
        return;
    SV_ActorTarget(&target);
}

// The kill goes to those who know the target, with where it fell.
void SendKill(const AActor* source, const AActor& target, const AActor* inflictor)
{
    for (player_t& player : players)
    {
        if (!SV_IsPlayerAllowedToSee(player, &target)) continue;
        SVC_WriteActorPosition(player.client.unreliable, target.netid, target.rndindex, target.x,
                               target.y, target.z);
        SVC_WriteKillActor(player.client.reliable, NetIDOf(source), target.netid,
                           NetIDOf(inflictor), target.health, MeansOfDeath);
    }
}

void BecomeCorpse(AActor& target)
{
    target.flags &= ~(MF_SHOOTABLE | MF_FLOAT | MF_SKULLFLY);
    if (target.type != MT_SKULL) target.flags &= ~MF_NOGRAVITY;
    target.flags |= MF_CORPSE | MF_DROPOFF;
    target.height >>= 2;
    // Out of the hash first: with a tid of 0 the corpse could never be unchained again.
    target.RemoveFromHash();
    target.tid = 0;
}

// Team play has team scores; capture the flag scores otherwise.
void ChangeFrags(player_t& player, int change)
{
    player.fragcount += change;
    const int team = player.userinfo.team;
    if (teamplay.value != 0 && !SV_CTFActive() && team >= 0 && team < NUMTEAMS)
        teamscore[team] += change;
}

// A limit of 0 (or less than one whole frag) is no limit.
void CheckFragLimit(const player_t& killer)
{
    const int limit = static_cast<int>(fraglimit.value);
    if (limit == 0 || SV_CTFActive()) return;
    if (teamplay.value != 0)
    {
        if (std::find(teamscore, teamscore + NUMTEAMS, limit) != teamscore + NUMTEAMS)
            SV_StartLevelEndCountdown(-1);
        return;
    }
    if (deathmatch.value != 0 && fragexitswitch.value == 0 && killer.fragcount == limit)
        SV_StartLevelEndCountdown(killer.number);
}

void ScorePlayerKill(player_t& killer, const player_t& victim)
{
    const bool enemies =
        (teamplay.value == 0 && !SV_CTFActive()) || killer.userinfo.team != victim.userinfo.team;
    ChangeFrags(killer, &killer != &victim && enemies ? 1 : -1);
    SV_UpdateFrags(killer);
    CheckFragLimit(killer);
}

// Nothing counts on a level's first tic, so the telefrags of the players' arrival score none.
void ScoreKill(const AActor* source, const AActor& target)
{
    if (!IsPlayerBody(source) || LevelState.time == 0) return;
    player_t& killer = *source->player;
    if (target.player != nullptr) ScorePlayerKill(killer, *target.player);
    if ((deathmatch.value == 0 && (target.flags & MF_COUNTKILL)) || target.type == MT_SKULL)
    {
        ++killer.killcount;
        SV_UpdateFrags(killer);
    }
}

// A death with nobody to blame costs a frag.
void RecordDeath(AActor& body, const AActor* source)
{
    player_t& victim = *body.player;
    ++victim.deathcount;
    if (source == nullptr) ChangeFrags(victim, -1);
    SV_UpdateFrags(victim);
    body.flags &= ~MF_SOLID;
    victim.playerstate = PST_DEAD;
    victim.respawn_time = LevelState.time + RESPAWN_DELAY_TICS;
    P_DropWeapon(victim);
}

// Overkill beyond the spawn health gibs what can be gibbed.
void EnterDeathState(AActor& target)
{
    if (target.health > 0) target.health = 0;
    const mobjinfo_t& info = *target.info;
    const bool gibbed =
        int64_t{target.health} < -int64_t{info.spawnhealth} && info.xdeathstate != S_NULL;
    P_SetMobjState(&target, gibbed ? info.xdeathstate : info.deathstate);
    target.tics = std::max(target.tics - (P_Random(target.rndindex) & 3), 1);
}

int32_t DroppedItemOf(int32_t type)
{
    switch (type)
    {
    case MT_POSSESSED:
    case MT_WOLFSS:
        return MT_CLIP;
    case MT_SHOTGUY:
        return MT_SHOTGUN;
    case MT_CHAINGUY:
        return MT_CHAINGUN;
    default:
        return -1;
    }
}

void DropCarriedItem(const AActor& corpse)
{
    const int32_t item = DroppedItemOf(corpse.type);
    if (item < 0) return;
    auto* dropped = new AActor(corpse.x, corpse.y, ONFLOORZ, item);
    dropped->flags |= MF_DROPPED;
    SV_SpawnMobj(dropped);
}
} // namespace

void P_DamageMobj(AActor* target, AActor* inflictor, AActor* source, int damage, int mod, int flags)
{
    if (P_DamageMobjObserver != nullptr)
        P_DamageMobjObserver(target, inflictor, source, damage, mod, flags);
    if (target == nullptr || !(target->flags & MF_SHOOTABLE) || target->health <= 0) return;
    MeansOfDeath = mod;
    const int random = P_Random(target->rndindex);
    if (target->flags & MF_SKULLFLY) target->momx = target->momy = target->momz = 0;
    if (target->player != nullptr && skill.value == 1) damage >>= 1;
    if (inflictor != nullptr && !(target->flags & MF_NOCLIP) && !SawInHand(source))
        PushAway(*target, *inflictor, damage);
    if (target->player == nullptr)
    {
        if (target->health - damage > 0) SendActorDamage(*target, target->health - damage, random);
    }
    else if (!HurtPlayer(*target, source, damage, mod, flags))
        return;
    target->health -= damage;
    if (target->health <= 0)
    {
        P_KillMobj(source, target, inflictor);
        return;
    }
    if (!FeelPain(*target, random)) return;
    target->reactiontime = 0;
    Retarget(*target, source);
}

void P_KillMobj(AActor* source, AActor* target, AActor* inflictor)
{
    if (target == nullptr) return;
    SendKill(source, *target, inflictor);
    BecomeCorpse(*target);
    if (SV_CTFActive() && target->player != nullptr) SV_FlagDrop(*target->player);
    ScoreKill(source, *target);
    if (target->player != nullptr) RecordDeath(*target, source);
    EnterDeathState(*target);
    if (target->player != nullptr && LevelState.time != 0)
        ClientObituary(target, inflictor, source);
    DropCarriedItem(*target);
}
