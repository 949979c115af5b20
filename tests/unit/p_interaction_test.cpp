// Damage and death on a built map: armour, skill, god mode, invulnerability, team rules and the
// exit floor against what the victim keeps and what every client is told; pushes, pain and
// retargeting; corpses, dropped items, scores, the frag limit and who hears of a kill.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client_streams.h"
#include "d_player.h"
#include "dobject.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "play_fixtures.h"
#include "sv_limits.h"
#include "sv_main.h"
#include "tables.h"
#include "test_support.h"

namespace
{
constexpr fixed_t U = FRACUNIT;
constexpr int BLUE = 0, RED = 1;
constexpr int32_t MT_POSSESSED = 1, MT_SHOTGUY = 2, MT_CHAINGUY = 10, MT_TROOP = 11, MT_SKULL = 18,
                  MT_WOLFSS = 23;
constexpr int32_t MT_CHAINGUN = 73, MT_CLIP = 63, MT_SHOTGUN = 77;
// Alice's usual place and Bob's share ROW_Y and lie 200 units apart, so a push between them runs
// along x alone.
constexpr int VICTIM_X = 300, EXIT_FLOOR_X = 960, ROW_Y = 500, OTHER_X = 500;

// Who hurts the victim: another player of the other team or of the victim's, the victim
// himself by a rocket of his own, or the world.
enum class By
{
    Enemy,
    TeamMate,
    Self,
    Nobody,
};

// Tests set their server variables, call Meet to put fresh players on the map, change what the
// case needs and then strike. Meet destroys the actors and clears the players of the last case, so
// pointers kept from before it are dead; m_Alice and m_Bob are set anew.
class InteractionTest : public PlayTest
{
protected:
    // Alice (blue) stands at x; Bob stands beside her on the team the hitter needs.
    void Meet(By by, int x = VICTIM_X)
    {
        // The old bodies have to be gone before new players are put on the same spots, so
        // destroyed objects are deleted at once instead of on some later tic.
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        players.clear();
        // The address is kept while a second player is added, so the list of players must not move
        // its elements when it grows.
        m_Alice = &AddPlayer("Alice", x, ROW_Y, BLUE);
        m_Bob = &AddPlayer("Bob", OTHER_X, ROW_Y, by == By::Enemy ? RED : BLUE);
        IntroduceAll();
        // The introductions are thrown away, so the streams then hold nothing but what the hit
        // causes.
        ClearStreams();
        m_By = by;
    }

    AActor* Victim() const { return m_Alice->mo.get(); }
    // For By::Nobody the answer is null, and Hit then passes neither a shooter nor a thing that
    // struck.
    AActor* Source() const
    {
        switch (m_By)
        {
        case By::Enemy:
        case By::TeamMate:
            return m_Bob->mo.get();
        case By::Self:
            return Victim();
        case By::Nobody:
            break;
        }
        return nullptr;
    }

    // A bullet's hit, where the shooter is also what hit; one's own hit comes by a rocket.
    void Hit(int damage, int mod, int flags = 0)
    {
        AActor* inflictor = Source();
        if (m_By == By::Self)
        {
            // The rocket appears 40 units east of the victim and names him as its shooter through
            // target, as missiles do. It is not deleted here; the next Meet takes it away with the
            // other thinkers.
            inflictor = new AActor(Victim()->x + 40 * U, Victim()->y, Victim()->z, MT_ROCKET);
            inflictor->target = Victim()->self;
        }
        P_DamageMobj(Victim(), inflictor, Source(), damage, mod, flags);
    }

