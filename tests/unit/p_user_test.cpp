// The player think on a small loaded map: walking and strafing, view height and bob, jumps and
// swimming, free look, weapon and use requests, powers, drowning, the death camera, rebirth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d_modwerks.h"
#include "d_player.h"
#include "damage_calls.h"
#include "dthinker.h"
#include "g_level.h"
#include "level_fixtures.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "p_user.h"
#include "sv_main.h"
#include "test_support.h"

namespace
{
// A room at floor 0 under a ceiling at 128, with a step of 16 units east of it.
const char* const MAP_DESCRIPTION = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,512\n"
                                    "sector step rect=512,0,768,512 floor=16\n";

constexpr int16_t START_X = 128, START_Y = 256;
// Must agree with the floor of the step sector in the map text.
constexpr fixed_t STEP_FLOOR = 16 * FRACUNIT;
// 2^32 / 72 rounded down. Eighteen of these fall 10 units short of ANG90, which decides how many
// steps the death camera's turn takes.
constexpr angle_t ANG5 = 0x038E38E3;

// The setting is made through its text form, so the number is converted first.
void SetCvar(cvar_t& var, int value)
{
    var.ForceSet(std::to_string(value).c_str());
}

// Each test starts with one live player on the small map, a zeroed LevelState and damage calls
// being recorded. The settings, LevelState and the player list are global, so TearDown restores or
// clears them. Most tests call P_PlayerThink alone, which leaves out the body's own movement and
// friction.
class PlayerThinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedFreelook = int(freelook.value);
        m_SavedAllowjump = int(allowjump.value);
        LF_StartMap(m_Dir, MAP_DESCRIPTION);
        LevelState = {};
        DC_StartRecording();
        // Bodies point at their records, which must not move while a test runs.
        players.reserve(4);
        // The address stays valid only because of the reserve above: up to four players fit before
        // the vector would move them.
        m_Player = &AddPlayer(START_X, START_Y);
        m_Body = m_Player->mo.get();
        ASSERT_NE(m_Body, nullptr);
    }

    void TearDown() override
    {
        DC_StopRecording();
        LF_ClearWorld();
        LevelState = {};
        SetCvar(freelook, m_SavedFreelook);
        SetCvar(allowjump, m_SavedAllowjump);
    }

    static player_t& AddPlayer(int16_t x, int16_t y, int16_t angle = 0)
    {
        player_t& player = players.emplace_back();
        // The number is the index in the list, so it is taken after the new entry is in place.
        player.number = static_cast<uint8_t>(players.size() - 1);
        player.playerstate = PST_REBORN;
        mapthing2_t start{};
        start.x = x;
        start.y = y;
        start.angle = angle;
        start.type = 1;
        P_SpawnPlayer(player, start);
        return player;
    }

    // One command's think followed by the body's own think, as the move intake runs them.
    void Tic()
    {
        P_PlayerThink(*m_Player);
        // The body is checked again, since the player's think may have left the player without
        // one.
        if (m_Player->mo.get() != nullptr) m_Player->mo->RunThink();
        // The clock moves last, so both thinks of a tic see the same time.
        ++LevelState.time;
    }

    TempDir m_Dir;
    player_t* m_Player = nullptr;
    AActor* m_Body = nullptr;
    int m_SavedFreelook = 0;
    int m_SavedAllowjump = 0;
};

// 12800 × 2048 >> 8 on an ordinary floor: 1.5625 units of thrust along the angle.
constexpr fixed_t WALK_THRUST = 0x19000;

TEST_F(PlayerThinkTest, OneForwardCommandGivesTheThrustAndMovesTheBodyByIt)
{
    m_Player->cmd.forwardmove = 12800;
    const fixed_t x0 = m_Body->x, y0 = m_Body->y;
    P_PlayerThink(*m_Player);
    // The tables hold 65535 and 25 for angle 0, so 102400 × 65535 / 65536 gives 102398 and 102400
    // × 25 / 65536 gives 39.
    EXPECT_EQ(m_Body->momx, FixedMul(WALK_THRUST, finecosine[0]));
    EXPECT_EQ(m_Body->momy, FixedMul(WALK_THRUST, finesine[0]));
    // The tables' cosine of 0 is just below one and their sine just above 0.
    EXPECT_EQ(m_Body->momx, 102398);
    EXPECT_EQ(m_Body->momy, 39);
    EXPECT_EQ(m_Body->state, &states[S_PLAY_RUN1]);

    // Saved before the body's think, which first moves by the momentum and then reduces it.
    const fixed_t momx = m_Body->momx, momy = m_Body->momy;
    m_Body->RunThink();
    EXPECT_EQ(m_Body->x, x0 + momx);
    EXPECT_EQ(m_Body->y, y0 + momy);
    // The floor's friction then slows it for the next tic.
    EXPECT_EQ(m_Body->momx, FixedMul(momx, ORIG_FRICTION));
}

struct ThrustCase
{
    const char* what;
    int16_t forwardmove, sidemove;
    angle_t angle;
    fixed_t momx, momy; // within the tables' rounding
};

