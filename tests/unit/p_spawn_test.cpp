// Spawning map things on a small loaded map: the mode, skill and rule filters, the start lists,
// level totals, players' bodies, the item-respawn queue, nightmare respawns and precaching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "c_output.h"
#include "d_modwerks.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_level.h"
#include "i_net.h"
#include "info.h"
#include "level_fixtures.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "r_things.h"
#include "sv_main.h"
#include "test_support.h"
#include "w_wad.h"
#include "wad_writer.h"

namespace
{
// A room at floor 0 under a ceiling at 128, and a raised ledge (floor 32, ceiling 96) east of it.
const char* const MAP_DESCRIPTION = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,512\n"
                                    "sector ledge rect=512,0,768,512 floor=32 ceiling=96\n";

// The room point lies in the 512 by 512 room and shows up as (64, 32) in the expected console
// messages, so moving it means changing those texts too. The ledge point is the middle of the
// raised rectangle from x 512 to 768.
constexpr int16_t ROOM_X = 64, ROOM_Y = 32;
constexpr int16_t LEDGE_X = 640, LEDGE_Y = 256;
constexpr fixed_t LEDGE_FLOOR = 32 * FRACUNIT;
constexpr fixed_t ROOM_CEILING = 128 * FRACUNIT;

// The one sprite left without frames, and sprites whose patch headers the tests read.
const std::string FRAMELESS_SPRITE = "CAND";
const std::string MEASURED_SPRITE = "STIM";
// This sprite's lump gets three bytes, fewer than the eight of a patch header, to reach the path
// for patches too short to measure.
const std::string SHORT_SPRITE = "MEDI";
// The numbers differ from each other and from the 16, 16, 8, 16 given to the other sprites, so a
// swapped or misread field shows. The negative left offset also checks that the sign survives.
constexpr int16_t MEASURED_HEADER[4] = {13, 20, -6, 14}; // width, height, left, top

constexpr int16_t ALL_SKILLS = MTF_EASY | MTF_NORMAL | MTF_HARD;
constexpr int16_t ALL_MODES = MTF_SINGLE | MTF_COOPERATIVE | MTF_DEATHMATCH;
// The default for Thing(): with every skill and mode bit set, a record passes those filters, and a
// test that cares about one of them passes narrower flags.
constexpr int16_t EVERYWHERE = ALL_SKILLS | ALL_MODES;

// Editor numbers and the types they spawn.
constexpr int16_t ED_ZOMBIEMAN = 3004, ED_LOSTSOUL = 3006, ED_BARREL = 2035;
constexpr int16_t ED_STIMPACK = 2011, ED_MEDIKIT = 2012, ED_HEALTHBONUS = 2014;
constexpr int16_t ED_BLUECARD = 5, ED_CANDLE = 34, ED_HANGING = 49, ED_MAPSPOT = 9026;
constexpr int16_t ED_INVULNERABILITY = 2022, ED_INVISIBILITY = 2024;
constexpr int16_t ED_WATERZONE = 9045, ED_SECRET = 9046;
// These are indexes into the actor type table, not editor numbers: the barrel is 2035 in a map
// record but 30 as actor->type.
constexpr int32_t T_ZOMBIEMAN = 1, T_BARREL = 30, T_BLUECARD = 47, T_STIMPACK = 53;
constexpr int32_t T_HANGING = 101, T_AMBIENT = 149, T_FOUNTAIN = 153, T_BLUESOCKET = 158;
// Marks a case that adds no actor. It is negative, so it cannot be mistaken for a table index.
constexpr int32_t NOTHING = -1;

// Taking the array by reference makes the compiler insist on exactly four fields. They become
// eight bytes, a header with no picture data after it, which is as much as measuring a frame
// needs.
WadBytes PatchHeader(const int16_t (&fields)[4])
{
    WadBytes bytes;
    for (int16_t field : fields)
        WW_PutInt16(bytes, field);
    return bytes;
}

// The map on the sample graphics, whose sprites give way to frame A for all views of every
// sprite of the state table but one.
WadImage MapImage()
{
    WadImage image = LF_MapImage({MAP_DESCRIPTION});
    auto isMarker = [](const std::string& name)
    { return [name](const WadLump& lump) { return lump.name == name; }; };
    // The search for S_END starts at S_START, so an end marker lying earlier in the image cannot
    // give a reversed range.
    const auto first = std::find_if(image.lumps.begin(), image.lumps.end(), isMarker("S_START"));
    const auto last = std::find_if(first, image.lumps.end(), isMarker("S_END"));
    // Both markers go along with what lies between them, because a new pair is written below. With
    // no S_END the erase runs to the end of the image, and the check keeps last + 1 from stepping
    // past it.
    image.lumps.erase(first, last == image.lumps.end() ? last : last + 1);
    WW_AddMarker(image, "S_START");
    for (int i = 0; i < NUMSPRITES; ++i)
    {
        // The suffix A0 used below means frame A with rotation 0, one picture serving all viewing
        // angles. That is why a test can expect the same measurements in each rotation slot.
        const std::string name = sprnames[i];
        // Leaving out this sprite's lump is what gives the candle case its "has no frames"
        // message.
        if (name == FRAMELESS_SPRITE) continue;
        WadBytes data = PatchHeader({16, 16, 8, 16});
        if (name == MEASURED_SPRITE) data = PatchHeader(MEASURED_HEADER);
        if (name == SHORT_SPRITE) data = {1, 2, 3};
        WW_AddLump(image, name + "A0", data);
    }
    WW_AddMarker(image, "S_END");
    return image;
}

mapthing2_t Thing(int16_t type, int16_t x = ROOM_X, int16_t y = ROOM_Y, int16_t flags = EVERYWHERE)
{
    // Value initialization zeroes the members not set here, so height, angle, thingid and args are
    // 0 until a test fills them in.
    mapthing2_t thing{};
    thing.type = type;
    thing.x = x;
    thing.y = y;
    thing.flags = flags;
    return thing;
}

// At the classic maps' position; the record is the caller's copy.
void Spawn(mapthing2_t thing)
{
    // The second argument is the start position being entered. Starts whose args[0] names another
    // position are passed over, which the "start of another position" case checks.
    P_SpawnMapThing(thing, 0);
}

std::vector<AActor*> LiveActors()
{
    // The actors come out in thinker list order. Tests that take the fog as added[0] and the item
    // as added[1], or compare a whole list of fogs, depend on that order.
    std::vector<AActor*> actors;
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
        if (thinker->IsKindOf(&AActor::StaticType)) actors.push_back(static_cast<AActor*>(thinker));
    return actors;
}

// The game rules a case runs under.
struct Rules
{
    int deathmatch;
    bool multiplayer;
    int skill;
    int nomonsters;
};
constexpr Rules SINGLE = {0, false, 3, 0};
constexpr Rules COOP = {0, true, 3, 0};
constexpr Rules DEATHMATCH = {1, true, 3, 0};

// Latched rules take effect at once, as at the start of a game.
void SetCvar(cvar_t& var, int value)
{
    var.ForceSet(std::to_string(value).c_str());
    C_SetLatchedCvars();
}

class SpawnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are read before anything below changes them, so that TearDown can put back
        // what the previous test left.
        m_Saved = {int(deathmatch.value), multiplayer, int(skill.value), int(nomonsters.value)};
        m_SavedItemsRespawn = int(itemsrespawn.value);
        m_SavedMisc = miscinfo;
        // This copy must come before the first ResetWorld, which writes m_SavedStates back over
        // the global table. Without it the table would be overwritten with blank states.
        std::copy(std::begin(states), std::end(states), m_SavedStates.begin());
        // The order matters: the files must be open before the map can be read from them, and the
        // sprite frames are built from the lumps of the same image.
        LF_LoadImages(m_Dir, {MapImage()});
        P_LoadLevelData("MAP01");
        R_InitSprites(sprnames);
        // The level set-up's own resets: the old level's memory is gone.
        P_ClearSecNodes();
        AActor::ClearTIDHash();
        ResetWorld();
        // Bodies point at their records, which must not move while a test runs.
        players.reserve(8);
        FreshStart = false;
        Apply(COOP);
    }

    void TearDown() override
    {
        // The actors are destroyed while the map they stand on is still loaded. Freeing the level
        // data first would leave them pointing at sectors that are gone.
        ResetWorld();
        // Later tests reset the zone that the map and the lump cache live in.
        P_FreeLevelData();
        W_CloseFiles();
        miscinfo = m_SavedMisc;
        Apply(m_Saved);
        SetCvar(itemsrespawn, m_SavedItemsRespawn);
    }

    // The map stays loaded; everything spawned on it goes.
    void ResetWorld()
    {
        // Clearing the vector keeps its capacity, so the room reserved in SetUp still serves
        // players added after a reset. References returned by AddPlayer are invalid from here on.
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        P_ClearStartLists();
        // Destroying an item can put it in this queue, so the queue is emptied after the thinkers
        // are destroyed. The other way round, an item of one case could come back in the next.
        P_ClearItemRespawnQueue();
        // Undoes the sprite numbers that some filter cases patch into the state table.
        std::copy(m_SavedStates.begin(), m_SavedStates.end(), std::begin(states));
        // Sets the level time and the totals back to zero. The respawn tests count on this when
        // they destroy an item without setting a time and expect it to be due at tic 1050.
        LevelState = {};
    }

    static void Apply(const Rules& rules)
    {
        SetCvar(deathmatch, rules.deathmatch);
        multiplayer = rules.multiplayer;
        SetCvar(skill, rules.skill);
        SetCvar(nomonsters, rules.nomonsters);
    }

    // The reference stays valid while further players are added, as long as the total stays within
    // the eight reserved in SetUp. Beyond that the vector would move, leaving references and the
    // bodies' player pointers dangling.
    static player_t& AddPlayer(uint8_t number, uint8_t state)
    {
        player_t& player = players.emplace_back();
        player.number = number;
        player.playerstate = state;
        player.health = 100;
        return player;
    }

    // The actors the thing added, fogs and players' bodies aside.
    static std::vector<AActor*> SpawnCounting(mapthing2_t& thing)
    {
        // The new actors are found by comparing the list before and after the call, so actors from
        // earlier calls may stay on the map. The record is taken by reference, so whatever the
        // spawn writes into it reaches the caller.
        const std::vector<AActor*> before = LiveActors();
        P_SpawnMapThing(thing, 0);
        std::vector<AActor*> added = LiveActors();
        std::erase_if(added,
                      [&](const AActor* actor)
                      {
                          return std::find(before.begin(), before.end(), actor) != before.end() ||
                                 actor->type == MT_PLAYER || actor->type == MT_TFOG;
                      });
        return added;
    }

    TempDir m_Dir;
    Rules m_Saved{};
    int m_SavedItemsRespawn = 0;
    miscinfo_t m_SavedMisc;
    std::vector<state_t> m_SavedStates = std::vector<state_t>(NUMSTATES);
};

