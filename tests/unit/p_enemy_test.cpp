// Monster behaviour on built maps: the choice of a walking direction, steps that float or open
// doors, melee and missile range, the round of the player records a look takes, noise through
// sound-blocking lines and closed doors, waking by sight and by sound, the pause after an
// attack on the nightmare rules, and fights in which monsters hurt players.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "d_player.h"
#include "damage_calls.h"
#include "g_level.h"
#include "info.h"
#include "monster_fixtures.h"
#include "p_enemy.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "sv_cvars.h"
#include "test_support.h"

namespace
{
constexpr int32_t MT_POSSESSED = 1, MT_VILE = 3, MT_UNDEAD = 5, MT_TROOP = 11, MT_HEAD = 14,
                  MT_SKULL = 18, MT_SPIDER = 19, MT_CYBORG = 21;

const char* const OPEN_ROOM = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,4096,1024\n";

// A room split by a shut gap 8 units thick: things on either side cannot see each other.
const char* const SHUT_GAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector west rect=0,0,512,512\n"
                             "sector gap rect=512,0,520,512 ceiling=0\n"
                             "sector east rect=520,0,1024,512\n";
// The same with a door in the gap, sector 1.
std::string DoorMap(const char* lineflags = "")
{
    return std::string("map MAP01\n" LF_DEFAULT_LOOKS "sector west rect=0,0,512,512\n"
                       "sector door rect=512,0,520,512 ceiling=0 linespecial=door") +
           lineflags + "\nsector east rect=520,0,1024,512\n";
}
constexpr int DOOR_SECTOR = 1;

bool AnyDraw(int)
{
    return true;
}

class ChaseTest : public MonsterTest
{
protected:
    // The monster's target: a thing that blocks nothing, at an offset from the monster.
    static AActor* TargetAt(const AActor* monster, int dx, int dy)
    {
        AActor* target = Stand(int(monster->x / FRACUNIT) + dx, int(monster->y / FRACUNIT) + dy);
        target->flags &= ~MF_SOLID;
        return target;
    }
};

// -- Choosing a direction

struct DirectionCase
{
    const char* what;
    int dx, dy; // from the monster to its target, in units
    uint8_t olddir;
    std::vector<int> blocked; // directions whose step is refused
    std::vector<std::function<bool(int)>> draws;
    uint8_t expected;
};

const DirectionCase DIRECTION_CASES[] = {
    {"off on both axes: the diagonal first", 100, 100, DIR_NONE, {}, {}, DIR_NORTHEAST},
    {"exactly 10 units across counts as aligned", 10, 100, DIR_NONE, {}, {}, DIR_NORTH},
    {"11 units across does not", 11, 100, DIR_NONE, {}, {}, DIR_NORTHEAST},
    {"exactly 10 units the other way", -10, -100, DIR_NONE, {}, {}, DIR_SOUTH},
    {"aligned on both axes: on the old way", 5, -5, DIR_WEST, {}, {}, DIR_WEST},
    {"diagonal blocked: the longer axis",
     100,
     50,
     DIR_NONE,
     {DIR_NORTHEAST},
     {AtMost200},
     DIR_EAST},
    {"a draw above 200 takes the shorter axis",
     100,
     50,
     DIR_NONE,
     {DIR_NORTHEAST},
     {Above200},
     DIR_NORTH},
    {"the longer axis is the other one",
     50,
     100,
     DIR_NONE,
     {DIR_NORTHEAST},
     {AtMost200},
     DIR_NORTH},
    {"a diagonal that reverses is passed over", 100, 100, DIR_SOUTHWEST, {}, {AtMost200}, DIR_EAST},
    {"toward it blocked: the old way", 100, 0, DIR_NORTH, {DIR_EAST}, {}, DIR_NORTH},
    {"then every way from east on an odd draw",
     100,
     0,
     DIR_EAST,
     {DIR_EAST},
     {AnyDraw, Odd},
     DIR_NORTHEAST},
    {"or from south-east on an even one",
     100,
     0,
     DIR_EAST,
     {DIR_EAST},
     {AnyDraw, Even},
     DIR_SOUTHEAST},
    {"the reverse passed over while another way is open",
     -100,
     0,
     DIR_EAST,
     {DIR_EAST, DIR_NORTHEAST, DIR_NORTH, DIR_NORTHWEST, DIR_SOUTH, DIR_SOUTHEAST},
     {AnyDraw, Odd},
     DIR_SOUTHWEST},
    {"the reverse as the last resort",
     -100,
     0,
     DIR_EAST,
     {DIR_EAST, DIR_NORTHEAST, DIR_NORTH, DIR_NORTHWEST, DIR_SOUTHWEST, DIR_SOUTH, DIR_SOUTHEAST},
     {},
     DIR_WEST},
    {"nowhere to go", 100, 100, DIR_EAST, {0, 1, 2, 3, 4, 5, 6, 7}, {}, DIR_NONE},
};

TEST_F(ChaseTest, ANewDirectionLeadsTowardTheTargetAndReversesOnlyAsALastResort)
{
    Load(OPEN_ROOM);
    for (const DirectionCase& c : DIRECTION_CASES)
    {
        SCOPED_TRACE(c.what);
        ClearThinkers();
        AActor* monster = AddMonster(512, 512, MT_POSSESSED);
        monster->target = TargetAt(monster, c.dx, c.dy)->self;
        monster->movedir = c.olddir;
        for (const int direction : c.blocked)
            BlockStep(monster, direction);
        NextDraws(monster, c.draws);
        P_NewChaseDir(monster);
        EXPECT_EQ(int(monster->movedir), int(c.expected));
    }
}

TEST_F(ChaseTest, AChosenDirectionIsWalkedAtOnce)
{
    Load(OPEN_ROOM);
    AActor* monster = AddMonster(512, 512, MT_POSSESSED);
    monster->target = TargetAt(monster, -300, 0)->self;
    monster->movedir = DIR_NONE;
    P_NewChaseDir(monster);
    EXPECT_EQ(int(monster->movedir), int(DIR_WEST));
    EXPECT_EQ(monster->x, MU(512 - 8)) << "one step at the zombie's speed";
    EXPECT_GE(monster->movecount, 0);
    EXPECT_LE(monster->movecount, 15);
}

TEST_F(ChaseTest, ChoosingWithoutATargetAbandonsTheLevel)
{
    Load(OPEN_ROOM);
    AActor* monster = AddMonster(512, 512, MT_POSSESSED);
    EXPECT_EQ(RecoverableMessage([&] { P_NewChaseDir(monster); }),
              "P_NewChaseDir: called with no target");
}

// -- Walking

TEST_F(ChaseTest, AStepFailsWithoutADirectionAndAWeirdOneAbandonsTheLevel)
{
    Load(OPEN_ROOM);
    AActor* monster = AddMonster(512, 512, MT_POSSESSED);
    monster->movedir = DIR_NONE;
    EXPECT_FALSE(P_Move(monster));
    monster->movedir = DIR_NONE + 1;
    EXPECT_EQ(RecoverableMessage([&] { P_Move(monster); }), "Weird actor->movedir!");
    monster->target = TargetAt(monster, 100, 0)->self;
    EXPECT_EQ(RecoverableMessage([&] { P_NewChaseDir(monster); }), "Weird actor->movedir!")
        << "no reverse of it is looked up";
}

// A floater that cannot step onto a ledge it would fit over rises toward it, and one too high
// for the ceiling there sinks, instead of failing.
TEST_F(ChaseTest, AFloaterBlockedByALedgeRisesOrSinksInstead)
{
    Load("map MAP01\n" LF_DEFAULT_LOOKS "sector low rect=0,0,512,512 ceiling=256\n"
         "sector ledge rect=512,0,1024,512 floor=64 ceiling=128\n");
    const struct
    {
        int z;
        int expectedZ;
    } cases[] = {{0, 4}, {100, 96}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.z);
        ClearThinkers();
        AActor* head = AddMonster(490, 256, MT_HEAD);
        head->z = MU(c.z);
        head->movedir = DIR_EAST;
        EXPECT_TRUE(P_Move(head));
        EXPECT_EQ(head->x, MU(490)) << "no step forward";
        EXPECT_EQ(head->z, MU(c.expectedZ));
        EXPECT_TRUE(head->flags & MF_INFLOAT);
    }
}

