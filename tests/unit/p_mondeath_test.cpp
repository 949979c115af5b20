// Monster deaths on a built map: corpses that stop blocking, the death cries a player's body
// chooses, the fat monster's mushroom blast, and the level actions of boss deaths for every
// level flag and boss type, held back while another of the kind or no player lives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "d_player.h"
#include "damage_calls.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_doors.h"
#include "p_floor.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "p_mondeath.h"
#include "s_sound.h"
#include "special_fixtures.h"
#include "sv_cvars.h"

namespace
{
// These numbers index mobjinfo directly and have to follow the order of that table.
constexpr int32_t MT_POSSESSED = 1, MT_FATSO = 8, MT_FATSHOT = 9, MT_BRUISER = 15, MT_SPIDER = 19,
                  MT_BABY = 20, MT_CYBORG = 21;

// A room with a raised, closed sector tagged 666 and a sector tagged 667 in its east wall.
const char* const BOSS_MAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,1024,512\n"
                             "sector boss rect=1024,0,1152,128 floor=64 ceiling=64 tag=666\n"
                             "sector baby rect=1024,256,1152,384 tag=667\n";
// Indices passed to Sector(), so they must keep the order in which BOSS_MAP declares its sectors.
enum
{
    ROOM,
    BOSS,
    BABY,
};

// Kept outside the fixture because RecordSound is a free function and cannot reach a test's
// members. SetUp empties it after the level has started.
std::vector<std::string> Sounds;

// Copies the name into a std::string, so that later comparisons go by content and not by the
// address of the caller's text.
void RecordSound(AActor* /*origin*/, int /*channel*/, const char* name)
{
    Sounds.emplace_back(name);
}

// What a boss death did to the level.
enum Outcome : unsigned
{
    // The values are separate bits, so comparing the whole mask also proves that no second action
    // ran beside the expected one.
    NOTHING = 0,
    LOWERED = 1, // the floors tagged 666 go down
    RAISED = 2,  // the floors tagged 667 go up
    OPENED = 4,  // the doors tagged 666 open
    EXITED = 8,  // the level ended
};

// Tests follow one order: StartLevel builds the world and sets the flags, DeadMonster places the
// boss, the action under test runs, and Observe reads the result from the sectors and the game
// state.
class MonsterDeathTest : public SpecialTest
{
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        // A cooperative game unless a test says otherwise.
        SetRule(deathmatch, "0");
        // With exits disallowed by default, the deathmatch test has to raise this rule itself to
        // see a level end there.
        SetRule(allowexit, "0");
        StartLevel();
        S_SoundObserver = RecordSound;
        Sounds.clear();
    }
    void TearDown() override
    {
        // The observer, the level flags and the recorded sounds are globals that outlive the
        // fixture. The observer and the flags are reset here so that the next suite does not
        // inherit them.
        S_SoundObserver = nullptr;
        LevelState.flags = 0;
        SpecialTest::TearDown();
    }

    // The map afresh with one living player in the room, a level in play.
    void StartLevel(uint32_t flags = 0)
    {
        // Tests call this once per case. A living boss or a moving floor left from the case before
        // would hold back or fake the next outcome.
        LF_ClearWorld();
        Load(BOSS_MAP);
        // AddPlayer makes a new record for the new map, so a player pointer taken before
        // StartLevel must not be used after it.
        m_Player = &AddPlayer(64, 256);
        LevelState.flags = flags;
        // A case that ended the level leaves GS_INTERMISSION behind, and Observe would report
        // EXITED for the next case without this reset.
        GameState = GS_LEVEL;
    }

    // A monster already dead, as its death sequence finds it.
    static AActor* DeadMonster(int32_t type, int x = 512, int y = 256)
    {
        // Health is set by hand instead of through damage, so no death state starts and the action
        // under test runs just when the test calls it.
        AActor* monster = AddMonster(x, y, type);
        monster->health = 0;
        return monster;
    }

