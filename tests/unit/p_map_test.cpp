// Collision on built maps: steps, drop-offs, low ceilings, blocking lines, missiles, crossed
// special lines, sliding, teleport moves, friction, crushing sectors and path traversal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "d_player.h"
#include "damage_calls.h"
#include "dobject.h"
#include "dthinker.h"
#include "g_level.h"
#include "level_fixtures.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_pickups.h"
#include "p_setup.h"
#include "test_support.h"

namespace
{
// Lanes 128 units high and 192 apart with the void between them. In each lane an actor
// stands at x 230 and tries x 250, where its box reaches over the lane's line at x 256.
const char* const LANES =
    "map MAP01\n" LF_DEFAULT_LOOKS "default ceiling=128\n"
    "sector start0 rect=0,0,256,128\n"
    "sector step0 rect=256,0,512,128 floor=24\n"
    "sector start1 rect=0,192,256,320\n"
    "sector step1 rect=256,192,512,320 floor=24\n"
    "sector ledge2 rect=0,384,256,512 floor=64 ceiling=192\n"
    "sector pit2 rect=256,384,512,512 ceiling=192\n"
    "sector start3 rect=0,576,256,704\n"
    "sector low3 rect=256,576,512,704 ceiling=40\n"
    "sector start4 rect=0,768,256,896\n"
    "sector low4 rect=256,768,512,896 ceiling=80\n"
    "sector start5 rect=0,960,256,1088\n"
    "sector beyond5 rect=256,960,512,1088\n"
    "line 256,960 256,1088 flags=blocking\n"
    "sector start6 rect=0,1152,256,1280\n"
    "sector beyond6 rect=256,1152,512,1280\n"
    "line 256,1152 256,1280 flags=blockmonsters\n"
    "sector start7 rect=0,1344,256,1472\n"
    // Three special lines 8 units apart.
    "sector start8 rect=0,1536,256,1664\n"
    "sector a8 rect=256,1536,264,1664\n"
    "sector b8 rect=264,1536,272,1664\n"
    "sector c8 rect=272,1536,512,1664\n"
    "line 256,1536 256,1664 special=door\n"
    "line 264,1536 264,1664 special=door\n"
    "line 272,1536 272,1664 special=door\n"
    // Nine special lines 3 units apart, from x 256 to 280.
    "sector start9 rect=0,1728,256,1856\n"
    "sector s9a rect=256,1728,259,1856\n"
    "sector s9b rect=259,1728,262,1856\n"
    "sector s9c rect=262,1728,265,1856\n"
    "sector s9d rect=265,1728,268,1856\n"
    "sector s9e rect=268,1728,271,1856\n"
    "sector s9f rect=271,1728,274,1856\n"
    "sector s9g rect=274,1728,277,1856\n"
    "sector s9h rect=277,1728,280,1856\n"
    "sector end9 rect=280,1728,512,1856\n"
    "line 256,1728 256,1856 special=door\n"
    "line 259,1728 259,1856 special=door\n"
    "line 262,1728 262,1856 special=door\n"
    "line 265,1728 265,1856 special=door\n"
    "line 268,1728 268,1856 special=door\n"
    "line 271,1728 271,1856 special=door\n"
    "line 274,1728 274,1856 special=door\n"
    "line 277,1728 277,1856 special=door\n"
    "line 280,1728 280,1856 special=door\n"
    // A closed room for sliding over lanes 10 and 11, and floors whose friction tests set.
    "sector room10 rect=0,1920,256,2176\n"
    "sector ice12 rect=0,2304,256,2432\n"
    "sector mud12 rect=256,2304,512,2432\n"
    "sector crush13 rect=0,2496,256,2624\n";

// Each lane is 128 high with 64 units of void above it, so a box in one lane cannot touch anything
// in the next.
constexpr int LANE_PITCH = 192;
// With a radius of 16 the box ends at x 246 here, short of the line at 256; at the x tried it ends
// at 266. The centre itself does not cross, so a refusal comes from the box alone.
constexpr int START_X = 230;
constexpr int TRY_X = 250;
// This room takes the height of lanes 10 and 11 together, 256 units, to leave space for sliding.
constexpr int ROOM_BOTTOM = 1920, ROOM_TOP = 2176, ROOM_RIGHT = 256;
constexpr fixed_t PLAYER_RADIUS = 16 * FRACUNIT;
constexpr fixed_t PLAYER_HEIGHT = 56 * FRACUNIT;

int LaneMiddle(int lane)
{
    // Lane 3, for instance, runs from y 576 to 704 and gives 3 * 192 + 64 = 640.
    return lane * LANE_PITCH + 64;
}

// Finds a sector by a point in whole map units, so the tests need not know its place in the long
// map text.
sector_t* SectorAt(int x, int y)
{
    return R_PointInSubsector(x * FRACUNIT, y * FRACUNIT)->sector;
}

// Filled through a plain function pointer, which can carry no fixture, so it lives outside the
// class and SetUp has to clear it.
std::vector<int> Crossings;

void RecordCrossing(int linenum, int, AActor*)
{
    Crossings.push_back(linenum);
}

// Loads the lanes afresh for each test, so changes to floors, ceilings and friction do not leak
// into the next one.
class MapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Actors left over from elsewhere still refer to the old level, so they go before it is
        // replaced.
        RemoveActors();
        LF_LoadMaps(m_Dir, {LANES});
        P_ClearSecNodes();
        P_LoadLevelData("MAP01");
        Crossings.clear();
        DC_StartRecording();
        P_CrossSpecialLineObserver = RecordCrossing;
        // The time decides on which tics a crusher hurts, so it starts from a known 0.
        LevelState.time = 0;
        LevelState.flags = 0;
        var_friction.Set("1");
    }
    void TearDown() override
    {
        DC_StopRecording();
        // The observers outlive the fixture, so they are taken out here; otherwise later tests
        // would go on filling these lists. The touch observer is cleared for the one test that
        // sets it.
        P_CrossSpecialLineObserver = nullptr;
        P_TouchSpecialThingObserver = nullptr;
        RemoveActors();
    }

    static void RemoveActors()
    {
        // Destroying only marks an object and takes it out of play; the second call frees the
        // memory. Pointers to actors are invalid after this.
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
    }

    // An actor of the player's size with exactly the flags given.
    static AActor* Place(int x, int y, fixed_t z, uint32_t flags, int32_t type = MT_PLAYER)
    {
        auto* actor = new AActor(x * FRACUNIT, y * FRACUNIT, z, type);
        // The flags and radius decide how an actor is linked into the map, so it is unlinked while
        // they change and linked again afterwards. Changing them while linked could leave stale
        // links behind.
        P_UnsetThingPosition(actor);
        // Replaces the flags of the type completely, so a test knows exactly which ones are at
        // work.
        actor->flags = flags;
        actor->radius = PLAYER_RADIUS;
        actor->height = PLAYER_HEIGHT;
        P_SetThingPosition(actor);
        return actor;
    }

    // A plain solid actor on the floor. Despite its type it counts as a monster for blocking lines
    // until a test gives it a player.
    static AActor* Walker(int x, int y) { return Place(x, y, ONFLOORZ, MF_SOLID | MF_SHOOTABLE); }

    TempDir m_Dir;
    // Only its presence matters to collision: it marks an actor as a player's.
    player_t m_Player;
};