// The tables' sine and cosine are off their ideal values by up to 25 in 65536: under 100 at
// these speeds.
constexpr fixed_t TABLE_ROUNDING = 100;

// Forward moves push along the angle and side moves a quarter turn clockwise from it. A sidemove
// of 10240 gives 10240 × 2048 >> 8 = 81920, which is 0x14000; facing east, that goes south and so
// is negative.
TEST_F(PlayerThinkTest, ThrustFollowsTheAngleForWalkingStrafingAndRunning)
{
    const ThrustCase cases[] = {
        {"walk east", 12800, 0, 0, WALK_THRUST, 0},
        {"run east", 25600, 0, 0, 2 * WALK_THRUST, 0},
        {"walk north", 12800, 0, ANG90, 0, WALK_THRUST},
        {"strafe right facing east goes south", 0, 10240, 0, 0, -0x14000},
        {"strafe left facing north goes west", 0, -10240, ANG90, -0x14000, 0},
        {"back and strafe", -12800, 10240, 0, -WALK_THRUST, -0x14000},
    };
    for (const ThrustCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // No friction runs between the passes, so the momentum of one case would add to the next.
        m_Body->momx = m_Body->momy = 0;
        m_Body->angle = c.angle;
        m_Player->cmd = {};
        m_Player->cmd.forwardmove = c.forwardmove;
        m_Player->cmd.sidemove = c.sidemove;
        P_PlayerThink(*m_Player);
        EXPECT_NEAR(m_Body->momx, c.momx, TABLE_ROUNDING);
        EXPECT_NEAR(m_Body->momy, c.momy, TABLE_ROUNDING);
    }
}

// The momentum must come out exactly as it went in. In the first half only the height of 8 units
// stops the push; in the second the body is back on its floor, so only the cheat does.
TEST_F(PlayerThinkTest, NoThrustOffTheGroundOrWhenFrozen)
{
    m_Player->cmd.forwardmove = 12800;
    m_Player->cmd.sidemove = 10240;
    m_Body->z = m_Body->floorz + 8 * FRACUNIT;
    m_Body->momx = 3 * FRACUNIT;
    P_PlayerThink(*m_Player);
    EXPECT_EQ(m_Body->momx, 3 * FRACUNIT);
    EXPECT_EQ(m_Body->momy, 0);

    m_Body->z = m_Body->floorz;
    m_Player->cheats = CF_FROZEN;
    P_PlayerThink(*m_Player);
    EXPECT_EQ(m_Body->momx, 3 * FRACUNIT);
    EXPECT_EQ(m_Body->momy, 0);
}

// The think that counts the time from 1 to 0 still gives no push, so a value of 2 costs exactly
// two thinks and the third one moves.
TEST_F(PlayerThinkTest, ATeleportFreezesTheMoveForItsReactionTime)
{
    m_Player->cmd.forwardmove = 12800;
    m_Body->reactiontime = 2;
    P_PlayerThink(*m_Player);
    P_PlayerThink(*m_Player);
    EXPECT_EQ(m_Body->momx, 0);
    EXPECT_EQ(m_Body->reactiontime, 0);
    P_PlayerThink(*m_Player);
    EXPECT_NEAR(m_Body->momx, WALK_THRUST, TABLE_ROUNDING);
}