    // Reads the movers attached to the tagged sectors, without running a tic. The casts are
    // unchecked, so this holds for sectors whose floor mover is a DFloor and whose ceiling mover
    // is a DDoor.
    unsigned Observe() const
    {
        unsigned outcome = NOTHING;
        const auto* floor666 = static_cast<const DFloor*>(Sector(BOSS)->floordata);
        const auto* floor667 = static_cast<const DFloor*>(Sector(BABY)->floordata);
        const auto* door = static_cast<const DDoor*>(Sector(BOSS)->ceilingdata);
        // Type and speed are both compared, so a floor moving by another rule or pace does not
        // count as LOWERED.
        if (floor666 != nullptr && floor666->m_Type == DFloor::floorLowerToLowest &&
            floor666->m_Speed == FRACUNIT)
            outcome |= LOWERED;
        if (floor667 != nullptr && floor667->m_Type == DFloor::floorRaiseByTexture &&
            floor667->m_Speed == FRACUNIT)
            outcome |= RAISED;
        if (door != nullptr && door->m_Type == DDoor::doorOpen && door->m_Speed == 2 * FRACUNIT)
            outcome |= OPENED;
        if (GameState == GS_INTERMISSION) outcome |= EXITED;
        return outcome;
    }

    player_t* m_Player = nullptr;
};

// In these rows 0x10, 0x20, 0x40 and 0x80 select the boss, while 0x100 and 0x200 select the action
// for the last three. For example 0x40 | 0x200 opens the doors for the cyborg, 0x40 alone ends the
// level, and 0x300 sets both action bits and ends it too.
TEST_F(MonsterDeathTest, TheLastBossOfItsKindRunsTheActionItsLevelFlagsName)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        int32_t type;
        unsigned outcome;
    } cases[] = {
        {"the fat monster lowers the floors", 0x10, MT_FATSO, LOWERED},
        {"the small spider raises the others", 0x10, MT_BABY, RAISED},
        {"another boss under that flag ends the level", 0x10 | 0x20, MT_BRUISER, EXITED},
        {"the horned monster lowers the floors", 0x20 | 0x100, MT_BRUISER, LOWERED},
        {"the cyborg opens the doors", 0x40 | 0x200, MT_CYBORG, OPENED},
        {"the cyborg ends the level", 0x40, MT_CYBORG, EXITED},
        {"the spider lowers the floors", 0x80 | 0x100, MT_SPIDER, LOWERED},
        {"both actions at once are none: the level ends", 0x80 | 0x300, MT_SPIDER, EXITED},
        {"a boss the flags do not name", 0x20 | 0x100, MT_CYBORG, NOTHING},
        {"a level without boss flags", 0x100 | 0x200, MT_FATSO, NOTHING},
        {"an ordinary monster", 0x10 | 0x20 | 0x40 | 0x80, MT_POSSESSED, NOTHING},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The level has to be built before the monster is added, because StartLevel clears the
        // world.
        StartLevel(c.flags);
        A_BossDeath(DeadMonster(c.type));
        EXPECT_EQ(Observe(), c.outcome);
    }
}

TEST_F(MonsterDeathTest, TheActionWaitsForTheLastOfTheKindAndALivingPlayer)
{
    struct Case
    {
        const char* name;
        bool otherAlive;
        bool otherDead;
        int playerHealth;
        bool playerInGame;
        unsigned outcome;
    } cases[] = {
        {"the last one, a player alive", false, false, 100, true, LOWERED},
        {"another dead one does not hold it back", false, true, 100, true, LOWERED},
        {"another still alive", true, false, 100, true, NOTHING},
        {"the only player dead", false, false, 0, true, NOTHING},
        {"the only player left the game", false, false, 100, false, NOTHING},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same flag and monster lower the floors in the first row, so a NOTHING in the others
        // comes from the one condition that row changes.
        StartLevel(0x10);
        if (c.otherAlive) AddMonster(768, 256, MT_FATSO);
        if (c.otherDead) DeadMonster(MT_FATSO, 768, 256);
        // This is the health in the player record; the body in the room keeps its own.
        m_Player->health = c.playerHealth;
        if (!c.playerInGame) m_Player->playerstate = PST_SPECTATE;
        A_BossDeath(DeadMonster(MT_FATSO));
        EXPECT_EQ(Observe(), c.outcome);
    }
}