// The growth message depends on the list's capacity, which lasts for the process: this test
// must be the first in the program to touch more than 8 special lines in one check.
TEST_F(MapTest, NineSpecialLinesGrowTheListOnceTo16)
{
    // At x 268 the box spans 252 to 284 and so covers all nine lines, from 256 to 280.
    AActor* actor = Walker(268, LaneMiddle(9));
    ConsoleCapture console;
    EXPECT_TRUE(P_CheckPosition(actor, actor->x, actor->y));
    EXPECT_EQ(spechit.size(), 9u);
    // The ninth line does not fit a capacity of 8, which is doubled to 16 and reported once.
    EXPECT_EQ(console.Text(), "MaxSpecialCross increased to 16\n");

    console.Clear();
    // The same check again: the list is emptied at the start of a check, so it holds 9 and not 18,
    // and there is room for them without growing.
    P_CheckPosition(actor, actor->x, actor->y);
    EXPECT_EQ(spechit.size(), 9u);
    EXPECT_EQ(console.Text(), "");
}

// One move from START_X to TRY_X in the given lane, with flags added to those of a walker.
struct MoveCase
{
    const char* name;
    int lane;
    uint32_t extraflags;
    bool player;
    // floatok says that the gap itself is high enough, whatever the actor's present height. It can
    // be true for a refused move, as with a step that is too high under a ceiling of 128.
    bool moved, floatok;
};

// Lane 1's step is raised by one fraction in the test.
const MoveCase MOVE_CASES[] = {
    {"a step of 24 units is climbed", 0, 0, false, true, true},
    {"a step of 24 units and a fraction is not", 1, 0, false, false, true},
    {"a walker stays off a ledge over a drop of 64", 2, 0, false, false, true},
    {"a dropoff actor walks off it", 2, MF_DROPOFF, false, true, true},
    {"a floater floats off it", 2, MF_FLOAT, false, true, true},
    {"a ceiling of 40 leaves no room for 56", 3, 0, false, false, false},
    {"a blocking line stops a monster", 5, 0, false, false, false},
    {"a blocking line stops a player", 5, 0, true, false, false},
    {"a blocking line lets a missile pass", 5, MF_MISSILE, false, true, true},
    {"a monster-blocking line stops a monster", 6, 0, false, false, false},
    {"a monster-blocking line lets a player pass", 6, 0, true, true, true},
    {"a monster-blocking line lets a missile pass", 6, MF_MISSILE, false, true, true},
    {"a one-sided wall stops a walker", 7, 0, false, false, false},
    {"a one-sided wall stops a missile", 7, MF_MISSILE, false, false, false},
    {"a one-sided wall stops no noclip actor", 7, MF_NOCLIP, false, true, false},
};

