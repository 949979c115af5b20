// Aiming, hitscan attacks, use and explosions on a built map: the autoaim window, walls and
// openings in the way, puffs, blood and the sky, the use key's reach and its grunt, and blasts
// through open space but not through walls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "d_player.h"
#include "damage_calls.h"
#include "dobject.h"
#include "dthinker.h"
#include "info.h"
#include "level_fixtures.h"
#include "p_attack.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_movement.h"
#include "p_setup.h"
#include "s_sound.h"
#include "sv_cvars.h"
#include "sv_main.h"
#include "test_support.h"

namespace
{
// Fires aims, shots, use presses and blasts into one fixed map and compares what they leave behind
// with tables of expected results. Observers and the damage recorder catch the line, sound and
// damage requests in global lists, while puffs and blood are looked up as actors in the world. A
// table row puts down its own actors, makes one attack, checks the lists and then calls
// ClearActors, so that nothing carries over to the next row. The coordinates in the tables only
// make sense together with the rectangles of ATTACK_MAP.
constexpr fixed_t U = FRACUNIT;

// A hall with a closed block in it; a corridor whose far half has a floor above the aim line; a
// yard under the sky and a second one with a raised sky strip; a hall for the use key with a
// special line across it, a high step to the north and a shut gap to the south.
const char* const ATTACK_MAP =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector hall rect=0,0,1024,512 ceiling=256\n"
    "sector block rect=448,224,512,288 ceiling=0\n"
    "sector corridor rect=0,600,512,700\n"
    "sector kerb rect=512,600,1024,700 floor=40\n"
    "sector skyyard rect=0,800,512,900 ceilflat=SKYFLAT\n"
    "sector skyyard2 rect=0,950,384,1050 ceilflat=SKYFLAT\n"
    "sector skykerb rect=384,950,512,1050 floor=64 ceilflat=SKYFLAT\n"
    "sector useshut rect=0,1150,512,1200 ceiling=0\n"
    "sector usehall rect=0,1200,512,1300\n"
    "sector usezone rect=256,1200,512,1300\n"
    "line 256,1200 256,1300 special=door front=usehall\n"
    "sector usestep rect=0,1300,512,1400 floor=32\n";

constexpr int32_t MT_POSSESSED = 1;
constexpr int32_t MT_SPIDER = 19, MT_CYBORG = 21;
constexpr int32_t MT_BARREL = 30;
// A zombie's box.
constexpr fixed_t ZOMBIE_RADIUS = 20 * U;

// One line activation as an observer saw it. The shot observer is given no side, so RecordShot
// stores 0 there and the field tells something for use presses only.
struct LineCall
{
    AActor* thing;
    line_t* line;
    int side;
};
// These are globals because the observers are plain functions with no test object to write to;
// SetUp empties them.
std::vector<LineCall> UsedLines, ShotLines;
std::vector<std::string> LocalSounds;

void RecordUse(AActor* thing, line_t* line, int side)
{
    UsedLines.push_back({thing, line, side});
}
void RecordShot(AActor* thing, line_t* line)
{
    ShotLines.push_back({thing, line, 0});
}
void RecordSound(AActor* /*origin*/, int /*channel*/, const char* name)
{
    LocalSounds.emplace_back(name);
}

class AttackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedFreelook = freelook.value;
        LF_StartMap(m_Dir, ATTACK_MAP);
        // Body keeps pointers to elements of players in the actors. Growing the array would move
        // the records and leave those pointers dangling, so room is made beforehand; a test that
        // needs more than two bodies at once has to raise this number.
        players.reserve(2);
        DC_StartRecording();
        UsedLines.clear();
        ShotLines.clear();
        LocalSounds.clear();
        // The hooks are global and outlive the test object, so TearDown has to reset them. A test
        // may put its own function in place of one of these after SetUp.
        P_UseSpecialLineObserver = RecordUse;
        P_ShootSpecialLineObserver = RecordShot;
        S_SoundObserver = RecordSound;
        SetFreelook(false);
    }

    void TearDown() override
    {
        P_UseSpecialLineObserver = nullptr;
        P_ShootSpecialLineObserver = nullptr;
        S_SoundObserver = nullptr;
        DC_StopRecording();
        LF_ClearWorld();
        freelook.ForceSet(m_SavedFreelook != 0 ? "1" : "0");
    }

    static void SetFreelook(bool on) { freelook.ForceSet(on ? "1" : "0"); }

    static AActor* Spawn(int32_t type, int x, int y, fixed_t z = ONFLOORZ)
    {
        return new AActor(x * U, y * U, z, type);
    }

    // A player's body at the point, facing the angle.
    static AActor* Body(int x, int y, angle_t angle = 0, int32_t weapon = wp_pistol)
    {
        player_t& player = players.emplace_back();
        // The size is taken after the record was added, so the first player gets number 1.
        player.number = static_cast<uint8_t>(players.size());
        player.playerstate = PST_LIVE;
        player.readyweapon = weapon;
        AActor* body = Spawn(MT_PLAYER, x, y);
        body->player = &player;
        body->angle = angle;
        // Body and record refer to each other: the attack code finds the weapon through the actor,
        // and P_UseLines finds the actor through the record.
        player.mo = body->self;
        return body;
    }

    static void ClearActors()
    {
        // The actors go before the player records they point to. The recorded damage calls hold
        // actor pointers as well, so they must not be kept past this point.
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        players.clear();
        DamageCalls.clear();
    }