// The rows are filled in by position, so the order of these members is part of the table: moving
// one shifts the meaning of each row. Trailing members have defaults, which lets a simple row stop
// after the expected type.
struct FilterCase
{
    const char* what;
    Rules rules;
    mapthing2_t thing;
    int32_t spawned;                          // the actor type, or NOTHING
    std::string message = "";                 // printed, or nothing when empty
    // Points at one of the global start lists and is compared by address. Left null, it means that
    // all five lists must stay empty.
    std::vector<mapthing2_t>* list = nullptr; // the start list the thing joins
    int bodyFor = -1;                         // the player number given a body
    std::optional<int> recordType = {};       // the spawn point's type when it changes
    std::optional<int> recordArg = {};        // the spawn point's args[0] when it changes
    // Runs after the rules are applied and the players added, just before the spawn. What it
    // changes must be something ResetWorld restores, or it would leak into later cases.
    std::function<void()> prepare = {};
};

// The argument is an unsigned byte, so 255 is the way to write the sound sequence that is read
// back as -1.
mapthing2_t WithArg(mapthing2_t thing, uint8_t arg)
{
    thing.args[0] = arg;
    return thing;
}

std::vector<FilterCase> FilterCases()
{
    // Both tables are indexed by skill from 1 to 5, and entry 0 only fills the gap. Skills 1 and 2
    // share the easy bit, and 4 and 5 the hard bit: at skill 4 a thing marked hard spawns, while
    // one marked easy and normal does not.
    const int16_t everySkillExcept[] = {0,
                                        MTF_NORMAL | MTF_HARD,
                                        MTF_NORMAL | MTF_HARD,
                                        MTF_EASY | MTF_HARD,
                                        MTF_EASY | MTF_NORMAL,
                                        MTF_EASY | MTF_NORMAL};
    const int16_t skillBit[] = {0, MTF_EASY, MTF_EASY, MTF_NORMAL, MTF_HARD, MTF_HARD};
    std::vector<FilterCase> cases;
    for (int s = 1; s <= 5; ++s)
    {
        const Rules rules = {0, true, s, 0};
        cases.push_back({"skill's own bit", rules,
                         Thing(ED_BARREL, ROOM_X, ROOM_Y, ALL_MODES | skillBit[s]), T_BARREL});
        cases.push_back({"other skills' bits", rules,
                         Thing(ED_BARREL, ROOM_X, ROOM_Y, ALL_MODES | everySkillExcept[s]),
                         NOTHING});
    }
    // Some numbers are turned into an argument: ambient 14001 gives args[0] = 1 and 14064 gives
    // 64, both under type 14065, while fountain 9027 gives 1 and 9033 gives 7 and each keeps its
    // type. Starts join their list whatever their skill bits, and a body follows only if a player
    // of that number exists, so start 4 gives none. The gold socket row shows that a team is
    // announced even when the mode filter then rejects the socket.
    const std::vector<FilterCase> fixed = {
        {"deathmatch bit in deathmatch", DEATHMATCH,
         Thing(ED_BARREL, ROOM_X, ROOM_Y, ALL_SKILLS | MTF_DEATHMATCH), T_BARREL},
        {"no deathmatch bit in deathmatch", DEATHMATCH,
         Thing(ED_BARREL, ROOM_X, ROOM_Y, ALL_SKILLS | MTF_SINGLE | MTF_COOPERATIVE), NOTHING},
        {"cooperative bit in cooperative", COOP,
         Thing(ED_BARREL, ROOM_X, ROOM_Y, ALL_SKILLS | MTF_COOPERATIVE), T_BARREL},
        {"no cooperative bit in cooperative", COOP,
         Thing(ED_BARREL, ROOM_X, ROOM_Y, ALL_SKILLS | MTF_SINGLE | MTF_DEATHMATCH), NOTHING},
        {"single bit in single player", SINGLE,
         Thing(ED_BARREL, ROOM_X, ROOM_Y, ALL_SKILLS | MTF_SINGLE), T_BARREL},
        {"no single bit in single player", SINGLE,
         Thing(ED_BARREL, ROOM_X, ROOM_Y, ALL_SKILLS | MTF_COOPERATIVE | MTF_DEATHMATCH), NOTHING},
        {"monster with monsters", COOP, Thing(ED_ZOMBIEMAN), T_ZOMBIEMAN},
        {"counted monster without monsters", {0, true, 3, 1}, Thing(ED_ZOMBIEMAN), NOTHING},
        {"lost soul without monsters", {0, true, 3, 1}, Thing(ED_LOSTSOUL), NOTHING},
        {"barrel without monsters", {0, true, 3, 1}, Thing(ED_BARREL), T_BARREL},
        {"key in cooperative", COOP, Thing(ED_BLUECARD), T_BLUECARD},
        {"key in deathmatch", DEATHMATCH, Thing(ED_BLUECARD), NOTHING},
        {"unknown editor number", COOP, Thing(12345), MT_UNKNOWNTHING,
         "Unknown type 12345 at (64, 32)\n"},
        {"type without frames", COOP, Thing(ED_CANDLE), MT_UNKNOWNTHING,
         "Type 34 at (64, 32) has no frames\n"},
        {"patched sprite number beyond the sprites",
         COOP,
         Thing(ED_BARREL),
         MT_UNKNOWNTHING,
         "Type 2035 at (64, 32) has no frames\n",
         nullptr,
         -1,
         {},
         {},
         [] { states[mobjinfo[T_BARREL].spawnstate].sprite = numsprites + 1000; }},
        {"negative patched sprite number",
         COOP,
         Thing(ED_BARREL),
         MT_UNKNOWNTHING,
         "Type 2035 at (64, 32) has no frames\n",
         nullptr,
         -1,
         {},
         {},
         [] { states[mobjinfo[T_BARREL].spawnstate].sprite = -1; }},
        {"first ambient sound", COOP, Thing(14001), T_AMBIENT, "", nullptr, -1, 14065, 1},
        {"last ambient sound", COOP, Thing(14064), T_AMBIENT, "", nullptr, -1, 14065, 64},
        {"first fountain", COOP, Thing(9027), T_FOUNTAIN, "", nullptr, -1, 9027, 1},
        {"last fountain", COOP, Thing(9033), T_FOUNTAIN, "", nullptr, -1, 9033, 7},
        {"player 1 start", COOP, Thing(1), NOTHING, "", &playerstarts, 0},
        {"player 4 start", COOP, Thing(4), NOTHING, "", &playerstarts},
        {"4001 is player 5's", COOP, Thing(4001), NOTHING, "", &playerstarts, 4},
        {"4061 is player 1's", COOP, Thing(4061), NOTHING, "", &playerstarts, 0},
        {"start of another position", COOP, WithArg(Thing(2), 1), NOTHING},
        {"start in deathmatch gives no body", DEATHMATCH, Thing(1), NOTHING, "", &playerstarts},
        {"start of a skill not played", COOP, Thing(1, ROOM_X, ROOM_Y, 0), NOTHING, "",
         &playerstarts, 0},
        {"deathmatch start", COOP, Thing(11), NOTHING, "", &deathmatchstarts},
        {"blue start", COOP, Thing(5080), NOTHING, "", &blueteamstarts},
        {"red start", COOP, Thing(5081), NOTHING, "", &redteamstarts},
        {"gold start", COOP, Thing(5082), NOTHING, "", &goldteamstarts},
        {"blue flag socket", COOP, Thing(5130), T_BLUESOCKET,
         "Map contains BLUE FLAG, enabling TEAM BLUE \n"},
        {"red flag socket", COOP, Thing(5131), T_BLUESOCKET + 1,
         "Map contains RED FLAG, enabling TEAM RED \n"},
        {"gold flag socket filtered out", DEATHMATCH,
         Thing(5132, ROOM_X, ROOM_Y, ALL_SKILLS | MTF_COOPERATIVE), NOTHING,
         "Map contains GOLD FLAG, enabling TEAM GOLD \n"},
        {"editor number 0", COOP, Thing(0), NOTHING},
        {"editor number -1", COOP, Thing(-1), NOTHING},
        {"sound sequence 1400", COOP, Thing(1400), NOTHING},
        {"sound sequence 1409", COOP, Thing(1409), NOTHING},
        {"sound sequence 63", COOP, WithArg(Thing(1411), 63), NOTHING},
        {"sound sequence 64", COOP, WithArg(Thing(1411), 64), NOTHING,
         "Sound sequence 64 out of range\n"},
        {"sound sequence 127", COOP, WithArg(Thing(1411), 127), NOTHING,
         "Sound sequence 127 out of range\n"},
        {"sound sequence 255 reads as -1", COOP, WithArg(Thing(1411), 255), NOTHING},
        {"water zone", COOP, Thing(ED_WATERZONE), NOTHING},
    };
    cases.insert(cases.end(), fixed.begin(), fixed.end());
    return cases;
}