TEST_F(MapTest, StepsDropsCeilingsAndBlockingLines)
{
    // The map text gives whole units, so the extra fraction is added here: the smallest height
    // beyond what can be climbed.
    SectorAt(300, LaneMiddle(1))->floorheight = 24 * FRACUNIT + 1;
    for (const MoveCase& c : MOVE_CASES)
    {
        SCOPED_TRACE(c.name);
        const int y = LaneMiddle(c.lane);
        AActor* actor = Place(START_X, y, ONFLOORZ, MF_SOLID | MF_SHOOTABLE | c.extraflags);
        if (c.player) actor->player = &m_Player;
        EXPECT_EQ(P_TryMove(actor, TRY_X * FRACUNIT, y * FRACUNIT), c.moved);
        // A global left by the last P_TryMove, so it has to be read before another move is made.
        EXPECT_EQ(floatok, c.floatok);
        EXPECT_EQ(actor->x, (c.moved ? TRY_X : START_X) * FRACUNIT);
        // The player belongs to the fixture and is lent to one actor after another, so each gives
        // it up before it is destroyed.
        actor->player = nullptr;
        // Several cases share a lane; a solid actor left standing there would block the next one.
        actor->Destroy();
    }
}

TEST_F(MapTest, AClimbTakesTheStepsFloorAndAFloaterMustLowerItselfUnderACeiling)
{
    const int y0 = LaneMiddle(0);
    AActor* climber = Walker(START_X, y0);
    ASSERT_TRUE(P_TryMove(climber, TRY_X * FRACUNIT, y0 * FRACUNIT));
    // The centre at x 250 is still over the lower floor. The box reaches onto the step, and the
    // highest floor under the box is the one that counts.
    EXPECT_EQ(climber->floorz, 24 * FRACUNIT);
    EXPECT_EQ(climber->ceilingz, 128 * FRACUNIT);

    // The gap under the ceiling of 80 is 80 high, but from z 40 only 40 remain.
    const int y4 = LaneMiddle(4);
    // Its top is at 96, above the ceiling of 80 next door. The gap would hold its 56 units, so the
    // move is refused with floatok true.
    AActor* floater = Place(START_X, y4, 40 * FRACUNIT, MF_SOLID | MF_FLOAT | MF_NOGRAVITY);
    EXPECT_FALSE(P_TryMove(floater, TRY_X * FRACUNIT, y4 * FRACUNIT));
    EXPECT_TRUE(floatok);
    EXPECT_EQ(tmceilingz, 80 * FRACUNIT);
    // Points to the line that brought the ceiling down, here the border of the low sector at x
    // 256.
    ASSERT_NE(ceilingline, nullptr);
    EXPECT_EQ(ceilingline->v1->x, 256 * FRACUNIT);
    // From 0 the same actor reaches up to 56 and fits under 80.
    floater->z = 0;
    EXPECT_TRUE(P_TryMove(floater, TRY_X * FRACUNIT, y4 * FRACUNIT));
}

// A monster 56 tall standing from z 32 in lane 0; the missile, 8 tall, flies at it from the
// west. The shooter is of another type unless the case makes it the monster's own kind.
struct MissileCase
{
    const char* name;
    int z;
    // Whose missile it is: another kind's, the monster's own, or that of a second monster of the
    // same type.
    enum
    {
        OTHER,
        ITSELF,
        SAME_KIND
    } shooter;
    // A missile can be stopped without doing harm, which is why these are two separate answers.
    bool passes, damaged;
};

// The monster fills z 32 to 88, and touching counts as a hit. At 88 the missile's foot meets the
// top and at 24 its top, 24 + 8 = 32, meets the feet; one unit further away, at 89 or 23, it
// passes.
const MissileCase MISSILE_CASES[] = {
    {"over the top", 89, MissileCase::OTHER, true, false},
    {"under the feet", 23, MissileCase::OTHER, true, false},
    {"level with the top", 88, MissileCase::OTHER, false, true},
    {"touching the feet", 24, MissileCase::OTHER, false, true},
    {"through its own shooter", 50, MissileCase::ITSELF, true, false},
    {"into one of the shooter's kind", 50, MissileCase::SAME_KIND, false, false},
};

