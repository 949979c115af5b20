// Sector specials under a player's body: the hurt of each damage class, numbered special and
// sector damage with and without the radiation suit, secrets counted once, and the exit floor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d_player.h"
#include "damage_calls.h"
#include "g_game.h"
#include "g_level.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "p_sectorspec.h"
#include "p_user.h"
#include "special_fixtures.h"
#include "sv_cvars.h"

namespace
{
// Stands one player in a built room, rewrites the room's special and damage for a case, and
// compares what P_PlayerInSpecialSector did. Feel() empties the shared DamageCalls log, makes the
// call and turns the log into pairs, so a result belongs to that call alone. Random outcomes are
// fixed by setting the draw indices beforehand, and how far they moved afterwards tells which one
// was used. Level time, rules and health carry over from case to case, so a case sets those it
// depends on first.
const char* const ROOM = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,512\n"
                         "sector ledge rect=512,0,768,512 floor=32\n";
// A plain sector's translated special, and the draws a suit lets through or keeps out: the
// draw after index 255 is 0, after index 0 it is 8.
constexpr int16_t PLAIN = 64;
// An index steps before the table is read: 255 wraps to entry 0 and 0 goes to entry 1. The
// threshold for leaking through a suit therefore lies above 0 and not above 8.
constexpr uint8_t LEAKS = 255, HOLDS = 0;

using Hits = std::vector<std::pair<int, int>>;

class SectorSpecialTest : public SpecialTest
{
protected:
    // The order matters: the base set-up, then the map, then the player, who needs a loaded level
    // to stand in. m_Body is a plain pointer to the actor that the player's mo refers to.
    void SetUp() override
    {
        SpecialTest::SetUp();
        Load(ROOM);
        m_Player = &AddPlayer(128, 128);
        m_Body = m_Player->mo.get();
        LevelState.found_secrets = 0;
    }
    // Resets the global count before the base class cleans up, so secrets found here do not reach
    // a later test.
    void TearDown() override
    {
        LevelState.found_secrets = 0;
        SpecialTest::TearDown();
    }

    // Sector 0 is the first one in the map text, and the player at 128,128 stands in it.
    sector_t& Room() const { return *Sector(0); }

    // The hits one call gave, as (damage, means of death) pairs.
    Hits Feel()
    {
        DamageCalls.clear();
        P_PlayerInSpecialSector(*m_Player);
        Hits hits;
        for (const DamageCall& call : DamageCalls)
        {
            // A floor has nobody behind its damage, so besides the returned pair each hit is
            // checked for having no inflictor, source or flags.
            EXPECT_EQ(call.target, m_Body);
            EXPECT_EQ(call.inflictor, nullptr);
            EXPECT_EQ(call.source, nullptr);
            EXPECT_EQ(call.flags, 0);
            hits.emplace_back(call.damage, call.mod);
        }
        return hits;
    }