// The addresses are returned rather than copies, so a caller sees the lists as they are at that
// moment and can tell them apart by pointer.
std::vector<const std::vector<mapthing2_t>*> AllStartLists()
{
    return {&playerstarts, &deathmatchstarts, &blueteamstarts, &redteamstarts, &goldteamstarts};
}

TEST_F(SpawnTest, MapThingsPassTheFiltersOfTheGameAndTheirType)
{
    // The loop variable is a non-const reference because the spawn takes the record by reference.
    // The temporary vector lives until the loop ends.
    for (FilterCase& c : FilterCases())
    {
        SCOPED_TRACE(c.what);
        Apply(c.rules);
        // Players numbered 0 and 4 are present in each case. A start for one of them must give a
        // body to that player and not to the other, and a start for anyone else must give none.
        player_t& first = AddPlayer(0, PST_LIVE);
        player_t& fifth = AddPlayer(4, PST_LIVE);
        if (c.prepare) c.prepare();
        // Capturing starts once the rules and players are set, so the text compared below holds
        // just what the spawn printed.
        const ConsoleCapture console;

        const std::vector<AActor*> added = SpawnCounting(c.thing);

        if (c.spawned == NOTHING)
        {
            // The streamed message is evaluated only when the expectation fails, that is when the
            // vector has an element, so front() is not called on an empty one.
            EXPECT_TRUE(added.empty()) << added.front()->type;
        }
        else
        {
            // A fatal check, since the lines below index the vector. It leaves the test at once,
            // and TearDown then does the clean-up that the end of the loop would have done.
            ASSERT_EQ(added.size(), 1u);
            EXPECT_EQ(added[0]->type, c.spawned);
            EXPECT_EQ(added[0]->spawnpoint.type, c.recordType.value_or(c.thing.type));
            EXPECT_EQ(added[0]->spawnpoint.args[0], c.recordArg.value_or(c.thing.args[0]));
        }
        EXPECT_EQ(console.Text(), c.message);
        for (const std::vector<mapthing2_t>* list : AllStartLists())
        {
            ASSERT_EQ(list->size(), list == c.list ? 1u : 0u);
            if (list == c.list)
            {
                EXPECT_EQ(list->front().type, c.thing.type);
            }
        }
        EXPECT_EQ(first.mo.get() != nullptr, c.bodyFor == 0);
        EXPECT_EQ(fifth.mo.get() != nullptr, c.bodyFor == 4);

        // Each case starts from an empty map with restored states. The references first and fifth
        // must not be used after this.
        ResetWorld();
    }
}