constexpr int32_t MONSTER_TYPE = 1;

TEST_F(MapTest, MissilesPassOverAndUnderThingsAndDamageWhatTheyHit)
{
    const int y = LaneMiddle(0);
    for (const MissileCase& c : MISSILE_CASES)
    {
        SCOPED_TRACE(c.name);
        DamageCalls.clear();
        AActor* monster = Place(128, y, 32 * FRACUNIT, MF_SOLID | MF_SHOOTABLE, MONSTER_TYPE);
        auto* missile = new AActor(96 * FRACUNIT, y * FRACUNIT, c.z * FRACUNIT, MT_ROCKET);
        AActor* shooter =
            c.shooter == MissileCase::ITSELF
                ? monster
                : Place(32, y, ONFLOORZ, MF_SOLID | MF_SHOOTABLE,
                        c.shooter == MissileCase::SAME_KIND ? MONSTER_TYPE : MT_PLAYER);
        // A missile remembers its shooter in target, which is how it can pass through its owner
        // and spare the owner's kind.
        missile->target = shooter->self;
        const int damage = missile->info->damage;
        // The damage is used as a divisor below, so it must not be 0.
        ASSERT_GT(damage, 0);

        EXPECT_EQ(P_TryMove(missile, 110 * FRACUNIT, y * FRACUNIT), c.passes);
        ASSERT_EQ(DamageCalls.size(), c.damaged ? 1u : 0u);
        if (c.damaged)
        {
            EXPECT_EQ(DamageCalls[0].target, monster);
            EXPECT_EQ(DamageCalls[0].inflictor, missile);
            EXPECT_EQ(DamageCalls[0].source, shooter);
            // The damage is the type's base value times a random factor from 1 to 8, so the check
            // accepts a multiple within those bounds and does not depend on the random numbers.
            EXPECT_EQ(DamageCalls[0].damage % damage, 0);
            EXPECT_GE(DamageCalls[0].damage, damage);
            EXPECT_LE(DamageCalls[0].damage, 8 * damage);
            EXPECT_EQ(DamageCalls[0].mod, 5);
        }
        // Clears the monster, the shooter and a missile that flew on, so that the next missile
        // meets just its own target.
        RemoveActors();
    }
}

// Works out the expected crossings from the list the move left behind, last entry first, keeping
// the lines whose side the centre changed. This holds whatever order the lines were found in.
std::vector<int> CrossedInListOrderReversed(fixed_t oldx, fixed_t newx, fixed_t y)
{
    std::vector<int> expected;
    // Counts from size down to 1 and indexes with i - 1, because an unsigned counter would wrap
    // around instead of going below 0.
    for (size_t i = spechit.size(); i > 0; --i)
    {
        const line_t& line = *spechit[i - 1];
        if (P_PointOnLineSide(oldx, y, line) != P_PointOnLineSide(newx, y, line))
            expected.push_back(static_cast<int>(&line - lines));
    }
    return expected;
}

TEST_F(MapTest, CrossedSpecialLinesAreReportedLastTouchedFirst)
{
    const fixed_t y = LaneMiddle(8) * FRACUNIT;
    AActor* actor = Walker(250, LaneMiddle(8));
    // At x 268 the box spans 252 to 284 and touches all three lines, though the centre has passed
    // just two.
    ASSERT_TRUE(P_TryMove(actor, 268 * FRACUNIT, y));
    // The centre went over 256 and 264, not 272; the box touched all three.
    EXPECT_EQ(spechit.size(), 3u);
    const std::vector<int> expected = CrossedInListOrderReversed(250 * FRACUNIT, actor->x, y);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(Crossings, expected);
    // A line touched by the box but not passed by the centre must not be triggered.
    for (int linenum : Crossings)
        EXPECT_NE(lines[linenum].v1->x, 272 * FRACUNIT);

    Crossings.clear();
    // With this flag the actor goes back over both lines and no crossing is reported.
    actor->flags |= MF_TELEPORT;
    ASSERT_TRUE(P_TryMove(actor, 250 * FRACUNIT, y));
    EXPECT_TRUE(Crossings.empty());
}

// A start, a momentum in units a tic, and the range in which the actor must end. Ranges are used
// because a slide may lose a fraction of a unit at the wall.
struct SlideCase
{
    const char* name;
    int x, y;
    int momx, momy;
    int minx, maxx, miny, maxy;
};

// Box edges stay inside the room: x up to 240, y up to 2160.
const SlideCase SLIDE_CASES[] = {
    {"diagonally into the north wall slides east", 128, 2158, 8, 8, 135, 136, 2158, 2160},
    {"diagonally into the east wall slides north", 238, 2000, 8, 8, 238, 240, 2007, 2008},
    {"into the north-east corner stays put", 239, 2159, 8, 8, 239, 240, 2159, 2160},
};

