// The updates every client gets each tic (positions, corrections, pings) and the full state
// of the world sent to a client that joins or enters a new level.
#include "sv_update.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d_main.h"
#include "d_player.h"
#include "dsectoreffect.h"
#include "dthinker.h"
#include "g_game.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_switch.h"
#include "r_things.h"
#include "sv_ctf.h"
#include "sv_journal.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "sv_packet.h"
#include "sv_teams.h"
#include "sv_world.h"
#include "version.h"

REGISTER_VERSION(sv_update_cpp);

namespace
{
constexpr int OWN_POSITION_PERIOD = 3;
constexpr int64_t MISSILE_PERIOD = 30;
constexpr int64_t MONSTER_PERIOD = 10;
constexpr int PING_REQUEST_PERIOD = 100;
constexpr int PING_PERIOD = 101;
// A full update sends what it has gathered once this much reliable data waits.
constexpr uint32_t FULL_UPDATE_FLUSH = 600;

// The records by player number for this tic's corrections; rebuilt every tic because records
// move when players join or leave.
std::array<player_t*, HIGHEST_PLAYER_NUMBER + 1> RecordByNumber;

void IndexRecords()
{
    RecordByNumber.fill(nullptr);
    for (player_t& player : players)
        RecordByNumber[player.number] = &player;
}

// These are corrections the next odd tic repeats: with a crowd every client knows (a full
// cooperative game), the ones that no longer fit wait for it rather than overflow the stream,
// which would empty it of everything else. Each move tic starts one record further on, so
// when a datagram cannot hold them all, the ones left out are not always the same players.
void SendPlayerMoves(player_t& client)
{
    MessageBuffer& stream = client.client.unreliable;
    const size_t count = players.size();
    const size_t first = count == 0 ? 0 : static_cast<size_t>(GameTic / 2) % count;
    for (size_t step = 0; step < count; ++step)
    {
        const player_t& other = players[(first + step) % count];
        if (&other == &client || !P_IsInGame(other) ||
            !SV_IsPlayerAllowedToSee(client, other.mo.get()))
            continue;
        if (!SZ_Fits(stream, SVC_PLAYERMOVE_BYTES)) return;
        SV_WritePlayerMove(stream, other);
    }
}

// Repeated every few tics, so what does not fit waits for the next time, as player moves do.
// A sector a floor mover drives, as every client's own position reports it.
struct MovingFloor
{
    int32_t sector;
    int status;
    int32_t count;
};

// Gathered once for all the clients: a large level has thousands of sectors and few movers.
const std::vector<MovingFloor>& GatherMovingFloors()
{
    static std::vector<MovingFloor> floors;
    floors.clear();
    for (int32_t i = 0; i < numsectors; ++i)
    {
        MovingFloor floor{i, 0, 0};
        if (P_FloorMoverState(sectors[i], floor.status, floor.count)) floors.push_back(floor);
    }
    return floors;
}

void SendOwnPosition(player_t& player, const std::vector<MovingFloor>& floors)
{
    const AActor* mo = player.mo.get();
    MessageBuffer& stream = player.client.unreliable;
    if (mo == nullptr || !SZ_Fits(stream, SVC_OWNPOSITION_BYTES)) return;
    SVC_WriteOwnPosition(stream, player.client.last_client_tic, mo->x, mo->y, mo->z, mo->momx,
                         mo->momy, mo->momz);
    for (const MovingFloor& floor : floors)
    {
        if (!SZ_Fits(stream, SVC_MOVINGSECTOR_BYTES)) return;
        const sector_t& sector = sectors[floor.sector];
        SVC_WriteMovingSector(stream, floor.sector, sector.floorheight, sector.ceilingheight,
                              floor.status, floor.count);
    }
}

bool IsDue(const AActor& actor, int64_t period)
{
    return (static_cast<int64_t>(actor.netid) + GameTic) % period == 0;
}

bool MissileDue(const AActor& actor)
{
    // Plasma is too short-lived to need corrections.
    return (actor.flags & MF_MISSILE) && actor.type != MT_PLASMA && IsDue(actor, MISSILE_PERIOD);
}

bool MonsterDue(const AActor& actor)
{
    return (actor.flags & MF_COUNTKILL) && !(actor.flags & MF_CORPSE) &&
           IsDue(actor, MONSTER_PERIOD);
}

void WritePosition(MessageBuffer& stream, const AActor& actor)
{
    SVC_WriteActorPosition(stream, actor.netid, actor.rndindex, actor.x, actor.y, actor.z);
}

void WritePositionAndMomentum(MessageBuffer& stream, const AActor& actor)
{
    WritePosition(stream, actor);
    SVC_WriteActorMomentum(stream, actor.netid, actor.angle, actor.momx, actor.momy, actor.momz);
}

// One walk of the actors per kind of correction instead of one per client: each due actor
// goes to the clients that know it, in actor order, to those with room for its bytes; the next
// due tic corrects it again.
template <class Due, class Write> void SendCorrections(Due due, uint32_t bytes, Write write)
{
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!thinker->IsKindOf(&AActor::StaticType)) continue;
        const AActor& actor = *static_cast<const AActor*>(thinker);
        if (!due(actor)) continue;
        for (const uint8_t number : actor.players_aware)
        {
            player_t* player = RecordByNumber[number];
            if (player == nullptr || !SZ_Fits(player->client.unreliable, bytes)) continue;
            write(player->client.unreliable, actor);
        }
    }
}