TEST_F(SpawnTest, StartListsKeepEveryStartInMapOrderAndEmptyForTheNextMap)
{
    // One editor number for each of the five lists. No player exists here, so the player starts
    // are recorded without giving any bodies.
    const int16_t types[] = {1, 11, 5080, 5081, 5082};
    // The x coordinate serves as a serial number: the starts run from x = 64 to x = 103, and
    // finding them in that sequence proves that none was lost, replaced or reordered.
    for (int16_t i = 0; i < 40; ++i)
        for (int16_t type : types)
            Spawn(Thing(type, int16_t(ROOM_X + i), ROOM_Y));
    for (const std::vector<mapthing2_t>* list : AllStartLists())
    {
        ASSERT_EQ(list->size(), 40u);
        for (int16_t i = 0; i < 40; ++i)
            EXPECT_EQ((*list)[size_t(i)].x, ROOM_X + i);
    }
    P_ClearStartLists();
    for (const std::vector<mapthing2_t>* list : AllStartLists())
        EXPECT_TRUE(list->empty());
}

TEST_F(SpawnTest, LevelTotalsCountWhatWasSpawned)
{
    // Two monsters, one health bonus that counts as an item, one stimpack that does not, three
    // secrets, and a barrel that counts as nothing.
    const int16_t things[] = {ED_ZOMBIEMAN, ED_ZOMBIEMAN, ED_HEALTHBONUS, ED_STIMPACK,
                              ED_SECRET,    ED_SECRET,    ED_SECRET,      ED_BARREL};
    for (int16_t type : things)
    {
        Spawn(Thing(type));
    }
    // The rules are at skill 3, so a monster marked for easy only is filtered out. The total of 2
    // below shows that it was not counted either.
    Spawn(Thing(ED_ZOMBIEMAN, ROOM_X, ROOM_Y, ALL_MODES | MTF_EASY));
    EXPECT_EQ(LevelState.total_monsters, 2);
    EXPECT_EQ(LevelState.total_items, 1);
    EXPECT_EQ(LevelState.total_secrets, 3);
}

TEST_F(SpawnTest, AWaterZoneMarksItsSectorAndSpawnsNothing)
{
    Spawn(Thing(ED_WATERZONE, LEDGE_X, LEDGE_Y));
    // Map units are scaled to fixed point for the lookup. Checking the room as well shows that
    // only the sector under the thing was marked.
    EXPECT_EQ(R_PointInSubsector(LEDGE_X * FRACUNIT, LEDGE_Y * FRACUNIT)->sector->waterzone, 1);
    EXPECT_EQ(R_PointInSubsector(ROOM_X * FRACUNIT, ROOM_Y * FRACUNIT)->sector->waterzone, 0);
    EXPECT_TRUE(LiveActors().empty());
}

