// Weapons on a built map: what each one fires, uses up and sounds like, raising and lowering,
// the switch away from an empty weapon in its fixed order, infinite ammunition, the melee
// weapons' hits and turns, the BFG's spray, and weapon tables patched with hostile values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "child_checks.h"
#include "client_streams.h"
#include "d_modwerks.h"
#include "d_player.h"
#include "damage_calls.h"
#include "dobject.h"
#include "dthinker.h"
#include "g_level.h"
#include "i_error.h"
#include "info.h"
#include "level_fixtures.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "s_sound.h"
#include "sv_cvars.h"
#include "sv_main.h"
#include "test_support.h"

namespace
{
constexpr fixed_t U = FRACUNIT;

// A hall whose east wall stands 400 units in front of the shooter's start.
const char* const WEAPON_MAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector hall rect=0,0,512,512\n";
// Off the blockmap's block edges, where a trace would miss an actor linked in the next block.
constexpr int16_t START_X = 112, START_Y = 300;

constexpr int32_t MT_POSSESSED = 1;
// Enough tics for the slowest firing (the super shotgun's reload) and a raise.
constexpr int MAX_TICS = 300;
// A target this hardy survives every hit of a test.
constexpr int32_t DURABLE_HEALTH = 100000;

const char* const WEAPON_SOUNDS[] = {
    "weapons/pistol", "weapons/shotgf",  "weapons/sshotf",  "weapons/sshoto",
    "weapons/sshotl", "weapons/sshotc",  "weapons/chngun",  "weapons/bfgf",
    "weapons/sawup",  "weapons/sawidle", "weapons/sawfull", "weapons/sawhit",
};

const std::string PATCH_HEADER = "Patch File for Modwerks v3.0\nVark version = 19\n"
                                 "Patch format = 6\n\n";

// Tics on which the shooter was heard.
int Noises;

class WeaponTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedInfiniteAmmo = infiniteammo.string;
        LF_StartMap(m_Dir, WEAPON_MAP);
        LevelState = {};
        S_ClearSounds();
        for (const char* name : WEAPON_SOUNDS)
            S_AddSound(name, -1);
        S_HashSounds();
        DC_StartRecording();
        Noises = 0;
        // Bodies point at their records, which must not move while a test runs.
        players.reserve(2);
        m_Shooter = &players.emplace_back();
        m_Shooter->number = 1;
        m_Shooter->playerstate = PST_REBORN;
        mapthing2_t start{};
        start.x = START_X;
        start.y = START_Y;
        start.type = 1;
        P_SpawnPlayer(*m_Shooter, start);
        m_Body = m_Shooter->mo.get();
        m_Listener = &players.emplace_back();
        m_Listener->number = 2;
        m_Listener->playerstate = PST_LIVE;
    }

    void TearDown() override
    {
        DC_StopRecording();
        S_ClearSounds();
        LF_ClearWorld();
        LevelState = {};
        infiniteammo.ForceSet(m_SavedInfiniteAmmo.c_str());
    }

    pspdef_t& Weapon() { return m_Shooter->psprites[ps_weapon]; }
    bool Ready() { return Weapon().state != nullptr && Weapon().state->action == ACT_WeaponReady; }

    void Tic()
    {
        P_MovePsprites(*m_Shooter);
        CountNoise();
        ++LevelState.time;
    }

    // A firing is heard where it is made: the shooter's sector names the shooter as what
    // monsters there would hunt. Cleared again, so the next firing shows.
    void CountNoise()
    {
        const AActor* body = m_Shooter->mo.get();
        if (body == nullptr) return;
        szp<AActor>& heard = body->subsector->sector->soundtarget;
        if (heard.get() == nullptr) return;
        EXPECT_EQ(heard.get(), body);
        ++Noises;
        heard.reset();
    }

    // Runs tics until the weapon is ready again; false when it never was.
    bool UntilReady()
    {
        for (int tic = 0; tic < MAX_TICS; ++tic)
        {
            Tic();
            if (Ready()) return true;
        }
        return false;
    }

    // Takes the weapon in hand and raises it, with nothing heard or hurt so far.
    void Equip(int32_t weapon)
    {
        m_Shooter->weaponowned[weapon] = 1;
        m_Shooter->readyweapon = weapon;
        P_SetupPsprites(*m_Shooter);
        ASSERT_TRUE(UntilReady());
        Forget();
    }

    void Forget()
    {
        SZ_Clear(m_Listener->client.unreliable);
        DamageCalls.clear();
        Noises = 0;
    }

    // One press of the attack button: held until the weapon fires, then the weapon finishes.
    bool FireOnce()
    {
        const int noises = Noises;
        m_Shooter->cmd.buttons = BT_ATTACK;
        for (int tic = 0; Noises == noises && tic < MAX_TICS; ++tic)
            Tic();
        m_Shooter->cmd.buttons = 0;
        return UntilReady();
    }

    // The names of the sounds the listener was sent about the shooter's body, in order.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> names;
        for (const TcActorSound& sound : CS_Only<TcActorSound>(CS_Unreliable(*m_Listener)))
        {
            EXPECT_EQ(sound.netid, m_Body->netid);
            EXPECT_EQ(sound.channel, CHAN_WEAPON);
            names.emplace_back(S_SoundInfo(sound.sound)->name);
        }
        return names;
    }

    TempDir m_Dir;
    player_t* m_Shooter = nullptr;
    player_t* m_Listener = nullptr;
    AActor* m_Body = nullptr;
    std::string m_SavedInfiniteAmmo;
};

