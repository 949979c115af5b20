// The test client's view of the world: who it is, the map, the players and the actors it was
// told about, sector heights, team scores, the teams' flags and how the server last told it to
// go.
#include "tc_world.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "version.h"

REGISTER_VERSION(tc_world_cpp);

namespace
{
template <typename T> void Note(TcWorld& world, const char* what, unsigned number)
{
    ++world.anomaly_count;
    if (world.anomalies.size() < TcWorld::max_anomaly_texts)
        world.anomalies.push_back(std::string(T::name) + " names " + what + " " +
                                  std::to_string(number));
}

template <typename M> void SetPosition(TcActorView& actor, const M& m)
{
    actor.x = m.x;
    actor.y = m.y;
    actor.z = m.z;
}

template <typename M> void SetMomentum(TcActorView& actor, const M& m)
{
    actor.momx = m.momx;
    actor.momy = m.momy;
    actor.momz = m.momz;
}

template <typename Actors> auto FindSlot(Actors& actors, uint16_t netid)
{
    return std::lower_bound(actors.begin(), actors.end(), netid,
                            [](const TcActorView& actor, uint16_t id) { return actor.netid < id; });
}

template <typename T> TcPlayerView* KnownPlayer(TcWorld& world, uint8_t number)
{
    TcPlayerView* player = world.Player(number);
    if (player == nullptr) Note<T>(world, "unknown player", number);
    return player;
}

template <typename T> TcActorView* KnownActor(TcWorld& world, uint16_t netid)
{
    TcActorView* actor = world.Actor(netid);
    if (actor == nullptr) Note<T>(world, "unknown netid", netid);
    return actor;
}

// The body of a known player; unknown players and players without one are anomalies.
template <typename T> TcActorView* BodyOf(TcWorld& world, uint8_t number)
{
    TcPlayerView* player = KnownPlayer<T>(world, number);
    if (player == nullptr) return nullptr;
    if (player->netid == 0)
    {
        Note<T>(world, "a player without a body:", number);
        return nullptr;
    }
    return KnownActor<T>(world, player->netid);
}

void Disown(TcWorld& world, const TcActorView& actor)
{
    TcPlayerView* owner = world.Player(actor.player);
    if (owner != nullptr && owner->netid == actor.netid) owner->netid = 0;
}

// The server never removes bullet puffs by message: a client ends them itself when their
// short animation is over, and their netids come back in later spawns.
constexpr int16_t TYPE_PUFF = 37;

// A netid spawned twice starts afresh: the server reused it without removing the first, which
// is an anomaly unless the first was a puff.
template <typename T> TcActorView& Spawn(TcWorld& world, uint16_t netid)
{
    auto slot = FindSlot(world.actors, netid);
    if (slot != world.actors.end() && slot->netid == netid)
    {
        if (slot->actortype != TYPE_PUFF) Note<T>(world, "known netid", netid);
        Disown(world, *slot);
        *slot = TcActorView{};
    }
    else
        slot = world.actors.insert(slot, TcActorView{});
    slot->netid = netid;
    return *slot;
}

void ApplyTo(TcWorld& world, const TcYourPlayer& m)
{
    world.own_player = m.player;
    world.connect_digest = m.connect_digest;
}

// Players stay from one map to the next; what was in the old map goes with it.
void ApplyTo(TcWorld& world, const TcLoadMap& m)
{
    world.mapname = m.mapname;
    world.actors.clear();
    world.sectors.clear();
    world.level_ended = false;
    std::fill(std::begin(world.flags), std::end(world.flags), TcFlagView{});
    for (TcPlayerView& player : world.players)
        player.netid = 0;
}

// A player may be known by its body before its information comes: a joining client's full
// update introduces each body, then names its player.
TcPlayerView& AddPlayer(TcWorld& world, uint8_t number)
{
    if (TcPlayerView* known = world.Player(number)) return *known;
    world.players.push_back(TcPlayerView{});
    world.players.back().number = number;
    return world.players.back();
}

void ApplyTo(TcWorld& world, const TcPlayerInfo& m)
{
    AddPlayer(world, m.player).info = m;
}

// The body stays until the server removes it; it only has no owner any more.
void ApplyTo(TcWorld& world, const TcPlayerLeft& m)
{
    const TcPlayerView* player = KnownPlayer<TcPlayerLeft>(world, m.player);
    if (player == nullptr) return;
    if (TcActorView* body = world.Actor(player->netid); body && player->netid != 0)
        body->player = 0;
    world.players.erase(world.players.begin() + (player - world.players.data()));
}

void ApplyTo(TcWorld& world, const TcPlayerScore& m)
{
    TcPlayerView* player = KnownPlayer<TcPlayerScore>(world, m.player);
    if (player == nullptr) return;
    player->score = m.score;
    player->deathcount = m.deathcount;
    player->points = m.points;
}

void ApplyTo(TcWorld& world, const TcPing& m)
{
    if (TcPlayerView* player = KnownPlayer<TcPing>(world, m.player)) player->ping = m.ping;
}

void ApplyTo(TcWorld& world, const TcForceTeam& m)
{
    if (TcPlayerView* player = KnownPlayer<TcForceTeam>(world, world.own_player))
        player->info.team = static_cast<uint8_t>(m.team);
}

void ApplyTo(TcWorld& world, const TcSpawnActor& m)
{
    TcActorView& actor = Spawn<TcSpawnActor>(world, m.netid);
    actor.actortype = m.actortype;
    SetPosition(actor, m);
    SetMomentum(actor, m);
    actor.angle = m.angle;
    actor.rndindex = m.rndindex;
    actor.state = m.state;
}

void ApplyTo(TcWorld& world, const TcSpawnPlayer& m)
{
    TcActorView& body = Spawn<TcSpawnPlayer>(world, m.netid);
    SetPosition(body, m);
    body.angle = m.angle;
    body.player = m.player;
    TcPlayerView& player = AddPlayer(world, m.player);
    // A respawned player leaves the old body behind, as a corpse nobody owns.
    TcActorView* old = player.netid != 0 ? world.Actor(player.netid) : nullptr;
    if (old != nullptr && old != &body) old->player = 0;
    player.netid = m.netid;
}

void ApplyTo(TcWorld& world, const TcRemoveActor& m)
{
    const auto slot = FindSlot(world.actors, m.netid);
    if (slot == world.actors.end() || slot->netid != m.netid)
    {
        Note<TcRemoveActor>(world, "unknown netid", m.netid);
        return;
    }
    Disown(world, *slot);
    world.actors.erase(slot);
}

void ApplyTo(TcWorld& world, const TcActorPosition& m)
{
    TcActorView* actor = KnownActor<TcActorPosition>(world, m.netid);
    if (actor == nullptr) return;
    actor->rndindex = m.rndindex;
    SetPosition(*actor, m);
}

void ApplyTo(TcWorld& world, const TcActorMomentum& m)
{
    TcActorView* actor = KnownActor<TcActorMomentum>(world, m.netid);
    if (actor == nullptr) return;
    actor->angle = m.angle;
    SetMomentum(*actor, m);
}

void ApplyTo(TcWorld& world, const TcPlayerMove& m)
{
    TcActorView* body = BodyOf<TcPlayerMove>(world, m.player);
    if (body == nullptr) return;
    SetPosition(*body, m);
    SetMomentum(*body, m);
    body->angle = m.angle;
    body->frame = m.frame;
}

void ApplyTo(TcWorld& world, const TcOwnPosition& m)
{
    world.last_client_tic = m.last_client_tic;
    TcActorView* body = BodyOf<TcOwnPosition>(world, world.own_player);
    if (body == nullptr) return;
    SetPosition(*body, m);
    SetMomentum(*body, m);
}

void ApplyTo(TcWorld& world, const TcKillActor& m)
{
    TcActorView* target = KnownActor<TcKillActor>(world, m.target_netid);
    if (target == nullptr) return;
    target->health = m.health;
    target->killed = true;
}

void ApplyTo(TcWorld& world, const TcCorpse& m)
{
    TcActorView* actor = KnownActor<TcCorpse>(world, m.netid);
    if (actor == nullptr) return;
    actor->corpse = true;
    actor->frame = m.frame;
    actor->corpse_tics = m.tics;
}

// The sector's view, grown to hold it; null for a negative sector, which is an anomaly.
template <typename T> TcSectorView* SectorOf(TcWorld& world, const T& m)
{
    if (m.sector < 0)
    {
        Note<T>(world, "negative sector", static_cast<unsigned>(-m.sector));
        return nullptr;
    }
    const auto index = static_cast<size_t>(m.sector);
    if (index >= world.sectors.size()) world.sectors.resize(index + 1);
    TcSectorView& sector = world.sectors[index];
    sector.known = true;
    return &sector;
}

void ApplyTo(TcWorld& world, const TcSectorHeights& m)
{
    TcSectorView* sector = SectorOf(world, m);
    if (sector == nullptr) return;
    sector->floorheight = m.floorheight;
    sector->ceilingheight = m.ceilingheight;
    if (!m.textures) return;
    sector->floorpic = m.floorpic;
    sector->ceilingpic = m.ceilingpic;
}

void ApplyTo(TcWorld& world, const TcMovingSector& m)
{
    TcSectorView* sector = SectorOf(world, m);
    if (sector == nullptr) return;
    ++sector->moving_reports;
    sector->floorz = m.floorheight;
    sector->ceilingz = m.ceilingheight;
    sector->floorheight = static_cast<int16_t>(m.floorheight >> 16);
    sector->ceilingheight = static_cast<int16_t>(m.ceilingheight >> 16);
    sector->platstatus = m.platstatus;
    sector->platcount = m.platcount;
}

void ApplyTo(TcWorld& world, const TcTeamScores& m)
{
    std::copy(std::begin(m.scores), std::end(m.scores), world.team_scores);
}

// Where the flag goes after each event: taken by the player, home again, or lying where its
// carrier was.
TcFlagView FlagAfter(const TcCTF& m)
{
    switch (m.event)
    {
    case 2:
        return {TcFlagView::carried, m.player};
    case 5:
        return {TcFlagView::dropped, 0};
    default:
        return {TcFlagView::home, 0};
    }
}

void ApplyTo(TcWorld& world, const TcCTF& m)
{
    if (m.event == 0)
    {
        for (int team = 0; team < TC_TEAMS; ++team)
            world.flags[team] = {m.flagstate[team], m.carrier[team]};
        return;
    }
    if (m.event < 2 || m.event > 5) return;
    if (m.team >= TC_TEAMS)
    {
        Note<TcCTF>(world, "team", m.team);
        return;
    }
    world.flags[m.team] = FlagAfter(m);
    std::copy(std::begin(m.teamscore), std::end(m.teamscore), world.team_scores);
    // A leaving carrier drops his flags after everyone was told he left.
    if (TcPlayerView* player = m.player != 0 ? world.Player(m.player) : nullptr)
        player->points = static_cast<int16_t>(m.points);
}

void ApplyTo(TcWorld& world, const TcExitLevel&)
{
    world.level_ended = true;
}

void ApplyTo(TcWorld& world, const TcDisconnect&)
{
    world.told_to_disconnect = true;
}

void ApplyTo(TcWorld& world, const TcReconnect&)
{
    world.told_to_reconnect = true;
}

// Messages that change nothing the view keeps.
template <typename T> void ApplyTo(TcWorld&, const T&) {}
} // namespace

void TcWorld::Apply(const TcServerMessage& message)
{
    std::visit([this](const auto& m) { ApplyTo(*this, m); }, message);
}

const TcPlayerView* TcWorld::Player(uint8_t number) const
{
    for (const TcPlayerView& player : players)
        if (player.number == number) return &player;
    return nullptr;
}

TcPlayerView* TcWorld::Player(uint8_t number)
{
    return const_cast<TcPlayerView*>(std::as_const(*this).Player(number));
}

const TcActorView* TcWorld::Actor(uint16_t netid) const
{
    const auto slot = FindSlot(actors, netid);
    return slot != actors.end() && slot->netid == netid ? &*slot : nullptr;
}

TcActorView* TcWorld::Actor(uint16_t netid)
{
    return const_cast<TcActorView*>(std::as_const(*this).Actor(netid));
}