    // Both point into players and hold until the next Meet.
    player_t* m_Alice = nullptr;
    player_t* m_Bob = nullptr;
    By m_By = By::Enemy;
};

struct DamageCase
{
    const char* what;
    // The type sets the share the armour takes, a third for 1 and half for 2; each point of damage
    // taken uses up one armour point.
    int32_t armortype, armorpoints;
    int damage;
    const char* skill;
    int flags;
    By by;
    int mod;
    const char* deathmatch;
    const char* teamplay;
    const char* friendlyfire;
    // Written straight into Alice's cheats and powers after Meet, because Meet makes a new player
    // record.
    int32_t cheats, invulnerability;
    int x;
    // What Alice has afterwards, and whether everybody was told her new health.
    int32_t health, armortypeAfter, armorAfter, damagecount;
    // Also decides whether attacker must be set. A spared team mate's hit takes nothing and is
    // still told, while god mode and invulnerability stop the hit before a message goes out.
    bool told;
};

constexpr int32_t NONE = 0;
// Worked through: blue armour takes 15 of 30, leaving 85 health and 200 - 15 = 185 points. Green
// would take 10 of 30, but with 5 points left it takes 5, so 25 get through and the type falls to
// 0. On the easiest skill 31 is halved to 15; a 30 becomes 15 first, of which blue armour takes 7
// and Alice 8. The damagecount stops at 100 even for 10000. On the exit floor in cooperative play
// 150 is cut to 99, so that 1 health remains, while 40 passes whole.
const DamageCase DAMAGE_CASES[] = {
    {"no armour", 0, 0, 30, "3", 0, By::Enemy, MOD_PISTOL, "1", "0", "1", NONE, 0, VICTIM_X, 70, 0,
     0, 30, true},
    {"blue armour takes half", 2, 200, 30, "3", 0, By::Enemy, MOD_PISTOL, "1", "0", "1", NONE, 0,
     VICTIM_X, 85, 2, 185, 15, true},
    {"green armour takes a third", 1, 100, 30, "3", 0, By::Enemy, MOD_PISTOL, "1", "0", "1", NONE,
     0, VICTIM_X, 80, 1, 90, 20, true},
    {"worn-out armour gives what it has and is gone", 1, 5, 30, "3", 0, By::Enemy, MOD_PISTOL, "1",
     "0", "1", NONE, 0, VICTIM_X, 75, 0, 0, 25, true},
    {"armour used up exactly is gone", 2, 15, 30, "3", 0, By::Enemy, MOD_PISTOL, "1", "0", "1",
     NONE, 0, VICTIM_X, 85, 0, 0, 15, true},
    {"no-armour damage passes armour", 2, 200, 30, "3", DMG_NO_ARMOR, By::Nobody, MOD_WATER, "1",
     "0", "1", NONE, 0, VICTIM_X, 70, 2, 200, 30, true},
    {"the easiest skill halves a player's damage", 0, 0, 31, "1", 0, By::Enemy, MOD_PISTOL, "1",
     "0", "1", NONE, 0, VICTIM_X, 85, 0, 0, 15, true},
    {"halved first, then armour", 2, 200, 30, "1", 0, By::Enemy, MOD_PISTOL, "1", "0", "1", NONE, 0,
     VICTIM_X, 92, 2, 193, 8, true},
    {"the hardest skill does not", 0, 0, 30, "5", 0, By::Enemy, MOD_PISTOL, "1", "0", "1", NONE, 0,
     VICTIM_X, 70, 0, 0, 30, true},
    {"god mode stops 999", 0, 0, 999, "3", 0, By::Enemy, MOD_BFG_BOOM, "1", "0", "1", CF_GODMODE, 0,
     VICTIM_X, 100, 0, 0, 0, false},
    {"god mode yields to 1000", 0, 0, 1000, "3", 0, By::Nobody, MOD_UNKNOWN, "1", "0", "1",
     CF_GODMODE, 0, VICTIM_X, 0, 0, 0, 100, true},
    {"invulnerability stops a rocket", 2, 200, 100, "3", 0, By::Enemy, MOD_ROCKET, "1", "0", "1",
     NONE, 30, VICTIM_X, 100, 2, 200, 0, false},
    {"a team mate is spared without friendly fire", 0, 0, 50, "3", 0, By::TeamMate, MOD_ROCKET, "1",
     "1", "0", NONE, 0, VICTIM_X, 100, 0, 0, 0, true},
    {"an enemy is not", 0, 0, 50, "3", 0, By::Enemy, MOD_ROCKET, "1", "1", "0", NONE, 0, VICTIM_X,
     50, 0, 0, 50, true},
    {"a team mate's telefrag still kills", 0, 0, 10000, "3", 0, By::TeamMate, MOD_TELEFRAG, "1",
     "1", "0", NONE, 0, VICTIM_X, 0, 0, 0, 100, true},
    {"friendly fire hurts team mates", 0, 0, 50, "3", 0, By::TeamMate, MOD_ROCKET, "1", "1", "1",
     NONE, 0, VICTIM_X, 50, 0, 0, 50, true},
    {"cooperative play spares everybody", 0, 0, 50, "3", 0, By::TeamMate, MOD_SHOTGUN, "0", "0",
     "0", NONE, 0, VICTIM_X, 100, 0, 0, 0, true},
    {"deathmatch without teams spares nobody", 0, 0, 50, "3", 0, By::TeamMate, MOD_SHOTGUN, "1",
     "0", "0", NONE, 0, VICTIM_X, 50, 0, 0, 50, true},
    {"one's own blast is not spared", 0, 0, 50, "3", 0, By::Self, MOD_R_SPLASH, "1", "1", "0", NONE,
     0, VICTIM_X, 50, 0, 0, 50, true},
    {"nor the world's", 0, 0, 50, "3", 0, By::Nobody, MOD_CRUSH, "1", "1", "0", NONE, 0, VICTIM_X,
     50, 0, 0, 50, true},
    {"the exit floor leaves 1 in cooperative play", 0, 0, 150, "3", 0, By::Nobody, MOD_EXIT, "0",
     "0", "1", NONE, 0, EXIT_FLOOR_X, 1, 0, 0, 99, true},
    {"the exit floor kills in deathmatch", 0, 0, 150, "3", 0, By::Nobody, MOD_EXIT, "1", "0", "1",
     NONE, 0, EXIT_FLOOR_X, 0, 0, 0, 100, true},
    {"a blow below the health passes the exit floor", 0, 0, 40, "3", 0, By::Nobody, MOD_EXIT, "0",
     "0", "1", NONE, 0, EXIT_FLOOR_X, 60, 0, 0, 40, true},
};
} // namespace

