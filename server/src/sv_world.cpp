// World replication: what each client knows of the world's actors, the per-tic corrections,
// the full update of a joining client and the events the game sends to those who see them.
#include "sv_world.h"

#include <algorithm>
#include <vector>

#include "d_main.h"
#include "d_player.h"
#include "dthinker.h"
#include "info.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_switch.h"
#include "r_things.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "sv_sight.h"
#include "tables.h"
#include "version.h"

// Keeps each actor's players_aware set in step with what clients were sent: Introduce adds the
// client's number and writes the spawn, Forget takes it out and writes the removal, and
// SV_CheckActorVisibility chooses between them. New actors that are not player bodies wait in each
// record's pending_introductions until SV_RunVisibilityPass or SV_RunVisibilityFor takes them; a
// walk over the world's actors then finds the rest under the same budget. Missile bursts and
// target changes go only to clients in the set, so none hears of an actor it has not met.
REGISTER_VERSION(sv_world_cpp);

namespace
{
constexpr int BANDWIDTH_PERIOD_TICS = 35;
// A record's turn in the visibility pass ends once it has made more changes than this, so a
// crowded level reaches a new client over several tics instead of in one huge datagram.
constexpr int VISIBILITY_BUDGET = 16;

bool Knows(const AActor& actor, uint8_t number)
{
    return actor.players_aware.contains(number);
}

// Messages carry 0 where there is no actor, so a missing target or activator needs no special case
// in the callers.
uint32_t NetIDOf(const AActor* actor)
{
    return actor != nullptr ? actor->netid : 0;
}

// Only another player's body can be hidden from a viewer; everything else, the viewer's own body
// included, is to be known regardless of sight. The present knowledge is passed on because the
// sight check may answer differently for a body already shown.
bool ShouldKnow(const player_t& viewer, const AActor& actor, bool known)
{
    if (&actor == viewer.mo.get() || actor.player == nullptr) return true;
    return SV_PlayerInSight(viewer, actor, known);
}

bool IsMissile(const AActor& actor)
{
    // The type's default flags count too, so an actor that has lost MF_MISSILE since it spawned is
    // still announced as a missile.
    const uint32_t defaults = actor.info != nullptr ? actor.info->flags : 0;
    return ((actor.flags | defaults) & MF_MISSILE) != 0;
}

int StateNumber(const AActor& actor)
{
    // The index comes from pointer difference: a state at states + 5 is sent as 5. An actor
    // without a state is sent as 0.
    return actor.state != nullptr ? static_cast<int>(actor.state - states) : 0;
}

void WriteSpawnActor(MessageBuffer& stream, const AActor& actor)
{
    SpawnActorFields fields;
    fields.x = actor.x;
    fields.y = actor.y;
    fields.z = actor.z;
    fields.angle = actor.angle;
    fields.type = actor.type;
    fields.netid = actor.netid;
    fields.rndindex = actor.rndindex;
    fields.state = StateNumber(actor);
    fields.missile = IsMissile(actor);
    fields.target_netid = NetIDOf(actor.target.get());
    fields.momx = actor.momx;
    fields.momy = actor.momy;
    fields.momz = actor.momz;
    SVC_WriteSpawnActor(stream, fields);
}

// A thing that waits in ambush or was dropped looks different to the client, and a corpse
// must not be animated from its type's spawn state.
void WriteActorDetails(player_t& player, const AActor& actor)
{
    MessageBuffer& stream = player.client.reliable;
    if ((actor.flags & (MF_AMBUSH | MF_DROPPED)) && !(actor.flags & MF_MISSILE))
        SVC_WriteActorFlags(stream, actor.netid, static_cast<int32_t>(actor.flags));
    if (actor.flags & MF_CORPSE)
    {
        const int tics = actor.state != nullptr ? actor.state->tics : 0;
        SVC_WriteCorpse(stream, player.client.version, actor.netid, actor.frame, tics);
    }
}

// The client must not know the actor yet, or it would be sent a second spawn;
// SV_CheckActorVisibility tests for that and SV_ActorRevived calls Forget first. Only a live
// player's body goes out as a player. A dead player's body takes the ordinary path, where
// WriteActorDetails can mark it as a corpse.
void Introduce(player_t& player, AActor& actor)
{
    actor.players_aware.insert(player.number);
    MessageBuffer& stream = player.client.reliable;
    if (actor.player != nullptr && actor.player->playerstate == PST_LIVE)
    {
        SVC_WriteSpawnPlayer(stream, actor.player->number, actor.netid, actor.angle, actor.x,
                             actor.y, actor.z);
        return;
    }
    WriteSpawnActor(stream, actor);
    WriteActorDetails(player, actor);
}

// The set and the message change together, so a later visibility check finds the actor unknown and
// can introduce it again.
void Forget(player_t& player, AActor& actor)
{
    actor.players_aware.erase(player.number);
    SVC_WriteRemoveActor(player.client.reliable, actor.netid);
}

// Takes queued actors oldest first and returns the changes made, which WalkActors then counts as
// already spent. The budget is tested before each entry, so the loop ends at 17 changes or an
// empty queue, and the remainder waits for a later turn.
int IntroducePending(player_t& player)
{
    int changes = 0;
    std::deque<szp<AActor>>& queue = player.pending_introductions;
    while (changes <= VISIBILITY_BUDGET && !queue.empty())
    {
        AActor* actor = queue.front().get();
        queue.pop_front();
        // An entry may be null by its turn, or the walk may have introduced the actor already;
        // such entries leave the queue without costing any budget.
        if (actor != nullptr && SV_CheckActorVisibility(player, actor)) ++changes;
    }
    return changes;
}

// The world's actors in thinker order, gathered once for a pass: every record walks them, and
// a pass neither creates nor destroys any.
std::vector<AActor*>& GatherActors()
{
    // Static so that its storage is reused from pass to pass. The next call overwrites the
    // contents, so the returned reference must not be kept beyond the pass.
    static std::vector<AActor*> actors;
    actors.clear();
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
        if (thinker->IsKindOf(&AActor::StaticType)) actors.push_back(static_cast<AActor*>(thinker));
    return actors;
}

// Checks actors from start on until the budget is spent; where the next record goes on, 0 when
// this walk reached the end. An actor that belongs to no player and is known stays known.
size_t WalkActors(player_t& player, const std::vector<AActor*>& actors, size_t start, int changes)
{
    for (size_t i = start; i < actors.size(); ++i)
    {
        AActor* actor = actors[i];
        // Player bodies are never settled: a known one must be checked again each time, because it
        // may have to be forgotten once out of sight.
        const bool settled = actor->player == nullptr && Knows(*actor, player.number);
        if (!settled && SV_CheckActorVisibility(player, actor)) ++changes;
        // For example, with 15 changes already made by the queue, introductions at indices 4 and 9
        // bring the count to 17 and the walk returns 10. A turn that arrives with 17 still checks
        // one actor before it returns.
        if (changes > VISIBILITY_BUDGET) return i + 1;
    }
    return 0;
}

template <class Send> void ForEachInGame(Send send)
{
    for (player_t& player : players)
        if (P_IsInGame(player)) send(player);
}
} // namespace

