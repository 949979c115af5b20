// Level set-up: the map loaded, its things spawned, the players given bodies and the level's
// specials started.
#include "p_level.h"

#include <vector>

#include "d_player.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "p_enemy.h"
#include "p_levelspec.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "r_things.h"
#include "version.h"
#include "z_zone.h"

REGISTER_VERSION(p_level_cpp);

namespace
{
// The translated teleport specials, whose first argument names the destination's sector tag.
constexpr int TELEPORT_SPECIALS[] = {70, 71};

void ResetLevelTotals()
{
    LevelState.total_monsters = LevelState.total_items = LevelState.total_secrets = 0;
    LevelState.found_items = LevelState.found_secrets = 0;
    for (player_t& player : players)
        player.killcount = 0;
}

AActor* AsActor(DThinker* thinker)
{
    return thinker->IsKindOf(&AActor::StaticType) ? static_cast<AActor*>(thinker) : nullptr;
}

void SpawnThings(const char* mapname, int position)
{
    std::vector<mapthing2_t> things = P_LoadThings(mapname);
    for (mapthing2_t& thing : things)
        P_SpawnMapThing(thing, position);
}

bool IsTeleportLine(const line_t& line)
{
    for (const int special : TELEPORT_SPECIALS)
        if (line.special == special) return true;
    return false;
}

bool IsTeleportDestination(const AActor& actor)
{
    return actor.type == MT_TELEPORTMAN || actor.type == MT_TELEPORTMAN2;
}

// The oldest teleport destination standing in the sector, or null.
AActor* FindDestinationIn(const sector_t& sector)
{
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        AActor* actor = AsActor(thinker);
        if (actor != nullptr && IsTeleportDestination(*actor) && actor->subsector != nullptr &&
            actor->subsector->sector == &sector)
            return actor;
    }
    return nullptr;
}

// The first destination in a sector tagged like the line's target takes the target as its
// identifier, so teleports can find it through the identifier hash.
void NameDestinationOf(const line_t& line)
{
    const int tag = line.args[0];
    for (int32_t i = 0; i < numsectors; ++i)
    {
        if (sectors[i].tag != tag) continue;
        if (AActor* destination = FindDestinationIn(sectors[i]))
        {
            // Many lines may lead to one destination; the hash takes it once.
            destination->tid = static_cast<uint16_t>(tag);
            destination->AddToHash();
            return;
        }
    }
}

void NameTeleportDestinations()
{
    for (int32_t i = 0; i < numlines; ++i)
        if (IsTeleportLine(lines[i])) NameDestinationOf(lines[i]);
}

void LoadAndSpawn(const char* mapname, int position)
{
    P_LoadLevelData(mapname);
    P_ClearStartLists();
    SpawnThings(mapname, position);
    NameTeleportDestinations();
    // Players in the game enter the level reborn: the game tic's respawn gives them bodies.
    P_ClearItemRespawnQueue();
    P_CollectBrainTargets();
    P_SpawnSpecials();
    R_PrecacheLevel();
}

void FreeLevel()
{
    // The hash still names the actors until they are gone, so it is emptied after them.
    DThinker::DestroyAllThinkers();
    AActor::ClearTIDHash();
    P_ClearSecNodes();
    P_FreeLevelData();
    Z_FreeTags(PU_LEVEL, PU_PURGELEVEL - 1);
}
} // namespace

void P_UnloadLevel()
{
    FreeLevel();
    if (GameState == GS_LEVEL) GameState = GS_STARTUP;
}

void P_SetupLevel(const char* mapname, int position)
{
    ResetLevelTotals();
    FreeLevel();
    try
    {
        LoadAndSpawn(mapname, position);
    }
    catch (...)
    {
        P_UnloadLevel();
        throw;
    }
}
