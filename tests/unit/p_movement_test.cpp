// Actor movement and missiles: speed limits and half steps, friction and ledges, gravity,
// floating and landing, missiles against walls, floors and the sky, and the spawners.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "d_player.h"
#include "dobject.h"
#include "dthinker.h"
#include "info.h"
#include "level_fixtures.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_movement.h"
#include "p_setup.h"
#include "sv_main.h"
#include "tables.h"
#include "test_support.h"

namespace
{
// One map unit in fixed point. Positions, heights and speeds per tic below are written as
// multiples of it.
constexpr fixed_t U = FRACUNIT;

// A hall walled by the void for free flight and walls; a yard whose east opening leads under a
// low sky and a second under a low roof; a room too low for a tall missile; a ledge 16 units
// above the floor beside it.
const char* const MOVEMENT_MAP =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector hall rect=0,0,1024,256 ceiling=256\n"
    "sector skyyard rect=0,320,256,448\n"
    "sector skyhole rect=256,320,384,448 ceiling=16 ceilflat=SKYFLAT\n"
    "line 256,320 256,448 front=skyyard\n"
    "sector roofyard rect=0,512,256,640\n"
    "sector lowroof rect=256,512,384,640 ceiling=16\n"
    "line 256,512 256,640 front=roofyard\n"
    "sector crawl rect=640,320,768,448 ceiling=16\n"
    "sector ledge rect=0,704,512,832 floor=16\n"
    "sector low rect=0,832,512,960\n";

// The x of the hall's east wall in MOVEMENT_MAP. A rocket's centre can come no nearer to it than
// ROCKET_RADIUS, so the two constants give the start and stop positions of the wall tests.
constexpr fixed_t HALL_EAST = 1024 * U;
constexpr fixed_t ROCKET_RADIUS = 11 * U;

// Destroy() marks the object and leaves it readable, which the tests rely on when they inspect a
// missile that has removed itself.
bool Destroyed(const AActor* actor)
{
    return (actor->ObjectFlags & OF_Destroyed) != 0;
}

// The distance from the start of the states table is the state's number. The actor must have a
// state from that table, so a removed actor is not to be passed.
int32_t StateOf(const AActor* actor)
{
    return static_cast<int32_t>(actor->state - states);
}

// The destroyed check comes first because a removed actor need not have a valid state. It matches
// just the first death state, so ask right after the movement call, before tics carry the actor
// further.
bool Exploded(const AActor* actor)
{
    return !Destroyed(actor) && StateOf(actor) == actor->info->deathstate &&
           !(actor->flags & MF_MISSILE);
}

class MovementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // freelook is a global setting that some tests change, so its value is kept here and put
        // back in TearDown.
        m_SavedFreelook = freelook.value;
        LF_StartMap(m_Dir, MOVEMENT_MAP);
        // Bodies point at their records, which must not move while a test runs.
        players.reserve(4);
    }

    void TearDown() override
    {
        // Removes the actors that a test has not destroyed itself.
        LF_ClearWorld();
        SetFreelook(m_SavedFreelook != 0);
    }

    static void SetFreelook(bool on) { freelook.ForceSet(on ? "1" : "0"); }

    // Actors are ended with Destroy() or left to LF_ClearWorld, not deleted by the test. The
    // default height is a marker that puts the actor on the floor at its position.
    static AActor* Spawn(int32_t type, fixed_t x, fixed_t y, fixed_t z = ONFLOORZ)
    {
        return new AActor(x, y, z, type);
    }

    // A rocket in flight: the missile of these tests, 11 units in radius and 8 high.
    static AActor* Rocket(fixed_t x, fixed_t y, fixed_t z, fixed_t momx)
    {
        AActor* rocket = Spawn(MT_ROCKET, x, y, z);
        rocket->momx = momx;
        return rocket;
    }

    static player_t& AddPlayer()
    {
        // The reference stays valid while the vector does not grow past the four records reserved
        // in SetUp. A test that needs more players in turn has to clear the vector in between.
        player_t& player = players.emplace_back();
        player.number = static_cast<uint8_t>(players.size() - 1);
        player.playerstate = PST_LIVE;
        player.health = 100;
        player.viewheight = VIEWHEIGHT;
        return player;
    }

    // A player's body standing in the hall.
    static AActor* Body(player_t& player, fixed_t x = 512 * U, fixed_t y = 128 * U)
    {
        // Body and record have to point at each other: movement reaches the view and the command
        // through body->player, and the record finds its body through mo.
        AActor* body = Spawn(MT_PLAYER, x, y);
        body->player = &player;
        player.mo = body->self;
        return body;
    }