TEST_F(MonsterDeathTest, DeathmatchRulesKeepTheLevelUnlessExitsAreAllowed)
{
    struct Case
    {
        const char* deathmatch;
        const char* allowexit;
        unsigned outcome;
    } cases[] = {
        {"0", "0", EXITED},
        {"1", "0", NOTHING},
        {"1", "1", EXITED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("deathmatch ") + c.deathmatch + ", allowexit " + c.allowexit);
        // SetRule takes text, and the values stay until set again. SetUp puts both rules back to 0
        // for the next test.
        SetRule(deathmatch, c.deathmatch);
        SetRule(allowexit, c.allowexit);
        StartLevel(0x40);
        A_BossDeath(DeadMonster(MT_CYBORG));
        EXPECT_EQ(Observe(), c.outcome);
    }
}

TEST_F(MonsterDeathTest, AFatMonsterKilledInPlayLowersTheFloorsAtTheEndOfItsFall)
{
    StartLevel(0x10);
    AActor* fatso = AddMonster(512, 256, MT_FATSO);
    // Far more than the monster's health, so one call kills it, with neither an inflictor nor a
    // source.
    P_DamageMobj(fatso, nullptr, nullptr, 10000, MOD_UNKNOWN);
    EXPECT_TRUE(fatso->flags & MF_CORPSE);
    EXPECT_EQ(Observe(), NOTHING) << "not before its death sequence ends";
    // A tics value of -1 marks a state that lasts forever, here the final one of the fall. The
    // bound of 200 keeps a broken sequence from running on.
    const int tics = TicsUntil([&] { return fatso->tics == -1; }, 200);
    ASSERT_GE(tics, 0);
    EXPECT_FALSE(fatso->flags & MF_SOLID) << "the corpse fell";
    EXPECT_EQ(Observe(), LOWERED);
    // The floor starts at 64 and sinks FRACUNIT a tic to the room's 0, which makes 64 tics.
    EXPECT_EQ(TicsUntil([&] { return Sector(BOSS)->floorheight == 0; }, 100), 64)
        << "one unit a tic down to the room's floor";
}

TEST_F(MonsterDeathTest, TheBonusCharacterOpensTheDoorsWhenTheLastOfItsKindFalls)
{
    constexpr int32_t MT_BREL = 24;
    // Checks the number against the sprite of the spawn state, so a shifted table stops the test
    // here and not with a puzzling outcome below.
    ASSERT_STREQ(sprnames[states[mobjinfo[MT_BREL].spawnstate].sprite], "BREL");
    AActor* first = AddMonster(512, 256, MT_BREL);
    AActor* second = AddMonster(768, 256, MT_BREL);
    first->health = 0;
    A_BrelDie(first);
    EXPECT_FALSE(first->flags & MF_SOLID);
    EXPECT_EQ(Observe(), NOTHING) << "another still hangs there";
    second->health = 0;
    A_BrelDie(second);
    // The level flags are still 0 from SetUp, so this action depends on the last of the kind
    // falling and not on a boss flag.
    EXPECT_EQ(Observe(), OPENED);
    Tic();
    EXPECT_EQ(Sector(BOSS)->ceilingheight, 66 * FRACUNIT) << "two units a tic";
}

// The rows sit at the limits. With a spawn health of 100, -100 still gives the hard cry and -101
// the gibbed one. The last row sets GI_PLAINDEATH as well, which shows that being gibbed outranks
// the plain death.
TEST_F(MonsterDeathTest, APlayersBodyCriesByHowHardItDied)
{
    struct Case
    {
        const char* name;
        int health;
        uint32_t gameflags;
        const char* sound;
    } cases[] = {
        {"a plain death", -10, 0, "*death1"},
        {"a hard death", -51, 0, "*xdeath1"},
        {"hard, where the game has plain deaths only", -51, GI_PLAINDEATH, "*death1"},
        {"exactly at the spawn health below 0", -100, 0, "*xdeath1"},
        {"beyond it the body is gibbed", -101, GI_PLAINDEATH, "*gibbed"},
    };
    // gameinfo is global. The loop uses EXPECT and not ASSERT, so a failing row still reaches the
    // line that restores it.
    const uint32_t savedFlags = gameinfo.flags;
    AActor* body = m_Player->mo.get();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sounds.clear();
        gameinfo.flags = c.gameflags;
        body->health = c.health;
        A_PlayerScream(body);
        EXPECT_EQ(Sounds, std::vector<std::string>{c.sound});
    }
    gameinfo.flags = savedFlags;
    Sounds.clear();
    A_XScream(AddMonster(512, 256));
    EXPECT_EQ(Sounds, std::vector<std::string>{"misc/gibbed"});
}

