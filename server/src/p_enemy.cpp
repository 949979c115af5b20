// Monster behaviour: how monsters hear noises, look for players, choose their way, walk toward
// their targets and decide when to attack.
#include "p_enemy.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "d_player.h"
#include "g_level.h"
#include "i_error.h"
#include "info.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_monsound.h"
#include "p_movement.h"
#include "p_setup.h"
#include "p_sight.h"
#include "s_sound.h"
#include "sv_cvars.h"
#include "tables.h"
#include "version.h"

REGISTER_VERSION(p_enemy_cpp);

const fixed_t dir_xspeed[8] = {65536, 47000, 0, -47000, -65536, -47000, 0, 47000};
const fixed_t dir_yspeed[8] = {0, 47000, 65536, 47000, 0, -47000, -65536, -47000};

namespace
{
constexpr uint8_t dir_opposite[DIR_NONE + 1] = {DIR_WEST,      DIR_SOUTHWEST, DIR_SOUTH,
                                                DIR_SOUTHEAST, DIR_EAST,      DIR_NORTHEAST,
                                                DIR_NORTH,     DIR_NORTHWEST, DIR_NONE};
// Indexed by ((dy < 0) * 2) + (dx > 0).
constexpr uint8_t dir_diagonals[4] = {DIR_NORTHWEST, DIR_NORTHEAST, DIR_SOUTHWEST, DIR_SOUTHEAST};

// The types whose missile-range decision has its own rule.
constexpr int32_t MT_VILE = 3, MT_UNDEAD = 5, MT_SKULL = 18, MT_SPIDER = 19, MT_CYBORG = 21;

// Closer than this to the target's edge a monster strikes in melee.
constexpr fixed_t MELEE_REACH = 44 * FRACUNIT;
// Closer than this a target behind a monster is noticed anyway.
constexpr fixed_t NOTICE_BEHIND_RANGE = 64 * FRACUNIT;
// An axis with the target closer than this counts as aligned when choosing a direction.
constexpr int64_t ALIGNED_DISTANCE = 10 * FRACUNIT;
// A random draw above this prefers the shorter axis.
constexpr int AXIS_SWAP_DRAW = 200;
// A draw below this makes a chasing monster request its active sound.
constexpr int ACTIVE_SOUND_DRAW = 3;
// The nightmare skill, where monsters fire again without pause.
constexpr float NIGHTMARE = 5;

bool IsNoTargetPlayer(const AActor* actor)
{
    return actor->player != nullptr && (actor->player->cheats & CF_NOTARGET) != 0;
}

// -- Hearing

// A sector the noise spreads through, and the next of its lines to try.
struct SoundFrame
{
    sector_t* sector;
    int soundblocks;
    int32_t nextline;
};
// Reused so that noise costs no allocation once the deepest spread has been seen.
std::vector<SoundFrame> SoundStack;

// False when the sector was already reached as easily in this noise.
bool ReachSector(sector_t* sector, int soundblocks, AActor* target)
{
    if (sector->validcount == validcount && sector->soundtraversed <= soundblocks + 1) return false;
    sector->validcount = validcount;
    sector->soundtraversed = soundblocks + 1;
    sector->soundtarget = target->self;
    return true;
}

// The sound-blocking lines the noise has passed beyond this line, or -1 when it stops there.
int BlocksBeyond(const line_t& line, int soundblocks)
{
    if (!(line.flags & ML_TWOSIDED)) return -1;
    P_LineOpening(line);
    if (openrange <= 0) return -1;
    if (!(line.flags & ML_SOUNDBLOCK)) return soundblocks;
    return soundblocks == 0 ? 1 : -1;
}

// Depth first through open lines, in the order a recursive walk takes, on a stack of its own
// so that a large map cannot exhaust the call stack.
void SpreadSound(sector_t* origin, AActor* target)
{
    SoundStack.clear();
    if (ReachSector(origin, 0, target)) SoundStack.push_back({origin, 0, 0});
    while (!SoundStack.empty())
    {
        SoundFrame& frame = SoundStack.back();
        if (frame.nextline >= frame.sector->linecount)
        {
            SoundStack.pop_back();
            continue;
        }
        const line_t& line = *frame.sector->lines[frame.nextline++];
        const int soundblocks = BlocksBeyond(line, frame.soundblocks);
        if (soundblocks < 0) continue;
        sector_t* other = line.frontsector == frame.sector ? line.backsector : line.frontsector;
        if (other != nullptr && ReachSector(other, soundblocks, target))
            SoundStack.push_back({other, soundblocks, 0});
    }
}

// -- Walking

// Copied out of the collision code's list before any is used, since a special can refill it.
std::vector<line_t*> BlockingSpecials;

// A monster against special lines uses them, the last recorded first; true when one was taken.
bool UseBlockingSpecials(AActor* actor)
{
    BlockingSpecials.assign(spechit.begin(), spechit.end());
    spechit.clear();
    bool used = false;
    for (auto line = BlockingSpecials.rbegin(); line != BlockingSpecials.rend(); ++line)
        if (P_UseSpecialLine(actor, *line, 0)) used = true;
    return used;
}

fixed_t StepAlong(fixed_t from, int32_t speed, fixed_t unit)
{
    return static_cast<fixed_t>(from + int64_t{speed} * unit);
}

bool TryDirection(AActor* actor, uint8_t direction)
{
    actor->movedir = direction;
    return P_TryWalk(actor);
}

// The direction along one axis toward the target, DIR_NONE when aligned on it.
uint8_t AxisDirection(int64_t delta, uint8_t positive, uint8_t negative)
{
    if (delta > ALIGNED_DISTANCE) return positive;
    if (delta < -ALIGNED_DISTANCE) return negative;
    return DIR_NONE;
}

// Every direction but the reverse, in an order chosen by the actor's draw.
bool TryAnyDirection(AActor* actor, uint8_t turnaround)
{
    if (P_Random(actor->rndindex) & 1)
    {
        for (int direction = DIR_EAST; direction <= DIR_SOUTHEAST; ++direction)
            if (direction != turnaround && TryDirection(actor, uint8_t(direction))) return true;
    }
    else
    {
        for (int direction = DIR_SOUTHEAST; direction >= DIR_EAST; --direction)
            if (direction != turnaround && TryDirection(actor, uint8_t(direction))) return true;
    }
    return false;
}

// -- Looking

// Players this search found out of sight, by record; reused from call to call.
std::vector<uint8_t> SeenOutOfSight;

int PlayersInGame()
{
    return static_cast<int>(std::count_if(players.begin(), players.end(), P_IsInGame));
}

bool InFrontOf(const AActor* actor, const AActor* body)
{
    const angle_t offset = R_PointToAngle(actor->x, actor->y, body->x, body->y) - actor->angle;
    return !(offset > ANG90 && offset < ANG270);
}

bool Noticed(const AActor* actor, const AActor* body, bool allaround)
{
    if (allaround || InFrontOf(actor, body)) return true;
    return P_ApproxDistance(body->x - actor->x, body->y - actor->y) <= NOTICE_BEHIND_RANGE;
}

// The end of a search without a new target: a monster without one turns to its goal.
bool EndSearch(AActor* actor)
{
    if (actor->target.get() != nullptr) return false;
    if (actor->goal.get() == nullptr) return false;
    actor->target = actor->goal;
    return true;
}

void AcceptTarget(AActor* actor, AActor* body)
{
    if (actor->goal.get() != nullptr && actor->target.get() == actor->goal.get())
        actor->reactiontime = 0;
    actor->target = body->self;
}

// The player's body when the player may be hunted and is not known to be out of sight.
AActor* HuntableBody(const player_t& player, int slot)
{
    if ((player.cheats & CF_NOTARGET) || player.health <= 0) return nullptr;
    AActor* body = player.mo.get();
    if (body == nullptr || SeenOutOfSight[size_t(slot)]) return nullptr;
    return body;
}

// -- Waking and chasing

void EnterSeeState(AActor* actor, bool alert)
{
    if (alert && actor->info->seesound != nullptr) P_VariedSound(actor, actor->info->seesound);
    P_SetMobjState(actor, actor->info->seestate);
}

// What the noise last heard in the monster's sector tells it: wake at once with its maker as
// the target (an ambusher only when it also sees the maker), look for players, or nothing at
// all (the maker has the no-target cheat).
enum class Heard
{
    Wake,
    Look,
    Ignore,
};

Heard Listen(AActor* actor)
{
    AActor* noise = actor->subsector->sector->soundtarget.get();
    if (noise == nullptr) return Heard::Look;
    if (IsNoTargetPlayer(noise)) return Heard::Ignore;
    if (!(noise->flags & MF_SHOOTABLE)) return Heard::Look;
    actor->target = noise->self;
    if (!(actor->flags & MF_AMBUSH) || P_CheckSight(actor, noise)) return Heard::Wake;
    return Heard::Look;
}

void TurnTowardMoveDir(AActor* actor)
{
    if (actor->movedir >= DIR_NONE) return;
    actor->angle &= 0xE0000000u;
    const auto delta = static_cast<int32_t>(actor->angle - (angle_t{actor->movedir} << 29));
    if (delta > 0)
        actor->angle -= ANG45;
    else if (delta < 0)
        actor->angle += ANG45;
}

bool FastMonsters()
{
    return skill.value == NIGHTMARE || fastmonsters.value != 0;
}

// A monster that fired waits one chase step, choosing a new way, unless monsters are fast.
bool PauseAfterAttack(AActor* actor)
{
    if (!(actor->flags & MF_JUSTATTACKED)) return false;
    actor->flags &= ~MF_JUSTATTACKED;
    if (!FastMonsters()) P_NewChaseDir(actor);
    return true;
}

bool StartMelee(AActor* actor)
{
    if (actor->info->meleestate == 0 || !P_CheckMeleeRange(actor)) return false;
    if (actor->info->attacksound != nullptr)
        S_Sound(actor, CHAN_WEAPON, actor->info->attacksound, 1, ATTN_NORM);
    P_SetMobjState(actor, actor->info->meleestate);
    return true;
}

bool StartMissile(AActor* actor)
{
    if (actor->info->missilestate == 0) return false;
    // Steps still to walk hold the fire, unless monsters are fast.
    if (actor->movecount != 0 && !FastMonsters()) return false;
    if (!P_CheckMissileRange(actor)) return false;
    P_SetMobjState(actor, actor->info->missilestate);
    actor->flags |= MF_JUSTATTACKED;
    return true;
}

// The target has left the monster's sight and nothing holds it to that target.
bool LostSight(AActor* actor)
{
    return actor->threshold == 0 && !P_CheckSight(actor, actor->target.get());
}

void Walk(AActor* actor)
{
    if (--actor->movecount < 0 || !P_Move(actor)) P_NewChaseDir(actor);
}

void MakeActiveSound(AActor* actor)
{
    if (actor->info->activesound == nullptr) return;
    if (P_Random(actor->rndindex) < ACTIVE_SOUND_DRAW)
        S_Sound(actor, CHAN_VOICE, actor->info->activesound, 1, ATTN_NORM);
}

[[maybe_unused]] const bool ChaseActionsRegistered = []
{
    mobjactions[ACT_Look] = A_Look;
    mobjactions[ACT_Chase] = A_Chase;
    mobjactions[ACT_FaceTarget] = A_FaceTarget;
    return true;
}();
} // namespace