private:
    TempDir m_Dir;
    float m_SavedFreelook = 0;
};

// -- Aiming

struct AimCase
{
    // One aim from the shooter at 100,256. The two rows with a view turned 20 degrees share the
    // same positions and differ only in the sign of the pitch, so the pitch alone decides whether
    // the zombie is found. In the row out of range the zombie is 200 units away and the range is
    // 128.
    const char* what;
    bool freelook;
    int32_t pitch;    // positive looks down
    fixed_t shooterZ; // the shooter's feet above the floor
    int x, y;         // where a zombie stands, or x 0 for none
    fixed_t z;        // its feet above the floor
    bool shootable;
    fixed_t range;
    bool found;
};

// Binary angles, in which a full turn is 2^32: 2^32 * 20 / 360 is 0x0E38E38E, and twice the angle
// gives 0x1C71C71C.
constexpr int32_t DEGREES_20 = 0x0E38E38E;
constexpr int32_t DEGREES_40 = 0x1C71C71C;

// The shooter stands at 100,256 facing east; the block fills 448..512 across y 224..288.
constexpr AimCase AIM_CASES[] = {
    {"straight ahead", false, 0, 0, 300, 256, 0, true, 1024 * U, true},
    {"nothing but the shooter", false, 0, 0, 0, 0, 0, true, 1024 * U, false},
    {"behind the block", false, 0, 0, 700, 256, 0, true, 1024 * U, false},
    {"above the window without free look", false, 0, 0, 300, 256, 200 * U, true, 1024 * U, false},
    {"far below a view turned up", true, -DEGREES_20, 150 * U, 300, 256, 0, true, 1024 * U, false},
    {"far below a view turned down", true, DEGREES_20, 150 * U, 300, 256, 0, true, 1024 * U, true},
    {"high above a view 40 degrees down: no upper limit", true, DEGREES_40, 0, 300, 256, 200 * U,
     true, 1024 * U, true},
    {"not shootable", false, 0, 0, 300, 256, 0, false, 1024 * U, false},
    {"out of range", false, 0, 0, 300, 256, 0, true, 128 * U, false},
    {"off to the side", false, 0, 0, 300, 400, 0, true, 1024 * U, false},
};

TEST_F(AttackTest, AutoaimFindsTargetsInsideTheWindowAndNotBehindWalls)
{
    for (const AimCase& c : AIM_CASES)
    {
        SCOPED_TRACE(c.what);
        SetFreelook(c.freelook);
        AActor* shooter = Body(100, 256);
        // A negative pitch wraps in the unsigned type, so -20 degrees is stored as 340 degrees.
        shooter->pitch = static_cast<angle_t>(c.pitch);
        shooter->z = c.shooterZ;
        AActor* zombie = nullptr;
        if (c.x != 0)
        {
            zombie = Spawn(MT_POSSESSED, c.x, c.y, c.z);
            if (!c.shootable) zombie->flags &= ~MF_SHOOTABLE;
        }
        // The aim answers in three places: the slope it returns and the globals linetarget and
        // attackrange. Each has to be checked before the next aim overwrites it.
        const fixed_t slope = P_AimLineAttack(shooter, 0, c.range);
        EXPECT_EQ(attackrange, c.range);
        if (!c.found)
        {
            EXPECT_EQ(linetarget, nullptr);
            EXPECT_EQ(slope, 0);
            ClearActors();
            continue;
        }
        ASSERT_EQ(linetarget, zombie);
        // The slope found is one a shot along it hits.
        P_LineAttack(shooter, 0, c.range, slope, 10);
        ASSERT_EQ(DamageCalls.size(), 1u);
        // The shooter is both the inflictor and the source, as a hitscan shot has no actor of its
        // own. MOD_PISTOL comes from the default weapon of Body.
        EXPECT_EQ(DamageCalls[0], (DamageCall{zombie, shooter, shooter, 10, MOD_PISTOL, 0}));
        ClearActors();
    }
}