TEST_F(SpawnTest, AnglesAmbushAndThingIdentifiersComeFromTheRecord)
{
    struct Case
    {
        int16_t type;
        int16_t angle;
        int16_t flags;
        angle_t expected;
        bool ambush;
    };
    // Angles are cut down to steps of 45 degrees: 44 gives 0, and 359 gives seven steps, or 315.
    // The angle type wraps round, so 360 is 0 and -90 is six steps, or 270. The map spot keeps
    // angle 0 although its record says 90.
    const Case cases[] = {
        {ED_BARREL, 0, EVERYWHERE, 0, false},
        {ED_BARREL, 44, EVERYWHERE, 0, false},
        {ED_BARREL, 45, EVERYWHERE, ANG45, false},
        {ED_BARREL, 90, EVERYWHERE | MTF_AMBUSH, 2 * ANG45, true},
        {ED_BARREL, 359, EVERYWHERE, 7 * ANG45, false},
        {ED_BARREL, 360, EVERYWHERE, 0, false},
        {ED_BARREL, -90, EVERYWHERE, 6 * ANG45, false},
        {ED_MAPSPOT, 90, EVERYWHERE, 0, false},
    };
    // Actors of earlier cases stay on the map, so each case needs an identifier of its own. With a
    // shared one the lookup below could return an older actor.
    int16_t tid = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        mapthing2_t thing = Thing(c.type);
        thing.angle = c.angle;
        thing.flags = c.flags;
        thing.thingid = tid;
        const std::vector<AActor*> added = SpawnCounting(thing);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0]->angle, c.expected);
        EXPECT_EQ((added[0]->flags & MF_AMBUSH) != 0, c.ambush);
        EXPECT_EQ(added[0]->tid, tid);
        EXPECT_EQ(AActor::FindByTID(nullptr, tid), added[0]);
        ++tid;
    }
}

TEST_F(SpawnTest, HeightsCountFromTheFloorOrDownFromTheCeiling)
{
    struct Case
    {
        int16_t type;
        int16_t x, y, z;
        fixed_t expected;
    };
    // Hanging things are placed by their top, so their own height comes off the ceiling before the
    // record's z does. With z = 16 the bottom is at 128 - height - 16, whereas a barrel with z = 8
    // on the ledge stands at 32 + 8 = 40.
    const fixed_t hanging = mobjinfo[T_HANGING].height;
    const Case cases[] = {
        {ED_BARREL, ROOM_X, ROOM_Y, 0, 0},
        {ED_BARREL, ROOM_X, ROOM_Y, 24, 24 * FRACUNIT},
        {ED_BARREL, LEDGE_X, LEDGE_Y, 8, LEDGE_FLOOR + 8 * FRACUNIT},
        {ED_HANGING, ROOM_X, ROOM_Y, 0, ROOM_CEILING - hanging},
        {ED_HANGING, ROOM_X, ROOM_Y, 16, ROOM_CEILING - hanging - 16 * FRACUNIT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " z " << c.z);
        mapthing2_t thing = Thing(c.type, c.x, c.y);
        thing.z = c.z;
        const std::vector<AActor*> added = SpawnCounting(thing);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0]->z, c.expected);
        EXPECT_EQ(added[0]->x, c.x * FRACUNIT);
        EXPECT_EQ(added[0]->y, c.y * FRACUNIT);
    }
}

TEST_F(SpawnTest, AnimatedThingsStartAtAPointOfTheirFirstState)
{
    const int32_t stateTics = states[mobjinfo[T_ZOMBIEMAN].spawnstate].tics;
    // With a state of a single tic there would be one possible starting value, and the check for
    // variety at the end could not hold.
    ASSERT_GT(stateTics, 1);
    std::set<int32_t> seen;
    for (int i = 0; i < 30; ++i)
    {
        mapthing2_t thing = Thing(ED_ZOMBIEMAN);
        const std::vector<AActor*> added = SpawnCounting(thing);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_GE(added[0]->tics, 1);
        EXPECT_LE(added[0]->tics, stateTics);
        seen.insert(added[0]->tics);
    }
    // The starting tic is picked at random, so the test asks only that thirty spawns do not all
    // agree. That keeps monsters of one kind from animating in step.
    EXPECT_GT(seen.size(), 1u);
}

// The item-respawn queue: filled by removals, emptied by P_RespawnSpecials.
class ItemRespawnTest : public SpawnTest
{
protected:
    void SetUp() override
    {
        SpawnTest::SetUp();
        // Switched on after the base set-up has saved the old value, which the base TearDown
        // restores.
        SetCvar(itemsrespawn, 1);
    }

    static AActor* SpawnItem(int16_t type, int16_t thingid = 0)
    {
        mapthing2_t thing = Thing(type);
        // An angle other than zero lets a test see that a returning item takes its direction from
        // the record.
        thing.angle = 90;
        thing.thingid = thingid;
        const std::vector<AActor*> added = SpawnCounting(thing);
        // Gives null unless exactly one actor was added, so callers check the result before using
        // it.
        return added.size() == 1 ? added[0] : nullptr;
    }

    // What one call of P_RespawnSpecials spawned.
    static std::vector<AActor*> RespawnAt(int32_t time)
    {
        // The clock is set directly instead of being run forward. Unlike SpawnCounting, this
        // helper leaves fogs in the result, because a returning item is expected to bring one.
        LevelState.time = time;
        const std::vector<AActor*> before = LiveActors();
        P_RespawnSpecials();
        std::vector<AActor*> added = LiveActors();
        std::erase_if(added, [&](const AActor* actor)
                      { return std::find(before.begin(), before.end(), actor) != before.end(); });
        return added;
    }
};

TEST_F(ItemRespawnTest, APickedUpItemReturnsWithAFogAfterExactly1050Tics)
{
    AActor* item = SpawnItem(ED_STIMPACK, 7);
    ASSERT_NE(item, nullptr);
    // Taken at tic 100, the item is due at 1150: nothing may happen at 1149, and the fog and the
    // item must both appear at 1150.
    LevelState.time = 100;
    item->Destroy();

    EXPECT_TRUE(RespawnAt(100 + 1049).empty());
    const std::vector<AActor*> added = RespawnAt(100 + 1050);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->type, MT_IFOG);
    EXPECT_EQ(added[0]->x, ROOM_X * FRACUNIT);
    EXPECT_EQ(added[0]->y, ROOM_Y * FRACUNIT);
    const AActor* back = added[1];
    EXPECT_EQ(back->type, T_STIMPACK);
    EXPECT_EQ(back->x, ROOM_X * FRACUNIT);
    EXPECT_EQ(back->y, ROOM_Y * FRACUNIT);
    EXPECT_EQ(back->angle, ANG90);
    EXPECT_EQ(back->spawnpoint.thingid, 7);
    // A much later call finds nothing, so the entry left the queue when the item came back. The
    // item now standing on the map is not queued again until it is destroyed.
    EXPECT_TRUE(RespawnAt(5000).empty());
}