void P_NoiseAlert(AActor* target, AActor* emitter)
{
    if (target == nullptr || emitter == nullptr || emitter->subsector == nullptr) return;
    if (IsNoTargetPlayer(target)) return;
    ++validcount;
    SpreadSound(emitter->subsector->sector, target);
}

bool P_CheckMeleeRange(AActor* actor)
{
    const AActor* target = actor->target.get();
    if (target == nullptr) return false;
    const fixed_t dist = P_ApproxDistance(target->x - actor->x, target->y - actor->y);
    if (dist >= MELEE_REACH + target->info->radius) return false;
    if (target == actor->goal.get()) return true;
    return P_CheckSight(actor, target);
}

bool P_CheckMissileRange(AActor* actor)
{
    const AActor* target = actor->target.get();
    if (!P_CheckSight(actor, target)) return false;
    if (actor->flags & MF_JUSTHIT)
    {
        // It was just hurt: it fires back at once.
        actor->flags &= ~MF_JUSTHIT;
        return true;
    }
    if (actor->reactiontime != 0) return false;
    fixed_t dist = P_ApproxDistance(actor->x - target->x, actor->y - target->y) - 64 * FRACUNIT;
    if (actor->info->meleestate == 0) dist -= 128 * FRACUNIT;
    dist >>= FRACBITS;
    switch (actor->type)
    {
    case MT_VILE:
        if (dist > 14 * 64) return false;
        break;
    case MT_UNDEAD:
        if (dist < 196) return false;
        dist >>= 1;
        break;
    case MT_CYBORG:
    case MT_SPIDER:
    case MT_SKULL:
        dist >>= 1;
        break;
    default:
        break;
    }
    dist = std::min(dist, actor->type == MT_CYBORG ? 160 : 200);
    return P_Random(actor->rndindex) >= dist;
}