TEST_F(MapTest, PlayersSlideAlongWallsAndStopInCorners)
{
    for (const SlideCase& c : SLIDE_CASES)
    {
        SCOPED_TRACE(c.name);
        // At y 2158 the box's edge is 2 units below the wall at 2176. Of 8 units north only 2 can
        // be used, while the 8 east should be kept almost whole.
        AActor* player = Walker(c.x, c.y);
        player->player = &m_Player;
        player->momx = c.momx * FRACUNIT;
        player->momy = c.momy * FRACUNIT;
        P_SlideMove(player);
        EXPECT_GE(player->x, c.minx * FRACUNIT);
        EXPECT_LE(player->x, c.maxx * FRACUNIT);
        EXPECT_GE(player->y, c.miny * FRACUNIT);
        EXPECT_LE(player->y, c.maxy * FRACUNIT);
        // The box must not get through the wall by even a fraction, whichever range the case
        // allows.
        EXPECT_LE(player->x + player->radius, ROOM_RIGHT * FRACUNIT);
        EXPECT_LE(player->y + player->radius, ROOM_TOP * FRACUNIT);
        player->player = nullptr;
        player->Destroy();
    }
}

// From 2 units below the north wall, moving 2 east and 8 north: the wall takes what runs into
// it, unless an icy floor bounces the steep hit back at half speed.
struct WallHitCase
{
    // The bounce needs both the slippery floor and the friction variable; the third case has the
    // first without the second.
    const char* name;
    bool icy, variable;
    bool bounced;
};

const WallHitCase WALL_HIT_CASES[] = {
    {"an ordinary floor", false, true, false},
    {"an icy floor", true, true, true},
    {"an icy floor with the friction variable off", true, false, false},
};

TEST_F(MapTest, AWallTakesTheMomentumIntoItUnlessIceBouncesIt)
{
    sector_t* room = SectorAt(128, 2000);
    for (const WallHitCase& c : WALL_HIT_CASES)
    {
        SCOPED_TRACE(c.name);
        // The friction value counts only while the sector's special has these bits. An ordinary
        // case resets both, as the room is shared by the loop.
        room->special = c.icy ? FRICTION_MASK : 0;
        room->friction = c.icy ? 0xF500 : ORIG_FRICTION;
        var_friction.Set(c.variable ? "1" : "0");
        AActor* player = Walker(128, 2158);
        player->player = &m_Player;
        player->momx = 2 * FRACUNIT;
        player->momy = 8 * FRACUNIT;
        P_SlideMove(player);
        if (c.bounced)
        {
            // Half of 8 thrown back is about -4, and half of the 2 along the wall about 1. The
            // bounds leave room for rounding in the angle functions.
            EXPECT_LT(player->momy, -2 * FRACUNIT);
            EXPECT_GT(player->momx, 0);
            EXPECT_LT(player->momx, FRACUNIT);
        }
        else
        {
            // Without the bounce the part of the momentum into the wall is gone, and most of the 2
            // units along it remain.
            EXPECT_EQ(player->momy, 0);
            EXPECT_GT(player->momx, FRACUNIT);
            EXPECT_LT(player->momx, 2 * FRACUNIT);
        }
        EXPECT_LE(player->y + player->radius, ROOM_TOP * FRACUNIT);
        player->player = nullptr;
        player->Destroy();
    }
}

struct TeleportCase
{
    const char* name;
    // Three ways to earn the right to telefrag; a single one is enough, and each has its own case.
    bool player, levelflag, telefrag;
    bool moved;
};

const TeleportCase TELEPORT_CASES[] = {
    {"a monster without rights is refused", false, false, false, false},
    {"a monster with the telefrag argument", false, false, true, true},
    {"a monster on a level whose monsters telefrag", false, true, false, true},
    {"a player always", true, false, false, true},
};