private:
    TempDir m_Dir;
    float m_SavedFreelook = 0;
};

// moved is the expected change in x after one call. For a missile it is also the speed left
// afterwards.
struct ClampCase
{
    const char* what;
    int32_t type;
    uint8_t waterlevel;
    fixed_t momx;
    fixed_t moved;
};

// A missile keeps its clamped speed; the monster's moves are measured before its friction.
const ClampCase CLAMP_CASES[] = {
    {"a missile at 40 units per tic", MT_ROCKET, 0, 40 * U, 30 * U},
    {"a missile at -40 units per tic", MT_ROCKET, 0, -40 * U, -30 * U},
    {"a missile in deep water keeps its speed", MT_ROCKET, 2, 40 * U, 30 * U},
    {"a monster wading waist-deep", 1, 2, 10 * U, MAXMOVE_WATER},
    {"a monster with its feet wet", 1, 1, 10 * U, 10 * U},
};

TEST_F(MovementTest, SpeedsAreClampedToTheLimitOfLandOrWater)
{
    for (const ClampCase& c : CLAMP_CASES)
    {
        SCOPED_TRACE(c.what);
        // The rocket starts 32 units up to fly clear of the floor, while the monsters stand on it.
        AActor* actor = Spawn(c.type, 512 * U, 128 * U, c.type == MT_ROCKET ? 32 * U : ONFLOORZ);
        actor->momx = c.momx;
        actor->waterlevel = c.waterlevel;
        // Calling the horizontal movement alone keeps gravity and the actor's states out of the
        // result. A speed of 40 is cut to 30, so the rocket goes from 512 to 542.
        P_XYMovement(actor);
        EXPECT_EQ(actor->x, 512 * U + c.moved);
        if (c.type == MT_ROCKET)
        {
            EXPECT_EQ(actor->momx, c.moved);
        }
        // The next case starts at the same spot, which must be free by then.
        actor->Destroy();
    }
}

// Against the hall's walls: the second half step of a fast missile meets the wall after the
// first got through; a slower step that fits in one move is taken whole or not at all.
TEST_F(MovementTest, FastMissilesMoveInHalfStepsAndExplodeWhereTheyStop)
{
    // In the first row the rocket starts at 993 and its speed is cut to 30. The first 15 bring it
    // to 1008 with its edge at 1019; the next 15 would put the edge at 1034, past the wall at
    // 1024. In the second it starts at 31, and the whole step of 30 would put its edge at -10, so
    // it does not move.
    struct Case
    {
        const char* what;
        fixed_t x, momx, stop;
    };
    const Case cases[] = {
        {"+40: 15 units fit, the next 15 do not", HALL_EAST - ROCKET_RADIUS - 20 * U, 40 * U,
         HALL_EAST - ROCKET_RADIUS - 5 * U},
        {"-40: one step of 30 that does not fit", ROCKET_RADIUS + 20 * U, -40 * U,
         ROCKET_RADIUS + 20 * U},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AActor* rocket = Rocket(c.x, 128 * U, 32 * U, c.momx);
        P_XYMovement(rocket);
        EXPECT_EQ(rocket->x, c.stop);
        EXPECT_TRUE(Exploded(rocket));
        // The explosion has to clear the momentum, or the burst would go on drifting into the
        // wall.
        EXPECT_EQ(rocket->momx, 0);
        rocket->Destroy();
    }
}