TEST_F(ItemRespawnTest, OnlyPickedUpItemsAreQueued)
{
    struct Case
    {
        const char* what;
        int16_t type;
        uint32_t addFlags;
    };
    const Case cases[] = {
        {"invulnerability sphere", ED_INVULNERABILITY, 0},
        {"invisibility sphere", ED_INVISIBILITY, 0},
        {"dropped item", ED_STIMPACK, MF_DROPPED},
        {"not an item", ED_BARREL, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AActor* actor = SpawnItem(c.type);
        ASSERT_NE(actor, nullptr);
        // Being dropped is a mark on the actor, not part of the map record, so it is set after
        // spawning and before the removal that reads it.
        actor->flags |= c.addFlags;
        actor->Destroy();
        EXPECT_TRUE(RespawnAt(1050).empty());
        ResetWorld();
    }
}

TEST_F(ItemRespawnTest, NothingReturnsWhileItemRespawningIsOff)
{
    AActor* item = SpawnItem(ED_STIMPACK);
    ASSERT_NE(item, nullptr);
    item->Destroy();
    // Switched off after the removal, so the entry was queued under the old setting. The test
    // shows that the setting is also obeyed when entries fall due.
    SetCvar(itemsrespawn, 0);
    EXPECT_TRUE(RespawnAt(1050).empty());
    EXPECT_TRUE(RespawnAt(100000).empty());
}

TEST_F(ItemRespawnTest, AFullQueueDropsTheOldestAndReturnsTheRestInOrder)
{
    // The records are queued directly, with no actor behind them. The identifiers from 1 to 129
    // tell afterwards which entries survived and in what order.
    for (int16_t id = 1; id <= 129; ++id)
    {
        mapthing2_t spot = Thing(ED_STIMPACK);
        spot.thingid = id;
        P_QueueItemRespawn(spot);
    }
    std::vector<int> returned;
    // Each call returns one entry at most, so the loop repeats at the same tic until a call brings
    // nothing. All entries were queued at tic 0 and are due together at 1050.
    for (std::vector<AActor*> added = RespawnAt(1050); !added.empty(); added = RespawnAt(1050))
    {
        ASSERT_EQ(added.size(), 2u);
        returned.push_back(added[1]->spawnpoint.thingid);
    }
    // The head may never catch the tail, so the ring holds one fewer than its size.
    std::vector<int> expected;
    // Of the 129 entries the last ITEMQUESIZE - 1 remain. With a size of 128, for example, the
    // first survivor is 129 - 127 + 1 = 3, so 1 and 2 are lost.
    for (int id = 129 - (ITEMQUESIZE - 1) + 1; id <= 129; ++id)
        expected.push_back(id);
    EXPECT_EQ(returned, expected);
}

TEST_F(ItemRespawnTest, AnEntryOfNoKnownTypeIsDroppedWithoutSpawning)
{
    P_QueueItemRespawn(Thing(12345));
    P_QueueItemRespawn(Thing(ED_MEDIKIT));
    // The unknown entry uses up a call of its own: it is taken off the queue and nothing spawns,
    // although the medikit behind it is also due. The next call then brings the medikit, so a bad
    // entry does not block the queue.
    EXPECT_TRUE(RespawnAt(1050).empty());
    const std::vector<AActor*> added = RespawnAt(1050);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1]->spawnpoint.type, ED_MEDIKIT);
}

// A player who fought on the previous map, now waiting to be reborn.
void GiveHistory(player_t& player)
{
    // The values here differ from a fresh player's, so a test can tell a field that was reset from
    // one that was carried over. Adding a field to either kind of check means giving it such a
    // value here first.
    player.health = 3;
    player.weaponowned[wp_shotgun] = 1;
    player.ammo[am_shell] = 20;
    player.maxammo[am_clip] = 400;
    player.readyweapon = player.pendingweapon = wp_shotgun;
    player.backpack = true;
    player.cards[it_redcard] = true;
    player.powers[pw_strength] = 5;
    player.armorpoints = 50;
    player.armortype = 1;
    player.fragcount = 7;
    player.deathcount = 2;
    player.killcount = 4;
    player.refire = 3;
    player.damagecount = 9;
    player.bonuscount = 4;
    player.extralight = 2;
    player.fixedcolormap = 32;
    player.viewheight = FRACUNIT;
    player.userinfo.skin = 99;
    strcpy(player.userinfo.netname, "Gruber");
}

void ExpectFreshInventory(const player_t& player)
{
    // Only the first two weapon slots are owned. The bullets are compared with miscinfo as it
    // stands at the time of the call, so a test may change the initial amount beforehand.
    const int32_t weapons[NUMWEAPONS] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(weapons), std::end(weapons), player.weaponowned));
    EXPECT_TRUE(std::equal(std::begin(maxammo), std::end(maxammo), player.maxammo));
    EXPECT_EQ(player.ammo[am_clip], miscinfo.initialbullets);
    EXPECT_EQ(player.ammo[am_shell], 0);
    EXPECT_EQ(player.readyweapon, wp_pistol);
    EXPECT_FALSE(player.backpack);
}