TEST_F(InteractionTest, ArmourSkillProtectionAndTeamsDecideWhatAPlayerLoses)
{
    for (const DamageCase& c : DAMAGE_CASES)
    {
        SCOPED_TRACE(c.what);
        // The rules go in before Meet, so that the players already join under them.
        Set(skill, c.skill);
        Set(deathmatch, c.deathmatch);
        Set(teamplay, c.teamplay);
        Set(friendlyfire, c.friendlyfire);
        Meet(c.by, c.x);
        m_Alice->armortype = c.armortype;
        m_Alice->armorpoints = c.armorpoints;
        m_Alice->cheats = c.cheats;
        m_Alice->powers[pw_invulnerability] = c.invulnerability;
        Hit(c.damage, c.mod, c.flags);
        EXPECT_EQ(m_Alice->health, c.health);
        EXPECT_EQ(m_Alice->armortype, c.armortypeAfter);
        EXPECT_EQ(m_Alice->armorpoints, c.armorAfter);
        EXPECT_EQ(m_Alice->damagecount, c.damagecount);
        // A hit that is stopped must leave attacker null. In the rows where the world strikes it
        // is null too, as Source has nobody to give.
        EXPECT_EQ(m_Alice->attacker.get(), c.told ? Source() : nullptr);
        EXPECT_EQ(m_Alice->playerstate, c.health > 0 ? PST_LIVE : PST_DEAD);
        // The body's health goes below 0 where the record's stops; no killing row wears
        // armour, so the body loses the damage whole.
        const int bodyHealth = c.health > 0 ? c.health : 100 - c.damage;
        EXPECT_EQ(Victim()->health, bodyHealth);
        // The message carries the body's health and not the record's: after the telefrag that is
        // 100 - 10000 = -9900, which still fits 16 bits.
        const std::vector<TcPlayerDamage> told =
            c.told ? std::vector<TcPlayerDamage>{{m_Alice->number, uint8_t(c.armorAfter),
                                                  int16_t(bodyHealth)}}
                   : std::vector<TcPlayerDamage>{};
        // Comparing whole lists shows that each client, Alice included, got exactly one such
        // message, or none where the hit was stopped.
        for (const player_t& player : players)
            EXPECT_EQ(CS_Only<TcPlayerDamage>(CS_Reliable(player)), told);
    }
}

namespace
{
// The first play-generator index whose next draw is odd (or even).
uint8_t IndexBeforeDraw(bool odd)
{
    // A draw advances the index before it reads the table, so entry i + 1 decides. The cast wraps
    // 256 to 0, which lets index 255 lead to the first entry.
    for (int i = 0; i < 256; ++i)
        if ((rndtable[uint8_t(i + 1)] & 1) == (odd ? 1 : 0)) return uint8_t(i);
    return 0;
}

// The first index whose next draw is below the limit, or not.
uint8_t IndexBeforeDrawBelow(int limit, bool below)
{
    // With painchance as the limit this settles the pain test beforehand, since a monster flinches
    // on a draw below it.
    for (int i = 0; i < 256; ++i)
        if ((rndtable[uint8_t(i + 1)] < limit) == below) return uint8_t(i);
    return 0;
}

double Units(fixed_t value)
{
    return double(value) / FRACUNIT;
}
} // namespace