bool P_Move(AActor* actor)
{
    if (actor->subsector == nullptr || actor->movedir == DIR_NONE) return false;
    if (actor->movedir > DIR_NONE) I_RaiseRecoverable("Weird actor->movedir!");
    const int32_t speed = actor->info->speed;
    const fixed_t tryx = StepAlong(actor->x, speed, dir_xspeed[actor->movedir]);
    const fixed_t tryy = StepAlong(actor->y, speed, dir_yspeed[actor->movedir]);
    if (P_TryMove(actor, tryx, tryy))
    {
        actor->flags &= ~MF_INFLOAT;
        if (!(actor->flags & MF_FLOAT)) actor->z = actor->floorz;
        return true;
    }
    if ((actor->flags & MF_FLOAT) && floatok)
    {
        // It fits in the gap ahead: it climbs or sinks toward it instead of stepping.
        actor->z += actor->z < tmfloorz ? FLOATSPEED : -FLOATSPEED;
        actor->flags |= MF_INFLOAT;
        return true;
    }
    if (spechit.empty()) return false;
    actor->movedir = DIR_NONE;
    return UseBlockingSpecials(actor);
}

bool P_TryWalk(AActor* actor)
{
    if (!P_Move(actor)) return false;
    actor->movecount = P_Random(actor->rndindex) & 15;
    return true;
}