void SV_ResetBandwidth()
{
    // Does nothing on other tics, so it can be called every tic. The counters therefore hold the
    // bytes since the last multiple of 35.
    if (GameTic % BANDWIDTH_PERIOD_TICS != 0) return;
    for (player_t& player : players)
        player.client.reliable_bytes = player.client.unreliable_bytes = 0;
}

void SV_ExitLevel()
{
    for (player_t& player : players)
        SVC_WriteExitLevel(player.client.unreliable);
}

bool SV_IsPlayerAllowedToSee(const player_t& player, const AActor* actor)
{
    // A null actor counts as unknown, so a caller may pass the body pointer of a player who has
    // none.
    return actor != nullptr && Knows(*actor, player.number);
}

// The actor must not be null here. When the client's knowledge is already right nothing is
// written, so repeated calls cost no messages.
bool SV_CheckActorVisibility(player_t& player, AActor* actor)
{
    const bool known = Knows(*actor, player.number);
    if (ShouldKnow(player, *actor, known) == known) return false;
    if (known)
        Forget(player, *actor);
    else
        Introduce(player, *actor);
    return true;
}

void SV_RunVisibilityPass()
{
    const SightPass sight;
    const std::vector<AActor*>& actors = GatherActors();
    size_t walk = 0;
    for (player_t& player : players)
    {
        // Without a body nothing is introduced; the walk finds everything once it has one.
        if (player.mo.get() == nullptr)
        {
            player.pending_introductions.clear();
            continue;
        }
        // The queue is worked off while the arguments are evaluated, so its changes are spent
        // before the walk begins.
        walk = WalkActors(player, actors, walk, IntroducePending(player));
    }
}

void SV_RunVisibilityFor(player_t& player)
{
    if (player.mo.get() == nullptr) return;
    const int changes = IntroducePending(player);
    WalkActors(player, GatherActors(), 0, changes);
}

// The queue stores the actor's self pointer, not the raw one, because the actor may be gone before
// a record's turn comes; IntroducePending tests for that.
void SV_SpawnMobj(AActor* mobj)
{
    for (player_t& player : players)
    {
        if (mobj->player != nullptr)
            SV_CheckActorVisibility(player, mobj);
        else
            player.pending_introductions.push_back(mobj->self);
    }
}

