// Where players appear: player, deathmatch and team starts, and the test that a start is free.
#include "g_respawn.h"

#include <cstdint>
#include <vector>

#include "c_output.h"
#include "d_player.h"
#include "g_level.h"
#include "i_error.h"
#include "m_random.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_spawn.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "sv_teams.h"
#include "version.h"

REGISTER_VERSION(g_respawn_cpp);

namespace
{
// A deathmatch spawn gives up looking for a free start after this many picks.
constexpr int DEATHMATCH_PICKS = 20;
// Player numbers above this one start at the extra starts' editor numbers (4001 and on).
constexpr int LAST_CLASSIC_START_PLAYER = 3;
constexpr int EXTRA_START_OFFSET = 3997;

// The list's own record stays as the map made it; the body gets a copy naming its player.
void SpawnAt(player_t& player, const mapthing2_t& spot)
{
    mapthing2_t start = spot;
    const int number = player.number;
    start.type = static_cast<int16_t>(
        number > LAST_CLASSIC_START_PLAYER ? number + EXTRA_START_OFFSET : number + 1);
    P_SpawnPlayer(player, start);
}

bool BodyStandsAt(const player_t& other, fixed_t x, fixed_t y)
{
    const AActor* body = other.mo.get();
    return body != nullptr && body->x == x && body->y == y;
}

bool EarlierBodyAt(const player_t& player, const mapthing2_t& spot)
{
    for (const player_t& other : players)
    {
        if (&other == &player) return false;
        if (BodyStandsAt(other, spot.x * FRACUNIT, spot.y * FRACUNIT)) return true;
    }
    return false;
}

// The body is put on the spot's floor and made solid only for the test; its height and flags
// are restored, so a live body keeps its solidity.
bool BodyFitsAt(AActor* body, const mapthing2_t& spot)
{
    const fixed_t x = spot.x * FRACUNIT, y = spot.y * FRACUNIT;
    const fixed_t savedZ = body->z;
    const uint32_t savedFlags = body->flags;
    body->z = spot.z * FRACUNIT + R_PointInSubsector(x, y)->sector->floorheight;
    body->flags |= MF_SOLID;
    const bool fits = P_CheckPosition(body, x, y);
    body->flags = savedFlags;
    body->z = savedZ;
    return fits;
}

void RequirePlayerStarts()
{
    if (playerstarts.empty()) I_RaiseRecoverable("No player starts");
}

// The player's own start first, then the first free one; its own when all are taken.
size_t ChoosePlayerStart(player_t& player)
{
    const size_t own = static_cast<uint32_t>(player.number - 1) % playerstarts.size();
    if (G_StartSpotFree(player, playerstarts[own])) return own;
    for (size_t i = 0; i < playerstarts.size(); ++i)
        if (G_StartSpotFree(player, playerstarts[i])) return i;
    return own;
}

void SpawnAtPlayerStart(player_t& player)
{
    RequirePlayerStarts();
    SpawnAt(player, playerstarts[ChoosePlayerStart(player)]);
}

// Once per level is enough.
bool MissingDeathmatchStartsReported = false;

// A cooperative map in a deathmatch rotation is still played, from its player starts.
void SpawnAtPlayerStartsInstead(player_t& player)
{
    if (!MissingDeathmatchStartsReported)
        C_Print(PRINT_NORMAL, "%s has no deathmatch starts: players start at its player starts\n",
                LevelState.mapname);
    MissingDeathmatchStartsReported = true;
    SpawnAtPlayerStart(player);
}

struct TeamStarts
{
    std::vector<mapthing2_t>* list;
    const char* missing;
};

// The starts of a team in 0..2; nothing for any other team.
const TeamStarts* StartsOfTeam(int team)
{
    static const TeamStarts starts[NUMTEAMS] = {
        {&blueteamstarts, "No blue team starts"},
        {&redteamstarts, "No red team starts"},
        {&goldteamstarts, "No gold team starts"},
    };
    if (team < 0 || team >= NUMTEAMS) return nullptr;
    return &starts[team];
}
} // namespace

void G_RespawnPlayer(player_t& player)
{
    P_LeaveBodyBehind(player);
    if (SV_TeamsInPlay())
        G_SpawnAtTeamStart(player);
    else if (deathmatch.value == 0)
        SpawnAtPlayerStart(player);
    else
        G_SpawnAtDeathmatchStart(player);
}

void G_ResetSpawnWarnings()
{
    MissingDeathmatchStartsReported = false;
}

bool G_StartSpotFree(player_t& player, const mapthing2_t& spot)
{
    AActor* body = player.mo.get();
    if (body == nullptr) return !EarlierBodyAt(player, spot);
    return BodyFitsAt(body, spot);
}

void G_SpawnAtDeathmatchStart(player_t& player)
{
    if (SV_TeamsInPlay())
    {
        G_SpawnAtTeamStart(player);
        return;
    }
    if (deathmatch.value == 0) return;
    if (deathmatchstarts.empty())
    {
        SpawnAtPlayerStartsInstead(player);
        return;
    }
    size_t pick = 0;
    for (int tries = 0; tries < DEATHMATCH_PICKS; ++tries)
    {
        pick = static_cast<size_t>(P_Random()) % deathmatchstarts.size();
        if (G_StartSpotFree(player, deathmatchstarts[pick])) break;
    }
    SpawnAt(player, deathmatchstarts[pick]);
}

void G_SpawnAtTeamStart(player_t& player)
{
    const TeamStarts* starts = StartsOfTeam(player.userinfo.team);
    if (starts == nullptr) I_RaiseRecoverable("No team starts");
    if (starts->list->empty()) I_RaiseRecoverable("%s", starts->missing);
    const mapthing2_t* spot = SV_SelectTeamSpot(player, static_cast<int>(starts->list->size()));
    if (spot == nullptr)
    {
        RequirePlayerStarts();
        spot = &playerstarts[player.number % playerstarts.size()];
    }
    SpawnAt(player, *spot);
}