TEST_F(SpawnTest, ARebornPlayerGetsAFreshInventoryAndABodyOnTheStart)
{
    player_t& player = AddPlayer(2, PST_REBORN);
    GiveHistory(player);
    Spawn(Thing(ED_BARREL));
    // The barrel is the only actor at this point, so front() is certain to be it. It gives the
    // attacker pointer a live target, without which the later check for null would prove nothing.
    player.attacker = LiveActors().front()->self;
    // Unusual amounts show that the spawn reads these settings rather than fixed numbers. TearDown
    // restores miscinfo.
    miscinfo.initialhealth = 150;
    miscinfo.initialbullets = 20;
    LevelState.time = 321;
    mapthing2_t start = Thing(3, LEDGE_X, LEDGE_Y);
    start.angle = 180;

    // Called directly, so neither the start lists nor the filters for map things take part. Here a
    // reborn player loses the old inventory; the cooperative map start tested further down can
    // keep it.
    P_SpawnPlayer(player, start);

    ExpectFreshInventory(player);
    // The pistol is on its way up.
    EXPECT_EQ(player.pendingweapon, wp_nochange);
    EXPECT_EQ(player.psprites[ps_weapon].state, &states[weaponinfo[wp_pistol].upstate]);
    EXPECT_EQ(player.health, 150);
    EXPECT_EQ(player.armorpoints, 0);
    EXPECT_EQ(player.armortype, 0);
    EXPECT_FALSE(player.cards[it_redcard]);
    EXPECT_EQ(player.powers[pw_strength], 0);
    // Both buttons count as already held, so a key still pressed from before the rebirth does not
    // fire or use something on the first tic.
    EXPECT_EQ(player.attackdown, 1);
    EXPECT_EQ(player.usedown, 1);
    EXPECT_EQ(player.respawn_time, 321);
    // The scores and the player's name belong to the person and not to the life, so they must
    // outlast the reset that clears the inventory.
    EXPECT_EQ(player.fragcount, 7);
    EXPECT_EQ(player.deathcount, 2);
    EXPECT_EQ(player.killcount, 4);
    EXPECT_STREQ(player.userinfo.netname, "Gruber");

    AActor* body = player.mo.get();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->type, MT_PLAYER);
    EXPECT_EQ(body->x, LEDGE_X * FRACUNIT);
    EXPECT_EQ(body->y, LEDGE_Y * FRACUNIT);
    EXPECT_EQ(body->z, LEDGE_FLOOR);
    EXPECT_EQ(body->floorz, LEDGE_FLOOR);
    EXPECT_EQ(body->angle, ANG180);
    EXPECT_EQ(body->pitch, 0u);
    EXPECT_EQ(body->player, &player);
    EXPECT_EQ(body->health, 150);
    // The skin number 99 set by GiveHistory is expected to fall back to skin 0, and the body must
    // take its sprite from that skin.
    EXPECT_EQ(player.userinfo.skin, 0);
    EXPECT_EQ(body->sprite, skins[0].sprite);
    EXPECT_EQ(player.camera.get(), body);
    EXPECT_FLOAT_EQ(player.fov, 90.0f);

    EXPECT_EQ(player.playerstate, PST_LIVE);
    EXPECT_EQ(player.refire, 0);
    EXPECT_EQ(player.damagecount, 0);
    EXPECT_EQ(player.bonuscount, 0);
    EXPECT_EQ(player.extralight, 0);
    EXPECT_EQ(player.fixedcolormap, 0);
    EXPECT_EQ(player.viewheight, VIEWHEIGHT);
    EXPECT_EQ(player.attacker.get(), nullptr);

    const std::vector<AActor*> fogs = LF_ActorsOfType(MT_TFOG);
    ASSERT_EQ(fogs.size(), 1u);
    EXPECT_EQ(fogs[0]->x, body->x);
    EXPECT_EQ(fogs[0]->y, body->y);
    EXPECT_EQ(fogs[0]->z, body->z);
}

TEST_F(SpawnTest, ALivePlayerKeepsInventoryAndHealthOnANewBody)
{
    player_t& player = AddPlayer(0, PST_LIVE);
    GiveHistory(player);
    mapthing2_t start = Thing(1);
    P_SpawnPlayer(player, start);
    ASSERT_NE(player.mo.get(), nullptr);
    // The same history as in the reborn test, but the player is live, so the body takes over the 3
    // health points left instead of the initial health.
    EXPECT_EQ(player.mo->health, 3);
    EXPECT_EQ(player.weaponowned[wp_shotgun], 1);
    EXPECT_EQ(player.readyweapon, wp_shotgun);
    EXPECT_EQ(player.armorpoints, 50);
}

TEST_F(SpawnTest, InDeathmatchABodyHoldsEveryKey)
{
    for (const Rules& rules : {COOP, DEATHMATCH})
    {
        SCOPED_TRACE(rules.deathmatch);
        Apply(rules);
        player_t& player = AddPlayer(0, PST_REBORN);
        mapthing2_t start = Thing(1);
        P_SpawnPlayer(player, start);
        // The two rule sets share one check: no card is held in cooperative and each one is held
        // in deathmatch, where the filters keep keys off the map.
        for (int card = 0; card < NUMCARDS; ++card)
            EXPECT_EQ(player.cards[card], rules.deathmatch != 0) << card;
        ResetWorld();
    }
}

TEST_F(SpawnTest, ACooperativeMapStartKeepsTheInventoryUnlessAFreshStartWasAsked)
{
    for (const bool fresh : {false, true})
    {
        SCOPED_TRACE(fresh);
        FreshStart = fresh;
        player_t& player = AddPlayer(0, PST_REBORN);
        GiveHistory(player);
        // Goes through the map start rather than calling P_SpawnPlayer, because the choice between
        // keeping and resetting the inventory is made for players entering by a start.
        Spawn(Thing(1));
        ASSERT_NE(player.mo.get(), nullptr);
        // Health returns to the initial value in both rounds, even when the weapons are kept. The
        // history left 3 points, so an untouched value would fail.
        EXPECT_EQ(player.health, miscinfo.initialhealth);
        if (fresh)
            ExpectFreshInventory(player);
        else
        {
            EXPECT_EQ(player.weaponowned[wp_shotgun], 1);
            EXPECT_EQ(player.ammo[am_shell], 20);
            EXPECT_EQ(player.maxammo[am_clip], 400);
            EXPECT_EQ(player.readyweapon, wp_shotgun);
            EXPECT_TRUE(player.backpack);
        }
        ResetWorld();
    }
}

TEST_F(SpawnTest, PlayersNotInTheGameGetNoBodyFromAStart)
{
    for (const uint8_t state : {PST_DOWNLOAD, PST_SPECTATE, PST_DISCONNECT})
    {
        SCOPED_TRACE(int(state));
        player_t& player = AddPlayer(0, state);
        Spawn(Thing(1));
        EXPECT_EQ(player.mo.get(), nullptr);
        // The start is still recorded although it gave no body, so it is there for a player who
        // joins later.
        EXPECT_EQ(playerstarts.size(), 1u);
        ResetWorld();
    }
}