// Writes the message only. With just a net ID there is no actor at hand, so players_aware is not
// touched here.
void SV_SendRemoveActor(int playernum, uint32_t netid)
{
    player_t& player = G_PlayerByNumber(playernum);
    if (SV_IsValidPlayer(player)) SVC_WriteRemoveActor(player.client.reliable, netid);
}

// No message makes a client's corpse stand up again, so it is removed and introduced afresh.
void SV_ActorRevived(AActor& actor)
{
    // A copy, because Forget and Introduce erase from and insert into the actor's own set while
    // the loop runs.
    const PlayerNumberSet aware = actor.players_aware;
    for (const uint8_t number : aware)
    {
        player_t& player = G_PlayerByNumber(number);
        if (!SV_IsValidPlayer(player)) continue;
        Forget(player, actor);
        Introduce(player, actor);
    }
}

// The position goes into the same reliable stream ahead of the burst, so the client moves the
// missile to the right place before it explodes there.
void SV_SendMissileExplode(const AActor& missile)
{
    for (const uint8_t number : missile.players_aware)
    {
        player_t& player = G_PlayerByNumber(number);
        if (!SV_IsValidPlayer(player)) continue;
        MessageBuffer& stream = player.client.reliable;
        SVC_WriteActorPosition(stream, missile.netid, missile.rndindex, missile.x, missile.y,
                               missile.z);
        SVC_WriteMissileExplode(stream, missile.netid);
    }
}

void SV_SendPlayerInventory(player_t& player)
{
    PlayerInventoryFields inventory;
    for (int weapon = 0; weapon < NUMWEAPONS; ++weapon)
        inventory.weaponowned[weapon] = player.weaponowned[weapon] != 0;
    for (int ammo = 0; ammo < NUMAMMO; ++ammo)
    {
        inventory.maxammo[ammo] = player.maxammo[ammo];
        inventory.ammo[ammo] = player.ammo[ammo];
    }
    inventory.health = player.health;
    inventory.armorpoints = player.armorpoints;
    inventory.armortype = player.armortype;
    inventory.readyweapon = player.readyweapon;
    inventory.backpack = player.backpack;
    SVC_WritePlayerInventory(player.client.reliable, inventory);
}

void SV_WritePlayerMove(MessageBuffer& stream, const player_t& about)
{
    const AActor* mo = about.mo.get();
    if (mo == nullptr) return;
    SVC_WritePlayerMove(stream, about.number, mo->x, mo->y, mo->z, mo->angle, mo->frame, mo->momx,
                        mo->momy, mo->momz);
}

void SV_WritePlayerInfo(MessageBuffer& stream, const player_t& about)
{
    const userinfo_t& info = about.userinfo;
    SVC_WritePlayerInfo(stream, about.number, SV_PlayerName(about).c_str(), info.team, info.gender,
                        info.color, R_SkinName(info.skin), SV_SecondsSinceJoin(about));
}

void SV_SendPlayerInfoToAll(const player_t& about)
{
    for (player_t& other : players)
        SV_WritePlayerInfo(other.client.reliable, about);
}

void SV_SendPlayerPosition(player_t& player)
{
    SV_WritePlayerMove(player.client.unreliable, player);
}

// A cleared target is sent as well, as net ID 0, so that clients do not keep the old one.
void SV_ActorTarget(AActor* actor)
{
    ForEachInGame(
        [&](player_t& player)
        {
            if (!Knows(*actor, player.number)) return;
            SVC_WriteActorTarget(player.client.reliable, actor->netid,
                                 NetIDOf(actor->target.get()));
        });
}

// The line must be an element of the lines array, since its index is taken by pointer difference.
// Every player in the game is told, even one that does not know the actor; a null actor becomes
// net ID 0.
void SV_LineTriggered(line_t* line, AActor* actor, int side, int kind)
{
    const int32_t index = static_cast<int32_t>(line - lines);
    ForEachInGame(
        [&](player_t& player)
        {
            SVC_WriteLineTrigger(player.client.reliable, index, NetIDOf(actor), side,
                                 static_cast<svc_linetrigger_kind>(kind));
        });
}

// Unlike a line trigger, this goes to every record, including those not in the game.
void SV_SwitchChanged(line_t* line)
{
    int where, timer;
    P_GetButtonInfo(line, where, timer);
    const int32_t index = static_cast<int32_t>(line - lines);
    for (player_t& player : players)
        SVC_WriteSwitchState(player.client.reliable, index, SWITCH_ON, where, timer);
}
