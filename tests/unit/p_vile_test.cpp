// The resurrecting monster on a built map: which corpses one step ahead it raises and what the
// raised monster becomes, the fire it sets on its victim and keeps in front of the victim, and
// the burst that hurts and throws the victim up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "d_player.h"
#include "damage_calls.h"
#include "info.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_vile.h"
#include "s_sound.h"
#include "special_fixtures.h"
#include "sv_cvars.h"
#include "tables.h"

namespace
{
// These index the mobjinfo and states tables directly, so they must follow any renumbering there.
constexpr int32_t MT_VILE = 3, MT_FIRE = 4, MT_POSSESSED = 1, MT_TROOP = 11;
constexpr int32_t S_VILE_HEAL1 = 266;

// A room, and a second one no line of sight reaches.
const char* const VILE_MAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,1024,512\n"
                             "sector apart rect=0,1024,512,1536\n";

// The monster stands here facing east; one step of its speed (15) ahead lies x 115.
constexpr int VILE_X = 100, VILE_Y = 256;

// Shared by the whole file. Heard searches all of it, so a name left from an earlier case would
// satisfy a later one; that is why SetUp and the table-driven loops clear it.
std::vector<std::string> Sounds;

void RecordSound(AActor* /*origin*/, int /*channel*/, const char* name)
{
    // The name is stored as a string of its own, so the list does not depend on how long the
    // caller's text lives.
    Sounds.emplace_back(name);
}

// Where the fire burns for a victim facing along angle: 24 units ahead (behind for -24).
fixed_t AlongX(const AActor* from, int units, angle_t angle)
{
    // Uses the fixed-point sine tables instead of floating point so that tests can compare
    // positions exactly. A victim at x 400 with angle 0 gives about 424, not precisely that,
    // because the table's cosine of 0 is just under one.
    return from->x + FixedMul(units * FRACUNIT, finecosine[R_AngleToFine(angle)]);
}
fixed_t AlongY(const AActor* from, int units, angle_t angle)
{
    return from->y + FixedMul(units * FRACUNIT, finesine[R_AngleToFine(angle)]);
}

bool Heard(const char* name)
{
    return std::find(Sounds.begin(), Sounds.end(), name) != Sounds.end();
}

// Pins the rules, loads the map and records sounds for each test. The helpers build the two actors
// these tests revolve around: a corpse at a chosen stage of dying, and a monster already walking
// east.
class VileTest : public SpecialTest
{
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        SetRule(deathmatch, "0");
        SetRule(skill, "3");
        Load(VILE_MAP);
        // Installed after the map has loaded, and removed in TearDown before the base class cleans
        // up, so only sounds made during a test are recorded.
        S_SoundObserver = RecordSound;
        Sounds.clear();
    }
    void TearDown() override
    {
        S_SoundObserver = nullptr;
        SpecialTest::TearDown();
    }

    // A monster killed plainly; finished, its death sequence has run to its last frame.
    AActor* Corpse(int x, int y, bool finished)
    {
        AActor* monster = AddMonster(x, y, MT_POSSESSED);
        // Damage equal to its health leaves exactly 0. A larger overkill could pick the gibbing
        // sequence, which ends in a different corpse.
        P_DamageMobj(monster, nullptr, nullptr, monster->health, MOD_UNKNOWN);
        if (finished)
        {
            // A tics value of -1 marks a frame that lasts forever, here the final one of the death
            // sequence. The wait is bounded at 100 so that a sequence which never ends fails the
            // test instead of hanging it.
            EXPECT_GE(TicsUntil([&] { return monster->tics == -1; }, 100), 0);
        }
        return monster;
    }

    static AActor* Vile(int x = VILE_X, int y = VILE_Y)
    {
        AActor* vile = AddMonster(x, y, MT_VILE);
        // The search for corpses looks along movedir, so without a direction nothing would be
        // raised, as the DIR_NONE case shows.
        vile->movedir = DIR_EAST;
        return vile;
    }

    static bool Raised(const AActor* corpse) { return !(corpse->flags & MF_CORPSE); }
};