void P_NewChaseDir(AActor* actor)
{
    const AActor* target = actor->target.get();
    if (target == nullptr) I_RaiseRecoverable("P_NewChaseDir: called with no target");
    const uint8_t olddir = actor->movedir;
    if (olddir > DIR_NONE) I_RaiseRecoverable("Weird actor->movedir!");
    const uint8_t turnaround = dir_opposite[olddir];
    const int64_t dx = int64_t{target->x} - actor->x;
    const int64_t dy = int64_t{target->y} - actor->y;
    uint8_t d1 = AxisDirection(dx, DIR_EAST, DIR_WEST);
    uint8_t d2 = AxisDirection(dy, DIR_NORTH, DIR_SOUTH);

    if (d1 != DIR_NONE && d2 != DIR_NONE)
    {
        actor->movedir = dir_diagonals[(dy < 0) * 2 + (dx > 0)];
        if (actor->movedir != turnaround && P_TryWalk(actor)) return;
    }
    // The draw is made whichever axis is longer.
    if (P_Random(actor->rndindex) > AXIS_SWAP_DRAW || std::llabs(dy) > std::llabs(dx))
        std::swap(d1, d2);
    if (d1 == turnaround) d1 = DIR_NONE;
    if (d2 == turnaround) d2 = DIR_NONE;
    if (d1 != DIR_NONE && TryDirection(actor, d1)) return;
    if (d2 != DIR_NONE && TryDirection(actor, d2)) return;
    if (olddir != DIR_NONE && TryDirection(actor, olddir)) return;
    if (TryAnyDirection(actor, turnaround)) return;
    // Back the way it came only when nothing else can be walked.
    if (turnaround != DIR_NONE && TryDirection(actor, turnaround)) return;
    actor->movedir = DIR_NONE;
}