struct FiringCase
{
    const char* what;
    int32_t weapon;
    int32_t ammo; // type, or am_noammo
    int32_t before, after;
    std::vector<std::string> heard;
    int32_t spawned; // the type one firing leaves, 0 for none
    size_t count;
};

// Nothing stands between the shooter and the wall: bullets leave puffs on it, missiles fly.
const FiringCase FIRING_CASES[] = {
    {"fist: the wall is out of reach", wp_fist, am_noammo, 0, 0, {}, MT_PUFF, 0},
    {"pistol", wp_pistol, am_clip, 20, 19, {"weapons/pistol"}, MT_PUFF, 1},
    {"shotgun", wp_shotgun, am_shell, 20, 19, {"weapons/shotgf"}, MT_PUFF, 7},
    {"chaingun: two bullets a press",
     wp_chaingun,
     am_clip,
     20,
     18,
     {"weapons/chngun", "weapons/chngun"},
     MT_PUFF,
     2},
    {"rocket launcher", wp_missile, am_misl, 20, 19, {}, MT_ROCKET, 1},
    {"plasma rifle", wp_plasma, am_cell, 100, 99, {}, MT_PLASMA, 1},
    {"BFG", wp_bfg, am_cell, 100, 60, {"weapons/bfgf"}, MT_BFG, 1},
    {"chainsaw: two cuts into the air, then it idles",
     wp_chainsaw,
     am_noammo,
     0,
     0,
     {"weapons/sawfull", "weapons/sawfull", "weapons/sawidle"},
     MT_PUFF,
     0},
    {"super shotgun: fire, open, load, close",
     wp_supershotgun,
     am_shell,
     20,
     18,
     {"weapons/sshotf", "weapons/sshoto", "weapons/sshotl", "weapons/sshotc"},
     MT_PUFF,
     20},
};

