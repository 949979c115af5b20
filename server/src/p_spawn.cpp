// Spawning the things of a map, players' bodies at their starts, and the return of picked-up
// items and dead monsters.
#include "p_spawn.h"

#include <algorithm>
#include <array>

#include "c_output.h"
#include "d_player.h"
#include "g_level.h"
#include "i_net.h"
#include "m_random.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "r_things.h"
#include "s_sound.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "sv_teams.h"
#include "version.h"

// Turns a map's thing records into game state: a record may join a start list, mark a sector, be
// dropped, or become an actor. P_SpawnMapThing deals with markers first, then applies the mode and
// skill filters, picks an actor type and spawns it. Outside deathmatch, a player start also gives
// its player a body through P_SpawnPlayer. Spot records are used again later, by a ring of timed
// entries that returns at most one item per call, and by P_NightmareRespawn, which replaces a
// monster with a new one. The start lists and the ring are globals that keep their contents until
// cleared.
REGISTER_VERSION(p_spawn_cpp);

std::vector<mapthing2_t> playerstarts;
std::vector<mapthing2_t> deathmatchstarts;
std::vector<mapthing2_t> blueteamstarts;
std::vector<mapthing2_t> redteamstarts;
std::vector<mapthing2_t> goldteamstarts;

namespace
{
// Editor numbers with a meaning of their own.
enum : int
{
    ED_DEATHMATCHSTART = 11,
    ED_BLUESTART = 5080,
    ED_REDSTART = 5081,
    ED_GOLDSTART = 5082,
    ED_PLAYERSTART_LAST = 4,
    ED_EXTRASTART_FIRST = 4001,
    ED_EXTRASTART_LAST = 4061,
    ED_BLUEFLAG = 5130,
    ED_GOLDFLAG = 5132,
    ED_SOUNDSEQUENCE_FIRST = 1400,
    ED_SOUNDSEQUENCE_LAST = 1409,
    ED_SOUNDSEQUENCE = 1411,
    ED_AMBIENT_FIRST = 14001,
    ED_AMBIENT_LAST = 14064,
    ED_AMBIENT_SPAWNED = 14065,
    ED_FOUNTAIN_FIRST = 9027,
    ED_FOUNTAIN_LAST = 9033,
};

// Actor types the spawning rules name.
enum : int32_t
{
    MT_SKULL = 18,
    MT_AMBIENT = 149,
    MT_MAPSPOT = 152,
    MT_FOUNTAIN = 153,
    MT_WATERZONE = 156,
    MT_SECRETTRIGGER = 157,
};

constexpr int MAX_SOUND_SEQUENCE = 63;
// In tics: 1050, which is thirty seconds at 35 tics a second.
constexpr int ITEM_RESPAWN_DELAY = 30 * 35;
constexpr int NIGHTMARE_REACTIONTIME = 18;

struct QueuedItem
{
    mapthing2_t spot;
    int32_t time;
};

std::array<QueuedItem, ITEMQUESIZE> ItemQueue;
// Head is the next slot to write and tail the oldest entry. Equal indices mean an empty ring, so
// it holds at most 127 entries in its 128 slots.
int ItemQueueHead, ItemQueueTail;

// Whole map units to 16.16 fixed point. The widening to fixed_t comes before the multiplication,
// and even -32768 still fits in 32 bits.
fixed_t MapUnits(int16_t value)
{
    return fixed_t(value) * FRACUNIT;
}

// The integer division rounds toward zero to a multiple of 45 degrees: a map angle of 100 gives 2,
// so the thing faces 90.
angle_t SpawnAngle(const mapthing2_t& mthing)
{
    return angle_t(mthing.angle / 45) * ANG45;
}

bool IsPlayerStart(int type)
{
    return (type >= 1 && type <= ED_PLAYERSTART_LAST) ||
           (type >= ED_EXTRASTART_FIRST && type <= ED_EXTRASTART_LAST);
}

// 1-based, as the start's editor number counts them.
int StartPlayerNumber(int type)
{
    // Types 1 to 4 stand for themselves and the extra starts carry on from 5: 4001 gives 4 % 64 +
    // 1 = 5, and 4060 gives 63 + 1 = 64.
    return type <= ED_PLAYERSTART_LAST ? type : (type - 3997) % 64 + 1;
}

std::vector<mapthing2_t>* StartListFor(int type)
{
    switch (type)
    {
    case ED_DEATHMATCHSTART:
        return &deathmatchstarts;
    case ED_BLUESTART:
        return &blueteamstarts;
    case ED_REDSTART:
        return &redteamstarts;
    case ED_GOLDSTART:
        return &goldteamstarts;
    default:
        return nullptr;
    }
}

player_t* InGamePlayer(int number)
{
    for (player_t& player : players)
        if (player.number == number && P_IsInGame(player)) return &player;
    return nullptr;
}

// What a cooperative game carries from one map to the next.
struct CarriedInventory
{
    int32_t weaponowned[NUMWEAPONS];
    int32_t ammo[NUMAMMO];
    int32_t maxammo[NUMAMMO];
    int32_t readyweapon;
    bool backpack;
};

// player_t and CarriedInventory name these fields alike.
template <class From, class To> void CopyInventory(const From& from, To& to)
{
    std::copy(std::begin(from.weaponowned), std::end(from.weaponowned), std::begin(to.weaponowned));
    std::copy(std::begin(from.ammo), std::end(from.ammo), std::begin(to.ammo));
    std::copy(std::begin(from.maxammo), std::end(from.maxammo), std::begin(to.maxammo));
    to.readyweapon = from.readyweapon;
    to.backpack = from.backpack;
}

// P_SpawnPlayer may run G_PlayerReborn on the player, so the inventory is copied out before and
// put back after. The client is sent it last, once the restored values are in place.
void RespawnKeepingInventory(player_t& player, mapthing2_t& mthing)
{
    CarriedInventory carried;
    CopyInventory(player, carried);
    P_SpawnPlayer(player, mthing);
    CopyInventory(carried, player);
    SV_SendPlayerInventory(player);
}

void SpawnPlayerStart(mapthing2_t& mthing, int position)
{
    // Starts for another hub entrance are left out of playerstarts as well, not just passed over
    // for spawning.
    if (mthing.args[0] != position) return;
    playerstarts.push_back(mthing);
    // In deathmatch the start is only recorded; no body is made from it here.
    if (deathmatch.value != 0) return;
    // Start numbers count from 1 and player.number from 0, so start 1 looks for player 0.
    player_t* player = InGamePlayer(StartPlayerNumber(mthing.type) - 1);
    if (player == nullptr) return;
    if (FreshStart)
        P_SpawnPlayer(*player, mthing);
    else
        RespawnKeepingInventory(*player, mthing);
}

void AnnounceFlagSocket(const mapthing2_t& mthing)
{
    static const char* const MESSAGES[] = {
        "Map contains BLUE FLAG, enabling TEAM BLUE \n",
        "Map contains RED FLAG, enabling TEAM RED \n",
        "Map contains GOLD FLAG, enabling TEAM GOLD \n",
    };
    // The flag types are consecutive, so 5130, 5131 and 5132 become teams 0, 1 and 2, which also
    // index the messages in that order.
    const int team = mthing.type - ED_BLUEFLAG;
    C_Print(PRINT_NORMAL, "%s", MESSAGES[team]);
    SV_CTFEnableTeam(team, mthing);
}

// The sequence number is a signed byte on the map.
void CheckSoundSequence(const mapthing2_t& mthing)
{
    // A stored byte of 200 reads as -56 and passes quietly; 100 stays 100 and is reported.
    const int sequence = int8_t(mthing.args[0]);
    if (sequence > MAX_SOUND_SEQUENCE)
        C_Print(PRINT_NORMAL, "Sound sequence %d out of range\n", sequence);
}

bool PassesModeFilter(const mapthing2_t& mthing)
{
    // Deathmatch is tested before multiplayer, so a deathmatch game looks at the deathmatch flag
    // alone.
    int16_t required = MTF_SINGLE;
    if (deathmatch.value != 0)
        required = MTF_DEATHMATCH;
    else if (multiplayer)
        required = MTF_COOPERATIVE;
    return (mthing.flags & required) != 0;
}

bool PassesSkillFilter(const mapthing2_t& mthing)
{
    const int level = int(skill.value);
    int16_t required = MTF_NORMAL;
    // Levels up to 2 share the easy flag, 4 and above the hard one, which leaves 3 for normal.
    if (level <= 2)
        required = MTF_EASY;
    else if (level >= 4)
        required = MTF_HARD;
    return (mthing.flags & required) != 0;
}

// The lowest type with the number wins when several share it; -1 when none has it, which callers
// must test before indexing mobjinfo.
int32_t TypeForEditorNumber(int editornum)
{
    for (int32_t type = 0; type < NUMMOBJTYPES; ++type)
        if (mobjinfo[type].editornum == editornum) return type;
    return -1;
}

// A patch may point a type at any state and a state at any sprite.
bool HasFrames(int32_t type)
{
    const int32_t state = mobjinfo[type].spawnstate;
    if (state < 0 || state >= NUMSTATES) return false;
    const int32_t sprite = states[state].sprite;
    return sprite >= 0 && sprite < numsprites && sprites[size_t(sprite)].numframes > 0;
}

// Returns a type that can index mobjinfo, falling back to MT_UNKNOWNTHING. It may also rewrite the
// caller's record, so what is later kept as the actor's spawnpoint is the changed one.
int32_t ChooseType(mapthing2_t& mthing)
{
    const int t = mthing.type;
    if (t >= ED_AMBIENT_FIRST && t <= ED_AMBIENT_LAST)
    {
        // The number within the range moves into the first argument, 14001 giving 1 and 14064
        // giving 64, before the type is overwritten with the shared ambient number.
        mthing.args[0] = uint8_t(t - 14000);
        mthing.type = ED_AMBIENT_SPAWNED;
        return MT_AMBIENT;
    }
    if (t >= ED_FOUNTAIN_FIRST && t <= ED_FOUNTAIN_LAST)
    {
        // 9027 gives 1 and 9033 gives 7; unlike the ambient things, the record keeps its own type.
        mthing.args[0] = uint8_t(t - 9026);
        return MT_FOUNTAIN;
    }
    const int32_t type = TypeForEditorNumber(t);
    if (type < 0)
    {
        C_Print(PRINT_NORMAL, "Unknown type %i at (%i, %i)\n", t, int(mthing.x), int(mthing.y));
        return MT_UNKNOWNTHING;
    }
    if (!HasFrames(type))
    {
        C_Print(PRINT_NORMAL, "Type %i at (%i, %i) has no frames\n", t, int(mthing.x),
                int(mthing.y));
        return MT_UNKNOWNTHING;
    }
    return type;
}

bool RulesAllow(int32_t type)
{
    const uint32_t flags = mobjinfo[type].flags;
    if ((flags & MF_NOTDMATCH) && deathmatch.value != 0) return false;
    // MT_SKULL is named apart so that it is barred whether or not it carries MF_COUNTKILL.
    if (nomonsters.value != 0 && (type == MT_SKULL || (flags & MF_COUNTKILL))) return false;
    return true;
}

bool SpawnsOnCeiling(int32_t type)
{
    return (mobjinfo[type].flags & MF_SPAWNCEILING) != 0;
}

// The spot's height is above the floor, or below the ceiling for hanging things.
AActor* SpawnAtSpot(const mapthing2_t& spot, int32_t type)
{
    const bool ceiling = SpawnsOnCeiling(type);
    auto* actor =
        new AActor(MapUnits(spot.x), MapUnits(spot.y), ceiling ? ONCEILINGZ : ONFLOORZ, type);
    // ONFLOORZ and ONCEILINGZ are markers for the constructor, not heights, so the spot's offset
    // can only be applied to the z it has worked out.
    if (ceiling)
        actor->z -= MapUnits(spot.z);
    else
        actor->z += MapUnits(spot.z);
    // Kept with the actor because P_NightmareRespawn reads its position, angle and flags from
    // here.
    actor->spawnpoint = spot;
    actor->angle = SpawnAngle(spot);
    return actor;
}

void CountForLevel(const AActor& actor)
{
    if (actor.flags & MF_COUNTKILL) ++LevelState.total_monsters;
    if (actor.flags & MF_COUNTITEM) ++LevelState.total_items;
}

// Tics of 1 or more are replaced by a random value from 1 to the original, so 8 becomes 1 to 8;
// zero and negative tics are left alone, which also keeps the modulo from dividing by zero.
// SV_SpawnMobj comes last, when flags, angle and tid are set.
void SpawnThingActor(const mapthing2_t& mthing, int32_t type)
{
    AActor* actor = SpawnAtSpot(mthing, type);
    // Staggered so that rows of the same decoration do not animate in step.
    if (actor->tics > 0) actor->tics = P_Random() % actor->tics + 1;
    CountForLevel(*actor);
    if (type == MT_MAPSPOT) actor->angle = 0;
    if (mthing.flags & MTF_AMBUSH) actor->flags |= MF_AMBUSH;
    // Must be set before AddToHash, which files the actor by its tid.
    actor->tid = uint16_t(mthing.thingid);
    actor->AddToHash();
    SV_SpawnMobj(actor);
}

// Steps taken before the thing can become an actor; true when it is done with.
bool HandledAsMarker(mapthing2_t& mthing, int position)
{
    const int t = mthing.type;
    if (t == 0 || t == -1) return true;
    if (std::vector<mapthing2_t>* list = StartListFor(t))
    {
        list->push_back(mthing);
        return true;
    }
    if (IsPlayerStart(t))
    {
        SpawnPlayerStart(mthing, position);
        return true;
    }
    // No return here: a flag socket is announced and its team enabled whatever the mode and skill
    // filters say, then it goes on to be spawned like other things.
    if (t >= ED_BLUEFLAG && t <= ED_GOLDFLAG) AnnounceFlagSocket(mthing);
    if (t >= ED_SOUNDSEQUENCE_FIRST && t <= ED_SOUNDSEQUENCE_LAST) return true;
    if (t == ED_SOUNDSEQUENCE)
    {
        CheckSoundSequence(mthing);
        return true;
    }
    return false;
}

void MarkWaterZone(const mapthing2_t& mthing)
{
    R_PointInSubsector(MapUnits(mthing.x), MapUnits(mthing.y))->sector->waterzone = 1;
}

QueuedItem& OldestQueuedItem()
{
    return ItemQueue[size_t(ItemQueueTail)];
}

void DropOldestQueuedItem()
{
    ItemQueueTail = (ItemQueueTail + 1) % ITEMQUESIZE;
}

// Entries are added in time order, so testing the oldest is enough. One queued at level time 200
// is due from 1250.
bool ItemRespawnDue()
{
    if (itemsrespawn.value == 0 || ItemQueueHead == ItemQueueTail) return false;
    return LevelState.time - OldestQueuedItem().time >= ITEM_RESPAWN_DELAY;
}

void SpawnItemFog(const mapthing2_t& spot, int32_t type)
{
    auto* fog = new AActor(MapUnits(spot.x), MapUnits(spot.y),
                           SpawnsOnCeiling(type) ? ONCEILINGZ : ONFLOORZ, MT_IFOG);
    SV_SpawnMobj(fog);
    S_Sound(fog, CHAN_VOICE, "misc/spawn", 1, ATTN_NORM);
}

// Two fogs the clients are not told about: the body vanishes and reappears at its spawn point.
void SpawnNightmareFogs(const AActor& mobj, fixed_t x, fixed_t y)
{
    new AActor(mobj.x, mobj.y, mobj.subsector->sector->floorheight, MT_TFOG);
    new AActor(x, y, R_PointInSubsector(x, y)->sector->floorheight, MT_TFOG);
}

void PlaceBody(player_t& player, AActor* body, const mapthing2_t& mthing)
{
    body->pitch = body->roll = 0;
    body->angle = SpawnAngle(mthing);
    body->player = &player;
    // Copied from the player, so any rebirth that resets health has to happen before this.
    body->health = player.health;
    if (player.userinfo.skin < 0 || player.userinfo.skin >= numskins) player.userinfo.skin = 0;
    // Skins exist once the sprites are loaded.
    if (player.userinfo.skin < numskins) body->sprite = skins[size_t(player.userinfo.skin)].sprite;
    player.fov = 90.0f;
    // The player refers to the body through its self handle, while the body points straight back
    // at the player.
    player.mo = body->self;
    player.camera = player.mo;
}

void ResetViewForNewBody(player_t& player)
{
    player.playerstate = PST_LIVE;
    player.refire = player.damagecount = player.bonuscount = 0;
    player.extralight = player.fixedcolormap = 0;
    player.viewheight = VIEWHEIGHT;
    player.attacker.reset();
}
} // namespace