TEST_F(SpawnTest, ANightmareRespawnReturnsTheMonsterToItsSpawnPoint)
{
    mapthing2_t thing = Thing(ED_ZOMBIEMAN, ROOM_X, ROOM_Y, EVERYWHERE | MTF_AMBUSH);
    thing.angle = 270;
    const std::vector<AActor*> added = SpawnCounting(thing);
    ASSERT_EQ(added.size(), 1u);
    AActor* corpse = added[0];
    // The monster is moved to the other sector and four units above its floor, so that its old
    // place, its spawn point and the floor heights can all be told apart in the results.
    P_MoveThing(corpse, LEDGE_X * FRACUNIT, LEDGE_Y * FRACUNIT, LEDGE_FLOOR + 4 * FRACUNIT);
    // Cleared so that the flag found on the new monster can only have come from the spawn point's
    // record.
    corpse->flags &= ~MF_AMBUSH;
    // This pointer reads as null once its target is destroyed, which lets the test check for the
    // removal without touching the dead actor.
    const szp<AActor> old = corpse->self;

    P_NightmareRespawn(corpse);

    EXPECT_EQ(old.get(), nullptr);
    const std::vector<AActor*> monsters = LF_ActorsOfType(T_ZOMBIEMAN);
    ASSERT_EQ(monsters.size(), 1u);
    const AActor* mo = monsters[0];
    EXPECT_EQ(mo->x, ROOM_X * FRACUNIT);
    EXPECT_EQ(mo->y, ROOM_Y * FRACUNIT);
    EXPECT_EQ(mo->z, 0);
    EXPECT_EQ(mo->angle, 6 * ANG45);
    EXPECT_NE(mo->flags & MF_AMBUSH, 0u);
    EXPECT_EQ(mo->reactiontime, 18);
    EXPECT_EQ(mo->spawnpoint.type, ED_ZOMBIEMAN);
    EXPECT_EQ(mo->spawnpoint.x, ROOM_X);

    std::vector<std::vector<fixed_t>> fogs;
    for (const AActor* fog : LF_ActorsOfType(MT_TFOG))
        fogs.push_back({fog->x, fog->y, fog->z});
    // The order counts: first the fog where the monster was, then the one at its spawn point. The
    // first is at the ledge's floor height, not at the monster's own height four units above it.
    const std::vector<std::vector<fixed_t>> expected = {
        {LEDGE_X * FRACUNIT, LEDGE_Y * FRACUNIT, LEDGE_FLOOR},
        {ROOM_X * FRACUNIT, ROOM_Y * FRACUNIT, 0}};
    EXPECT_EQ(fogs, expected);
}

int32_t SpriteNumber(const std::string& name)
{
    for (int32_t i = 0; i < NUMSPRITES; ++i)
        if (name == sprnames[i]) return i;
    // Records the failure but still returns a valid index, so the caller can go on without reading
    // outside the table.
    ADD_FAILURE() << "no sprite " << name;
    return 0;
}

const spriteframe_t& FirstFrame(const std::string& name)
{
    // The access is checked: a sprite with no frames throws here and fails the test instead of
    // reading past an empty vector.
    return sprites[size_t(SpriteNumber(name))].spriteframes.at(0);
}

class PrecacheTest : public SpawnTest
{
protected:
    void SetUp() override
    {
        SpawnTest::SetUp();
        // Saved here because the base class knows nothing of this setting. TearDown puts it back
        // before the base clears the rest.
        m_SavedDeveloper = int(developer.value);
    }
    void TearDown() override
    {
        SetCvar(developer, m_SavedDeveloper);
        SpawnTest::TearDown();
    }

    int m_SavedDeveloper = 0;
};

TEST_F(PrecacheTest, TheFramesOfSpawnedActorsAreMeasuredFromTheirPatchHeaders)
{
    Spawn(Thing(ED_STIMPACK));
    SetCvar(developer, 1);
    const ConsoleCapture console;

    R_PrecacheLevel();

    const spriteframe_t& frame = FirstFrame(MEASURED_SPRITE);
    for (int r = 0; r < SPRITE_ROTATIONS; ++r)
    {
        // One picture covers all angles, so each rotation holds the same numbers in fixed point:
        // width 13, left offset -6 and top offset 14.
        EXPECT_EQ(frame.width[r], MEASURED_HEADER[0] * FRACUNIT) << r;
        EXPECT_EQ(frame.offset[r], MEASURED_HEADER[2] * FRACUNIT) << r;
        EXPECT_EQ(frame.topoffset[r], MEASURED_HEADER[3] * FRACUNIT) << r;
    }
    EXPECT_TRUE(console.Contains("cache sprite STIM\n")) << console.Text();
    // No actor on the map uses this sprite, so its frame must still carry the mark for not
    // measured. It shows that the work is limited to what was spawned.
    EXPECT_EQ(FirstFrame("TROO").width[0], FRAME_NOT_MEASURED);
    EXPECT_FALSE(console.Contains("cache sprite TROO"));
}

TEST_F(PrecacheTest, AFrameAlreadyMeasuredIsLeftAsItIs)
{
    Spawn(Thing(ED_STIMPACK));
    // A width that is set marks this one rotation as done. Its offset is left unmeasured on
    // purpose: if it still is afterwards, the rotation was skipped as a whole, while its neighbour
    // was measured as usual.
    sprites[size_t(SpriteNumber(MEASURED_SPRITE))].spriteframes[0].width[2] = 5 * FRACUNIT;
    R_PrecacheLevel();
    const spriteframe_t& frame = FirstFrame(MEASURED_SPRITE);
    EXPECT_EQ(frame.width[2], 5 * FRACUNIT);
    EXPECT_EQ(frame.offset[2], FRAME_NOT_MEASURED);
    EXPECT_EQ(frame.width[3], MEASURED_HEADER[0] * FRACUNIT);
}

TEST_F(PrecacheTest, NothingIsPrintedOutsideDeveloperMode)
{
    Spawn(Thing(ED_STIMPACK));
    SetCvar(developer, 0);
    const ConsoleCapture console;
    R_PrecacheLevel();
    EXPECT_EQ(console.Text(), "");
}

TEST_F(PrecacheTest, APatchShorterThanItsHeaderIsSkipped)
{
    Spawn(Thing(ED_MEDIKIT));
    SetCvar(developer, 1);
    const ConsoleCapture console;
    R_PrecacheLevel();
    // The sprite is still visited and named in developer mode. Only the measuring is skipped, so
    // its widths and offsets keep the mark for not measured.
    EXPECT_TRUE(console.Contains("cache sprite MEDI\n"));
    const spriteframe_t& frame = FirstFrame(SHORT_SPRITE);
    for (int r = 0; r < SPRITE_ROTATIONS; ++r)
    {
        EXPECT_EQ(frame.width[r], FRAME_NOT_MEASURED) << r;
        EXPECT_EQ(frame.offset[r], FRAME_NOT_MEASURED) << r;
    }
}
} // namespace