TEST_F(WeaponTest, EveryWeaponUsesItsAmmunitionAndLeavesItsTraces)
{
    for (const FiringCase& c : FIRING_CASES)
    {
        SCOPED_TRACE(c.what);
        std::fill(std::begin(m_Shooter->ammo), std::end(m_Shooter->ammo), 0);
        if (c.ammo != am_noammo) m_Shooter->ammo[c.ammo] = c.before;
        ASSERT_NO_FATAL_FAILURE(Equip(c.weapon));
        const size_t before = LF_ActorsOfType(c.spawned).size();
        ASSERT_TRUE(FireOnce());
        if (c.ammo != am_noammo)
        {
            EXPECT_EQ(m_Shooter->ammo[c.ammo], c.after);
        }
        EXPECT_EQ(Heard(), c.heard);
        EXPECT_EQ(LF_ActorsOfType(c.spawned).size() - before, c.count);
        EXPECT_EQ(Noises, 1) << "one noise per firing";
        EXPECT_TRUE(DamageCalls.empty()) << "nothing to hurt";
        EXPECT_EQ(m_Shooter->readyweapon, c.weapon);
    }
}

// A button held since before the weapon came up fires the guns at once, but the rocket launcher
// and the BFG only on a new press; once firing, every weapon fires again while it is held.
TEST_F(WeaponTest, TheRocketLauncherAndTheBFGWaitForANewPressWhenRaised)
{
    const struct
    {
        int32_t weapon;
        int32_t ammo;
        bool firesAtOnce;
    } cases[] = {
        {wp_pistol, am_clip, true},
        {wp_chaingun, am_clip, true},
        {wp_missile, am_misl, false},
        {wp_bfg, am_cell, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.weapon);
        m_Shooter->ammo[c.ammo] = 200;
        m_Shooter->weaponowned[c.weapon] = 1;
        m_Shooter->readyweapon = c.weapon;
        m_Shooter->attackdown = 1;
        m_Shooter->cmd.buttons = BT_ATTACK;
        P_SetupPsprites(*m_Shooter);
        Forget();
        for (int tic = 0; tic < 30; ++tic)
            Tic();
        EXPECT_EQ(Noises > 0, c.firesAtOnce);

        m_Shooter->cmd.buttons = 0;
        ASSERT_TRUE(UntilReady());
        Tic();
        Forget();
        m_Shooter->cmd.buttons = BT_ATTACK;
        for (int tic = 0; tic < 60; ++tic)
            Tic();
        EXPECT_GE(Noises, 2) << "held, it fires again";
        m_Shooter->cmd.buttons = 0;
        ASSERT_TRUE(UntilReady());
    }
}

TEST_F(WeaponTest, OnlyTheFirstBulletOfABurstIsAccurate)
{
    m_Shooter->ammo[am_clip] = 50;
    ASSERT_NO_FATAL_FAILURE(Equip(wp_pistol));
    m_Shooter->cmd.buttons = BT_ATTACK;
    // An accurate shot draws only its damage from the body's own index; a spread one two more.
    std::vector<int> draws;
    uint8_t index = m_Body->rndindex;
    for (int tic = 0; tic < 60; ++tic)
    {
        Tic();
        if (m_Body->rndindex == index) continue;
        draws.push_back(uint8_t(m_Body->rndindex - index));
        index = m_Body->rndindex;
    }
    ASSERT_GE(draws.size(), 3u);
    EXPECT_EQ(draws[0], 1);
    for (size_t i = 1; i < draws.size(); ++i)
        EXPECT_EQ(draws[i], 3) << "shot " << i;
    // The next shot of the burst may have started.
    EXPECT_GE(m_Shooter->refire, int(draws.size()) - 1);
}

struct FallbackCase
{
    const char* what;
    int32_t inHand;
    std::vector<int32_t> owned;
    int32_t ammo[NUMAMMO]; // clip, shell, cell, misl
    bool infinite;
    bool fires;
    int32_t next; // the weapon raised when it does not fire
};