TEST_F(MovementTest, AMissileUnderASkyVanishesAndUnderARoofExplodes)
{
    // Both rockets start at x 240 with their front edge at 251. Even half of the 20 units takes
    // the edge to 261, past the opening at 256, where the ceiling of 16 is below the rocket's
    // height of 32. The two rows differ in the ceiling's flat.
    struct Case
    {
        const char* what;
        fixed_t y;
        bool vanishes;
    };
    const Case cases[] = {
        {"into the low sky", 384 * U, true},
        {"into the low roof", 576 * U, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AActor* rocket = Rocket(240 * U, c.y, 32 * U, 20 * U);
        P_XYMovement(rocket);
        // The two checks exclude each other: under the sky the missile is removed without a death
        // state, under the roof it stays in the world and bursts.
        EXPECT_EQ(Destroyed(rocket), c.vanishes);
        EXPECT_EQ(Exploded(rocket), !c.vanishes);
        EXPECT_EQ(rocket->x, 240 * U);
        // Also runs for the rocket the sky has already removed, so Destroy() must accept an actor
        // that is marked.
        rocket->Destroy();
    }
}

// Nothing may move or relink it once its explosion removed it.
TEST_F(MovementTest, AMissileRemovedByItsExplosionStopsMoving)
{
    const int32_t deathstate = mobjinfo[MT_ROCKET].deathstate;
    // With S_NULL as its death state the rocket is removed by the explosion itself, in the middle
    // of P_XYMovement. The table entry is put back before the checks.
    mobjinfo[MT_ROCKET].deathstate = S_NULL;
    AActor* rocket = Rocket(HALL_EAST - ROCKET_RADIUS - 10 * U, 128 * U, 32 * U, 40 * U);
    P_XYMovement(rocket);
    mobjinfo[MT_ROCKET].deathstate = deathstate;
    EXPECT_TRUE(Destroyed(rocket));
    // A null subsector shows that the removed rocket was not linked into the map again.
    EXPECT_EQ(rocket->subsector, nullptr);
    EXPECT_EQ(rocket->x, HALL_EAST - ROCKET_RADIUS - 10 * U);
}

TEST_F(MovementTest, FrictionSlowsWalkersOnTheFloorUntilTheyStop)
{
    // The stop test is strict: at exactly STOPSPEED the speed is still multiplied by the friction,
    // one fraction below it drops to 0 at once. In the air neither applies.
    struct Case
    {
        const char* what;
        fixed_t momx;
        fixed_t heightAboveFloor;
        fixed_t after;
    };
    const Case cases[] = {
        {"one unit per tic", U, 0, FixedMul(U, ORIG_FRICTION)},
        {"at the stop speed", STOPSPEED, 0, FixedMul(STOPSPEED, ORIG_FRICTION)},
        {"just below it", STOPSPEED - 1, 0, 0},
        {"in the air", U, 64 * U, U},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The hall's floor is at 0, so the height above the floor can serve as z.
        AActor* monster = Spawn(1, 512 * U, 128 * U, c.heightAboveFloor);
        monster->momx = c.momx;
        P_XYMovement(monster);
        EXPECT_EQ(monster->momx, c.after);
        monster->Destroy();
    }

    // The table checks single steps; this walk checks that repeated friction really ends at 0 and
    // does not leave a small remainder. The limit of 100 keeps a failure from looping forever.
    AActor* monster = Spawn(1, 512 * U, 128 * U);
    monster->momx = 8 * U;
    int tics = 0;
    for (; monster->momx != 0 && tics < 100; ++tics)
        P_XYMovement(monster);
    EXPECT_EQ(monster->momx, 0);
    EXPECT_LT(tics, 100);
}

TEST_F(MovementTest, APlayerStopsRunningUnlessItsCommandDrivesIt)
{
    player_t& player = AddPlayer();
    AActor* body = Body(player);
    // Both rows use the same slow speed of 0x800. Without a command it is cut to 0 and the running
    // frames end; with forwardmove set the body keeps running and loses speed by friction alone.
    struct Case
    {
        const char* what;
        int16_t forwardmove;
        int32_t state;
        fixed_t momx;
    };
    const Case cases[] = {
        {"no command: stands", 0, S_PLAY, 0},
        {"driven forward: slows on", 25, S_PLAY_RUN1, FixedMul(0x800, ORIG_FRICTION)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first case leaves the body in S_PLAY, so the running state has to be set again for
        // each row.
        P_SetMobjState(body, S_PLAY_RUN1);
        player.cmd.forwardmove = c.forwardmove;
        body->momx = 0x800;
        P_XYMovement(body);
        EXPECT_EQ(StateOf(body), c.state);
        EXPECT_EQ(body->momx, c.momx);
    }
}

// A corpse over the ledge's edge stands on the ledge, above the floor of its own sector.
TEST_F(MovementTest, AFastCorpseSlidesOffALedgeWithoutFriction)
{
    // The first two rows share a place and differ in speed, the last has the speed of the first
    // but lies clear of the ledge. Friction is skipped just where both hold: fast enough, and held
    // up by a floor higher than its own sector's.
    struct Case
    {
        const char* what;
        fixed_t y, z, momx, after;
    };
    const Case cases[] = {
        {"fast, over the edge", 840 * U, 16 * U, U, U},
        {"slow, over the edge", 840 * U, 16 * U, 0x4000, FixedMul(0x4000, ORIG_FRICTION)},
        {"fast, on its own floor", 900 * U, 0, U, FixedMul(U, ORIG_FRICTION)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AActor* corpse = Spawn(MT_PLAYER, 100 * U, c.y, c.z);
        // Marks the body as a corpse without killing it, so no death state or other momentum
        // interferes.
        corpse->flags |= MF_CORPSE;
        corpse->momx = c.momx;
        P_XYMovement(corpse);
        EXPECT_EQ(corpse->momx, c.after);
        corpse->Destroy();
    }
}

TEST_F(MovementTest, GravityPullsTwoUnitsAtFirstThenOneMorePerTic)
{
    AActor* monster = Spawn(1, 512 * U, 128 * U, 100 * U);
    const fixed_t speeds[] = {-2 * U, -3 * U, -4 * U};
    fixed_t z = 100 * U;
    for (const fixed_t speed : speeds)
    {
        // The height moves by the speed from before the tic, and gravity is added afterwards. So z
        // reads 100, 98 and 95 after the three tics, while the speed reads -2, -3 and -4.
        z += monster->momz;
        monster->RunThink();
        EXPECT_EQ(monster->z, z);
        EXPECT_EQ(monster->momz, speed);
    }

    AActor* floater = Spawn(1, 512 * U, 64 * U, 100 * U);
    floater->flags |= MF_NOGRAVITY;
    P_ZMovement(floater);
    EXPECT_EQ(floater->momz, 0);
    EXPECT_EQ(floater->z, 100 * U);
}

// The floater is 56 high, so it aims its feet 28 units above the target's.
TEST_F(MovementTest, FloatingMonstersClimbOrSinkTowardTheirTargetsHeight)
{
    // With the floater at 100 and the target at 200, the height to gain is 200 + 28 - 100 = 128.
    // At x 600 the target is 88 units away and the floater climbs; at x 1000 it is 488 away, too
    // far for that height, and the floater stays level.
    struct Case
    {
        const char* what;
        fixed_t targetX, targetZ;
        uint32_t extraFlags;
        fixed_t dz;
    };
    const Case cases[] = {
        {"target far above, close by", 600 * U, 200 * U, 0, FLOATSPEED},
        {"target far below, close by", 600 * U, 0, 0, -FLOATSPEED},
        {"target far away", 1000 * U, 200 * U, 0, 0},
        {"already floating by itself", 600 * U, 200 * U, MF_INFLOAT, 0},
        {"charging", 600 * U, 200 * U, MF_SKULLFLY, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AActor* target = Spawn(1, c.targetX, 128 * U, c.targetZ);
        AActor* floater = Spawn(1, 512 * U, 128 * U, 100 * U);
        // Without MF_NOGRAVITY the fall would mix with the floating step that is measured here.
        floater->flags |= MF_FLOAT | MF_NOGRAVITY | c.extraFlags;
        floater->target = target->self;
        P_ZMovement(floater);
        EXPECT_EQ(floater->z, 100 * U + c.dz);
        floater->Destroy();
        target->Destroy();
    }
}

TEST_F(MovementTest, AHardLandingJoltsThePlayersView)
{
    // A value that no landing here produces, so finding it again proves that the view was left
    // alone.
    constexpr fixed_t UNCHANGED = 12345;
    struct Case
    {
        const char* what;
        fixed_t momz, delta;
    };
    // Both falls start 4 units up and pass the floor within the tic. The limit is strict: 9 units
    // a tic jolts the view by an eighth of the speed, -1.125 units, while exactly 8 does nothing.
    const Case cases[] = {
        {"falling 9 units per tic", -9 * U, (-9 * U) >> 3},
        {"falling exactly 8", -8 * U, UNCHANGED},
    };
    player_t& player = AddPlayer();
    AActor* body = Body(player);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first landing leaves the body on the floor without speed, so both are set again.
        body->z = 4 * U;
        body->momz = c.momz;
        player.deltaviewheight = UNCHANGED;
        P_ZMovement(body);
        EXPECT_EQ(body->z, body->floorz);
        EXPECT_EQ(body->momz, 0);
        EXPECT_EQ(player.deltaviewheight, c.delta);
    }
}

TEST_F(MovementTest, StepsUpLowerTheViewToCatchUpLater)
{
    player_t& player = AddPlayer();
    AActor* body = Body(player);
    // Raising floorz by hand puts the floor 16 units above the feet, as after a step up. The feet
    // rise by 16 and the view height falls by 16, so the eye stays where it was; the view then
    // recovers at 16 / 8 = 2 units a tic.
    body->floorz = 16 * U;
    P_ZMovement(body);
    EXPECT_EQ(player.viewheight, VIEWHEIGHT - 16 * U);
    EXPECT_EQ(player.deltaviewheight, (16 * U) >> 3);
    EXPECT_EQ(body->z, 16 * U);
}

// Too tall for the crawl room: a ceiling test after the landing would push it through the
// floor and explode it a second time.
TEST_F(MovementTest, AMissileLandingExplodesBeforeAnyCeilingTest)
{
    // The crawl room is 16 high and the rocket is made 24 high. From 4 it falls by 8, through the
    // floor at 0, so floor and ceiling would both stop it in the same tic.
    AActor* rocket = Spawn(MT_ROCKET, 700 * U, 384 * U, 4 * U);
    rocket->height = 24 * U;
    rocket->momz = -8 * U;
    const uint8_t index = rocket->rndindex;
    P_ZMovement(rocket);
    EXPECT_EQ(rocket->z, rocket->floorz);
    EXPECT_TRUE(Exploded(rocket));
    // One random draw belongs to one explosion, so a difference of 1 rules out a second. The cast
    // keeps the difference right when the 8-bit index wraps past 255.
    EXPECT_EQ(static_cast<uint8_t>(rocket->rndindex - index), 1);
}

TEST_F(MovementTest, AMissileIntoTheCeilingExplodesThere)
{
    AActor* rocket = Spawn(MT_ROCKET, 512 * U, 128 * U, 240 * U);
    // 240 + 20 is above the ceiling of 256, so the rocket is set back to 256 less its own height
    // before it bursts.
    rocket->momz = 20 * U;
    P_ZMovement(rocket);
    EXPECT_EQ(rocket->z, 256 * U - rocket->height);
    EXPECT_TRUE(Exploded(rocket));
}

// A rocket flies at 20 units per tic; the direction is taken in single precision.
TEST_F(MovementTest, MonsterMissilesHeadForTheTarget)
{
    // The speed of 20 is shared out along the line to the target. For (60, 80, 0) the distance is
    // 100, which gives 12 and 16, each one fraction less by rounding. For (40, 60, 120) the
    // distance is 140, and 20 × 2 / 7 units are 374491 in fixed point.
    struct Case
    {
        const char* what;
        fixed_t dx, dy, dz;
        fixed_t momx, momy, momz;
    };
    const Case cases[] = {
        // Scaled by the float 1/100, 60 and 80 round just below 0.6 and 0.8.
        {"3-4-5 on the level", 60 * U, 80 * U, 0, 12 * U - 1, 16 * U - 1, 0},
        // 20 × (2, 3, 6) / 7 units.
        {"2-3-6 climbing", 40 * U, 60 * U, 120 * U, 374491, 561737, 1123474},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AActor* source = Spawn(1, 100 * U, 100 * U, 0);
        AActor* dest = Spawn(1, 100 * U + c.dx, 100 * U + c.dy, c.dz);
        AActor* missile = P_SpawnMissile(source, dest, MT_ROCKET);
        EXPECT_EQ(missile->momx, c.momx);
        EXPECT_EQ(missile->momy, c.momy);
        EXPECT_EQ(missile->momz, c.momz);
        // A missile's target field holds its shooter, not the actor it was aimed at.
        EXPECT_EQ(missile->target.get(), source);
        EXPECT_EQ(missile->angle, R_PointToAngle(0, 0, c.momx, c.momy));
        // The first half step is taken at once.
        EXPECT_EQ(missile->x, source->x + (c.momx >> 1));
        // The missile leaves 32 units above the source's feet, which stand at 0 here, and the half
        // step is added to that.
        EXPECT_EQ(missile->z, 32 * U + (c.momz >> 1));
        for (AActor* actor : {missile, dest, source})
            actor->Destroy();
    }
}

// The spawn draws once from the play generator (the actor's own lastlook); the turn takes the
// next two, the first counting positive.
TEST_F(MovementTest, AShadowyTargetTurnsTheMissileByTwoRandomDraws)
{
    AActor* source = Spawn(1, 100 * U, 100 * U, 0);
    AActor* dest = Spawn(1, 400 * U, 100 * U, 0);
    dest->flags |= MF_SHADOW;
    // A draw advances the index before it reads the table. From 10 the spawn therefore takes entry
    // 11, and the turn entries 12 and 13.
    prndindex = 10;
    const int r1 = rndtable[12];
    const int r2 = rndtable[13];
    // Equal draws would cancel out and leave the missile straight, so the test would prove
    // nothing.
    ASSERT_NE(r1, r2);
    // The target lies due east, at angle 0, so the turn alone is the index into the sine tables.
    // The mask wraps a negative turn to the table's upper end.
    const int k = (2 * r1 - 2 * r2) & FINEMASK;
    const AActor* missile = P_SpawnMissile(source, dest, MT_ROCKET);
    EXPECT_EQ(missile->momx, FixedMul(20 * U, finecosine[k]));
    EXPECT_EQ(missile->momy, FixedMul(20 * U, finesine[k]));
    EXPECT_EQ(missile->angle, R_PointToAngle(0, 0, missile->momx, missile->momy));
}

// Half a step at once: near a wall that is already too far.
TEST_F(MovementTest, ANewMissileTakesHalfAStepAndExplodesAtOnceAgainstAWall)
{
    // Half of 40 is 20 units, taken without the clamp to 30. From 998 the rocket lands at 1018
    // with its edge at 1029, past the wall at 1024, and explodes there.
    struct Case
    {
        const char* what;
        fixed_t x;
        bool flies;
    };
    const Case cases[] = {
        {"in the open", 512 * U, true},
        {"15 units from the wall", HALL_EAST - ROCKET_RADIUS - 15 * U, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AActor* rocket = Rocket(c.x, 128 * U, 32 * U, 40 * U);
        rocket->momz = 4 * U;
        EXPECT_EQ(P_CheckMissileSpawn(rocket), c.flies);
        // The half step is applied in both rows, so a missile that hits at once bursts at its new
        // place and not at the muzzle.
        EXPECT_EQ(rocket->x, c.x + 20 * U);
        EXPECT_EQ(rocket->z, 34 * U);
        EXPECT_EQ(Exploded(rocket), !c.flies);
        // The new missile's first state has to last at least one tic, whatever random shortening
        // it gets.
        EXPECT_GE(rocket->tics, 1);
        rocket->Destroy();
    }
}

// tangentIndex counts from 2048, the level middle of finetangent, down for looking down and up for
// looking up. A pitch of 0x10000000 shifted right by 19 is 512, so its index is 1536. Past the
// ends it is clamped: 0x7FFFFFFF would give 2048 - 4095 = -2047 and takes 0, 0x80000000 would give
// 6144 and takes 4095.
struct PlayerMissileCase
{
    const char* what;
    bool freelook;
    int32_t aimdist;
    angle_t pitch;
    int tangentIndex; // -1 for a level shot
    bool autoaims;
};

// Positive pitches look down. The last two lie beyond any legal view: their tangents are the
// table's ends.
const PlayerMissileCase PLAYER_MISSILE_CASES[] = {
    {"free look, no autoaim distance, level", true, 0, 0, 2048, false},
    {"free look, no autoaim distance, 56 degrees down", true, 0, 0x27D27D00,
     2048 - (0x27D27D00 >> 19), false},
    {"free look, no autoaim distance, 32 degrees up", true, 0, 0xE93E9400,
     2048 - static_cast<int>(static_cast<int32_t>(0xE93E9400) >> 19), false},
    {"free look, an autoaim distance, nothing found", true, 1000, 0x10000000,
     2048 - (0x10000000 >> 19), true},
    {"no free look: always autoaims, level when nothing is found", false, 0, 0x10000000, -1, true},
    {"straight down and past it", true, 0, 0x7FFFFFFF, 0, false},
    {"straight up and past it", true, 0, 0x80000000, 4095, false},
};

TEST_F(MovementTest, PlayerMissilesFollowTheViewOrTheAutoaim)
{
    constexpr fixed_t UNTOUCHED = 12345;
    for (const PlayerMissileCase& c : PLAYER_MISSILE_CASES)
    {
        SCOPED_TRACE(c.what);
        SetFreelook(c.freelook);
        player_t& player = AddPlayer();
        player.userinfo.aimdist = c.aimdist;
        AActor* body = Body(player);
        body->angle = ANG90;
        body->pitch = c.pitch;
        // The autoaim writes this global, so a changed value afterwards shows that it ran, even
        // when it found nothing to aim at.
        attackrange = UNTOUCHED;
        P_SpawnPlayerMissile(body, MT_ROCKET);
        // The missile is looked up in the world. The size check stops the test before an empty
        // list would be indexed.
        const std::vector<AActor*> rockets = LF_ActorsOfType(MT_ROCKET);
        ASSERT_EQ(rockets.size(), 1u);
        const AActor* rocket = rockets[0];
        const fixed_t slope = c.tangentIndex < 0 ? 0 : finetangent[c.tangentIndex];
        // Steep shots may burst on the floor or ceiling at once; the half step shows the slope.
        EXPECT_EQ(rocket->z, 32 * U + (FixedMul(20 * U, slope) >> 1));
        // A rocket that burst at once has lost its momentum, so its speeds can be compared just
        // while it still flies.
        if (rocket->flags & MF_MISSILE)
        {
            EXPECT_EQ(rocket->momz, FixedMul(20 * U, slope));
            EXPECT_EQ(rocket->momx, FixedMul(20 * U, finecosine[R_AngleToFine(ANG90)]));
            EXPECT_EQ(rocket->momy, FixedMul(20 * U, finesine[R_AngleToFine(ANG90)]));
        }
        EXPECT_EQ(rocket->angle, ANG90);
        EXPECT_EQ(rocket->target.get(), body);
        EXPECT_EQ(attackrange != UNTOUCHED, c.autoaims);
        for (AActor* actor : {rockets[0], body})
            actor->Destroy();
        // The table has more rows than the four records reserved. Clearing keeps the capacity, so
        // the next player does not move the storage; the body that points at the record is
        // destroyed first.
        players.clear();
    }
}

TEST_F(MovementTest, PuffsRiseFromARandomHeightWithoutASparkInMelee)
{
    // The range of the last attack decides the first state: at 64 units the puff skips the spark
    // and begins in state 95.
    struct Case
    {
        const char* what;
        fixed_t range;
        int32_t state;
    };
    const Case cases[] = {
        {"a shot", AUTOAIM_RANGE, mobjinfo[MT_PUFF].spawnstate},
        {"a melee hit", 64 * U, 95},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        attackrange = c.range;
        // Fixes the two draws that set the height, entries 21 and 22 of the table. Their
        // difference shifted by 10 moves the puff by less than 4 units up or down.
        prndindex = 20;
        const int first = rndtable[21];
        const int second = rndtable[22];
        P_SpawnPuff(512 * U, 128 * U, 40 * U);
        const std::vector<AActor*> puffs = LF_ActorsOfType(MT_PUFF);
        ASSERT_EQ(puffs.size(), 1u);
        AActor* puff = puffs[0];
        EXPECT_EQ(puff->z, 40 * U + ((first - second) << 10));
        EXPECT_EQ(puff->momz, U);
        EXPECT_EQ(StateOf(puff), c.state);
        EXPECT_GE(puff->tics, 1);
        // The random change to the first state's length may shorten it but not lengthen it, and
        // must leave at least one tic.
        EXPECT_LE(puff->tics, states[c.state].tics);
        puff->Destroy();
    }
}

TEST_F(MovementTest, BloodShowsHowHardTheHitWas)
{
    // The rows stand on both sides of the two limits: damage up to 8 gives state 92, 9 to 12 gives
    // 91, and from 13 on the blood keeps its spawn state.
    struct Case
    {
        int damage;
        int32_t state;
    };
    const Case cases[] = {
        {8, 92},
        {9, 91},
        {12, 91},
        {13, mobjinfo[MT_BLOOD].spawnstate},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.damage);
        P_SpawnBlood(512 * U, 128 * U, 40 * U, c.damage);
        const std::vector<AActor*> blood = LF_ActorsOfType(MT_BLOOD);
        ASSERT_EQ(blood.size(), 1u);
        EXPECT_EQ(StateOf(blood[0]), c.state);
        EXPECT_EQ(blood[0]->momz, 2 * U);
        // Removed so that the size check of the next row again finds a single actor of this type.
        blood[0]->Destroy();
    }
}
} // namespace