// -- Line attacks

struct ShotCase
{
    // One shot to the east. A puff lies 4 units before the wall: 1024 - 4 = 1020 in the hall, 512
    // - 4 = 508 at the raised floor. Blood or a puff on an actor lies 10 units before its centre,
    // 300 - 10 = 290, not before its box edge at 280. A slope of 0x1000 is 1/16, so from x 100 to
    // the raised floor at 512 the shot climbs 412 / 16 = 25.75 units and clears it.
    const char* what;
    int x, y; // the shooter, facing east
    fixed_t slope;
    int targetX; // a zombie at the shooter's y, 0 for none
    bool noblood;
    int damage;
    int32_t effect; // the type left at the hit, 0 for none
    int effectX;    // where, in whole units
    bool hurts;
};

constexpr ShotCase SHOT_CASES[] = {
    {"a wall gets a puff 4 units short of it", 100, 100, 0, 0, false, 10, MT_PUFF, 1020, false},
    {"a floor above the aim line stops the shot at its edge", 100, 650, 0, 0, false, 10, MT_PUFF,
     508, false},
    {"a shot over the raised floor goes on to the far wall", 100, 650, 0x1000, 0, false, 10,
     MT_PUFF, 1020, false},
    {"a level shot into the sky yard's wall leaves a puff", 100, 850, 0, 0, false, 10, MT_PUFF, 508,
     false},
    {"a shot above the sky yard's ceiling leaves none", 100, 850, 0x8000, 0, false, 10, 0, 0,
     false},
    {"a shot into the step between two skies leaves none", 100, 1000, 0, 0, false, 10, 0, 0, false},
    {"a zombie bleeds and is hurt", 100, 650, 0, 300, false, 10, MT_BLOOD, 290, true},
    {"a barrel gets a puff and is hurt", 100, 650, 0, 300, true, 10, MT_PUFF, 290, true},
    {"no damage, no request, still blood", 100, 650, 0, 300, false, 0, MT_BLOOD, 290, false},
};

TEST_F(AttackTest, ShotsEndInPuffsOrBloodAndAskForDamage)
{
    for (const ShotCase& c : SHOT_CASES)
    {
        SCOPED_TRACE(c.what);
        AActor* shooter = Body(c.x, c.y);
        AActor* target = nullptr;
        if (c.targetX != 0)
        {
            target = Spawn(c.noblood ? MT_BARREL : MT_POSSESSED, c.targetX, c.y);
            // Barrel and zombie get the same box, so the two rows differ in the effect left and
            // not in the size of the target.
            target->radius = ZOMBIE_RADIUS;
        }
        P_LineAttack(shooter, 0, MISSILERANGE, c.slope, c.damage);
        const std::vector<AActor*> puffs = LF_ActorsOfType(MT_PUFF);
        const std::vector<AActor*> blood = LF_ActorsOfType(MT_BLOOD);
        if (c.effect == 0)
        {
            EXPECT_TRUE(puffs.empty() && blood.empty());
        }
        else
        {
            const std::vector<AActor*>& left = c.effect == MT_PUFF ? puffs : blood;
            // The sum makes sure that the other kind of effect was not left as well.
            ASSERT_EQ(puffs.size() + blood.size(), 1u);
            ASSERT_EQ(left.size(), 1u);
            // The hit point lies along the trace: within a unit of the expected place.
            EXPECT_NEAR(left[0]->x, c.effectX * U, U);
            EXPECT_NEAR(left[0]->y, c.y * U, U);
        }
        if (c.hurts)
        {
            ASSERT_EQ(DamageCalls.size(), 1u);
            EXPECT_EQ(DamageCalls[0],
                      (DamageCall{target, shooter, shooter, c.damage, MOD_PISTOL, 0}));
        }
        else
        {
            EXPECT_TRUE(DamageCalls.empty());
        }
        ClearActors();
    }
}

TEST_F(AttackTest, AShootableSpecialLineOnTheWayFiresAndTheShotGoesOn)
{
    // The door line at x 256 lies between the shooter and the east wall at 512. A puff at 508
    // therefore proves that the shot crossed the line and went on.
    AActor* shooter = Body(100, 1250);
    P_LineAttack(shooter, 0, MISSILERANGE, 0, 10);
    ASSERT_EQ(ShotLines.size(), 1u);
    EXPECT_EQ(ShotLines[0].thing, shooter);
    EXPECT_NE(ShotLines[0].line->special, 0);
    EXPECT_EQ(ShotLines[0].line->v1->x, 256 * U);
    const std::vector<AActor*> puffs = LF_ActorsOfType(MT_PUFF);
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_NEAR(puffs[0]->x, 508 * U, U);
}