const FallbackCase FALLBACK_CASES[] = {
    {"an empty pistol falls back on the fist", wp_pistol, {}, {0, 0, 0, 0}, false, false, wp_fist},
    {"the plasma rifle comes first",
     wp_pistol,
     {wp_plasma, wp_chaingun},
     {0, 0, 1, 0},
     false,
     false,
     wp_plasma},
    {"the super shotgun needs three shells",
     wp_pistol,
     {wp_supershotgun, wp_shotgun},
     {0, 3, 0, 0},
     false,
     false,
     wp_supershotgun},
    {"with two shells the shotgun is taken",
     wp_pistol,
     {wp_supershotgun, wp_shotgun},
     {0, 2, 0, 0},
     false,
     false,
     wp_shotgun},
    {"the chaingun before the shotgun",
     wp_missile,
     {wp_chaingun, wp_shotgun},
     {1, 1, 0, 0},
     false,
     false,
     wp_chaingun},
    {"the pistol need not be owned", wp_shotgun, {}, {1, 0, 0, 0}, false, false, wp_pistol},
    {"the chainsaw before the rocket launcher",
     wp_shotgun,
     {wp_chainsaw, wp_missile},
     {0, 0, 0, 5},
     false,
     false,
     wp_chainsaw},
    {"the rocket launcher before the BFG",
     wp_shotgun,
     {wp_missile, wp_bfg},
     {0, 0, 0, 5},
     false,
     false,
     wp_missile},
    {"the BFG needs more than 40 cells", wp_missile, {wp_bfg}, {0, 0, 41, 0}, false, false, wp_bfg},
    {"an owned weapon without ammunition is passed over",
     wp_missile,
     {wp_plasma, wp_bfg},
     {0, 0, 0, 0},
     false,
     false,
     wp_fist},
    {"39 cells do not fire the BFG", wp_bfg, {wp_plasma}, {0, 0, 39, 0}, false, false, wp_plasma},
    {"40 cells do", wp_bfg, {}, {0, 0, 40, 0}, false, true, 0},
    {"infinite ammunition still needs a bullet", wp_pistol, {}, {0, 0, 0, 0}, true, false, wp_fist},
    {"the fist needs none", wp_fist, {}, {0, 0, 0, 0}, false, true, 0},
};

TEST_F(WeaponTest, AnEmptyWeaponIsSwappedInTheFixedOrder)
{
    for (const FallbackCase& c : FALLBACK_CASES)
    {
        SCOPED_TRACE(c.what);
        infiniteammo.ForceSet(c.infinite ? "1" : "0");
        std::fill(std::begin(m_Shooter->weaponowned), std::end(m_Shooter->weaponowned), 0);
        m_Shooter->weaponowned[wp_fist] = 1;
        for (const int32_t weapon : c.owned)
            m_Shooter->weaponowned[weapon] = 1;
        std::copy(std::begin(c.ammo), std::end(c.ammo), m_Shooter->ammo);
        ASSERT_NO_FATAL_FAILURE(Equip(c.inHand));
        m_Shooter->cmd.buttons = BT_ATTACK;
        Tic();
        m_Shooter->cmd.buttons = 0;
        EXPECT_EQ(Noises, c.fires ? 1 : 0);
        if (c.fires)
        {
            EXPECT_EQ(m_Shooter->pendingweapon, wp_nochange);
            continue;
        }
        EXPECT_EQ(m_Shooter->pendingweapon, c.next);
        // Lowered, then the next one raised.
        ASSERT_TRUE(UntilReady());
        EXPECT_EQ(m_Shooter->readyweapon, c.next);
        EXPECT_EQ(Weapon().sy, WEAPONTOP);
    }
}

TEST_F(WeaponTest, InfiniteAmmunitionFiresForeverOnOneBullet)
{
    infiniteammo.ForceSet("1");
    m_Shooter->ammo[am_clip] = 1;
    ASSERT_NO_FATAL_FAILURE(Equip(wp_pistol));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(FireOnce());
    EXPECT_EQ(m_Shooter->ammo[am_clip], 1);
    EXPECT_EQ(Noises, 5);
    EXPECT_EQ(Heard().size(), 5u);

    infiniteammo.ForceSet("0");
    ASSERT_TRUE(FireOnce());
    EXPECT_EQ(m_Shooter->ammo[am_clip], 0);
    // The empty pistol goes down and the fist comes up.
    m_Shooter->cmd.buttons = BT_ATTACK;
    Tic();
    m_Shooter->cmd.buttons = 0;
    ASSERT_TRUE(UntilReady());
    EXPECT_EQ(m_Shooter->readyweapon, wp_fist);
}