void SendPings(player_t& client)
{
    for (const player_t& other : players)
        if (P_IsInGame(other)) SVC_WritePing(client.client.reliable, other.number, other.ping);
}

void SendPingTraffic(player_t& player)
{
    if (GameTic % PING_REQUEST_PERIOD == 0)
        SVC_WritePingRequest(player.client.reliable, static_cast<uint32_t>(SV_GameMilliTime()));
    if (GameTic % PING_PERIOD == 0) SendPings(player);
}

// Sends the packet when enough reliable data waits; false when that dropped the client.
bool FlushWhenFull(player_t& player)
{
    if (player.client.reliable.length < FULL_UPDATE_FLUSH) return true;
    return SV_SendPacket(player) && player.playerstate != PST_DISCONNECT;
}

bool IntroducePlayers(player_t& client)
{
    for (player_t& other : players)
    {
        if (!P_IsInGame(other)) continue;
        if (AActor* mo = other.mo.get()) SV_CheckActorVisibility(client, mo);
        SV_WritePlayerInfo(client.client.reliable, other);
        if (!FlushWhenFull(client)) return false;
    }
    return true;
}

void SendScores(player_t& client)
{
    for (const player_t& other : players)
    {
        if (!P_IsInGame(other)) continue;
        const int score = deathmatch.value != 0 ? other.fragcount : other.killcount;
        SVC_WritePlayerScore(client.client.reliable, other.number, score, other.deathcount,
                             other.points);
    }
    // Under capture the flag too: its events carry the scores, and a joiner has seen none.
    if (SV_TeamsInPlay()) SVC_WriteTeamScores(client.client.reliable, teamscore);
}

// The joiner learns these heights only here, so they go reliably (the bandwidth limit may hold
// back the unreliable stream of a full update): false when a flush dropped the client.
bool SendMovedSectors(player_t& client)
{
    for (int32_t i = 0; i < numsectors; ++i)
    {
        const sector_t& sector = sectors[i];
        if (!sector.moved) continue;
        SVC_WriteSectorHeights(client.client.reliable, client.client.version, i, sector.floorheight,
                               sector.ceilingheight, sector.floorpic, sector.ceilingpic);
        if (!FlushWhenFull(client)) return false;
    }
    return true;
}

// Every switch that shows its other texture or has a button running, with the button's state.
void SendSwitches(player_t& client)
{
    for (int32_t i = 0; i < numlines; ++i)
    {
        int where, timer;
        if (P_GetButtonInfo(&lines[i], where, timer) || lines[i].switched)
            SVC_WriteSwitchState(client.client.reliable, i, SWITCH_ON, where, timer);
    }
}
} // namespace

void SV_UpdateClients()
{
    SV_RunVisibilityPass();
    const bool moveTic = (GameTic & 1) != 0;
    const bool ownPositionTic = GameTic % OWN_POSITION_PERIOD == 0;
    // What matters most to a client first: its own body, then the others', then corrections;
    // a datagram takes the stream from its start.
    const std::vector<MovingFloor>* floors = ownPositionTic ? &GatherMovingFloors() : nullptr;
    for (player_t& player : players)
    {
        if (floors != nullptr) SendOwnPosition(player, *floors);
        if (moveTic) SendPlayerMoves(player);
    }
    IndexRecords();
    SendCorrections(MissileDue, SVC_ACTORPOSITION_BYTES, WritePosition);
    SendCorrections(MonsterDue, SVC_ACTORPOSITION_BYTES + SVC_ACTORMOMENTUM_BYTES,
                    WritePositionAndMomentum);
    for (player_t& player : players)
        SendPingTraffic(player);
}

void SV_ClientFullUpdate(player_t& player)
{
    if (!IntroducePlayers(player)) return;
    SendScores(player);
    SV_RunVisibilityFor(player);
    if (SV_CTFActive()) SV_CTFFullState(player);
    if (!SendMovedSectors(player) || !FlushWhenFull(player)) return;
    SendSwitches(player);
    SV_SendPacket(player);
}
