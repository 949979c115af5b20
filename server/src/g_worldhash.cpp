// A hash of the simulated world's state, to show that runs from the same start stay alike tic
// by tic: the tests' determinism checks and the journal's replay compare it.
#include "g_worldhash.h"

#include "d_player.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "r_defs.h"
#include "version.h"

REGISTER_VERSION(g_worldhash_cpp);

namespace
{
int64_t StateNumber(const state_t* state)
{
    return state != nullptr ? state - states : -1;
}

// Network identifiers are left out: the process-wide pool hands them out in the order earlier
// levels gave them back, which is no part of the world.
void AddActor(WorldHash& hash, const AActor& mo)
{
    for (const int64_t value :
         {int64_t(mo.type), int64_t(mo.x), int64_t(mo.y), int64_t(mo.z), int64_t(mo.momx),
          int64_t(mo.momy), int64_t(mo.momz), int64_t(mo.angle), int64_t(mo.pitch),
          StateNumber(mo.state), int64_t(mo.tics), int64_t(mo.health), int64_t(mo.flags),
          int64_t(mo.rndindex), int64_t(mo.movedir), int64_t(mo.movecount),
          int64_t(mo.reactiontime), int64_t(mo.threshold), int64_t(mo.lastlook)})
        hash.Add(value);
}

// The view, and the weapon: what is in hand and coming, both sprites and the ammunition.
void AddPlayer(WorldHash& hash, const player_t& player)
{
    for (const int64_t value :
         {int64_t(player.viewz), int64_t(player.viewheight), int64_t(player.deltaviewheight),
          int64_t(player.bob), int64_t(player.readyweapon), int64_t(player.pendingweapon),
          int64_t(player.refire), int64_t(player.attackdown), int64_t(player.extralight)})
        hash.Add(value);
    for (const pspdef_t& psp : player.psprites)
        for (const int64_t value :
             {StateNumber(psp.state), int64_t(psp.tics), int64_t(psp.sx), int64_t(psp.sy)})
            hash.Add(value);
    for (const int32_t ammo : player.ammo)
        hash.Add(ammo);
}

// What damage, death and pickups change: health, armour, scores, state and what is carried.
void AddPlayerFortunes(WorldHash& hash, const player_t& player)
{
    for (const int64_t value :
         {int64_t(player.playerstate), int64_t(player.health), int64_t(player.armortype),
          int64_t(player.armorpoints), int64_t(player.fragcount), int64_t(player.deathcount),
          int64_t(player.killcount), int64_t(player.damagecount), int64_t(player.bonuscount),
          int64_t(player.respawn_time), int64_t(player.backpack)})
        hash.Add(value);
    for (const int32_t power : player.powers)
        hash.Add(power);
    for (const int32_t owned : player.weaponowned)
        hash.Add(owned);
    for (const bool card : player.cards)
        hash.Add(card);
}
} // namespace

uint64_t WH_HashWorld()
{
    WorldHash hash;
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
        if (thinker->IsKindOf(&AActor::StaticType)) AddActor(hash, *static_cast<AActor*>(thinker));
    // Movers change the map itself: floors, ceilings and light.
    for (int32_t i = 0; i < numsectors; ++i)
        for (const int64_t value :
             {int64_t(sectors[i].floorheight), int64_t(sectors[i].ceilingheight),
              int64_t(sectors[i].lightlevel)})
            hash.Add(value);
    hash.Add(prndindex);
    hash.Add(mrndindex);
    for (const player_t& player : players)
    {
        AddPlayer(hash, player);
        AddPlayerFortunes(hash, player);
    }
    for (const int score : teamscore)
        hash.Add(score);
    hash.Add(LevelState.time);
    return hash.Value();
}