// Spawning only appends to these lists, so without this the starts of the previous map would
// remain among the new ones.
void P_ClearStartLists()
{
    playerstarts.clear();
    deathmatchstarts.clear();
    blueteamstarts.clear();
    redteamstarts.clear();
    goldteamstarts.clear();
}

void P_QueueItemRespawn(const mapthing2_t& spot)
{
    ItemQueue[size_t(ItemQueueHead)] = {spot, LevelState.time};
    ItemQueueHead = (ItemQueueHead + 1) % ITEMQUESIZE;
    // Head catching up with tail would read as empty, so a full ring gives up its oldest entry,
    // and that item does not come back.
    if (ItemQueueHead == ItemQueueTail) DropOldestQueuedItem();
}

void P_ClearItemRespawnQueue()
{
    // The slots keep their old contents; equal indices alone make the ring empty.
    ItemQueueHead = ItemQueueTail = 0;
}

void P_SpawnMapThing(mapthing2_t& mthing, int position)
{
    // Markers come before the filters, so starts are recorded whatever their mode and skill flags.
    if (HandledAsMarker(mthing, position)) return;
    if (!PassesModeFilter(mthing) || !PassesSkillFilter(mthing)) return;
    const int32_t type = ChooseType(mthing);
    if (!RulesAllow(type)) return;
    // Water zones end as a mark on the sector under them, with no actor made.
    if (type == MT_WATERZONE)
    {
        MarkWaterZone(mthing);
        return;
    }
    if (type == MT_SECRETTRIGGER) ++LevelState.total_secrets;
    SpawnThingActor(mthing, type);
}