// Distances count from x 115, where the step ends: a corpse at 155 is 40 away and still reached,
// one at 156 is 41 away and is not. The same 40 applies to blockers around the corpse at 145: one
// at 175 is 30 away and prevents the raise, one at 185 is 40 away and allows it.
TEST_F(VileTest, ItRaisesAFinishedCorpseOneStepAheadThatHasRoomToStand)
{
    struct Case
    {
        const char* name;
        int corpseX;
        bool raisable;
        bool finished;
        int blockerX; // 0: nothing stands near
        uint8_t movedir;
        bool raised;
    } cases[] = {
        {"a corpse one step ahead", 145, true, true, 0, DIR_EAST, true},
        {"at the far edge of its reach", 155, true, true, 0, DIR_EAST, true},
        {"beyond its reach", 156, true, true, 0, DIR_EAST, false},
        {"still falling", 145, true, false, 0, DIR_EAST, false},
        {"a type without a raise state", 145, false, true, 0, DIR_EAST, false},
        {"something stands where it would rise", 145, true, true, 175, DIR_EAST, false},
        {"something stands just clear of it", 145, true, true, 185, DIR_EAST, true},
        {"the monster does not walk", 145, true, true, 0, DIR_NONE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearThinkers();
        Sounds.clear();
        const int32_t raisestate = mobjinfo[MT_POSSESSED].raisestate;
        if (!c.raisable) mobjinfo[MT_POSSESSED].raisestate = S_NULL;
        // The corpse finishes dying before the blocker, victim and monster exist, so none of them
        // can act during the tics it needs.
        AActor* corpse = Corpse(c.corpseX, VILE_Y, c.finished);
        if (c.blockerX != 0) AddMonster(c.blockerX, VILE_Y);
        // The victim stands due north, so an angle of 0 afterwards can't come from facing it.
        AActor* victim = AddMonster(VILE_X, VILE_Y + 200, MT_TROOP);
        AActor* vile = Vile();
        vile->movedir = c.movedir;
        vile->target = victim->self;
        // A leftover target on the corpse makes the later null check meaningful: the raise has to
        // clear it.
        corpse->target = vile->self;
        A_VileChase(vile);
        // The table is shared by all tests, so the patched entry is put back at once, before the
        // checks below read raisestate from it.
        mobjinfo[MT_POSSESSED].raisestate = raisestate;
        EXPECT_EQ(Raised(corpse), c.raised);
        EXPECT_EQ(vile->state == &states[S_VILE_HEAL1], c.raised);
        EXPECT_EQ(Heard("vile/raise"), c.raised);
        if (!c.raised) continue;
        const mobjinfo_t& info = mobjinfo[MT_POSSESSED];
        EXPECT_EQ(corpse->state, &states[info.raisestate]);
        EXPECT_EQ(corpse->health, info.spawnhealth);
        EXPECT_EQ(corpse->flags, info.flags);
        EXPECT_EQ(corpse->height, info.height);
        EXPECT_EQ(corpse->radius, info.radius);
        EXPECT_EQ(corpse->target.get(), nullptr);
        EXPECT_EQ(vile->target.get(), victim) << "it keeps its target";
        EXPECT_EQ(vile->angle, 0u) << "it turned to the corpse, due east";
    }
}

// The blocker is 30 units from the corpse, so the corpse is within reach but refused. Whatever the
// probe alters to try the standing size must be undone, or a dead body would keep a living
// monster's flags or dimensions.
TEST_F(VileTest, TheProbeLeavesACorpseThatStaysAsItWas)
{
    AActor* corpse = Corpse(145, VILE_Y, true);
    AddMonster(175, VILE_Y);
    // Taken after death, so these are the corpse's own values and not those in mobjinfo.
    const uint32_t flags = corpse->flags;
    const fixed_t height = corpse->height, radius = corpse->radius;
    corpse->momx = 3 * FRACUNIT;
    A_VileChase(Vile());
    EXPECT_EQ(corpse->flags, flags);
    EXPECT_EQ(corpse->height, height);
    EXPECT_EQ(corpse->radius, radius);
    EXPECT_EQ(corpse->momx, 0) << "a corpse it looked at stops sliding";
}

TEST_F(VileTest, TheFireIsSetOnTheVictimAndKeptInFrontOfIt)
{
    player_t& player = AddPlayer(800, 400);
    AActor* victim = AddMonster(400, VILE_Y, MT_TROOP);
    AActor* vile = Vile();
    vile->target = victim->self;
    A_VileTarget(vile);
    const std::vector<AActor*> fires = LF_ActorsOfType(MT_FIRE);
    // Stops the test here when no fire exists, since front() on an empty vector is undefined.
    ASSERT_EQ(fires.size(), 1u);
    AActor* fire = fires.front();
    // These three links drive the rest: the monster finds its fire through tracer, while the fire
    // finds its owner through target and the victim to follow through tracer.
    EXPECT_EQ(vile->tracer.get(), fire);
    EXPECT_EQ(fire->target.get(), vile);
    EXPECT_EQ(fire->tracer.get(), victim);
    EXPECT_EQ(fire->x, AlongX(victim, 24, victim->angle)) << "in front of the victim";
    EXPECT_EQ(fire->y, AlongY(victim, 24, victim->angle));
    EXPECT_GT(fire->x, victim->x) << "which faces east";
    const auto& pending = player.pending_introductions;
    EXPECT_TRUE(std::any_of(pending.begin(), pending.end(),
                            [&](const szp<AActor>& actor) { return actor.get() == fire; }))
        << "the fire is announced like any other spawn";

    // It follows the victim while the monster sees the victim, and stays when it does not.
    struct Step
    {
        const char* name;
        int victimX, victimY;
        bool monsterGone;
        bool follows;
    } steps[] = {
        {"the victim moves", 500, 300, false, true},
        {"the victim out of sight", 256, 1280, false, false},
        {"the monster gone", 600, 300, true, false},
    };
    // The steps share one fire and build on each other. The last one cuts the fire's link to the
    // monster, so it has to stay last; its victim at 600, 300 is back in the monster's room,
    // leaving the missing link as the reason the fire stays.
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(
            P_TeleportMove(victim, s.victimX * FRACUNIT, s.victimY * FRACUNIT, victim->z, false));
        if (s.monsterGone) fire->target.reset();
        // Read after the victim has moved but before the action runs, so a fire that stays can be
        // shown not to have moved at all, rather than merely not to have reached the victim.
        const fixed_t x = fire->x, y = fire->y;
        A_Fire(fire);
        EXPECT_EQ(fire->x == AlongX(victim, 24, victim->angle) &&
                      fire->y == AlongY(victim, 24, victim->angle),
                  s.follows);
        if (!s.follows)
        {
            EXPECT_TRUE(fire->x == x && fire->y == y);
        }
    }
    // With neither victim nor monster linked any more, both actions must still make their sounds.
    fire->tracer.reset();
    A_StartFire(fire);
    A_FireCrackle(fire);
    EXPECT_TRUE(Heard("vile/firestrt") && Heard("vile/firecrkl"));
}