// Bob stands east of Alice, so a push from him drives her west.
TEST_F(InteractionTest, AHitPushesAwayFromWhatHitUnlessASawOrNoClipSaysOtherwise)
{
    // 819200 is 12.5 map units in fixed point, the push for each point of damage at mass 1. Times
    // 10000 it is 8192000000, whose low 32 bits read as signed are -397934592, or -6072 units. The
    // product is made in 64 bits so that the test's own sum does not overflow; the row's minus
    // then turns it into 6072 eastward.
    const double wrapped = double(int32_t(uint32_t(int64_t{10000} * 819200))) / FRACUNIT;
    const struct
    {
        const char* what;
        By by;
        int damage;
        int32_t mass;
        bool saw, noclip;
        // Damage times 12.5 over mass, negative for west: 30 * 12.5 / 100 = 3.75, and 0.9375 at a
        // mass of 400.
        double momx; // map units per tic
    } cases[] = {
        {"away from the shooter", By::Enemy, 30, 100, false, false, -3.75},
        {"heavier, less", By::Enemy, 30, 400, false, false, -0.9375},
        {"a patched mass of 0 counts as 1", By::Enemy, 30, 0, false, false, -375},
        {"the push keeps its low 32 bits", By::Enemy, 10000, 1, false, false, -wrapped},
        {"not by the saw's user", By::Enemy, 30, 100, true, false, 0},
        {"not through no-clipping", By::Enemy, 30, 100, false, true, 0},
        {"not without something that hit", By::Nobody, 30, 100, false, false, 0},
    };
    // All tests share mobjinfo, so the player's mass is kept here and put back at the end. The
    // checks between are EXPECT, because a failed ASSERT would leave the test before the mass is
    // restored.
    const int32_t mass = mobjinfo[MT_PLAYER].mass;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        mobjinfo[MT_PLAYER].mass = c.mass;
        Meet(c.by);
        // The saw is recognised by the weapon the hitter holds, not by the kind of damage, which
        // is MOD_PISTOL here.
        if (c.saw) m_Bob->readyweapon = wp_chainsaw;
        if (c.noclip) Victim()->flags |= MF_NOCLIP;
        Hit(c.damage, MOD_PISTOL);
        // The tolerance grows with the push, to about 0.376 for 375, which leaves room for
        // fixed-point rounding in its direction.
        EXPECT_NEAR(Units(Victim()->momx), c.momx, std::abs(c.momx) / 1000 + 0.001);
        EXPECT_NEAR(Units(Victim()->momy), 0, std::abs(c.momx) / 1000 + 0.001);
    }
    mobjinfo[MT_PLAYER].mass = mass;
}

// A weak blow from far below, against a zombie it kills, tips it over toward the blow when the
// coin falls odd, with four times the push.
TEST_F(InteractionTest, AWeakBlowFromFarBelowMayTipTheVictimOverForward)
{
    const struct
    {
        const char* what;
        // The victim has to be more than 64 units above the hitter: 65 tips it over, 64 does not.
        int above; // map units over the hitter's feet
        // The damage has to exceed the health, so 15 against 10 counts and 15 against 15 does not;
        // 40 is already too strong a blow to tip anyone.
        int damage, health;
        bool oddCoin;
        // The zombie stands west of the hitter, so a plain push is 15 * 12.5 / 100 = 1.875
        // westward. Tipped over, it goes east, toward the hitter, with 4 * 1.875 = 7.5.
        double momx;
    } cases[] = {
        {"tipped over", 65, 15, 10, true, 7.5},
        {"the coin falls even", 65, 15, 10, false, -1.875},
        {"not high enough", 64, 15, 10, true, -1.875},
        {"not weak", 65, 40, 10, true, -5},
        {"not killing", 65, 15, 15, true, -1.875},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Meet(By::Enemy);
        AActor* zombie = Spawn(MT_POSSESSED, 300, 300);
        zombie->z += c.above * U;
        zombie->health = c.health;
        AActor* below = Spawn(MT_POSSESSED, 400, 300);
        // Set after both spawns and right before the hit, so that no draw made in between can move
        // the index and the coin is the one chosen.
        prndindex = IndexBeforeDraw(c.oddCoin);
        P_DamageMobj(zombie, below, below, c.damage, MOD_UNKNOWN);
        EXPECT_NEAR(Units(zombie->momx), c.momx, 0.01);
    }
}

// Takes an action out of the state machine while it lives.
class WithoutAction
{
public:
    // std::exchange saves the pointer and empties the table's slot in one step, so a state that
    // names this action then has none to run.
    explicit WithoutAction(actionnum_t action)
        : m_Action(action), m_Saved(std::exchange(mobjactions[action], nullptr))
    {
    }
    // Runs on each way out of the scope, a failed ASSERT included, so later tests find the shared
    // table whole.
    ~WithoutAction() { mobjactions[m_Action] = m_Saved; }
    // A copy would put the action back a second time, perhaps while another guard still has to
    // keep it out.
    WithoutAction(const WithoutAction&) = delete;
    WithoutAction& operator=(const WithoutAction&) = delete;

private:
    actionnum_t m_Action;
    actionf_t m_Saved;
};