// The line's special removes the zombie the trace has already listed behind it.
AActor* Doomed;
void RemoveDoomed(AActor* /*thing*/, line_t* /*line*/)
{
    // The trace is still being worked through when this runs, so its later entries must cope with
    // an actor that has just been destroyed.
    Doomed->Destroy();
}

TEST_F(AttackTest, AShotNeverTouchesAnActorRemovedWhileItFlies)
{
    AActor* shooter = Body(100, 1250);
    // The order along the shot matters: the line at 256 comes before the zombie's box, which
    // begins at 280, so the special runs first. The zombie is held in a global because the
    // observer's parameters have no place for it.
    Doomed = Spawn(MT_POSSESSED, 300, 1250);
    // This takes the place of RecordShot, so ShotLines stays empty in this test.
    P_ShootSpecialLineObserver = RemoveDoomed;
    P_LineAttack(shooter, 0, MISSILERANGE, 0, 10);
    EXPECT_TRUE(DamageCalls.empty());
    EXPECT_TRUE(LF_ActorsOfType(MT_BLOOD).empty());
    const std::vector<AActor*> puffs = LF_ActorsOfType(MT_PUFF);
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_NEAR(puffs[0]->x, 508 * U, U);
}

TEST_F(AttackTest, TheMeansOfDeathFollowsTheWeaponInHand)
{
    // Only the hitscan and melee weapons have a means of death of their own here. The rocket
    // launcher, plasma gun and BFG do their harm through projectiles, so a line attack made with
    // one of them in hand is expected to give MOD_UNKNOWN.
    const struct
    {
        int32_t weapon;
        int mod;
    } cases[] = {
        {wp_fist, MOD_FIST},         {wp_pistol, MOD_PISTOL},     {wp_shotgun, MOD_SHOTGUN},
        {wp_chaingun, MOD_CHAINGUN}, {wp_missile, MOD_UNKNOWN},   {wp_plasma, MOD_UNKNOWN},
        {wp_bfg, MOD_UNKNOWN},       {wp_chainsaw, MOD_CHAINSAW}, {wp_supershotgun, MOD_SSHOTGUN},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.weapon);
        AActor* shooter = Body(100, 650, 0, c.weapon);
        Spawn(MT_POSSESSED, 200, 650);
        P_LineAttack(shooter, 0, MISSILERANGE, 0, 5);
        ASSERT_EQ(DamageCalls.size(), 1u);
        EXPECT_EQ(DamageCalls[0].mod, c.mod);
        ClearActors();
    }
    // A monster's shot names no weapon.
    AActor* monster = Spawn(MT_POSSESSED, 100, 650);
    Spawn(MT_POSSESSED, 200, 650);
    P_LineAttack(monster, 0, MISSILERANGE, 0, 5);
    ASSERT_EQ(DamageCalls.size(), 1u);
    EXPECT_EQ(DamageCalls[0].mod, MOD_UNKNOWN);
}

// -- Use

struct UseCase
{
    // One press of the use key. The special line at x 256 is 36 units away from x 220 and 34 from
    // x 290, both in reach, but 106 from x 150. The open-space row looks to the south-west: the
    // shut gap is 50 units south, which is about 71 along the diagonal and so too far. The step is
    // 30 units away and 32 high, more than the 24 a player can climb, so it counts as a wall.
    const char* what;
    int x, y;
    angle_t angle;
    int side; // of the special line used, -1 for none
    bool grunts;
};

// The special line stands at x 256 across the use hall, its front toward the west.
constexpr UseCase USE_CASES[] = {
    {"a special line in reach, from its front", 220, 1250, 0, 0, false},
    {"a special line in reach, from its back", 290, 1250, ANG180, 1, false},
    {"a special line out of reach", 150, 1250, 0, -1, false},
    {"open space", 100, 1250, ANG180 + ANG90 / 2, -1, false},
    {"a plain wall", 30, 1250, ANG180, -1, true},
    {"a shut gap", 100, 1230, ANG270, -1, true},
    {"a step too high to climb", 100, 1270, ANG90, -1, true},
};