TEST_F(WeaponTest, ASwitchLowersTheWeaponThenRaisesThePendingOne)
{
    ASSERT_TRUE(UntilReady());
    m_Shooter->weaponowned[wp_shotgun] = 1;
    m_Shooter->pendingweapon = wp_shotgun;
    Tic();
    EXPECT_EQ(Weapon().state, &states[weaponinfo[wp_pistol].downstate]);
    int tics = 1;
    while (m_Shooter->readyweapon == wp_pistol && tics < MAX_TICS)
        Tic(), ++tics;
    // 6 units a tic from the top to the bottom.
    EXPECT_EQ(tics, 16);
    EXPECT_EQ(Weapon().state, &states[weaponinfo[wp_shotgun].upstate]);
    EXPECT_EQ(Weapon().sy, WEAPONBOTTOM - RAISESPEED);
    ASSERT_TRUE(UntilReady());
    EXPECT_EQ(m_Shooter->readyweapon, wp_shotgun);
    EXPECT_EQ(m_Shooter->pendingweapon, wp_nochange);
}

TEST_F(WeaponTest, ADeadPlayersWeaponStaysDownAndADyingOnesGoesOff)
{
    const struct
    {
        const char* what;
        uint8_t playerstate;
        bool off;
    } cases[] = {
        {"dead: it stays at the bottom", PST_DEAD, false},
        {"out of health but not yet dead: it is turned off", PST_LIVE, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Equip(wp_pistol));
        m_Shooter->health = 0;
        m_Shooter->playerstate = c.playerstate;
        P_DropWeapon(*m_Shooter);
        for (int tic = 0; tic < 40; ++tic)
            Tic();
        EXPECT_EQ(Weapon().state == nullptr, c.off);
        if (!c.off)
        {
            EXPECT_EQ(Weapon().state, &states[weaponinfo[wp_pistol].downstate]);
            EXPECT_EQ(Weapon().sy, WEAPONBOTTOM);
        }
        EXPECT_EQ(m_Shooter->readyweapon, wp_pistol);
        m_Shooter->health = 100;
        m_Shooter->playerstate = PST_LIVE;
    }
}

struct MeleeCase
{
    const char* what;
    int32_t weapon;
    bool strength;
    int targetX, targetY; // a zombie, or x 0 for none
    angle_t turned;       // the body's angle afterwards, from facing east
    int mod;
    int lowest, highest; // damage
    std::vector<std::string> heard;
};

constexpr angle_t SAW_STEP = ANG90 / 20;

const MeleeCase MELEE_CASES[] = {
    {"a punch", wp_fist, false, 150, START_Y, 0, MOD_FIST, 2, 20, {}},
    {"a berserk punch", wp_fist, true, 150, START_Y, 0, MOD_FIST, 20, 200, {}},
    {"the saw pulls round a step at a time toward a target ahead",
     wp_chainsaw,
     false,
     150,
     START_Y,
     SAW_STEP,
     MOD_CHAINSAW,
     2,
     20,
     {"weapons/sawhit"}},
};