TEST_F(MonsterDeathTest, ACorpseStopsBlockingOnceItHasFallen)
{
    AActor* zombie = AddMonster(512, 256);
    ASSERT_TRUE(zombie->flags & MF_SOLID);
    // Damage equal to the health brings it to exactly 0, a death without any excess.
    P_DamageMobj(zombie, nullptr, nullptr, zombie->health, MOD_UNKNOWN);
    EXPECT_TRUE(zombie->flags & MF_SOLID) << "still standing as it starts to fall";
    ASSERT_GE(TicsUntil([&] { return !(zombie->flags & MF_SOLID); }, 50), 0);
    EXPECT_TRUE(WalkTo(m_Player->mo.get(), 512, 256)) << "the body walks over the corpse";
}

TEST_F(MonsterDeathTest, TheMushroomBlastsAndThrowsFireballsAtPointsAroundTheMonster)
{
    const int32_t savedDamage = mobjinfo[MT_FATSO].damage;
    // The damage sets the reach of the pattern: offsets from -16 to 16 in steps of 8 are five per
    // axis, so 25 fireballs.
    mobjinfo[MT_FATSO].damage = 16;
    AActor* fatso = AddMonster(512, 256, MT_FATSO);
    AActor* near = AddMonster(600, 256);
    A_Mushroom(fatso);
    // Restored before the checks, since a failed ASSERT leaves the test and would keep the changed
    // table for later ones.
    mobjinfo[MT_FATSO].damage = savedDamage;

    EXPECT_EQ(LF_ActorsOfType(MT_FATSO).size(), 1u) << "nothing stands in for the monster";
    const std::vector<AActor*> balls = LF_ActorsOfType(MT_FATSHOT);
    ASSERT_EQ(balls.size(), 25u) << "five by five points, 8 units apart";
    const double halfSpeed = double(mobjinfo[MT_FATSHOT].speed) / 2 / FRACUNIT;
    int rising = 0;
    for (AActor* ball : balls)
    {
        EXPECT_FALSE(ball->flags & MF_NOGRAVITY);
        EXPECT_EQ(ball->target.get(), fatso);
        const double speed =
            std::hypot(double(ball->momx), double(ball->momy), double(ball->momz)) / FRACUNIT;
        // The point straight under the shot leaves that ball without a direction.
        if (speed != 0)
        {
            EXPECT_NEAR(speed, halfSpeed, 0.01);
        }
        rising += ball->momz > 0 ? 1 : 0;
    }
    EXPECT_GT(rising, 0) << "the far points lie above the shot";
    bool blasted = false;
    // The neighbour stands 88 units away. Its damage must name the monster itself as inflictor,
    // which tells the blast from a hit by a fireball.
    for (const DamageCall& call : DamageCalls)
        blasted = blasted || (call.target == near && call.inflictor == fatso && call.damage > 0);
    EXPECT_TRUE(blasted) << "the explosion came first";
}

TEST_F(MonsterDeathTest, TheActionsAreThoseTheStatesName)
{
    // States refer to actions by number and mobjactions turns the number into a function. A wrong
    // pairing would run another action in the middle of a death sequence.
    const std::pair<actionnum_t, actionf_t> registered[] = {
        {ACT_Scream, A_Scream},     {ACT_XScream, A_XScream},
        {ACT_Pain, A_Pain},         {ACT_PlayerScream, A_PlayerScream},
        {ACT_Fall, A_Fall},         {ACT_Die, A_Die},
        {ACT_Detonate, A_Detonate}, {ACT_Mushroom, A_Mushroom},
        {ACT_Metal, A_Metal},       {ACT_BabyMetal, A_BabyMetal},
        {ACT_Hoof, A_Hoof},         {ACT_BossDeath, A_BossDeath},
        {ACT_BrelDie, A_BrelDie},
    };
    for (const auto& [action, function] : registered)
        EXPECT_EQ(mobjactions[action], function) << actionnames[action];
}
} // namespace