TEST_F(AttackTest, TheUseKeyReachesLinesInFrontAndGruntsAtWalls)
{
    for (const UseCase& c : USE_CASES)
    {
        SCOPED_TRACE(c.what);
        AActor* body = Body(c.x, c.y, c.angle);
        P_UseLines(body->player);
        if (c.side < 0)
        {
            EXPECT_TRUE(UsedLines.empty());
        }
        else
        {
            ASSERT_EQ(UsedLines.size(), 1u);
            EXPECT_EQ(UsedLines[0].thing, body);
            EXPECT_EQ(UsedLines[0].line->v1->x, 256 * U);
            EXPECT_EQ(UsedLines[0].side, c.side);
        }
        // The whole list is compared, so a second grunt or another sound fails the row too.
        EXPECT_EQ(LocalSounds,
                  c.grunts ? std::vector<std::string>{"*grunt1"} : std::vector<std::string>{});
        // ClearActors leaves these two lists alone, so they are emptied here before the next row.
        UsedLines.clear();
        LocalSounds.clear();
        ClearActors();
    }
}

// -- Explosions

struct BlastCase
{
    // One blast of 128. The damage is 128 less the distance, which is the larger of the x and y
    // offsets minus the victim's radius of 20, and not below 0. At 420 this is 120 - 20 = 100,
    // leaving 28; with offsets of 70 and 90 it is 90 - 20 = 70, leaving 58; at 448 it is exactly
    // 128, leaving nothing. Behind the block the distance is 110 - 20 = 90, so 38 would get
    // through if the block did not stop it.
    const char* what;
    int spotX, spotY;
    int32_t type;
    int x, y; // where the actor stands
    int damage;
};

constexpr BlastCase BLAST_CASES[] = {
    {"an edge 100 units away takes 28", 300, 100, MT_POSSESSED, 420, 100, 28},
    {"diagonally, the larger distance counts", 300, 100, MT_POSSESSED, 370, 190, 58},
    {"at the blast, all of it", 300, 100, MT_POSSESSED, 300, 100, 128},
    {"an edge 128 units away is spared", 300, 100, MT_POSSESSED, 448, 100, 0},
    {"close but behind the block", 430, 256, MT_POSSESSED, 540, 256, 0},
    {"the spider mastermind is immune", 300, 100, MT_SPIDER, 420, 100, 0},
    {"the cyberdemon is immune", 300, 100, MT_CYBORG, 420, 100, 0},
};

TEST_F(AttackTest, BlastsReachThroughOpenSpaceButNotThroughWalls)
{
    for (const BlastCase& c : BLAST_CASES)
    {
        SCOPED_TRACE(c.what);
        AActor* source = Body(100, 100);
        AActor* spot = Spawn(MT_ROCKET, c.spotX, c.spotY, 30 * U);
        AActor* victim = Spawn(c.type, c.x, c.y);
        // The two immune monsters get the zombie's box as well. They stand where the zombie takes
        // 28, so having no damage there can only come from their type.
        victim->radius = ZOMBIE_RADIUS;
        DamageCalls.clear();
        P_RadiusAttack(spot, source, 128, MOD_ROCKET);
        std::vector<DamageCall> onVictim;
        // A blast may ask for damage to other actors too, so only the requests for the victim are
        // kept.
        for (const DamageCall& call : DamageCalls)
            if (call.target == victim) onVictim.push_back(call);
        if (c.damage == 0)
        {
            EXPECT_TRUE(onVictim.empty());
        }
        else
        {
            ASSERT_EQ(onVictim.size(), 1u);
            EXPECT_EQ(onVictim[0], (DamageCall{victim, spot, source, c.damage, MOD_ROCKET, 0}));
        }
        ClearActors();
    }
}

TEST_F(AttackTest, ARocketBurstsIntoABlastBlamedOnItsShooter)
{
    AActor* shooter = Body(100, 100);
    AActor* rocket = Spawn(MT_ROCKET, 300, 100, 30 * U);
    // A missile's target field names the actor that fired it, and this is where the blast gets its
    // source from.
    rocket->target = shooter->self;
    AActor* victim = Spawn(MT_POSSESSED, 360, 100);
    P_ExplodeMissile(rocket);
    // Without this flag the test would pass when the blast asked for no damage to the victim at
    // all.
    bool hurt = false;
    for (const DamageCall& call : DamageCalls)
        if (call.target == victim)
        {
            hurt = true;
            // The zombie's centre is 60 units away and its box edge 60 - 20 = 40, which leaves 88
            // of the 128. The rocket is the inflictor and the shooter takes the blame.
            EXPECT_EQ(call, (DamageCall{victim, rocket, shooter, 128 - 40, MOD_ROCKET, 0}));
        }
    EXPECT_TRUE(hurt);
}
} // namespace