TEST_F(InteractionTest, AMonsterFeelsPainByItsOwnDrawAndTurnsOnWhoIsToBlame)
{
    // Entering the chase would run its first step at once; the chase is tested on its own.
    const WithoutAction noChase(ACT_Chase);
    const int painchance = mobjinfo[MT_POSSESSED].painchance;
    const struct
    {
        const char* what;
        bool pained;
        // A value above 0 means the monster is still busy with an earlier attacker: it loses
        // health but keeps its target.
        int32_t threshold;
        bool vileHits;
        bool retargets;
    } cases[] = {
        {"in pain", true, 0, false, true},
        {"unmoved", false, 0, false, true},
        {"still set on an earlier attacker", false, 50, false, false},
        {"never at an arch-vile", false, 0, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Meet(By::Enemy);
        AActor* zombie = Spawn(MT_POSSESSED, 300, 300);
        // High enough to survive the 10 points, so that pain and retargeting are reached instead
        // of the kill.
        zombie->health = 1000;
        zombie->threshold = c.threshold;
        zombie->target = Victim()->self;
        // The zombie draws from its own index, not from the play generator, so this is the index
        // that has to be set to choose between pain and none.
        zombie->rndindex = IndexBeforeDrawBelow(painchance, c.pained);
        const int draw = rndtable[uint8_t(zombie->rndindex + 1)];
        // Makes the zombie known to Alice and not to Bob, on which the checks of the target
        // message below depend.
        SV_CheckActorVisibility(*m_Alice, zombie);
        AActor* hitter = c.vileHits ? Spawn(3, 600, 300) : m_Bob->mo.get();
        // Must come after the hitter is spawned and the zombie introduced, as both may put
        // messages of their own into the streams.
        ClearStreams();
        P_DamageMobj(zombie, hitter, hitter, 10, MOD_PISTOL);
        EXPECT_EQ(zombie->health, 990);
        // New health and the pain draw go to everybody, Bob included, although the zombie was not
        // made known to him.
        for (const player_t& player : players)
            EXPECT_EQ(CS_Only<TcActorDamage>(CS_Reliable(player)),
                      (std::vector<TcActorDamage>{{uint16_t(zombie->netid), 990, uint8_t(draw)}}));
        EXPECT_EQ((zombie->flags & MF_JUSTHIT) != 0, c.pained);
        const mobjinfo_t& info = mobjinfo[MT_POSSESSED];
        // Pain wins over the chase: in the first row the zombie takes a new target and still
        // stands in its pain state. With neither it stays in its spawn state.
        const int32_t state = c.pained      ? info.painstate
                              : c.retargets ? info.seestate
                                            : info.spawnstate;
        EXPECT_EQ(zombie->state, &states[state]);
        EXPECT_EQ(zombie->reactiontime, 0);
        EXPECT_EQ(zombie->target.get(), c.retargets ? hitter : Victim());
        // Alice, the old target, is remembered when the zombie turns on Bob; without a new target
        // nothing is written.
        EXPECT_EQ(zombie->lastenemy.get(), c.retargets ? Victim() : nullptr);
        // A new target sets the threshold afresh, which then holds off the next change in the way
        // the row with 50 shows.
        EXPECT_EQ(zombie->threshold, c.retargets ? BASETHRESHOLD : c.threshold);
        // Only who knows the zombie hears whom it hunts.
        const std::vector<TcActorTarget> told =
            c.retargets
                ? std::vector<TcActorTarget>{{uint16_t(zombie->netid), uint16_t(hitter->netid)}}
                : std::vector<TcActorTarget>{};
        EXPECT_EQ(CS_Only<TcActorTarget>(CS_Reliable(*m_Alice)), told);
        EXPECT_TRUE(CS_Only<TcActorTarget>(CS_Reliable(*m_Bob)).empty());
    }
}

TEST_F(InteractionTest, AChargeEndsAtTheHitWithoutPainAndNothingIsHurtTwice)
{
    Meet(By::Enemy);
    AActor* skull = Spawn(MT_SKULL, 300, 300);
    skull->flags |= MF_SKULLFLY;
    skull->momx = skull->momy = skull->momz = 20 * U;
    // With no inflictor there is no push, so any momentum left afterwards could only come from the
    // charge itself.
    P_DamageMobj(skull, nullptr, nullptr, 10, MOD_UNKNOWN);
    EXPECT_EQ(skull->momx, 0);
    EXPECT_EQ(skull->momy, 0);
    EXPECT_EQ(skull->momz, 0);
    EXPECT_EQ(skull->flags & MF_JUSTHIT, 0u) << "a lost soul's pain chance is 256";
    EXPECT_EQ(skull->health, 90);

    // The dead and the unshootable take nothing.
    AActor* barrel = Spawn(30, 400, 300);
    barrel->flags &= ~MF_SHOOTABLE;
    P_DamageMobj(barrel, nullptr, nullptr, 10, MOD_UNKNOWN);
    EXPECT_EQ(barrel->health, mobjinfo[30].spawnhealth);
    // This blow kills Alice. The streams are then emptied and her deaths read, so the same blow on
    // the corpse must neither add a death nor send anything.
    P_DamageMobj(Victim(), nullptr, nullptr, 10000, MOD_SUICIDE);
    ClearStreams();
    const int deaths = m_Alice->deathcount;
    P_DamageMobj(Victim(), nullptr, nullptr, 10000, MOD_SUICIDE);
    EXPECT_EQ(m_Alice->deathcount, deaths);
    EXPECT_TRUE(CS_Reliable(*m_Bob).empty());
}

TEST_F(InteractionTest, AKilledMonsterBecomesACorpseAndDropsWhatItCarried)
{
    const struct
    {
        const char* what;
        int32_t type;
        // Enough to kill, but not to gib unless the row says so; the lost soul ends in its plain
        // death state even at 1000.
        int damage;
        int32_t dropped; // -1 for nothing
        bool gibbed;
        bool floats; // keeps MF_NOGRAVITY
    } cases[] = {
        {"a zombie drops a clip", MT_POSSESSED, 25, MT_CLIP, false, false},
        {"overkill gibs it", MT_POSSESSED, 1000, MT_CLIP, true, false},
        {"a guard in grey drops a clip", MT_WOLFSS, 60, MT_CLIP, false, false},
        {"a sergeant drops a shotgun", MT_SHOTGUY, 40, MT_SHOTGUN, false, false},
        {"a gunner drops a chaingun", MT_CHAINGUY, 80, MT_CHAINGUN, false, false},
        {"an imp drops nothing", MT_TROOP, 70, -1, false, false},
        {"a lost soul stays up", MT_SKULL, 1000, -1, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Meet(By::Enemy);
        AActor* monster = Spawn(c.type, 300, 300);
        // Entering the tid in the hash lets the test see that death both clears the number and
        // takes the actor out of the lookup.
        monster->tid = 7;
        monster->AddToHash();
        // Read before the hit, because death cuts the height to a quarter.
        const fixed_t height = monster->height;
        // The hit draws from the monster's own index before the kill is told, the death state
        // after.
        const uint8_t toldIndex = uint8_t(monster->rndindex + 1);
        // Alice comes to know the monster and Bob does not, so the kill message can be seen to
        // reach one and not the other. Clearing the streams afterwards drops the introduction.
        SV_CheckActorVisibility(*m_Alice, monster);
        ClearStreams();
        AActor* bob = m_Bob->mo.get();
        P_DamageMobj(monster, bob, bob, c.damage, MOD_PISTOL);

        EXPECT_EQ(monster->flags & (MF_SHOOTABLE | MF_FLOAT | MF_SKULLFLY), 0u);
        EXPECT_EQ(monster->flags & (MF_CORPSE | MF_DROPOFF), MF_CORPSE | MF_DROPOFF);
        EXPECT_EQ((monster->flags & MF_NOGRAVITY) != 0, c.floats);
        EXPECT_EQ(monster->height, height >> 2);
        EXPECT_EQ(monster->tid, 0);
        EXPECT_EQ(AActor::FindByTID(nullptr, 7), nullptr);
        const mobjinfo_t& info = mobjinfo[c.type];
        const state_t& death = states[c.gibbed ? info.xdeathstate : info.deathstate];
        EXPECT_EQ(monster->state, &death);
        // The first death state may be shortened at random but keeps at least 1 tic. The max below
        // covers a state whose own count is less than 1, where the range shrinks to exactly 1.
        EXPECT_GE(monster->tics, 1);
        EXPECT_LE(monster->tics, std::max(death.tics, 1));
        // The kill goes only to who knows the monster, with where it fell.
        EXPECT_EQ(CS_Only<TcKillActor>(CS_Reliable(*m_Alice)),
                  (std::vector<TcKillActor>{{uint16_t(bob->netid), uint16_t(monster->netid),
                                             uint16_t(bob->netid), int16_t(monster->health),
                                             MOD_PISTOL}}));
        // Where it fell goes by the unreliable stream, the kill itself by the reliable one, so
        // each is looked for in its own.
        EXPECT_EQ(CS_Only<TcActorPosition>(CS_Unreliable(*m_Alice)),
                  (std::vector<TcActorPosition>{
                      {uint16_t(monster->netid), toldIndex, monster->x, monster->y, monster->z}}));
        EXPECT_TRUE(CS_Only<TcKillActor>(CS_Reliable(*m_Bob)).empty());
        const std::vector<AActor*> drops =
            c.dropped < 0 ? std::vector<AActor*>{} : LF_ActorsOfType(c.dropped);
        // The search covers the whole map, so a count of 1 also needs a map without such items of
        // its own and the last row's drop removed by Meet.
        ASSERT_EQ(drops.size(), c.dropped < 0 ? 0u : 1u);
        if (c.dropped < 0) continue;
        EXPECT_EQ(drops[0]->x, monster->x);
        EXPECT_EQ(drops[0]->y, monster->y);
        EXPECT_EQ(drops[0]->z, drops[0]->floorz);
        EXPECT_NE(drops[0]->flags & MF_DROPPED, 0u);
        // Fatal, since back() on an empty list is undefined. The item has to be the newest entry
        // in Alice's queue of things to be introduced.
        ASSERT_FALSE(m_Alice->pending_introductions.empty());
        EXPECT_EQ(m_Alice->pending_introductions.back().get(), drops[0]);
    }
}

TEST_F(InteractionTest, MonsterKillsCountOutsideDeathmatchAndLostSoulsAlways)
{
    const struct
    {
        const char* what;
        const char* deathmatch;
        int32_t type;
        // Goes into the level time before the kill; at 0, a level's first tic, the kill is not
        // counted.
        int32_t time;
        int32_t killcount;
    } cases[] = {
        {"a zombie in cooperative play", "0", MT_POSSESSED, 100, 1},
        {"not on a level's first tic", "0", MT_POSSESSED, 0, 0},
        {"not in deathmatch", "1", MT_POSSESSED, 100, 0},
        {"a lost soul in deathmatch", "1", MT_SKULL, 100, 1},
        {"a barrel is no kill", "0", 30, 100, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Set(deathmatch, c.deathmatch);
        Meet(By::TeamMate);
        LevelState.time = c.time;
        AActor* monster = Spawn(c.type, 300, 300);
        AActor* bob = m_Bob->mo.get();
        P_DamageMobj(monster, bob, bob, 1000, MOD_PISTOL);
        EXPECT_EQ(m_Bob->killcount, c.killcount);
        // The score shown outside deathmatch is the kills.
        const std::vector<TcPlayerScore> told =
            c.killcount == 0
                ? std::vector<TcPlayerScore>{}
                : std::vector<TcPlayerScore>{
                      {m_Bob->number, int16_t(c.deathmatch[0] == '0' ? c.killcount : 0), 0, 0}};
        // In deathmatch the lost soul raises killcount to 1, yet the message carries 0, as the
        // score shown there is frags. A kill that is not counted sends no score.
        for (const player_t& player : players)
            EXPECT_EQ(CS_Only<TcPlayerScore>(CS_Reliable(player)), told);
    }
}

namespace
{
struct ScoreCase
{
    const char* what;
    const char* deathmatch;
    const char* teamplay;
    By by;
    int mod;
    // A level time of 0 keeps the killer's frag and the obituary away, but not the frag lost by a
    // death without a killer.
    int32_t time;
    // Afterwards: Alice's frags and deaths, Bob's frags, the blue and red team scores, and the
    // obituary on the console ("" for none).
    int32_t aliceFrags, aliceDeaths, bobFrags, blue, red;
    const char* obituary;
};

// Dying by one's own hand or the world's takes 1 from Alice, and with team play 1 from blue too. A
// kill gives Bob 1, and with team play red 1 as well; killing a team mate there costs Bob 1 and
// blue 1 instead. In cooperative play Bob gains 1 and loses 2, which makes -1. Alice's deaths rise
// by 1 in each row.
const ScoreCase SCORE_CASES[] = {
    {"a frag for the killer", "1", "0", By::Enemy, MOD_PISTOL, 100, 0, 1, 1, 0, 0,
     "Alice was picked off by Bob\n"},
    {"without team play a team mate is an enemy", "1", "0", By::TeamMate, MOD_SHOTGUN, 100, 0, 1, 1,
     0, 0, "Alice ate a shotgun blast from Bob\n"},
    {"one's own rocket costs a frag", "1", "0", By::Self, MOD_ROCKET, 100, -1, 1, 0, 0, 0,
     "Alice stepped in front of his own rocket.\n"},
    {"a death without a killer costs a frag", "1", "0", By::Nobody, MOD_CRUSH, 100, -1, 1, 0, 0, 0,
     "Alice was flattened.\n"},
    {"an enemy's frag scores for his team", "1", "1", By::Enemy, MOD_CHAINGUN, 100, 0, 1, 1, 0, 1,
     "Alice was cut to ribbons by Bob\n"},
    {"killing a team mate costs a frag and a team point", "1", "1", By::TeamMate, MOD_CHAINSAW, 100,
     0, 1, -1, -1, 0, "Alice was carved up by Bob\n"},
    {"one's own blast costs the team too", "1", "1", By::Self, MOD_R_SPLASH, 100, -1, 1, 0, -1, 0,
     "Alice was caught in his own blast.\n"},
    {"so does a death without a killer", "1", "1", By::Nobody, MOD_LAVA, 100, -1, 1, 0, -1, 0,
     "Alice went for a swim in the lava.\n"},
    {"a level's first tic scores no frag", "1", "0", By::Enemy, MOD_TELEFRAG, 0, 0, 1, 0, 0, 0, ""},
    {"but a death without a killer still costs one", "1", "0", By::Nobody, MOD_CRUSH, 0, -1, 1, 0,
     0, 0, ""},
    // The frag for the kill goes again with the obituary's two for friendly fire.
    {"every kill in cooperative play is friendly fire", "0", "0", By::TeamMate, MOD_PISTOL, 100, 0,
     1, -1, 0, 0, "Bob shot a teammate\n"},
};
} // namespace

TEST_F(InteractionTest, AKilledPlayerScoresByWhoKilledHimAndEverybodyIsTold)
{
    for (const ScoreCase& c : SCORE_CASES)
    {
        SCOPED_TRACE(c.what);
        Set(deathmatch, c.deathmatch);
        Set(teamplay, c.teamplay);
        Meet(c.by);
        // The team scores are global and outlive Meet, so without this a row would add to the last
        // one's.
        std::fill(std::begin(teamscore), std::end(teamscore), 0);
        LevelState.time = c.time;
        // The friendly-fire text is chosen by the next play draw: 8, the first of four.
        prndindex = 0;
        // Opened after Meet, so that the text compared is what the kill prints and nothing from
        // the players joining.
        ConsoleCapture console;
        Hit(10000, c.mod);
        EXPECT_EQ(console.Text(), c.obituary);
        EXPECT_EQ(m_Alice->fragcount, c.aliceFrags);
        EXPECT_EQ(m_Alice->deathcount, c.aliceDeaths);
        EXPECT_EQ(m_Bob->fragcount, c.bobFrags);
        EXPECT_EQ(teamscore[BLUE], c.blue);
        EXPECT_EQ(teamscore[RED], c.red);

        // Dead, lying down, the weapon going down, reborn by himself a minute later.
        EXPECT_EQ(m_Alice->playerstate, PST_DEAD);
        EXPECT_EQ(m_Alice->respawn_time, c.time + RESPAWN_DELAY_TICS);
        EXPECT_EQ(Victim()->flags & (MF_SOLID | MF_SHOOTABLE), 0u);
        EXPECT_NE(Victim()->flags & MF_CORPSE, 0u);
        // Looked up by the weapon she holds, so the check does not depend on which one a new
        // player starts with.
        EXPECT_EQ(m_Alice->psprites[ps_weapon].state,
                  &states[weaponinfo[m_Alice->readyweapon].downstate]);

        // Everybody's latest word on each score: frags in deathmatch, kills otherwise.
        const bool frags = c.deathmatch[0] == '1';
        for (const player_t& record : players)
        {
            const std::vector<TcPlayerScore> scores = CS_Only<TcPlayerScore>(CS_Reliable(record));
            // Fatal, because back() below needs at least one message. The last one is compared, as
            // a score may be sent again while the kill is still being reckoned.
            ASSERT_FALSE(scores.empty());
            EXPECT_EQ(scores.back(),
                      (TcPlayerScore{m_Alice->number, int16_t(frags ? c.aliceFrags : 0),
                                     int16_t(c.aliceDeaths), 0}));
        }
    }
}

TEST_F(InteractionTest, TheFragLimitEndsTheLevel35TicsAfterTheWinningFrag)
{
    const struct
    {
        const char* what;
        const char* fraglimit;
        const char* fragexitswitch;
        const char* teamplay;
        // The hit adds 1, so 1 + 1 reaches a limit of 2 and misses 3. The row with limit 0 starts
        // at -1: Bob lands on exactly 0 and would win if 0 were taken as a limit.
        int32_t bobBefore;
        int tics; // after which the level ends, 0 for never
        const char* announcement;
    } cases[] = {
        {"the winning frag", "2", "0", "0", 1, LEVEL_END_DELAY,
         "Fraglimit hit.  Game won by Bob!\n"},
        {"a frag short", "3", "0", "0", 1, 0, ""},
        {"the frag-exit switch leaves it to the exit", "2", "1", "0", 1, 0, ""},
        {"a limit of 0 is no limit", "0", "0", "0", -1, 0, ""},
        {"a team reaching it wins at once", "1", "0", "1", 0, 1, "Fraglimit hit. RED team wins!\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The row before may have ended in intermission or left a countdown running, and either
        // would spoil this row's count of tics.
        GameState = GS_LEVEL;
        SV_ClearLevelEndCountdown();
        Set(fraglimit, c.fraglimit);
        Set(fragexitswitch, c.fragexitswitch);
        Set(teamplay, c.teamplay);
        Meet(By::Enemy);
        std::fill(std::begin(teamscore), std::end(teamscore), 0);
        m_Bob->fragcount = c.bobBefore;
        Hit(10000, MOD_PISTOL);
        // Opened after the hit to leave the obituary out, so the announcement has to come during
        // the tics run below.
        ConsoleCapture console;
        // Five tics past the delay, enough to notice a level that ends late or one that should
        // have gone on.
        const int ran = LEVEL_END_DELAY + 5;
        int endedAt = 0;
        // Stops at the first tic that brings the intermission. If none does, endedAt stays 0,
        // which is how the table writes a level that goes on.
        for (int tic = 1; tic <= ran && endedAt == 0; ++tic)
        {
            SV_ServerTic();
            if (GameState == GS_INTERMISSION) endedAt = tic;
        }
        EXPECT_EQ(endedAt, c.tics);
        EXPECT_EQ(console.Text(), c.announcement);
    }
}