TEST_F(WeaponTest, MeleeHitsHurtAndTurnTheAttacker)
{
    for (const MeleeCase& c : MELEE_CASES)
    {
        SCOPED_TRACE(c.what);
        m_Shooter->powers[pw_strength] = c.strength ? 1 : 0;
        ASSERT_NO_FATAL_FAILURE(Equip(c.weapon));
        AActor* zombie = new AActor(c.targetX * U, c.targetY * U, ONFLOORZ, MT_POSSESSED);
        m_Body->angle = 0;
        // The first cut or punch of a press.
        m_Shooter->cmd.buttons = BT_ATTACK;
        for (int tic = 0; DamageCalls.empty() && tic < MAX_TICS; ++tic)
            Tic();
        m_Shooter->cmd.buttons = 0;
        ASSERT_EQ(DamageCalls.size(), 1u);
        const DamageCall& hit = DamageCalls[0];
        EXPECT_EQ(hit.target, zombie);
        EXPECT_EQ(hit.source, m_Body);
        EXPECT_EQ(hit.mod, c.mod);
        EXPECT_GE(hit.damage, c.lowest);
        EXPECT_LE(hit.damage, c.highest);
        EXPECT_EQ(m_Body->angle, c.turned);
        EXPECT_EQ(Heard(), c.heard);
        EXPECT_EQ((m_Body->flags & MF_JUSTATTACKED) != 0, c.weapon == wp_chainsaw);
        m_Body->flags &= ~MF_JUSTATTACKED;
        ASSERT_TRUE(UntilReady());
        zombie->Destroy();
    }
}

// The target stands due east of the saw's user.
TEST_F(WeaponTest, TheSawSnapsTowardATargetFarToTheSide)
{
    constexpr angle_t DEGREE = ANG90 / 90;
    const struct
    {
        const char* what;
        angle_t facing, after;
    } cases[] = {
        {"target 10 degrees to the left", angle_t(0) - 10 * DEGREE, angle_t(0) - ANG90 / 21},
        {"target 10 degrees to the right", 10 * DEGREE, ANG90 / 21},
        {"target a degree to the left", angle_t(0) - DEGREE, angle_t(0) - DEGREE + SAW_STEP},
        {"target a degree to the right", DEGREE, DEGREE - SAW_STEP},
    };
    AActor* zombie = new AActor(150 * U, START_Y * U, ONFLOORZ, MT_POSSESSED);
    // It outlasts every cut.
    zombie->health = DURABLE_HEALTH;
    ASSERT_NO_FATAL_FAILURE(Equip(wp_chainsaw));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Body->angle = c.facing;
        Forget();
        m_Shooter->cmd.buttons = BT_ATTACK;
        for (int tic = 0; DamageCalls.empty() && tic < MAX_TICS; ++tic)
            Tic();
        m_Shooter->cmd.buttons = 0;
        ASSERT_EQ(DamageCalls.size(), 1u);
        EXPECT_EQ(DamageCalls[0].target, zombie);
        EXPECT_EQ(m_Body->angle, c.after);
        ASSERT_TRUE(UntilReady());
    }
}

TEST_F(WeaponTest, TheBFGSprayHurtsWhatItsTracesFind)
{
    AActor* near = new AActor(300 * U, START_Y * U, ONFLOORZ, MT_POSSESSED);
    // It outlasts every trace that finds it.
    near->health = DURABLE_HEALTH;
    AActor* ball = new AActor(200 * U, START_Y * U, 32 * U, MT_BFG);
    ball->angle = 0;
    ball->target = m_Body->self;
    const uint8_t index = ball->rndindex;
    // The ball's death state reaches the spray through the actor actions.
    mobjactions[ACT_BFGSpray](ball);
    // The traces 2.25 degrees apart that meet the zombie 188 units away, within its 20 units.
    ASSERT_GE(DamageCalls.size(), 3u);
    EXPECT_EQ(LF_ActorsOfType(MT_EXTRABFG).size(), DamageCalls.size());
    uint8_t draw = index;
    for (const DamageCall& call : DamageCalls)
    {
        int damage = 0;
        for (int i = 0; i < 15; ++i)
            damage += (rndtable[++draw] & 7) + 1;
        EXPECT_EQ(call, (DamageCall{near, m_Body, m_Body, damage, MOD_BFG_SPLASH, 0}));
    }
    // A ball without a shooter sprays nothing.
    DamageCalls.clear();
    ball->target.reset();
    A_BFGSpray(ball);
    EXPECT_TRUE(DamageCalls.empty());
}