// A door in the way is used, the step counts as made, and the monster stops to choose again;
// a secret door is not for monsters.
TEST_F(ChaseTest, AMonsterBlockedByADoorOpensIt)
{
    const struct
    {
        const char* what;
        const char* flags;
        bool opens;
    } cases[] = {{"a door", "", true}, {"a secret door", " lineflags=secret", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearThinkers();
        Load(DoorMap(c.flags));
        sector_t* door = Sector(DOOR_SECTOR);
        AActor* monster = AddMonster(490, 256, MT_POSSESSED);
        monster->movedir = DIR_EAST;
        EXPECT_EQ(P_Move(monster), c.opens);
        EXPECT_EQ(int(monster->movedir), int(DIR_NONE));
        EXPECT_TRUE(spechit.empty());
        Tics(10);
        EXPECT_EQ(door->ceilingheight > 0, c.opens);
    }
}

// -- Ranges

TEST_F(ChaseTest, MeleeReachesTheTargetTypesEdgeWhenInSightOrAtTheGoal)
{
    Load(SHUT_GAP);
    const struct
    {
        const char* what;
        int distance;
        bool shut; // the gap between them
        bool goal;
        bool inRange;
    } cases[] = {
        {"within 44 units of the edge", 59, false, false, true},
        {"at 44 units", 60, false, false, false},
        {"behind a shut gap", 58, true, false, false},
        {"its goal behind a shut gap", 58, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearThinkers();
        const int x = c.shut ? 487 : 200;
        AActor* imp = AddMonster(x, 256, MT_TROOP);
        AActor* body = Stand(x + c.distance, 256);
        // The player type's radius counts, not the body's own.
        body->radius = MU(100);
        imp->target = body->self;
        if (c.goal) imp->goal = body->self;
        EXPECT_EQ(P_CheckMeleeRange(imp), c.inRange);
    }
    ClearThinkers();
    EXPECT_FALSE(P_CheckMeleeRange(AddMonster(200, 256, MT_TROOP))) << "no target";
}

struct MissileRangeCase
{
    const char* what;
    int32_t type;
    int distance;
    int draw;
    bool fires;
};

// Distances count from 64 units away, and 128 further for types without a melee attack.
const MissileRangeCase MISSILE_RANGE_CASES[] = {
    {"a zombie at 98 beyond its reach, drawing 98", MT_POSSESSED, 290, 98, true},
    {"drawing 96", MT_POSSESSED, 290, 96, false},
    {"an imp with a melee attack, at 226", MT_TROOP, 290, 198, false},
    {"at 200 at most", MT_TROOP, 290, 200, true},
    {"a zombie close up fires on any draw", MT_POSSESSED, 100, 0, true},
    {"the resurrector at 896", MT_VILE, 1088, 200, true},
    {"not beyond 896", MT_VILE, 1089, 255, false},
    {"the skeleton refuses 195", MT_UNDEAD, 259, 255, false},
    {"the skeleton halves 196", MT_UNDEAD, 260, 98, true},
    {"halved, drawing 96", MT_UNDEAD, 260, 96, false},
    {"the skull halves", MT_SKULL, 388, 98, true},
    {"the spider halves", MT_SPIDER, 388, 98, true},
    {"the spider far off at 200", MT_SPIDER, 3000, 198, false},
    {"the cyborg halves 300", MT_CYBORG, 492, 152, true},
    {"the cyborg far off at 160", MT_CYBORG, 3000, 161, true},
    {"drawing 159", MT_CYBORG, 3000, 159, false},
};

TEST_F(ChaseTest, MissileRangeDecisionsByTypeDistanceAndDraw)
{
    Load(OPEN_ROOM);
    for (const MissileRangeCase& c : MISSILE_RANGE_CASES)
    {
        SCOPED_TRACE(c.what);
        ClearThinkers();
        AActor* monster = AddMonster(300, 512, c.type);
        monster->reactiontime = 0;
        monster->target = Stand(300 + c.distance, 512)->self;
        NextDraw(monster, c.draw);
        EXPECT_EQ(P_CheckMissileRange(monster), c.fires);
    }
}

// A monster hurt fires back whatever the distance or its reaction time, once; one that has not
// reacted yet waits; none fires at what it cannot see.
TEST_F(ChaseTest, MissileRangeAfterAHurtWhileReactingAndOutOfSight)
{
    Load(SHUT_GAP);
    AActor* zombie = AddMonster(100, 256, MT_POSSESSED);
    zombie->target = Stand(400, 256)->self;
    NextDraw(zombie, 255);
    zombie->reactiontime = 8;
    EXPECT_FALSE(P_CheckMissileRange(zombie));
    zombie->flags |= MF_JUSTHIT;
    EXPECT_TRUE(P_CheckMissileRange(zombie));
    EXPECT_FALSE(zombie->flags & MF_JUSTHIT);
    EXPECT_FALSE(P_CheckMissileRange(zombie));

    zombie->target = Stand(800, 256)->self;
    zombie->flags |= MF_JUSTHIT;
    zombie->reactiontime = 0;
    EXPECT_FALSE(P_CheckMissileRange(zombie));
    EXPECT_TRUE(zombie->flags & MF_JUSTHIT) << "kept for when it sees the target";
}

// -- Looking for players

// Record layouts: 'L' a live player in sight, 'H' one hidden behind the gap, 'S' a spectator.
struct LookCase
{
    const char* what;
    std::string records;
    int lastlook;
    bool withGoal;
    bool found;
    int target; // record whose body becomes the target, -1 none, -2 the goal
    int lastlookAfter;
};

const LookCase LOOK_CASES[] = {
    {"one player: the slots still run to 4, so the start is not the stop", "L", 0, false, true, 0,
     0},
    {"from slot 3 round to the player", "L", 3, false, true, 0, 0},
    {"two players, the first hidden: the second is examined", "HL", 0, false, true, 1, 1},
    {"five players: two examined, the third ends the search", "HHLLL", 0, false, false, -1, 2},
    {"the next search resumes there", "HHLLL", 2, false, true, 2, 2},
    {"a spectator in record 0, a player in record 1: the search ends", "SL", 0, false, false, -1,
     -1},
    {"the same with a goal: the goal becomes the target", "SL", 1, true, true, -2, -1},
    {"nobody in sight, with a goal", "HH", 0, true, true, -2, 0},
};

TEST_F(ChaseTest, LookingForPlayersTakesTwoRecordsAtATimeAndEnds)
{
    Load(SHUT_GAP);
    for (const LookCase& c : LOOK_CASES)
    {
        SCOPED_TRACE(c.what);
        ClearThinkers();
        players.clear();
        AActor* monster = AddMonster(100, 256, MT_POSSESSED);
        AActor* goal = Stand(50, 50);
        if (c.withGoal) monster->goal = goal->self;
        std::vector<player_t*> records;
        for (const char kind : c.records)
        {
            if (kind == 'S')
                records.push_back(&AddSpectator());
            else
                records.push_back(
                    &AddPlayer(kind == 'L' ? 300 : 800, 100 + 40 * int(records.size())));
        }
        monster->lastlook = c.lastlook;
        EXPECT_EQ(P_LookForPlayers(monster, true), c.found);
        const AActor* expected = c.target == -2 ? goal
                                 : c.target < 0 ? nullptr
                                                : records[size_t(c.target)]->mo.get();
        EXPECT_EQ(monster->target.get(), expected);
        if (c.lastlookAfter >= 0)
        {
            EXPECT_EQ(monster->lastlook, c.lastlookAfter);
        }
        EXPECT_LT(monster->lastlook, 4);
    }
}

// Without all-round vision a monster sees what is in front of it, and what is behind it only
// when close; it never hunts a player with the no-target cheat or a dead one.
TEST_F(ChaseTest, LookingNoticesWhatIsInFrontOrCloseBehindAndSkipsTheUnhuntable)
{
    Load(OPEN_ROOM);
    const struct
    {
        const char* what;
        int dx;
        bool allaround;
        int cheats;
        int health;
        bool found;
    } cases[] = {
        {"in front", 300, false, 0, 100, true},
        {"behind", -300, false, 0, 100, false},
        {"behind, looking all round", -300, true, 0, 100, true},
        {"close behind", -64, false, 0, 100, true},
        {"just beyond close behind", -65, false, 0, 100, false},
        {"with the no-target cheat", 300, true, CF_NOTARGET, 100, false},
        {"dead", 300, true, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearThinkers();
        players.clear();
        AActor* monster = AddMonster(1000, 512, MT_POSSESSED);
        player_t& player = AddPlayer(1000 + c.dx, 512);
        player.cheats = c.cheats;
        player.health = player.mo->health = c.health;
        monster->lastlook = 0;
        EXPECT_EQ(P_LookForPlayers(monster, c.allaround), c.found);
    }
}

// -- Hearing

// Rooms in a row: a and b open to each other, then a sound-blocking line to c and another to d;
// north of a, a shut door and a room behind it.
const char* const HEARING_MAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector a rect=0,0,128,128\n"
                                "sector b rect=128,0,256,128\n"
                                "sector c rect=256,0,384,128\n"
                                "sector d rect=384,0,512,128\n"
                                "sector door rect=0,128,128,136 ceiling=0\n"
                                "sector behind rect=0,136,128,264\n"
                                "line 256,0 256,128 flags=soundblock\n"
                                "line 384,0 384,128 flags=soundblock\n";
enum HearingRoom
{
    ROOM_A,
    ROOM_B,
    ROOM_C,
    ROOM_D,
    DOOR,
    BEHIND,
};

TEST_F(ChaseTest, NoisePassesOneSoundBlockingLineAndNoShutDoor)
{
    Load(HEARING_MAP);
    player_t& player = AddPlayer(64, 64);
    AActor* body = player.mo.get();
    P_NoiseAlert(body, body);
    const struct
    {
        int room;
        bool heard;
        int traversed;
    } expected[] = {{ROOM_A, true, 1},  {ROOM_B, true, 1}, {ROOM_C, true, 2},
                    {ROOM_D, false, 0}, {DOOR, false, 0},  {BEHIND, false, 0}};
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.room);
        const sector_t* sector = Sector(e.room);
        EXPECT_EQ(sector->soundtarget.get(), e.heard ? body : nullptr);
        if (e.heard)
        {
            EXPECT_EQ(sector->soundtraversed, e.traversed);
        }
    }

    // Opened, the door lets the next noise through; the no-target cheat makes none.
    Sector(DOOR)->ceilingheight = MU(128);
    player.cheats = CF_NOTARGET;
    P_NoiseAlert(body, body);
    EXPECT_EQ(Sector(BEHIND)->soundtarget.get(), nullptr);
    player.cheats = 0;
    P_NoiseAlert(body, body);
    EXPECT_EQ(Sector(BEHIND)->soundtarget.get(), body);
    EXPECT_EQ(Sector(BEHIND)->soundtraversed, 1);
}

// Three rooms that all meet, b and c through a sound-blocking line: whichever way the noise
// spreads from a first, it reaches one of them the hard way through the other, and must take
// the open way in from a when it finds it later.
TEST_F(ChaseTest, NoiseKeepsTheEasiestWayIntoEachSector)
{
    Load("map MAP01\n" LF_DEFAULT_LOOKS "sector a rect=0,0,128,128\n"
         "sector b rect=128,0,256,128\n"
         "sector c rect=0,128,256,256\n"
         "line 128,128 256,128 flags=soundblock\n");
    AActor* body = AddPlayer(64, 64).mo.get();
    P_NoiseAlert(body, body);
    for (int room = 0; room < 3; ++room)
    {
        SCOPED_TRACE(room);
        EXPECT_EQ(Sector(room)->soundtraversed, 1);
        EXPECT_EQ(Sector(room)->soundtarget.get(), body);
    }
}

// -- Waking

class WakeTest : public ChaseTest
{
protected:
    // West and east rooms joined by a crawl gap 1 unit high: noise passes it, sight does not.
    void SetUp() override
    {
        ChaseTest::SetUp();
        Load("map MAP01\n" LF_DEFAULT_LOOKS "sector west rect=0,0,512,512\n"
             "sector gap rect=512,0,520,512 ceiling=1\n"
             "sector east rect=520,0,1024,512\n");
    }
    // Out of the looking states: entering the chase has already run one step of it.
    static bool Awake(const AActor* monster) { return monster->state->action != ACT_Look; }
};

TEST_F(WakeTest, AMonsterWakesOnSeeingAPlayerInFront)
{
    const struct
    {
        const char* what;
        int angle;
        bool wakes;
    } cases[] = {{"facing the player", 0, true}, {"facing away", 180, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearThinkers();
        players.clear();
        AActor* body = AddPlayer(400, 256).mo.get();
        AActor* monster = AddMonster(100, 256, MT_POSSESSED, c.angle);
        A_Look(monster);
        EXPECT_EQ(Awake(monster), c.wakes);
        EXPECT_EQ(monster->target.get(), c.wakes ? body : nullptr);
    }
}

// Heard, a monster wakes with the noise's maker as its target even when it cannot see it; an
// ambusher wakes only when it sees the maker, and a maker with the no-target cheat is ignored.
TEST_F(WakeTest, AMonsterWakesOnHearingAndAnAmbusherOnlyWhenItAlsoSees)
{
    const struct
    {
        const char* what;
        bool ambush;
        bool gapOpen;
        int cheats;
        bool wakes;
    } cases[] = {
        {"heard through the gap", false, false, 0, true},
        {"an ambusher that only hears", true, false, 0, false},
        {"an ambusher that hears and sees", true, true, 0, true},
        {"a maker with the no-target cheat", false, true, CF_NOTARGET, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearThinkers();
        players.clear();
        Sector(1)->ceilingheight = c.gapOpen ? MU(128) : MU(1);
        player_t& player = AddPlayer(100, 256);
        AActor* body = player.mo.get();
        // Facing away, so only the noise can wake it.
        AActor* monster = AddMonster(900, 256, MT_POSSESSED, 0);
        if (c.ambush) monster->flags |= MF_AMBUSH;
        P_NoiseAlert(body, body);
        ASSERT_EQ(monster->subsector->sector->soundtarget.get(), body) << "the noise got there";
        player.cheats = c.cheats;
        A_Look(monster);
        EXPECT_EQ(Awake(monster), c.wakes);
        if (c.wakes)
        {
            EXPECT_EQ(monster->target.get(), body);
        }
    }
}

// A monster sent to a goal, with no player in sight, sets out once the level has run its
// reaction time.
TEST_F(WakeTest, AMonsterWithAGoalWaitsForItsReactionTime)
{
    AddPlayer(100, 256);
    AActor* monster = AddMonster(900, 256, MT_POSSESSED, 0);
    monster->goal = Stand(700, 100)->self;
    monster->reactiontime = 20;
    LevelState.time = 19;
    A_Look(monster);
    EXPECT_FALSE(Awake(monster));
    EXPECT_EQ(monster->target.get(), nullptr);
    LevelState.time = 20;
    A_Look(monster);
    EXPECT_TRUE(Awake(monster));
    EXPECT_EQ(monster->target.get(), monster->goal.get());
}

// -- Chasing

// After an attack a monster pauses for a new direction, and holds fire while it has steps left
// to walk; on the nightmare skill or with fast monsters it does neither.
TEST_F(ChaseTest, FastMonstersFireAgainWithoutPause)
{
    Load(OPEN_ROOM);
    const struct
    {
        const char* skill;
        const char* fast;
        bool pauses;
    } cases[] = {{"4", "0", true}, {"5", "0", false}, {"4", "1", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("skill ") + c.skill + ", fast " + c.fast);
        SetRule(skill, c.skill);
        SetRule(fastmonsters, c.fast);
        ClearThinkers();
        players.clear();
        AActor* body = AddPlayer(800, 512).mo.get();
        AActor* zombie = AddMonster(500, 512, MT_POSSESSED);
        zombie->target = body->self;
        zombie->reactiontime = 0;
        zombie->movedir = DIR_NORTH;
        zombie->flags |= MF_JUSTATTACKED;
        A_Chase(zombie);
        EXPECT_FALSE(zombie->flags & MF_JUSTATTACKED);
        EXPECT_EQ(zombie->movedir != DIR_NORTH, c.pauses) << "a new direction toward the body";

        // Hurt, it would fire at once, but steps still to walk hold it back on the slow rules.
        zombie->movecount = 5;
        zombie->flags |= MF_JUSTHIT;
        A_Chase(zombie);
        EXPECT_EQ(zombie->state == &states[zombie->info->missilestate], !c.pauses);
        EXPECT_EQ((zombie->flags & MF_JUSTATTACKED) != 0, !c.pauses);
    }
}

// A monster whose target died looks for another, and goes back to sleep when none is found.
TEST_F(ChaseTest, AMonsterWhoseTargetDiedLooksAgainOrSleeps)
{
    Load(OPEN_ROOM);
    AActor* dead = Stand(800, 512);
    dead->health = 0;
    AActor* zombie = AddMonster(500, 512, MT_POSSESSED);
    // Entering the chase runs its first step.
    zombie->target = dead->self;
    P_SetMobjState(zombie, zombie->info->seestate);
    EXPECT_EQ(zombie->target.get(), nullptr);
    EXPECT_EQ(zombie->state, &states[zombie->info->spawnstate]);

    AActor* body = AddPlayer(800, 600).mo.get();
    zombie->target = dead->self;
    zombie->lastlook = 0;
    P_SetMobjState(zombie, zombie->info->seestate);
    EXPECT_EQ(zombie->target.get(), body);
    EXPECT_EQ(zombie->state, &states[zombie->info->seestate]);
}

// -- Fights

// Left to the world's tics, a monster wakes on seeing the player, closes in and hurts it.
TEST_F(ChaseTest, MonstersWakeChaseAndHurtAPlayer)
{
    const struct
    {
        const char* what;
        int32_t type;
        int x;
        int32_t missile; // the type that hurts, 0 for the monster's own shot or blow
    } cases[] = {{"a zombie's bullets", MT_POSSESSED, 800, 0},
                 {"an imp's fireballs", MT_TROOP, 300, 31}};
    Load(OPEN_ROOM);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearThinkers();
        players.clear();
        AActor* body = AddPlayer(1200, 600).mo.get();
        AActor* monster = AddMonster(c.x, 500, c.type);
        DamageCalls.clear();
        const auto hurt = [&]
        {
            for (const DamageCall& call : DamageCalls)
                if (call.target == body && call.source == monster) return true;
            return false;
        };
        ASSERT_GE(TicsUntil(hurt, 35 * 30), 0) << "never hurt";
        EXPECT_EQ(monster->target.get(), body);
        EXPECT_LT(body->health, 100);
        for (const DamageCall& call : DamageCalls)
            if (call.target == body)
            {
                EXPECT_EQ(call.inflictor->type, c.missile != 0 ? c.missile : c.type);
            }
    }
}

// A monster chasing a player beyond a door opens the door on its way and walks through.
TEST_F(ChaseTest, AChasingMonsterOpensADoorInItsWay)
{
    Load(DoorMap());
    AActor* body = AddPlayer(900, 256).mo.get();
    AActor* zombie = AddMonster(300, 256, MT_POSSESSED);
    // It heard the player, so it hunts it without seeing it.
    zombie->target = body->self;
    P_SetMobjState(zombie, zombie->info->seestate);
    ASSERT_GE(TicsUntil([&] { return Sector(DOOR_SECTOR)->ceilingheight > 0; }, 35 * 20), 0);
    EXPECT_GE(TicsUntil([&] { return zombie->x > MU(520); }, 35 * 20), 0) << "through the door";
}
} // namespace
