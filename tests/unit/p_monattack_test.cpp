// Monster attacks on a built map: blows in melee reach and missiles beyond it, the soldiers'
// volleys and when they stop firing, the fat monster's spread, the skeleton's homing missile,
// the flying skull's charge and the skull spawner's skulls, which die in walls and stop at 21.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "d_player.h"
#include "damage_calls.h"
#include "g_level.h"
#include "info.h"
#include "monster_fixtures.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "p_monattack.h"
#include "s_sound.h"
#include "tables.h"

namespace
{
constexpr int32_t MT_POSSESSED = 1, MT_SHOTGUY = 2, MT_UNDEAD = 5, MT_TRACER = 6, MT_FATSO = 8,
                  MT_FATSHOT = 9, MT_CHAINGUY = 10, MT_TROOP = 11, MT_SERGEANT = 12, MT_HEAD = 14,
                  MT_BRUISER = 15, MT_BRUISERSHOT = 16, MT_SKULL = 18, MT_SPIDER = 19, MT_BABY = 20,
                  MT_CYBORG = 21, MT_PAIN = 22, MT_TROOPSHOT = 31, MT_HEADSHOT = 32,
                  MT_ARACHPLAZ = 36;
constexpr angle_t FATSPREAD = ANG90 / 8;
constexpr angle_t TRACEANGLE = 0x0C000000;

// A room, and beyond a shut gap a second one where nothing is seen from the first.
const char* const ATTACK_MAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,1024,1024\n"
                               "sector gap rect=1024,0,1032,1024 ceiling=0\n"
                               "sector beyond rect=1032,0,1536,1024\n";

std::vector<std::string> Sounds;
void RecordSound(AActor*, int, const char* name)
{
    Sounds.emplace_back(name);
}

class MonsterAttackTest : public MonsterTest
{
protected:
    void SetUp() override
    {
        MonsterTest::SetUp();
        Load(ATTACK_MAP);
        Sounds.clear();
        S_SoundObserver = RecordSound;
    }
    void TearDown() override
    {
        S_SoundObserver = nullptr;
        MonsterTest::TearDown();
    }

    void Restart()
    {
        ClearThinkers();
        players.clear();
        DamageCalls.clear();
        Sounds.clear();
    }

    // An attacker facing north at (400, 500) with a player's body east of it at that distance.
    AActor* Attacker(int32_t type, int distance)
    {
        m_Body = AddPlayer(400 + distance, 500).mo.get();
        AActor* attacker = AddMonster(400, 500, type, 90);
        attacker->target = m_Body->self;
        return attacker;
    }

    // The actors of the type that appeared since before (counted by LF_ActorsOfType).
    static std::vector<AActor*> NewOfType(int32_t type, size_t before)
    {
        std::vector<AActor*> all = LF_ActorsOfType(type);
        return std::vector<AActor*>(all.begin() + std::ptrdiff_t(before), all.end());
    }