// -- Hostile tables

struct HostileCase
{
    const char* what;
    std::string patch;
    int32_t weapon;
    bool attack; // the button is held throughout
    bool raises; // the table makes a chain that runs away: the error stops it
    std::function<void(const player_t&)> check;
};

void ExpectFired(const player_t& player)
{
    EXPECT_GT(Noises, 0);
    EXPECT_LT(player.ammo[am_clip], 20);
}
void ExpectNothingMore(const player_t&) {}

const HostileCase HOSTILE_CASES[] = {
    {"a ready state that loops on itself in no time", "Frame 10\nDuration = 0\nNext frame = 10\n",
     wp_pistol, false, true, ExpectNothingMore},
    {"a firing state that is the ready state, in no time",
     "Weapon 1\nShooting frame = 10\nFrame 10\nDuration = 0\n", wp_pistol, true, true,
     ExpectNothingMore},
    {"the chaingun's second flash beyond the end of the table", "Weapon 3\nFiring frame = 1010\n",
     wp_chaingun, true, false, ExpectFired},
    {"a weapon that needs no ammunition fires on none", "Weapon 1\nAmmo type = 5\n", wp_pistol,
     true, false,
     [](const player_t& player)
     {
         EXPECT_GT(Noises, 1);
         EXPECT_EQ(player.ammo[am_clip], 0);
         EXPECT_EQ(player.readyweapon, wp_pistol);
     }},
    {"no raising state leaves the sprite off", "Weapon 1\nDeselect frame = 0\n", wp_pistol, true,
     false,
     [](const player_t& player)
     {
         EXPECT_EQ(Noises, 0);
         EXPECT_EQ(player.psprites[ps_weapon].state, nullptr);
     }},
    {"a ready state that ends the sprite", "Frame 10\nNext frame = 0\n", wp_pistol, false, false,
     [](const player_t& player) { EXPECT_EQ(player.psprites[ps_weapon].state, nullptr); }},
    {"offsets at the ends of the numbers",
     "Frame 12\nUnknown 1 = 2147483647\nUnknown 2 = -2147483648\n", wp_pistol, true, false,
     ExpectNothingMore},
    {"another weapon's firing frames", "Weapon 1\nShooting frame = 52\nFiring frame = 30\n",
     wp_pistol, true, false, ExpectFired},
};

TEST_F(WeaponTest, HostileWeaponTablesNeverCrash)
{
    for (const HostileCase& c : HOSTILE_CASES)
    {
        SCOPED_TRACE(c.what);
        ExpectChildPasses(
            [&]
            {
                D_ApplyPatchText(PATCH_HEADER + c.patch, "hostile", false);
                std::fill(std::begin(m_Shooter->ammo), std::end(m_Shooter->ammo), 0);
                m_Shooter->ammo[am_clip] = weaponinfo[c.weapon].ammo == am_clip ? 20 : 0;
                m_Shooter->weaponowned[c.weapon] = 1;
                m_Shooter->readyweapon = c.weapon;
                m_Shooter->cmd.buttons = c.attack ? BT_ATTACK : 0;
                Noises = 0;
                bool raised = false;
                try
                {
                    P_SetupPsprites(*m_Shooter);
                    for (int tic = 0; tic < MAX_TICS; ++tic)
                        Tic();
                }
                catch (const CRecoverableError& error)
                {
                    raised = true;
                    EXPECT_STREQ(error.GetMessage().c_str(),
                                 "P_SetMobjState: callstack depth exceeded bounds");
                }
                EXPECT_EQ(raised, c.raises);
                c.check(*m_Shooter);
            });
    }
}
} // namespace