bool P_LookForPlayers(AActor* actor, bool allaround)
{
    if (actor->subsector == nullptr) return false;
    const int ingame = PlayersInGame();
    if (ingame == 0) return false;
    const int modulus = std::max(ingame, 4);
    SeenOutOfSight.assign(size_t(ingame), 0);
    const int stop = actor->lastlook == 0 ? modulus - 1 : actor->lastlook - 1;
    int candidates = 0;
    // The slot where the search stops stays in lastlook: the next search starts there.
    for (int examined = 1;; ++examined, actor->lastlook = (actor->lastlook + 1) % modulus)
    {
        const int slot = actor->lastlook;
        if (slot >= ingame || !P_IsInGame(players[size_t(slot)]))
        {
            // A whole round of the slots (lastlook may start beyond them) without a candidate
            // finds none later either: the records early in the list are not in the game, and
            // the search would never reach stop.
            if (candidates == 0 && examined > modulus) return EndSearch(actor);
            continue;
        }
        if (++candidates == 3 || slot == stop) return EndSearch(actor);
        AActor* body = HuntableBody(players[size_t(slot)], slot);
        if (body == nullptr) continue;
        if (!P_CheckSight(actor, body))
        {
            SeenOutOfSight[size_t(slot)] = 1;
            continue;
        }
        if (!Noticed(actor, body, allaround)) continue;
        AcceptTarget(actor, body);
        return true;
    }
}

void A_Look(AActor* actor)
{
    if (actor->subsector == nullptr) return;
    // A sleeping monster wakes at any shot.
    actor->threshold = 0;
    const Heard heard = Listen(actor);
    if (heard == Heard::Ignore) return;
    if (heard == Heard::Look && !P_LookForPlayers(actor, false)) return;
    AActor* target = actor->target.get();
    if (target != nullptr && target == actor->goal.get())
    {
        // A monster sent to a goal sets out no earlier than its reaction time says.
        if (LevelState.time < actor->reactiontime)
        {
            actor->target.reset();
            return;
        }
        EnterSeeState(actor, false);
        return;
    }
    EnterSeeState(actor, true);
}

void A_Chase(AActor* actor)
{
    if (actor->reactiontime != 0) --actor->reactiontime;
    if (actor->threshold != 0)
    {
        const AActor* target = actor->target.get();
        if (target == nullptr || target->health <= 0)
            actor->threshold = 0;
        else
            --actor->threshold;
    }
    TurnTowardMoveDir(actor);
    AActor* target = actor->target.get();
    if (target != nullptr && target != actor->goal.get() && target->health <= 0)
    {
        actor->target.reset();
        target = nullptr;
    }
    if (target == nullptr || !(target->flags & MF_SHOOTABLE))
    {
        if (P_LookForPlayers(actor, true) && actor->target.get() != actor->goal.get()) return;
        P_SetMobjState(actor, actor->info->spawnstate);
        return;
    }
    if (PauseAfterAttack(actor) || StartMelee(actor) || StartMissile(actor)) return;
    if (LostSight(actor) && P_LookForPlayers(actor, true)) return;
    Walk(actor);
    MakeActiveSound(actor);
}

void A_FaceTarget(AActor* actor)
{
    const AActor* target = actor->target.get();
    if (target == nullptr) return;
    actor->flags &= ~MF_AMBUSH;
    actor->angle = R_PointToAngle(actor->x, actor->y, target->x, target->y);
    if (target->flags & MF_SHADOW)
    {
        const int first = P_Random(actor->rndindex);
        const int second = P_Random(actor->rndindex);
        actor->angle += static_cast<angle_t>((first - second) << 21);
    }
}