void P_SpawnPlayer(player_t& player, mapthing2_t& mthing)
{
    // Done first, because PlaceBody copies the player's health and ResetViewForNewBody then sets
    // the state to PST_LIVE, which would hide the need for a rebirth.
    if (player.playerstate == PST_REBORN) G_PlayerReborn(player);
    auto* body = new AActor(MapUnits(mthing.x), MapUnits(mthing.y), ONFLOORZ, MT_PLAYER);
    PlaceBody(player, body, mthing);
    ResetViewForNewBody(player);
    P_SetupPsprites(player);
    if (deathmatch.value != 0) std::fill(std::begin(player.cards), std::end(player.cards), true);
    P_TeleportMove(body, body->x, body->y, body->z, true);
    SV_SpawnMobj(body);
    SV_SpawnMobj(new AActor(body->x, body->y, body->z, MT_TFOG));
    SV_SoundAtPoint(body->x, body->y, CHAN_VOICE, "misc/teleport", ATTN_NORM);
}

void P_RespawnSpecials()
{
    if (!ItemRespawnDue()) return;
    const mapthing2_t spot = OldestQueuedItem().spot;
    const int32_t type = TypeForEditorNumber(spot.type);
    // The entry is dropped even though nothing spawns; left at the tail, it would hold up the
    // entries behind it.
    if (type < 0)
    {
        DropOldestQueuedItem();
        return;
    }
    SpawnItemFog(spot, type);
    AActor* item = SpawnAtSpot(spot, type);
    DropOldestQueuedItem();
    SV_SpawnMobj(item);
}

void P_NightmareRespawn(AActor* mobj)
{
    const fixed_t x = MapUnits(mobj->spawnpoint.x);
    const fixed_t y = MapUnits(mobj->spawnpoint.y);
    // When the spot is blocked nothing has changed yet: the old body stays, and a later call can
    // try again.
    if (!P_CheckPosition(mobj, x, y)) return;
    SpawnNightmareFogs(*mobj, x, y);
    // Built without CountForLevel, so a returning monster does not raise the level's monster
    // total.
    auto* mo = new AActor(x, y, SpawnsOnCeiling(mobj->type) ? ONCEILINGZ : ONFLOORZ, mobj->type);
    mo->spawnpoint = mobj->spawnpoint;
    mo->angle = SpawnAngle(mo->spawnpoint);
    if (mo->spawnpoint.flags & MTF_AMBUSH) mo->flags |= MF_AMBUSH;
    SV_SpawnMobj(mo);
    mo->reactiontime = NIGHTMARE_REACTIONTIME;
    // Last, since the new actor's type and spawn point are read from the old body.
    mobj->Destroy();
}