// Swimming, the view's pitch tilts the push up or down; knee deep, only downward pushes count.
TEST_F(PlayerThinkTest, ThrustInWaterFollowsThePitchAndAnyPitchStaysInTheTables)
{
    // A positive pitch looks down. The pitch 0x90000000 is 202.5 degrees, whose sine is negative,
    // so the push goes up just as it does when looking up.
    struct Case
    {
        const char* what;
        uint8_t waterlevel;
        angle_t pitch;
        bool sinks, rises;
    };
    const Case cases[] = {
        {"looking down under water sinks", 3, ANG45, true, false},
        {"looking up under water rises", 3, angle_t(-int32_t(ANG45)), false, true},
        {"looking up in shallow water stays", 1, angle_t(-int32_t(ANG45)), false, false},
        {"a pitch beyond straight down", 3, 0x90000000u, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Body->momx = m_Body->momy = m_Body->momz = 0;
        m_Body->waterlevel = c.waterlevel;
        m_Body->pitch = c.pitch;
        // Called directly with angle 0 and a push of 8 units, so the command and the jump code
        // have no part in the result.
        P_ForwardThrust(*m_Player, 0, 8 * FRACUNIT);
        EXPECT_EQ(m_Body->momz < 0, c.sinks);
        EXPECT_EQ(m_Body->momz > 0, c.rises);
        // Tilting can only take away from the horizontal push, and a look-up outside the tables
        // would be likely to break this bound.
        EXPECT_LE(std::abs(m_Body->momx), 8 * FRACUNIT);
    }
    m_Body->momz = 0;
    m_Body->pitch = ANG45;
    m_Body->waterlevel = 0;
    P_ForwardThrust(*m_Player, 0, 8 * FRACUNIT);
    EXPECT_EQ(m_Body->momz, 0) << "on land the pitch does not tilt the push";
}

TEST_F(PlayerThinkTest, StandingStillTheEyesAreAtViewHeightAndBelowALowCeiling)
{
    P_PlayerThink(*m_Player);
    EXPECT_EQ(m_Player->bob, 0);
    EXPECT_EQ(m_Player->viewz, m_Body->z + VIEWHEIGHT);

    // The eyes stay at least 4 units below the ceiling: 43 - 4 = 39, although the view height is
    // 41.
    m_Body->ceilingz = m_Body->floorz + 43 * FRACUNIT;
    P_PlayerThink(*m_Player);
    EXPECT_EQ(m_Player->viewz, m_Body->floorz + 39 * FRACUNIT);

    // Ten units up, the eyes would be at 51, so the same limit applies.
    m_Body->z = m_Body->floorz + 10 * FRACUNIT;
    P_PlayerThink(*m_Player);
    EXPECT_EQ(m_Player->viewz, m_Body->floorz + 39 * FRACUNIT) << "in the air too";
}

// The bob is a quarter of the squared speed, up to MAXBOB: 4 units give 16 / 4 = 4, while 8 on
// both axes gives 128 / 4 = 32 and is cut. The eyes swing by half the bob times the sine, and by
// half of that again in water at level 2. The largest momentum checks that squaring does not
// overflow into a small or negative bob.
TEST_F(PlayerThinkTest, BobGrowsWithSpeedUpToItsLimitAndSwingsWithTime)
{
    struct Case
    {
        fixed_t momx, momy;
        uint8_t waterlevel;
        int32_t time;
        fixed_t bob;
        fixed_t swing; // the eyes' offset from the view height
    };
    // 409 × 5 = 2045: close to the top of the sine, which is 0xFFFF there.
    const fixed_t top = finesine[2045];
    const Case cases[] = {
        {4 * FRACUNIT, 0, 0, 5, 4 * FRACUNIT, FixedMul(2 * FRACUNIT, top)},
        {0, 4 * FRACUNIT, 2, 5, 4 * FRACUNIT, FixedMul(FRACUNIT, top)},
        {8 * FRACUNIT, 8 * FRACUNIT, 0, 5, MAXBOB, FixedMul(MAXBOB / 2, top)},
        {0x7FFFFFFF, 0x7FFFFFFF, 0, 5, MAXBOB, FixedMul(MAXBOB / 2, top)},
        {4 * FRACUNIT, 0, 0, 0, 4 * FRACUNIT, FixedMul(2 * FRACUNIT, finesine[0])},
    };
    for (const Case& c : cases)
    {
        m_Body->momx = c.momx;
        m_Body->momy = c.momy;
        m_Body->waterlevel = c.waterlevel;
        // The phase of the swing comes from the level time alone, so setting it picks the point of
        // the sine.
        LevelState.time = c.time;
        P_CalcHeight(*m_Player);
        EXPECT_EQ(m_Player->bob, c.bob) << c.momx << "," << c.momy;
        EXPECT_EQ(m_Player->viewz, m_Body->z + VIEWHEIGHT + c.swing) << c.momx << "," << c.momy;
    }
    // The time is still 0 from the last case. A bob of 4 units would then lift the eyes by 2 × 25
    // = 50 fixed-point steps, so the exact comparison notices even that.
    m_Body->momx = 4 * FRACUNIT;
    m_Player->cheats = CF_NOMOMENTUM;
    P_CalcHeight(*m_Player);
    EXPECT_EQ(m_Player->viewz, m_Body->z + VIEWHEIGHT) << "no bob without momentum";
}

// The view height's recovery, tic by tic, after its drop.
std::vector<fixed_t> Recovery(player_t& player, fixed_t viewheight, fixed_t delta, int tics)
{
    // Both values are set, because the recovery depends on the current height as well as on its
    // rate.
    player.viewheight = viewheight;
    player.deltaviewheight = delta;
    std::vector<fixed_t> heights;
    for (int i = 0; i < tics; ++i)
    {
        P_CalcHeight(player);
        heights.push_back(player.viewheight);
    }
    return heights;
}

// Each tic adds the rate to the height, then a quarter unit to the rate: 25 + 2 = 27, + 2.25 =
// 29.25, + 2.5 = 31.75, until the height passes 41 and is cut to it. In the hard landing 30 - 12 =
// 18 is raised to half the view height of 20.5, and the negative rate becomes 1 before its quarter
// is added. The next steps are therefore Q + 1 and 2Q + 1, together 3Q + 2.
TEST_F(PlayerThinkTest, TheViewHeightRecoversAtAGrowingRate)
{
    constexpr fixed_t Q = FRACUNIT / 4;
    // A step up of 16 units: the eyes start 16 lower and come back from an eighth of that.
    EXPECT_EQ(Recovery(*m_Player, VIEWHEIGHT - 16 * FRACUNIT, 2 * FRACUNIT, 8),
              (std::vector<fixed_t>{27 * FRACUNIT, 29 * FRACUNIT + Q, 31 * FRACUNIT + 3 * Q,
                                    34 * FRACUNIT + 2 * Q, 37 * FRACUNIT + 2 * Q,
                                    40 * FRACUNIT + 3 * Q, VIEWHEIGHT, VIEWHEIGHT}));
    // A rate of 0 marks the recovery as finished; otherwise the height would go on changing.
    EXPECT_EQ(m_Player->deltaviewheight, 0);

    // A hard landing: never below half the view height, then back at +1/4 unit per tic per tic.
    EXPECT_EQ(Recovery(*m_Player, 30 * FRACUNIT, -12 * FRACUNIT, 3),
              (std::vector<fixed_t>{HALF_VIEWHEIGHT, HALF_VIEWHEIGHT + Q + 1,
                                    HALF_VIEWHEIGHT + 3 * Q + 2}));

    // The rate is 1 unit, yet the height stays at 10: for a dead player P_CalcHeight leaves it
    // alone.
    m_Player->playerstate = PST_DEAD;
    EXPECT_EQ(Recovery(*m_Player, 10 * FRACUNIT, FRACUNIT, 2),
              (std::vector<fixed_t>{10 * FRACUNIT, 10 * FRACUNIT}))
        << "only a live player's eyes recover";
}

TEST_F(PlayerThinkTest, WalkingUpAStepDipsTheEyesAndBringsThemBack)
{
    // Starts the body 32 units short of the step, so that a few running tics reach it.
    ASSERT_TRUE(P_TeleportMove(m_Body, 480 * FRACUNIT, m_Body->y, 0, false));
    m_Player->cmd.forwardmove = 25600;
    fixed_t lowest = VIEWHEIGHT;
    // The count only limits a run that never gets up the step; normally the height ends the loop.
    for (int tic = 0; tic < 40 && m_Body->z < STEP_FLOOR; ++tic)
        Tic();
    ASSERT_EQ(m_Body->z, STEP_FLOOR);
    m_Player->cmd.forwardmove = 0;
    // Recovering from a dip of 16 units takes seven tics, so the lowered eyes are still visible
    // after the climb, and 20 tics are enough to finish.
    for (int tic = 0; tic < 20; ++tic)
    {
        Tic();
        lowest = std::min(lowest, m_Player->viewheight);
    }
    EXPECT_LT(lowest, VIEWHEIGHT);
    EXPECT_EQ(m_Player->viewheight, VIEWHEIGHT);
    EXPECT_EQ(m_Player->deltaviewheight, 0);
}

struct JumpCase
{
    const char* what;
    int allowjump;
    uint8_t waterlevel;
    fixed_t height; // above the floor
    fixed_t momz;
    uint8_t buttons;
    int16_t upmove;
    fixed_t expected;
};

// A jump needs the ground, the setting and no upward momentum already, while swimming at level 2
// or 3 needs none of these. Swimming sets the speed and does not add to it: both -3 and 1 become
// 4. BT_JUMP is more than one bit, so 0x08 alone must do nothing. An upmove counts only in water
// and is scaled by 256.
TEST_F(PlayerThinkTest, JumpsAndSwimming)
{
    const JumpCase cases[] = {
        {"jump allowed", 1, 0, 0, 0, BT_JUMP, 0, 7 * FRACUNIT},
        {"jump not allowed", 0, 0, 0, 0, BT_JUMP, 0, 0},
        {"one bit is no jump", 1, 0, 0, 0, 0x08, 0, 0},
        {"rising on a lift", 1, 0, 0, FRACUNIT, BT_JUMP, 0, FRACUNIT},
        {"in the air", 1, 0, 8 * FRACUNIT, 0, BT_JUMP, 0, 0},
        {"waist deep swims up", 0, 2, 0, -3 * FRACUNIT, BT_JUMP, 0, 4 * FRACUNIT},
        {"under water swims up", 1, 3, 8 * FRACUNIT, FRACUNIT, BT_JUMP, 0, 4 * FRACUNIT},
        {"knee deep still jumps", 1, 1, 0, 0, BT_JUMP, 0, 7 * FRACUNIT},
        {"upmove under water", 0, 3, 8 * FRACUNIT, 0, 0, 1000, 1000 * 256},
        {"upmove on land", 1, 0, 0, 0, 0, 1000, 0},
    };
    for (const JumpCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetCvar(allowjump, c.allowjump);
        // The height is measured from the body's own floor, which decides whether it counts as
        // standing.
        m_Body->z = m_Body->floorz + c.height;
        m_Body->momz = c.momz;
        m_Body->waterlevel = c.waterlevel;
        m_Player->cmd = {};
        m_Player->cmd.buttons = c.buttons;
        m_Player->cmd.upmove = c.upmove;
        P_PlayerThink(*m_Player);
        EXPECT_EQ(m_Body->momz, c.expected);
    }
}

// The pitch is signed here and positive downwards, whereas a positive look in the command turns
// the view up.
struct LookCase
{
    const char* what;
    int freelook;
    int32_t pitch;
    int16_t look;
    int32_t expected;
};

// The look is scaled by 65536 and subtracted from the pitch, so -100 gives +6553600. The value
// -32768 is reserved for centring the view, which makes -32767 the largest look down. Added at the
// limit it would pass the signed 32-bit range, so the clamp has to work without wrapping to the
// other side.
TEST_F(PlayerThinkTest, FreeLookLimitsAndTheCentreViewRequest)
{
    const LookCase cases[] = {
        {"no free look levels the view", 0, 0x10000000, 0, 0},
        {"no free look ignores the look", 0, 0x10000000, -100, 0},
        {"no look keeps the pitch", 1, 0x10000000, 0, 0x10000000},
        {"centre view", 1, 0x10000000, -32768, 0},
        {"look down", 1, 0, -100, 100 * 65536},
        {"look up", 1, 0, 100, -100 * 65536},
        {"down to the limit", 1, 0x20000000, -0x1000, LOOKDOWN_LIMIT},
        {"up to the limit", 1, -0x10000000, 0x1000, LOOKUP_LIMIT},
        {"the largest look down does not wrap", 1, LOOKDOWN_LIMIT, -32767, LOOKDOWN_LIMIT},
        {"the largest look up does not wrap", 1, LOOKUP_LIMIT, 32767, LOOKUP_LIMIT},
    };
    for (const LookCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetCvar(freelook, c.freelook);
        m_Body->pitch = static_cast<angle_t>(c.pitch);
        m_Player->cmd = {};
        m_Player->cmd.pitch = c.look;
        P_PlayerThink(*m_Player);
        // The body stores the pitch unsigned; the cast brings back the negative values for looking
        // up.
        EXPECT_EQ(static_cast<int32_t>(m_Body->pitch), c.expected);
    }
}

struct WeaponCase
{
    const char* what;
    uint8_t buttons;
    uint8_t impulse;
    std::vector<int> owned;
    int ready;
    int strength;
    int expected;
};

// Packs the slot number above the change bit, the way a command carries it in its buttons.
uint8_t Change(int weapon)
{
    return static_cast<uint8_t>(BT_CHANGE | (weapon << BT_WEAPONSHIFT));
}

// A slot shared by two weapons gives the better one unless it is already in hand, and then the
// other. The fist is given in place of the chainsaw only with berserk. Impulses name the weapon
// itself as 50 plus its number, so 58 is the super shotgun and 59 is past the last. An impulse of
// 7 beside the change bit asks for nothing, although slot 0 alone would mean the fist, which is
// owned.
TEST_F(PlayerThinkTest, WeaponChangeRequests)
{
    const WeaponCase cases[] = {
        {"shotgun", Change(2), 0, {wp_shotgun}, wp_pistol, 0, wp_shotgun},
        {"2 prefers the super shotgun",
         Change(2),
         0,
         {wp_shotgun, wp_supershotgun},
         wp_shotgun,
         0,
         wp_supershotgun},
        {"2 again gives the shotgun",
         Change(2),
         0,
         {wp_shotgun, wp_supershotgun},
         wp_supershotgun,
         0,
         wp_shotgun},
        {"fist prefers the chainsaw", Change(0), 0, {wp_chainsaw}, wp_pistol, 0, wp_chainsaw},
        {"fist from the saw with berserk", Change(0), 0, {wp_chainsaw}, wp_chainsaw, 5, wp_fist},
        {"fist from the saw without berserk",
         Change(0),
         0,
         {wp_chainsaw},
         wp_chainsaw,
         0,
         wp_nochange},
        {"a weapon not owned", Change(4), 0, {}, wp_pistol, 0, wp_nochange},
        {"the weapon in hand", Change(1), 0, {}, wp_pistol, 0, wp_nochange},
        {"by impulse", 0, 50 + wp_plasma, {wp_plasma}, wp_pistol, 0, wp_plasma},
        {"impulse of the super shotgun", 0, 58, {wp_supershotgun}, wp_pistol, 0, wp_supershotgun},
        {"impulse past the weapons", 0, 59, {}, wp_pistol, 0, wp_nochange},
        {"impulse below 50 with the change bit", BT_CHANGE, 7, {}, wp_pistol, 0, wp_nochange},
        {"no request", 0, 49, {wp_shotgun}, wp_pistol, 0, wp_nochange},
    };
    for (const WeaponCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        player_t& p = *m_Player;
        // Ownership left from an earlier case would change which weapon a slot picks, so it is
        // cleared before the fist and pistol are given.
        std::fill(std::begin(p.weaponowned), std::end(p.weaponowned), 0);
        p.weaponowned[wp_fist] = p.weaponowned[wp_pistol] = 1;
        for (int w : c.owned)
            p.weaponowned[w] = 1;
        p.readyweapon = c.ready;
        // Reset so that wp_nochange afterwards means that this think made no request.
        p.pendingweapon = wp_nochange;
        p.powers[pw_strength] = c.strength;
        p.cmd = {};
        p.cmd.buttons = c.buttons;
        p.cmd.impulse = c.impulse;
        P_PlayerThink(p);
        EXPECT_EQ(p.pendingweapon, c.expected);
    }
}

// The usedown field remembers that the button is held, and only a tic without the button clears it
// for the next press. With the special bit set the whole button byte is dropped, so the use in the
// same byte counts as released.
TEST_F(PlayerThinkTest, UseIsTakenOncePerPressAndTheSpecialButtonClearsAll)
{
    const struct
    {
        uint8_t buttons;
        int32_t usedown;
    } tics[] = {{BT_USE, 1}, {BT_USE, 1}, {0, 0}, {BT_USE, 1}, {BT_SPECIAL | BT_USE, 0}};
    m_Player->usedown = 0;
    for (const auto& tic : tics)
    {
        m_Player->cmd.buttons = tic.buttons;
        P_PlayerThink(*m_Player);
        EXPECT_EQ(m_Player->usedown, tic.usedown) << int(tic.buttons);
    }
    EXPECT_EQ(m_Player->cmd.buttons, 0);
}

// The timers count down before the colormap is chosen. It shows while more than 128 tics are left,
// and below that only while bit 8 of the count is set. So 130 becomes 129 and shows, 129 becomes
// 128 and does not, and 121 becomes 120, which has the bit. With both powers active,
// invulnerability wins.
TEST_F(PlayerThinkTest, PowersAndFlashesCountAndTheColormapsBlink)
{
    struct Case
    {
        int invulnerability, infrared;
        int colormap; // after one think
    };
    const Case cases[] = {
        {130, 0, 32}, {129, 0, 0}, {121, 0, 32}, {1, 0, 0},      {0, 130, 1},
        {0, 129, 0},  {0, 9, 1},   {0, 8, 0},    {130, 130, 32}, {0, 0, 0},
    };
    for (const Case& c : cases)
    {
        m_Player->powers[pw_invulnerability] = c.invulnerability;
        m_Player->powers[pw_infrared] = c.infrared;
        P_PlayerThink(*m_Player);
        EXPECT_EQ(m_Player->fixedcolormap, c.colormap) << c.invulnerability << " " << c.infrared;
        EXPECT_EQ(m_Player->powers[pw_invulnerability], std::max(c.invulnerability - 1, 0));
    }

    player_t& p = *m_Player;
    // Berserk counts upwards, the suit and invisibility count down and stop at 0, and the map
    // power does not count at all.
    p.powers[pw_strength] = 1;
    p.powers[pw_ironfeet] = 1;
    p.powers[pw_invisibility] = 2;
    p.powers[pw_allmap] = 1;
    p.damagecount = 1;
    p.bonuscount = 2;
    // Set by hand because the power is given directly. The flag has to last until invisibility
    // reaches 0 and go in that same think.
    m_Body->flags |= MF_SHADOW;
    P_PlayerThink(p);
    EXPECT_EQ(p.powers[pw_strength], 2);
    EXPECT_EQ(p.powers[pw_ironfeet], 0);
    EXPECT_EQ(p.powers[pw_invisibility], 1);
    EXPECT_TRUE(m_Body->flags & MF_SHADOW);
    P_PlayerThink(p);
    EXPECT_EQ(p.powers[pw_strength], 3);
    EXPECT_EQ(p.powers[pw_ironfeet], 0);
    EXPECT_EQ(p.powers[pw_invisibility], 0);
    EXPECT_FALSE(m_Body->flags & MF_SHADOW);
    EXPECT_EQ(p.powers[pw_allmap], 1);
    EXPECT_EQ(p.damagecount, 0);
    EXPECT_EQ(p.bonuscount, 0);
}

TEST_F(PlayerThinkTest, UnderWaterWithoutTheSuitThePlayerDrowns)
{
    m_Body->waterlevel = 3;
    LevelState.time = 0;
    // The air runs out at tic 350. From then on the damage is 2 plus 2 for each full 35 tics: at
    // 384 it is 34 tics late and costs 2, at 416 it is 66 late and costs 4, at 448 it is 98 late
    // and costs 6.
    m_Player->air_finished = AIR_SUPPLY;
    std::vector<std::pair<int32_t, int>> hurts;
    for (; LevelState.time <= AIR_SUPPLY + 100; ++LevelState.time)
    {
        // Emptied on every tic, so each recorded call is paired with the time it happened.
        DamageCalls.clear();
        P_PlayerThink(*m_Player);
        for (const DamageCall& call : DamageCalls)
        {
            EXPECT_EQ(call.target, m_Body);
            EXPECT_EQ(call.inflictor, nullptr);
            EXPECT_EQ(call.source, nullptr);
            EXPECT_EQ(call.mod, 12);
            EXPECT_EQ(call.flags, 1) << "armour absorbs none";
            hurts.emplace_back(LevelState.time, call.damage);
        }
    }
    // 352 is the first multiple of 32 from 350; the damage grows by 2 per 35 tics.
    EXPECT_EQ(hurts,
              (std::vector<std::pair<int32_t, int>>{{352, 2}, {384, 2}, {416, 4}, {448, 6}}));

    // With the suit on, each think moves the end of the air to the full supply from now, even
    // though it had run out long before.
    m_Player->powers[pw_ironfeet] = 100;
    LevelState.time = 1000;
    DamageCalls.clear();
    P_PlayerThink(*m_Player);
    EXPECT_TRUE(DamageCalls.empty());
    EXPECT_EQ(m_Player->air_finished, 1000 + AIR_SUPPLY);
}

// The body's no-clip flag follows the cheat both ways. After a saw hit the player's own command is
// replaced for one think by a full forward run without strafing or turning, and the flag that
// asked for it is cleared.
TEST_F(PlayerThinkTest, NoClipAndTheSawPull)
{
    m_Player->cheats = CF_NOCLIP;
    P_PlayerThink(*m_Player);
    EXPECT_TRUE(m_Body->flags & MF_NOCLIP);
    m_Player->cheats = 0;
    m_Body->flags |= MF_JUSTATTACKED;
    m_Player->cmd.sidemove = 100;
    m_Player->cmd.yaw = 5;
    P_PlayerThink(*m_Player);
    EXPECT_FALSE(m_Body->flags & MF_NOCLIP);
    EXPECT_FALSE(m_Body->flags & MF_JUSTATTACKED);
    EXPECT_EQ(m_Player->cmd.forwardmove, 25600);
    EXPECT_EQ(m_Player->cmd.sidemove, 0);
    EXPECT_EQ(m_Player->cmd.yaw, 0);
    // The angle is still 0 because the turn was dropped, so the whole push goes into x.
    EXPECT_NEAR(m_Body->momx, 2 * WALK_THRUST, TABLE_ROUNDING);
}

// The request is used up by the think that serves it; left set, it would undo every later change
// of camera.
TEST_F(PlayerThinkTest, RevertRequestGivesTheViewBackToTheBody)
{
    player_t& other = AddPlayer(300, 300);
    m_Player->camera = other.mo;
    m_Player->cheats = CF_REVERTPLEASE;
    P_PlayerThink(*m_Player);
    EXPECT_EQ(m_Player->camera.get(), m_Body);
    EXPECT_EQ(m_Player->cheats, 0);
}

TEST_F(PlayerThinkTest, APlayerWithoutABodyRaisesARecoverableError)
{
    // A number other than the player's index, to show that the message takes it from the record.
    m_Player->number = 3;
    m_Player->mo = szp<AActor>();
    EXPECT_EQ(RecoverableMessage([&] { P_PlayerThink(*m_Player); }), "No player 3 start\n");
}

// The player is spawned alive first, because these tests need a real body on the map, and is then
// marked dead with a respawn time well ahead.
class DeathThinkTest : public PlayerThinkTest
{
protected:
    void SetUp() override
    {
        PlayerThinkTest::SetUp();
        m_Player->playerstate = PST_DEAD;
        m_Player->respawn_time = 2100;
        m_Player->viewheight = VIEWHEIGHT;
    }
};

// The eyes sink by 1 unit per think from 41, so the first think leaves 40 and the thirty-fifth
// leaves 6. Two more thinks show that they stop there.
TEST_F(DeathThinkTest, TheEyesSinkToTheFloor)
{
    std::vector<fixed_t> heights;
    for (int i = 0; i < 37; ++i)
    {
        P_PlayerThink(*m_Player);
        heights.push_back(m_Player->viewheight);
    }
    EXPECT_EQ(heights.front(), 40 * FRACUNIT);
    EXPECT_EQ(heights[34], 6 * FRACUNIT);
    EXPECT_EQ(heights.back(), 6 * FRACUNIT);
    EXPECT_EQ(m_Player->viewz, m_Body->z + 6 * FRACUNIT);
    EXPECT_EQ(m_Player->playerstate, PST_DEAD);
}

// A quarter turn takes 18 steps: after 17, slightly more than 5 degrees are left, and after 18
// only a few angle units. The next think then sets the exact angle. The killer to the south is
// reached clockwise, the shorter way round.
TEST_F(DeathThinkTest, TheBodyTurnsTowardTheKillerByFiveDegreesATic)
{
    struct Case
    {
        const char* what;
        int16_t x, y; // the killer's spot
        int turns;    // thinks that step before the body faces the killer
        bool clockwise;
    };
    const Case cases[] = {
        {"north", START_X, 400, 18, false},
        {"south", START_X, 100, 18, true},
        {"just ahead", 400, START_Y, 0, false},
    };
    player_t& killer = AddPlayer(400, 400);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        P_TeleportMove(killer.mo.get(), c.x * FRACUNIT, c.y * FRACUNIT, 0, false);
        m_Player->attacker = killer.mo;
        m_Body->angle = 0;
        m_Player->damagecount = 50;
        for (int i = 0; i < c.turns; ++i)
        {
            const angle_t before = m_Body->angle;
            // Angles are unsigned and wrap, so the clockwise case goes from 0 to just below a full
            // circle, and the comparison still holds.
            P_DeathThink(*m_Player);
            EXPECT_EQ(m_Body->angle, c.clockwise ? before - ANG5 : before + ANG5);
        }
        EXPECT_EQ(m_Player->damagecount, 50) << "the flash holds while turning";
        // Once the difference is under 5 degrees the body faces the killer exactly, and from that
        // think on the damage flash fades.
        P_DeathThink(*m_Player);
        EXPECT_EQ(m_Body->angle,
                  R_PointToAngle(m_Body->x, m_Body->y, c.x * FRACUNIT, c.y * FRACUNIT));
        EXPECT_EQ(m_Player->damagecount, 49);
    }

    // With the player as its own attacker there is nothing to turn to, so the flash fades at once,
    // from 49 to 48.
    m_Player->attacker = m_Player->mo;
    m_Body->angle = 0;
    P_DeathThink(*m_Player);
    EXPECT_EQ(m_Body->angle, 0u) << "a suicide does not turn";
    EXPECT_EQ(m_Player->damagecount, 48);
}