    AActor* m_Body = nullptr;
};

// Angles as signed degrees from east, for readable failures.
double DegreesOf(angle_t angle)
{
    return double(int32_t(angle)) * 360.0 / 4294967296.0;
}

// -- Melee and missiles

struct BlowCase
{
    const char* what;
    void (*action)(AActor*);
    int32_t type;
    int distance;
    int draw;
    int damage;        // the blow, 0 for none
    int32_t missile;   // the missile fired instead, 0 for none
    const char* sound; // requested with a blow
    bool faces;
};

const BlowCase BLOW_CASES[] = {
    {"an imp claws", A_TroopAttack, MT_TROOP, 40, 255, 24, 0, "imp/melee", true},
    {"an imp claws on another draw", A_TroopAttack, MT_TROOP, 40, 98, 9, 0, "imp/melee", true},
    {"an imp throws fire", A_TroopAttack, MT_TROOP, 300, 255, 0, MT_TROOPSHOT, nullptr, true},
    {"a demon bites", A_SargAttack, MT_SERGEANT, 40, 255, 24, 0, nullptr, true},
    {"a demon bites on another draw", A_SargAttack, MT_SERGEANT, 40, 98, 36, 0, nullptr, true},
    {"a demon out of reach does nothing", A_SargAttack, MT_SERGEANT, 300, 255, 0, 0, nullptr, true},
    {"a floating head bites", A_HeadAttack, MT_HEAD, 40, 255, 40, 0, nullptr, true},
    {"a floating head spits", A_HeadAttack, MT_HEAD, 300, 255, 0, MT_HEADSHOT, nullptr, true},
    {"a baron claws without turning", A_BruisAttack, MT_BRUISER, 40, 98, 30, 0, "baron/melee",
     false},
    {"a baron throws without turning", A_BruisAttack, MT_BRUISER, 300, 255, 0, MT_BRUISERSHOT,
     nullptr, false},
    {"a skeleton punches", A_SkelFist, MT_UNDEAD, 40, 98, 54, 0, "skeleton/melee", true},
    {"a skeleton out of reach does nothing", A_SkelFist, MT_UNDEAD, 300, 98, 0, 0, nullptr, true},
    {"a cyborg fires a rocket", A_CyberAttack, MT_CYBORG, 300, 255, 0, MT_ROCKET, nullptr, true},
    {"a small spider fires plasma", A_BspiAttack, MT_BABY, 300, 255, 0, MT_ARACHPLAZ, nullptr,
     true},
};

TEST_F(MonsterAttackTest, BlowsInMeleeReachAndMissilesBeyondIt)
{
    for (const BlowCase& c : BLOW_CASES)
    {
        SCOPED_TRACE(c.what);
        Restart();
        AActor* attacker = Attacker(c.type, c.distance);
        const size_t missilesBefore = c.missile != 0 ? LF_ActorsOfType(c.missile).size() : 0;
        NextDraw(attacker, c.draw);
        c.action(attacker);

        std::vector<DamageCall> expected;
        if (c.damage != 0) expected.push_back({m_Body, attacker, attacker, c.damage, MOD_HIT});
        EXPECT_EQ(DamageCalls, expected);
        EXPECT_EQ(std::count(Sounds.begin(), Sounds.end(), c.sound != nullptr ? c.sound : ""),
                  c.sound != nullptr ? 1 : 0);
        EXPECT_EQ(attacker->angle == 0, c.faces) << DegreesOf(attacker->angle);
        if (c.missile == 0) continue;
        const std::vector<AActor*> missiles = NewOfType(c.missile, missilesBefore);
        ASSERT_EQ(missiles.size(), 1u);
        EXPECT_EQ(missiles[0]->target.get(), attacker) << "the shooter is its owner";
        EXPECT_GT(missiles[0]->momx, 0) << "toward the body";
    }
    Restart();
    AActor* alone = AddMonster(400, 500, MT_TROOP);
    A_TroopAttack(alone);
    EXPECT_TRUE(DamageCalls.empty()) << "no target, no attack";
    EXPECT_TRUE(LF_ActorsOfType(MT_TROOPSHOT).empty());
}

// The soldiers shoot bullets spread about the way they face: one shot each for most, three for
// the shotgun; every shot ends in blood on the body or a puff on the wall.
TEST_F(MonsterAttackTest, SoldiersFireTheirVolleys)
{
    const struct
    {
        void (*action)(AActor*);
        int32_t type;
        const char* sound;
        size_t shots;
    } cases[] = {
        {A_PosAttack, MT_POSSESSED, "grunt/attack", 1},
        {A_SPosAttack, MT_SHOTGUY, "shotguy/attack", 3},
        {A_CPosAttack, MT_CHAINGUY, "chainguy/attack", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sound);
        Restart();
        AActor* soldier = Attacker(c.type, 200);
        c.action(soldier);
        EXPECT_EQ(soldier->angle, 0u) << "faced the body";
        EXPECT_EQ(Sounds, std::vector<std::string>{c.sound});
        const size_t marks = LF_ActorsOfType(MT_PUFF).size() + LF_ActorsOfType(MT_BLOOD).size();
        EXPECT_EQ(marks, c.shots);
        for (const DamageCall& call : DamageCalls)
        {
            EXPECT_EQ(call.source, soldier);
            EXPECT_TRUE(call.damage % 3 == 0 && call.damage >= 3 && call.damage <= 15)
                << call.damage;
        }
    }
}

// A firing soldier or spider stops, back to chasing, when the refire draw allows it and the
// target is gone, dead or out of sight.
TEST_F(MonsterAttackTest, RefireStopsWhenTheTargetIsGoneDeadOrOutOfSight)
{
    enum Target
    {
        LIVE,
        DEAD,
        HIDDEN,
        NONE,
    };
    const struct
    {
        const char* what;
        void (*action)(AActor*);
        int32_t type;
        int draw;
        Target target;
        bool stops;
    } cases[] = {
        {"a chaingunner keeps firing at a dead target on a draw below 40", A_CPosRefire,
         MT_CHAINGUY, 39, DEAD, false},
        {"and stops on 41", A_CPosRefire, MT_CHAINGUY, 41, DEAD, true},
        {"keeps firing at a live target in sight", A_CPosRefire, MT_CHAINGUY, 41, LIVE, false},
        {"stops when it is out of sight", A_CPosRefire, MT_CHAINGUY, 41, HIDDEN, true},
        {"stops without a target", A_CPosRefire, MT_CHAINGUY, 41, NONE, true},
        {"a spider keeps firing on a draw below 10", A_SpidRefire, MT_SPIDER, 8, DEAD, false},
        {"and stops on 11", A_SpidRefire, MT_SPIDER, 11, DEAD, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Restart();
        AActor* shooter = Attacker(c.type, c.target == HIDDEN ? 900 : 300);
        if (c.target == DEAD) m_Body->health = 0;
        if (c.target == NONE) shooter->target.reset();
        // Standing in its firing frame, which refire leaves to chase again.
        state_t* firing = &states[shooter->info->missilestate];
        shooter->state = firing;
        NextDraw(shooter, c.draw);
        c.action(shooter);
        EXPECT_EQ(shooter->state != firing, c.stops);
    }
}

// The fat monster's two shots: each attack turns the monster and one or both fireballs by its
// spread; the fireballs fly the way they point.
TEST_F(MonsterAttackTest, TheFatMonsterSpreadsItsFireballs)
{
    const struct
    {
        const char* what;
        void (*action)(AActor*);
        angle_t facing;
        angle_t first, second;
    } cases[] = {
        {"to the left", A_FatAttack1, FATSPREAD, 0, FATSPREAD},
        {"to the right", A_FatAttack2, 0 - FATSPREAD, 0, 0 - 2 * FATSPREAD},
        {"to both sides", A_FatAttack3, 0, 0 - FATSPREAD / 2, FATSPREAD / 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Restart();
        AActor* fatso = Attacker(MT_FATSO, 400);
        const size_t before = LF_ActorsOfType(MT_FATSHOT).size();
        c.action(fatso);
        EXPECT_EQ(fatso->angle, c.facing) << DegreesOf(fatso->angle);
        const std::vector<AActor*> shots = NewOfType(MT_FATSHOT, before);
        ASSERT_EQ(shots.size(), 2u);
        const angle_t expected[] = {c.first, c.second};
        for (size_t i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(shots[i]->angle, expected[i]) << DegreesOf(shots[i]->angle);
            const angle_t heading = R_PointToAngle(0, 0, shots[i]->momx, shots[i]->momy);
            EXPECT_NEAR(DegreesOf(heading - expected[i]), 0, 0.1);
            EXPECT_NEAR(std::hypot(shots[i]->momx, shots[i]->momy) / FRACUNIT, 20, 0.01);
        }
    }
    Restart();
    AActor* raising = Attacker(MT_FATSO, 400);
    A_FatRaise(raising);
    EXPECT_EQ(raising->angle, 0u);
    EXPECT_EQ(Sounds, std::vector<std::string>{"fatso/raiseguns"});
}

// -- The skeleton's homing missile

TEST_F(MonsterAttackTest, TheSkeletonsMissileStartsAStepAheadAndHomesOnTheTarget)
{
    AActor* skeleton = Attacker(MT_UNDEAD, 400);
    A_SkelMissile(skeleton);
    const std::vector<AActor*> missiles = LF_ActorsOfType(MT_TRACER);
    ASSERT_EQ(missiles.size(), 1u);
    const AActor* missile = missiles[0];
    EXPECT_EQ(missile->tracer.get(), m_Body);
    EXPECT_EQ(missile->target.get(), skeleton);
    // Half a step from the spawn check, and one more.
    EXPECT_EQ(missile->x, skeleton->x + missile->momx / 2 + missile->momx);
    EXPECT_EQ(skeleton->z, skeleton->floorz) << "the skeleton itself stays down";
}

TEST_F(MonsterAttackTest, TheHomingMissileTurnsByAtMostItsTurnEveryFourthTic)
{
    const struct
    {
        const char* what;
        int time;
        int dx, dy; // from the missile to its victim
        int dz;     // the victim's feet above the missile
        bool dead;
        angle_t angle;
        int climb; // momz change in eighths of a unit
    } cases[] = {
        {"to the left", 8, 0, 300, 0, false, TRACEANGLE, 1},
        {"to the right", 8, 0, -300, 0, false, 0 - TRACEANGLE, 1},
        {"below: it dives", 8, 300, 0, -100, false, 0, -1},
        {"not on other tics", 9, 0, 300, 0, false, 0, 0},
        {"not after a dead victim", 8, 0, 300, 0, true, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Restart();
        AActor* victim = Stand(500 + c.dx, 500 + c.dy);
        victim->z = MU(100 + c.dz);
        if (c.dead) victim->health = 0;
        AActor* missile = AddMonster(500, 500, MT_TRACER);
        missile->z = MU(100);
        missile->tracer = victim->self;
        LevelState.time = c.time;
        A_Tracer(missile);
        EXPECT_EQ(missile->angle, c.angle) << DegreesOf(missile->angle);
        EXPECT_EQ(missile->momz, c.climb * FRACUNIT / 8);
        if (c.climb == 0) continue;
        const angle_t heading = R_PointToAngle(0, 0, missile->momx, missile->momy);
        EXPECT_NEAR(DegreesOf(heading - c.angle), 0, 0.1) << "flies the way it points";
    }

    // Within its turn it points straight at the victim.
    Restart();
    AActor* victim = Stand(800, 550);
    AActor* missile = AddMonster(500, 500, MT_TRACER);
    missile->tracer = victim->self;
    LevelState.time = 4;
    A_Tracer(missile);
    EXPECT_EQ(missile->angle, R_PointToAngle(missile->x, missile->y, victim->x, victim->y));
}

// A patched speed of 0 leaves the missile standing, turning and climbing, with nothing divided
// by it.
TEST_F(MonsterAttackTest, AHomingMissileWithoutSpeedStillSteers)
{
    const int32_t savedSpeed = mobjinfo[MT_TRACER].speed;
    mobjinfo[MT_TRACER].speed = 0;
    AActor* victim = Stand(500, 800);
    victim->z = MU(200);
    AActor* missile = AddMonster(500, 500, MT_TRACER);
    missile->tracer = victim->self;
    LevelState.time = 0;
    A_Tracer(missile);
    mobjinfo[MT_TRACER].speed = savedSpeed;
    EXPECT_EQ(missile->angle, TRACEANGLE);
    EXPECT_EQ(missile->momx, 0);
    EXPECT_EQ(missile->momy, 0);
    EXPECT_EQ(missile->momz, FRACUNIT / 8);
}

// -- Skulls

TEST_F(MonsterAttackTest, AFlyingSkullChargesToArriveAtTheTargetsMiddle)
{
    const struct
    {
        int distance;
        fixed_t momz; // (28 units up) / (steps of 20 units, at least 1)
    } cases[] = {{200, 28 * FRACUNIT / 10}, {10, 28 * FRACUNIT}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        Restart();
        AActor* skull = Attacker(MT_SKULL, c.distance);
        A_SkullAttack(skull);
        EXPECT_TRUE(skull->flags & MF_SKULLFLY);
        EXPECT_EQ(skull->angle, 0u);
        // The fine tables are a hair off the axes.
        EXPECT_NEAR(Units(skull->momx), 20, 0.001);
        EXPECT_NEAR(Units(skull->momy), 0, 0.01);
        EXPECT_EQ(skull->momz, c.momz);
        EXPECT_EQ(Sounds, std::vector<std::string>{skull->info->attacksound});
    }
}

struct SkullCase
{
    const char* what;
    int x;      // where the spawner stands, at y 500, facing west toward the body
    int skulls; // already on the map
    bool dies;
    size_t spawned;
};

const SkullCase SKULL_CASES[] = {
    {"into open space", 600, 0, false, 1},
    {"with 20 on the map, a 21st", 600, 20, false, 1},
    {"with 21 on the map, none", 600, 21, false, 0},
    {"into the wall: it dies at once", 60, 0, true, 1},
};

TEST_F(MonsterAttackTest, TheSpawnersSkullsFlyDieInWallsAndStopAt21)
{
    for (const SkullCase& c : SKULL_CASES)
    {
        SCOPED_TRACE(c.what);
        Restart();
        for (int i = 0; i < c.skulls; ++i)
            AddMonster(40 + 40 * i, 950, MT_SKULL);
        player_t& player = AddPlayer(c.x - 300 > 100 ? c.x - 300 : c.x + 300, 500);
        AActor* body = player.mo.get();
        AActor* pain = AddMonster(c.x, 500, MT_PAIN, 180);
        pain->target = body->self;
        const size_t before = LF_ActorsOfType(MT_SKULL).size();
        A_PainShootSkull(pain, Degrees(180));
        const std::vector<AActor*> spawned = NewOfType(MT_SKULL, before);
        ASSERT_EQ(spawned.size(), c.spawned);
        if (c.spawned == 0) continue;
        AActor* skull = spawned[0];
        EXPECT_EQ(skull->z, pain->z + MU(8));
        const auto& queue = player.pending_introductions;
        EXPECT_TRUE(std::any_of(queue.begin(), queue.end(),
                                [&](const szp<AActor>& pending) { return pending.get() == skull; }))
            << "announced to the clients";
        if (c.dies)
        {
            const DamageCall killed{skull, pain, pain, 10000, MOD_UNKNOWN};
            EXPECT_EQ(DamageCalls, std::vector<DamageCall>{killed});
            EXPECT_LE(skull->health, 0);
            continue;
        }
        // 4 units beyond both boxes' edges, half as far again.
        EXPECT_NEAR(Units(pain->x - skull->x), 4 + 1.5 * (31 + 16), 0.01);
        EXPECT_NEAR(Units(skull->y), Units(pain->y), 0.05);
        EXPECT_EQ(skull->target.get(), body);
        EXPECT_TRUE(skull->flags & MF_SKULLFLY);
        EXPECT_GT(skull->health, 0);
    }
}

// The spawner shoots a skull at its target, and three to its sides when it dies, as long as no
// more than 20 are about.
TEST_F(MonsterAttackTest, TheSpawnerAttacksWithOneSkullAndDiesReleasingThree)
{
    const struct
    {
        const char* what;
        void (*action)(AActor*);
        int skulls;
        size_t spawned;
    } cases[] = {
        {"an attack", A_PainAttack, 0, 1},
        {"a death", A_PainDie, 0, 3},
        {"a death among 19", A_PainDie, 19, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Restart();
        for (int i = 0; i < c.skulls; ++i)
            AddMonster(40 + 40 * i, 950, MT_SKULL);
        AActor* pain = Attacker(MT_PAIN, 300);
        const size_t before = LF_ActorsOfType(MT_SKULL).size();
        c.action(pain);
        EXPECT_EQ(NewOfType(MT_SKULL, before).size(), c.spawned);
        if (c.action == A_PainDie)
        {
            EXPECT_FALSE(pain->flags & MF_SOLID) << "the corpse fell";
        }
        if (c.action == A_PainAttack)
        {
            EXPECT_EQ(pain->angle, 0u) << "faced the target";
        }
    }
}
} // namespace