TEST_F(MapTest, TeleportMovesTelefragOnlyWithRights)
{
    const int y = LaneMiddle(0);
    for (const TeleportCase& c : TELEPORT_CASES)
    {
        SCOPED_TRACE(c.name);
        DamageCalls.clear();
        LevelState.flags = c.levelflag ? uint32_t(LEVEL_MONSTERSTELEFRAG) : 0u;
        // The mover arrives at x 136 with a box from 120 to 152. The victim's, from 112 to 144,
        // overlaps it; that of the actor at 168 begins exactly at 152.
        AActor* mover = Walker(32, y);
        if (c.player) mover->player = &m_Player;
        AActor* victim = Walker(128, y);
        Walker(168, y); // its box only touches the arrival's: untouched

        EXPECT_EQ(P_TeleportMove(mover, 136 * FRACUNIT, y * FRACUNIT, 0, c.telefrag), c.moved);
        EXPECT_EQ(mover->x, (c.moved ? 136 : 32) * FRACUNIT);
        if (c.moved)
        {
            // A count of 1 also proves that the actor whose box merely touches was spared.
            ASSERT_EQ(DamageCalls.size(), 1u);
            EXPECT_EQ(DamageCalls[0].target, victim);
            EXPECT_EQ(DamageCalls[0].inflictor, mover);
            EXPECT_EQ(DamageCalls[0].source, mover);
            // Far more than the victim's health: a telefrag is meant to kill whatever stands
            // there.
            EXPECT_EQ(DamageCalls[0].damage, 10000);
            EXPECT_EQ(DamageCalls[0].mod, 16);
            EXPECT_EQ(mover->floorz, 0);
            EXPECT_EQ(mover->ceilingz, 128 * FRACUNIT);
        }
        else
        {
            // A refused teleport must change nothing: nobody is hurt, and the mover's x was
            // checked above to be still 32.
            EXPECT_TRUE(DamageCalls.empty());
        }
        mover->player = nullptr;
        RemoveActors();
    }
}

// Ice and mud on lane 12; the actor stands on the ice at x 128 or the mud at x 384.
struct FrictionCase
{
    const char* name;
    int x;
    bool variable;
    uint32_t flags;
    // In fractions of a unit, 65536 to the unit, so even 60001 is slower than one unit a tic.
    int speed;
    int friction, factor;
};

// A higher friction value keeps more of the speed: ice lies above ORIG_FRICTION and mud below it,
// and that comparison is what makes a floor count as mud.
constexpr int ICE = 0xF500, ICE_FACTOR = 0x0100, MUD = 0xD000, MUD_FACTOR = 0x0400;

// Mud gets easier to push through with speed: the factor is doubled above 15000, 30000 and 60000.
// The limits are exclusive, so 60000 still gives 4 times and 60001 gives 8.
const FrictionCase FRICTION_CASES[] = {
    {"ice", 128, true, 0, 0, ICE, ICE_FACTOR},
    {"ice with the friction variable off", 128, false, 0, 0, ORIG_FRICTION, ORIG_FRICTION_FACTOR},
    {"ice under a noclip actor", 128, true, MF_NOCLIP, 0, ORIG_FRICTION, ORIG_FRICTION_FACTOR},
    {"mud at rest", 384, true, 0, 0, MUD, MUD_FACTOR},
    {"mud above 15000", 384, true, 0, 15001, MUD, MUD_FACTOR * 2},
    {"mud above 30000", 384, true, 0, 30001, MUD, MUD_FACTOR * 4},
    {"mud above 60000", 384, true, 0, 60001, MUD, MUD_FACTOR * 8},
    {"mud at 60000", 384, true, 0, 60000, MUD, MUD_FACTOR * 4},
    {"ice is not mud at speed", 128, true, 0, 60001, ICE, ICE_FACTOR},
};

TEST_F(MapTest, FrictionOfTheFloorUnderTheActor)
{
    sector_t* ice = SectorAt(128, LaneMiddle(12));
    sector_t* mud = SectorAt(384, LaneMiddle(12));
    // Marks the floor as one whose friction differs; without these bits the values set below would
    // be ignored.
    ice->special |= FRICTION_MASK;
    ice->friction = ICE;
    ice->movefactor = ICE_FACTOR;
    mud->special |= FRICTION_MASK;
    mud->friction = MUD;
    mud->movefactor = MUD_FACTOR;
    for (const FrictionCase& c : FRICTION_CASES)
    {
        SCOPED_TRACE(c.name);
        var_friction.Set(c.variable ? "1" : "0");
        AActor* actor = Place(c.x, LaneMiddle(12), ONFLOORZ, MF_SOLID | c.flags);
        actor->momx = c.speed;
        int factor = 0;
        // The two functions return one value and hand out the other through the pointer. The test
        // checks both returns and that the second agrees with the first on the friction.
        EXPECT_EQ(P_GetFriction(actor, &factor), c.friction);
        int friction = 0;
        EXPECT_EQ(P_GetMoveFactor(actor, &friction), c.factor);
        EXPECT_EQ(friction, c.friction);
        actor->Destroy();
    }
}

TEST_F(MapTest, AnActorOverBothFloorsTakesTheLowerFrictionAndNotWhenAbove)
{
    sector_t* ice = SectorAt(128, LaneMiddle(12));
    sector_t* mud = SectorAt(384, LaneMiddle(12));
    for (sector_t* s : {ice, mud})
        s->special |= FRICTION_MASK;
    ice->friction = ICE;
    mud->friction = MUD;
    // On the border at x 256 the box stands half on the ice and half on the mud.
    AActor* actor = Walker(256, LaneMiddle(12));
    // The second argument may be null when the factor is not wanted.
    EXPECT_EQ(P_GetFriction(actor, nullptr), MUD);
    // One unit above the floor the actor no longer touches it, so neither surface slows it or lets
    // it slip.
    actor->z = FRACUNIT;
    EXPECT_EQ(P_GetFriction(actor, nullptr), ORIG_FRICTION);
}