// The hurts column counts damage calls: one direct hit, plus one from the blast when the fire
// exists. The throw is 1000 divided by mass, so mass 100 gives 10 units per tic and mass 400 gives
// 2.5, while mass 0 must not be divided by.
TEST_F(VileTest, TheBurstHurtsAndThrowsTheVictimAndBlastsFromTheFire)
{
    struct Case
    {
        const char* name;
        int victimY;
        int32_t mass;
        bool withFire;
        size_t hurts;
        fixed_t momz;
    } cases[] = {
        {"in sight", VILE_Y, 100, true, 2, 1000 * FRACUNIT / 100},
        {"a heavy victim is thrown less", VILE_Y, 400, true, 2, 1000 * FRACUNIT / 400},
        {"a patched mass of 0 throws nothing", VILE_Y, 0, true, 2, 0},
        {"the fire gone: no blast", VILE_Y, 100, false, 1, 1000 * FRACUNIT / 100},
        {"out of sight", 1280, 100, true, 0, 0},
    };
    const int32_t savedMass = mobjinfo[MT_TROOP].mass;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearThinkers();
        DamageCalls.clear();
        Sounds.clear();
        // Patched in the shared table for each case; the saved value goes back once the loop ends.
        mobjinfo[MT_TROOP].mass = c.mass;
        AActor* victim = AddMonster(c.victimY == VILE_Y ? 400 : 256, c.victimY, MT_TROOP);
        AActor* vile = Vile();
        vile->target = victim->self;
        A_VileTarget(vile);
        // Fetched before the fire may be destroyed. The case that destroys it leaves the loop body
        // before the pointer is used again.
        AActor* fire = vile->tracer.get();
        if (!c.withFire) fire->Destroy();
        // Drops anything recorded while setting up, so that index 0 is the direct hit and index 1
        // the blast.
        DamageCalls.clear();
        A_VileAttack(vile);
        EXPECT_EQ(DamageCalls.size(), c.hurts);
        EXPECT_EQ(victim->momz, c.momz);
        EXPECT_EQ(Heard("vile/stop"), c.hurts > 0);
        if (c.hurts == 0) continue;
        EXPECT_EQ(DamageCalls[0], (DamageCall{victim, vile, vile, 20, MOD_UNKNOWN}));
        if (c.hurts < 2) continue;
        // The burst moves the fire 24 units back from the victim along the monster's angle: with
        // the monster at 100 and the victim at 400, to about 376.
        EXPECT_EQ(fire->x, AlongX(victim, -24, vile->angle))
            << "between the monster and the victim";
        EXPECT_EQ(fire->y, AlongY(victim, -24, vile->angle));
        EXPECT_EQ(DamageCalls[1].target, victim);
        // The blast comes from the fire but is credited to the monster, unlike the direct hit,
        // where the monster is both.
        EXPECT_EQ(DamageCalls[1].inflictor, fire);
        EXPECT_EQ(DamageCalls[1].source, vile);
    }
    mobjinfo[MT_TROOP].mass = savedMass;
    DamageCalls.clear();
    A_VileAttack(Vile());
    EXPECT_TRUE(DamageCalls.empty()) << "without a target nothing bursts";
}

// The other tests call the actions directly, so only this one shows that the action numbers used
// by states lead to the same functions. A_VileStart is checked nowhere else here.
TEST_F(VileTest, TheActionsAreThoseTheStatesName)
{
    const std::pair<actionnum_t, actionf_t> registered[] = {
        {ACT_VileStart, A_VileStart},
        {ACT_VileTarget, A_VileTarget},
        {ACT_Fire, A_Fire},
        {ACT_StartFire, A_StartFire},
        {ACT_FireCrackle, A_FireCrackle},
        {ACT_VileAttack, A_VileAttack},
        {ACT_VileChase, A_VileChase},
    };
    for (const auto& [action, function] : registered)
        EXPECT_EQ(mobjactions[action], function) << actionnames[action];
}
} // namespace