    player_t* m_Player = nullptr;
    AActor* m_Body = nullptr;
};

TEST_F(SectorSpecialTest, EachDamageClassHurtsByTheSuitAndTheClock)
{
    // Which random index a case advances. Numbered specials under a suit use the global one; class
    // bits and sector damage use the body's own. An extra draw would shift the random results that
    // follow it.
    enum Draw
    {
        NO_DRAW,
        GLOBAL_DRAW,
        OWN_DRAW,
    };
    struct Case
    {
        const char* name;
        int16_t special;
        int16_t damage;
        bool suit;
        int32_t time;
        uint8_t index; // of both the play draws and the body's own
        Draw draw;
        Hits hits;
    };
    // A cause that none of the damage classes gives, so a hit from the sector's own damage can be
    // told from theirs.
    const int16_t mod = MOD_CRUSH;
    // The bits 0x300 on top of PLAIN pick a class: 0x100 is 5 of lava, 0x200 is 10 of slime, 0x300
    // is 20 of slime. Most hits need a time divisible by 32, such as 64 but not 65. Of sector
    // damage, 10 is stopped by a suit, 30 leaks on a draw of 0 but not of 8, and 50 hurts even at
    // time 7 in a suit. Special 80 draws at time 33 too, so its draw comes before the clock test.
    const std::vector<Case> cases = {
        {"5 of lava on a multiple of 32", 71, 0, false, 64, HOLDS, NO_DRAW, {{5, MOD_LAVA}}},
        {"but not between", 71, 0, false, 65, HOLDS, NO_DRAW, {}},
        {"and never through a suit", 71, 0, true, 64, LEAKS, NO_DRAW, {}},
        {"10 of slime", 69, 0, false, 0, HOLDS, NO_DRAW, {{10, MOD_SLIME}}},
        {"kept out by a suit", 69, 0, true, 0, LEAKS, NO_DRAW, {}},
        {"20 of strong slime", 80, 0, false, 32, HOLDS, NO_DRAW, {{20, MOD_SLIME}}},
        {"through a suit on a low draw", 80, 0, true, 32, LEAKS, GLOBAL_DRAW, {{20, MOD_SLIME}}},
        {"kept out on a high one", 80, 0, true, 32, HOLDS, GLOBAL_DRAW, {}},
        {"a suit draws every tic", 80, 0, true, 33, LEAKS, GLOBAL_DRAW, {}},
        {"the strobe hurts like it", 68, 0, true, 0, LEAKS, GLOBAL_DRAW, {{20, MOD_SLIME}}},
        {"a number that hurts nobody", 70, 60, false, 0, HOLDS, NO_DRAW, {}},
        {"lava class", PLAIN | 0x100, 0, false, 0, HOLDS, NO_DRAW, {{5, MOD_LAVA}}},
        {"lava class under a suit", PLAIN | 0x100, 0, true, 0, LEAKS, NO_DRAW, {}},
        {"slime class", PLAIN | 0x200, 0, false, 0, HOLDS, NO_DRAW, {{10, MOD_SLIME}}},
        {"strong class", PLAIN | 0x300, 0, false, 0, HOLDS, NO_DRAW, {{20, MOD_SLIME}}},
        {"strong class through a suit",
         PLAIN | 0x300,
         0,
         true,
         0,
         LEAKS,
         OWN_DRAW,
         {{20, MOD_SLIME}}},
        {"strong class kept out", PLAIN | 0x300, 0, true, 0, HOLDS, OWN_DRAW, {}},
        {"light sector damage", PLAIN, 10, false, 0, HOLDS, NO_DRAW, {{10, mod}}},
        {"kept out by a suit", PLAIN, 10, true, 0, LEAKS, NO_DRAW, {}},
        {"middling damage", PLAIN, 30, false, 0, HOLDS, NO_DRAW, {{30, mod}}},
        {"through a suit", PLAIN, 30, true, 0, LEAKS, OWN_DRAW, {{30, mod}}},
        {"kept out", PLAIN, 30, true, 0, HOLDS, OWN_DRAW, {}},
        {"between the hits", PLAIN, 49, false, 7, HOLDS, NO_DRAW, {}},
        {"heavy damage every tic", PLAIN, 50, true, 7, HOLDS, NO_DRAW, {{50, mod}}},
        {"a class and sector damage",
         PLAIN | 0x100,
         60,
         false,
         0,
         HOLDS,
         NO_DRAW,
         {{5, MOD_LAVA}, {60, mod}}},
        {"no damage at all", 0, 0, false, 0, HOLDS, NO_DRAW, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Room().special = c.special;
        Room().damage = c.damage;
        Room().mod = mod;
        m_Player->powers[pw_ironfeet] = c.suit ? 100 : 0;
        LevelState.time = c.time;
        prndindex = m_Body->rndindex = c.index;
        // Player and body keep health separately. Both are refilled, so the hurts of earlier cases
        // do not add up to a death.
        m_Player->health = m_Body->health = 100;
        EXPECT_EQ(Feel(), c.hits);
        // The cast follows the index as it wraps: 255 and one draw make 0.
        EXPECT_EQ(prndindex, uint8_t(c.index + (c.draw == GLOBAL_DRAW)));
        // Each hurt draws once more from the body's own index, for its pain.
        EXPECT_EQ(m_Body->rndindex, uint8_t(c.index + (c.draw == OWN_DRAW) + c.hits.size()));
    }
}

TEST_F(SectorSpecialTest, OnlyABodyOnTheFloorOrInWaterFeelsIt)
{
    Room().special = 71;
    LevelState.time = 0;
    // One unit above the floor is enough to feel nothing. The next check keeps this height and
    // adds water alone, which brings the hurt back.
    m_Body->z += FRACUNIT;
    EXPECT_EQ(Feel(), Hits{});
    m_Body->waterlevel = 1;
    EXPECT_EQ(Feel(), (Hits{{5, MOD_LAVA}}));
    // The player's think asks about a sector with damage of its own even without a special.
    m_Body->z = Room().floorheight;
    m_Body->waterlevel = 0;
    Room().special = 0;
    // Damage of 60 hurts on whatever tic it is asked about, so the check below does not hang on
    // the clock.
    Room().damage = 60;
    // P_PlayerThink is called here instead of Feel, so the log has to be emptied by hand.
    DamageCalls.clear();
    P_PlayerThink(*m_Player);
    ASSERT_EQ(DamageCalls.size(), 1u);
    EXPECT_EQ(DamageCalls[0].damage, 60);
}

TEST_F(SectorSpecialTest, ASecretCountsOnceAndOnlyForABodyThatReachedIt)
{
    struct Case
    {
        const char* name;
        int16_t special;
        fixed_t above; // the body's height over the floor
        int found;
        // The special left behind: the secret bit goes when the secret is found, and the number
        // and class bits stay.
        int16_t left;
    };
    const Case cases[] = {
        {"a plain secret", PLAIN | SECRET_MASK, 0, 1, PLAIN},
        {"a hurting one is found too", 71 | SECRET_MASK, 0, 1, 71},
        {"with its flags kept", PLAIN | 0x200 | SECRET_MASK, 0, 1, PLAIN | 0x200},
        {"flying over it finds nothing", PLAIN | SECRET_MASK, FRACUNIT, 0, PLAIN | SECRET_MASK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LevelState.found_secrets = 0;
        Room().special = c.special;
        m_Body->z = Room().floorheight + c.above;
        // The first visit clears the secret bit, and that is what keeps the other two from
        // counting again.
        for (int visit = 0; visit < 3; ++visit)
            P_PlayerInSpecialSector(*m_Player);
        EXPECT_EQ(LevelState.found_secrets, c.found);
        EXPECT_EQ(Room().special, c.left);
    }
}

TEST_F(SectorSpecialTest, TheExitFloorTakesGodModeAndLetsTheWeakLeave)
{
    struct Case
    {
        const char* name;
        const char* deathmatch;
        const char* allowexit;
        int health;
        int state;
        int after;
    };
    // The rows with 5 health are weak enough to leave, so the rules or the game state alone decide
    // them.
    const Case cases[] = {
        {"a weak player leaves", "0", "0", 10, GS_LEVEL, GS_INTERMISSION},
        // The hurt comes first: 31 is 11 after it.
        {"a stronger one stays", "0", "0", 31, GS_LEVEL, GS_LEVEL},
        {"deathmatch keeps players in", "1", "0", 5, GS_LEVEL, GS_LEVEL},
        {"unless exits are allowed", "1", "1", 5, GS_LEVEL, GS_INTERMISSION},
        {"only while a level runs", "0", "0", 5, GS_STARTUP, GS_STARTUP},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetRule(deathmatch, c.deathmatch);
        SetRule(allowexit, c.allowexit);
        GameState = c.state;
        Room().special = 75;
        m_Player->health = m_Body->health = c.health;
        // Both cheats are on beforehand, which shows below that god mode is taken away and the
        // other one kept.
        m_Player->cheats = CF_GODMODE | CF_NOCLIP;
        // 96 is 3 * 32 and so a hurting tic; 97, used further down, is the one after it.
        LevelState.time = 96;
        EXPECT_EQ(Feel(), (Hits{{20, MOD_UNKNOWN}}));
        EXPECT_EQ(m_Player->cheats, CF_NOCLIP);
        EXPECT_EQ(GameState, c.after);
        LevelState.time = 97;
        EXPECT_EQ(Feel(), Hits{}) << "hurts only every 32 tics";
    }
}
} // namespace