// The crusher's ceiling comes down to 32 on a monster 56 tall, a corpse and a dropped item.
TEST_F(MapTest, ACrushingCeilingGibsCorpsesRemovesDroppedItemsAndHurtsEveryFourthTic)
{
    const int y = LaneMiddle(13);
    sector_t* crusher = SectorAt(128, y);
    AActor* monster = Walker(64, y);
    AActor* corpse = Walker(128, y);
    // No health left makes it a corpse to the crusher, which crushes it to gibs instead of hurting
    // it.
    corpse->health = 0;
    AActor* item = Place(192, y, ONFLOORZ, MF_SPECIAL | MF_DROPPED);
    // Neither shootable nor dropped, so it is left alone although it does not fit either.
    AActor* scenery = Place(224, y, ONFLOORZ, MF_SOLID);
    crusher->ceilingheight = 32 * FRACUNIT;

    // True means that something still does not fit under the ceiling.
    EXPECT_TRUE(P_ChangeSector(crusher, true));
    EXPECT_EQ(corpse->state, &states[895]);
    EXPECT_EQ(corpse->flags & MF_SOLID, 0u);
    // With no size and no MF_SOLID, the remains no longer hold up the ceiling or block anyone.
    EXPECT_EQ(corpse->radius, 0);
    EXPECT_EQ(corpse->height, 0);
    // The item is marked as destroyed but not yet freed, so its flags can still be read here.
    EXPECT_NE(item->ObjectFlags & OF_Destroyed, 0u);
    EXPECT_EQ(scenery->ObjectFlags & OF_Destroyed, 0u);
    // LevelState.time is 0, a multiple of 4, so this first call already hurts the monster.
    ASSERT_EQ(DamageCalls.size(), 1u);
    EXPECT_EQ(DamageCalls[0].target, monster);
    EXPECT_EQ(DamageCalls[0].inflictor, nullptr);
    EXPECT_EQ(DamageCalls[0].source, nullptr);
    EXPECT_EQ(DamageCalls[0].damage, 10);
    EXPECT_EQ(DamageCalls[0].mod, 15);
    const std::vector<AActor*> blood = LF_ActorsOfType(MT_BLOOD);
    ASSERT_EQ(blood.size(), 1u);
    EXPECT_EQ(blood[0]->x, monster->x);
    EXPECT_EQ(blood[0]->z, monster->z + monster->height / 2);
    // Blood flies off at a random speed, the difference of two bytes shifted up by 12 bits. That
    // bounds it by 255 << 12 and makes it a multiple of 1 << 12.
    EXPECT_LE(std::abs(blood[0]->momx), 255 << 12);
    EXPECT_EQ(blood[0]->momx % (1 << 12), 0);

    // From here on the crusher still hurts the monster but draws no blood, so the count of blood
    // actors must stay at 1.
    monster->flags |= MF_NOBLOOD;
    int hurts = 0;
    // Of the times 1 to 8 only 4 and 8 are multiples of 4, which gives the two hurts. The call
    // reports the obstruction on the other tics as well.
    for (LevelState.time = 1; LevelState.time <= 8; ++LevelState.time)
    {
        DamageCalls.clear();
        EXPECT_TRUE(P_ChangeSector(crusher, true));
        hurts += static_cast<int>(DamageCalls.size());
        EXPECT_EQ(DamageCalls.size(), LevelState.time % 4 == 0 ? 1u : 0u);
    }
    EXPECT_EQ(hurts, 2);
    EXPECT_EQ(LF_ActorsOfType(MT_BLOOD).size(), 1u);

    DamageCalls.clear();
    // A multiple of 4 again, so that it is the false below, and not the time, that prevents the
    // damage.
    LevelState.time = 12;
    EXPECT_TRUE(P_ChangeSector(crusher, false));
    EXPECT_TRUE(DamageCalls.empty());
}

} // namespace