// Use brings rebirth at any time, even at tic 10, while waiting needs the clock to reach the
// respawn time: 2099 is too early and 2100 is enough. In the last case both conditions hold, yet a
// spectator must keep its state.
TEST_F(DeathThinkTest, RebirthOnUseOrAfterTheRespawnTime)
{
    struct Case
    {
        const char* what;
        uint8_t buttons;
        int32_t time;
        uint8_t state;
        uint8_t expected;
    };
    const Case cases[] = {
        {"waiting", 0, 2099, PST_DEAD, PST_DEAD},
        {"use", BT_USE, 10, PST_DEAD, PST_REBORN},
        {"respawn time", 0, 2100, PST_DEAD, PST_REBORN},
        {"not in the game", BT_USE, 3000, PST_SPECTATE, PST_SPECTATE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Player->playerstate = c.state;
        m_Player->cmd.buttons = c.buttons;
        LevelState.time = c.time;
        // The spectator goes straight to P_DeathThink, so it is that function itself which must
        // leave other states alone.
        if (c.state == PST_DEAD)
            P_PlayerThink(*m_Player);
        else
            P_DeathThink(*m_Player);
        EXPECT_EQ(m_Player->playerstate, c.expected);
    }
}

// Every field is first given a value that differs from the fresh one, so a field that is not reset
// shows up. Scores and user settings have to come through unchanged.
TEST(PlayerRebornTest, AFreshInventoryKeepsScoresAndSettings)
{
    player_t player{};
    player.ammo[am_shell] = 20;
    player.maxammo[am_clip] = 400;
    player.weaponowned[wp_bfg] = 1;
    player.cards[it_redskull] = true;
    player.powers[pw_invulnerability] = 30;
    player.flags[1] = true;
    player.backpack = true;
    player.armortype = 2;
    player.armorpoints = 150;
    player.readyweapon = wp_bfg;
    player.fragcount = 7;
    player.deathcount = 3;
    player.killcount = 9;
    player.userinfo.team = 1;
    player.playerstate = PST_REBORN;
    // A distinctive time, because the respawn time is expected to take the current one.
    LevelState.time = 777;

    G_PlayerReborn(player);
    EXPECT_EQ(std::vector<int>(player.maxammo, player.maxammo + NUMAMMO),
              (std::vector<int>{200, 50, 300, 50}));
    EXPECT_EQ(std::vector<int>(player.ammo, player.ammo + NUMAMMO),
              (std::vector<int>{miscinfo.initialbullets, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(player.weaponowned, player.weaponowned + NUMWEAPONS),
              (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(player.cards[it_redskull]);
    EXPECT_EQ(player.powers[pw_invulnerability], 0);
    EXPECT_FALSE(player.flags[1]);
    EXPECT_FALSE(player.backpack);
    EXPECT_EQ(player.armortype, 0);
    EXPECT_EQ(player.armorpoints, 0);
    EXPECT_EQ(player.readyweapon, wp_pistol);
    EXPECT_EQ(player.pendingweapon, wp_pistol);
    EXPECT_EQ(player.playerstate, PST_LIVE);
    // Both buttons count as already held, so one still pressed from asking for rebirth does not
    // fire or use anything until it is let go.
    EXPECT_EQ(player.attackdown, 1);
    EXPECT_EQ(player.usedown, 1);
    EXPECT_EQ(player.health, miscinfo.initialhealth);
    EXPECT_EQ(player.respawn_time, 777);
    EXPECT_EQ(player.fragcount, 7);
    EXPECT_EQ(player.deathcount, 3);
    EXPECT_EQ(player.killcount, 9);
    EXPECT_EQ(player.userinfo.team, 1);
    // There is no fixture here, so the shared level state is cleared by hand for the tests that
    // follow.
    LevelState = {};
}
} // namespace