namespace
{
std::vector<fixed_t> TracedX;

// Notes each line by the x of its first vertex, enough to tell them apart since the expected lines
// run north to south. Returning true lets the traversal go on.
bool RecordLine(intercept_t* in)
{
    EXPECT_TRUE(in->isaline);
    TracedX.push_back(in->d.line->v1->x);
    return true;
}

struct TraceStartCase
{
    const char* name;
    // Block boundaries are counted from the blockmap's origin and not from map zero, so the starts
    // are given relative to it.
    fixed_t dx, dy; // from the blockmap origin
    fixed_t shiftx, shifty;
};

// Blocks are 128 units wide: 128 and 1664, which is 13 * 128, lie on a boundary, while 130 and
// 1600, 12.5 blocks, do not. The shift keeps a trace from running along the edge between two
// blocks.
const TraceStartCase TRACE_START_CASES[] = {
    {"on a column and a row boundary", 128 * FRACUNIT, 1664 * FRACUNIT, FRACUNIT, FRACUNIT},
    {"on a column boundary only", 128 * FRACUNIT, 1600 * FRACUNIT + 5, FRACUNIT, 0},
    {"on a row boundary only", 130 * FRACUNIT, 1664 * FRACUNIT, 0, FRACUNIT},
    {"off both", 130 * FRACUNIT + 1, 1600 * FRACUNIT, 0, 0},
};

TEST_F(MapTest, ATraceStartingOnABlockBoundaryIsShiftedByOneUnit)
{
    for (const TraceStartCase& c : TRACE_START_CASES)
    {
        SCOPED_TRACE(c.name);
        const fixed_t x = bmaporgx + c.dx, y = bmaporgy + c.dy;
        P_PathTraverse(x, y, x + 64 * FRACUNIT, y, PT_ADDLINES, RecordLine);
        EXPECT_EQ(trace.x, x + c.shiftx);
        EXPECT_EQ(trace.y, y + c.shifty);
        // The end point stays where it was asked for, so a start shifted east by one unit leaves a
        // trace of 63 units instead of 64.
        EXPECT_EQ(trace.dx, x + 64 * FRACUNIT - trace.x);
    }
}

TEST_F(MapTest, APathMeetsItsLinesNearestFirstAndAWallEndsAnEarlyOutTrace)
{
    const fixed_t y = LaneMiddle(8) * FRACUNIT;
    TracedX.clear();
    // Going west from 300, so the nearest line is the one at 272 and the order is the reverse of
    // that in the map.
    EXPECT_TRUE(P_PathTraverse(300 * FRACUNIT, y, 200 * FRACUNIT, y, PT_ADDLINES, RecordLine));
    EXPECT_EQ(TracedX, (std::vector<fixed_t>{272 * FRACUNIT, 264 * FRACUNIT, 256 * FRACUNIT}));

    // Lane 7 ends in a one-sided wall at x 256.
    const fixed_t y7 = LaneMiddle(7) * FRACUNIT;
    TracedX.clear();
    // With PT_EARLYOUT a one-sided wall ends the trace at once: the result is false and the
    // callback is never reached. Without the flag the same wall is reported like another line.
    EXPECT_FALSE(P_PathTraverse(200 * FRACUNIT, y7, 300 * FRACUNIT, y7, PT_ADDLINES | PT_EARLYOUT,
                                RecordLine));
    EXPECT_TRUE(TracedX.empty());
    EXPECT_TRUE(P_PathTraverse(200 * FRACUNIT, y7, 300 * FRACUNIT, y7, PT_ADDLINES, RecordLine));
    EXPECT_EQ(TracedX, (std::vector<fixed_t>{256 * FRACUNIT}));
}

std::vector<AActor*> Touched;

void RecordTouch(AActor* special, AActor*)
{
    Touched.push_back(special);
}

// Touching and blocking are separate answers: a solid item is picked up and still stops the move.
struct PickupCase
{
    const char* name;
    uint32_t itemflags, moverflags;
    bool touched, blocked;
};

const PickupCase PICKUP_CASES[] = {
    {"an item under a picker", MF_SPECIAL, MF_PICKUP, true, false},
    {"a solid item under a picker", MF_SPECIAL | MF_SOLID, MF_PICKUP, true, true},
    {"an item under a monster", MF_SPECIAL, 0, false, false},
    {"a solid item under a monster", MF_SPECIAL | MF_SOLID, 0, false, true},
};

TEST_F(MapTest, PickersTouchItemsAndOnlySolidItemsBlock)
{
    P_TouchSpecialThingObserver = RecordTouch;
    const int y = LaneMiddle(0);
    for (const PickupCase& c : PICKUP_CASES)
    {
        SCOPED_TRACE(c.name);
        Touched.clear();
        AActor* item = Place(128, y, ONFLOORZ, c.itemflags);
        AActor* mover = Place(64, y, ONFLOORZ, MF_SOLID | c.moverflags);
        // The move ends 8 units from the item's centre, so the boxes overlap, while at x 64 they
        // are well apart.
        EXPECT_EQ(P_TryMove(mover, 120 * FRACUNIT, y * FRACUNIT), !c.blocked);
        // Compares the whole list, so an item touched twice in one move would fail too.
        EXPECT_EQ(Touched, c.touched ? std::vector<AActor*>{item} : std::vector<AActor*>{});
        RemoveActors();
    }
}
} // namespace
