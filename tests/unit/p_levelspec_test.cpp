// The level-start pass on built maps: secrets counted and the sector specials' lights, timed
// doors and sky started, friction from strength or length, height, light and property
// transfers, and the forced-water setting; then the sample cooperative map's start room.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "child_checks.h"
#include "damage_calls.h"
#include "dobject.h"
#include "dsectoreffect.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "p_anim.h"
#include "p_doors.h"
#include "p_interaction.h"
#include "p_level.h"
#include "p_levelspec.h"
#include "p_lights.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_scroll.h"
#include "p_setup.h"
#include "p_spec.h"
#include "p_tick.h"
#include "r_data.h"
#include "special_fixtures.h"
#include "sv_cvars.h"

namespace
{
// A sector special that starts no light, door or sky, so a room carrying it shows what its flag
// bits do by themselves.
constexpr int16_t PLAIN = 64;

// The secret total is a global that outlives a test. It is zeroed before each test, so that counts
// start from nothing, and again afterwards, so that none leaks into another fixture.
class LevelStartTest : public TaggedRoomsTest
{
protected:
    void SetUp() override
    {
        TaggedRoomsTest::SetUp();
        LevelState.total_secrets = 0;
    }
    void TearDown() override
    {
        LevelState.total_secrets = 0;
        TaggedRoomsTest::TearDown();
    }
};

// One room is run through the pass once per row; then three rooms are run together to show that
// their secrets add up.
TEST_F(LevelStartTest, SectorSpecialsCountSecretsAndStartLightsDoorsAndSky)
{
    struct Case
    {
        const char* name;
        int16_t special;
        // The special after the pass. A light or door number is normally used up while the higher
        // bits stay: 74 with the secret bit and 0x100 keeps just those two. Numbers 64, 68 and 200
        // survive.
        int16_t left;
        const TypeInfo* effect; // the sector's lighting or ceiling effect, or none
        uint32_t sky;
        int secrets;
    };
    const Case cases[] = {
        {"a plain secret", PLAIN | SECRET_MASK, PLAIN | SECRET_MASK, nullptr, 0, 1},
        {"a strobing secret", 66 | SECRET_MASK, SECRET_MASK, &DStrobe::StaticType, 0, 1},
        {"the hurting strobe keeps its number", 68, 68, &DStrobe::StaticType, 0, 0},
        {"a door closing in 30 s keeps its flags", 74 | SECRET_MASK | 0x100, SECRET_MASK | 0x100,
         &DDoor::StaticType, 0, 1},
        {"a door opening in 5 minutes", 78, 0, &DDoor::StaticType, 0, 0},
        {"the sky", 200, 200, nullptr, 0x80000000u, 0},
        {"nothing at all", 0, 0, nullptr, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows share one room. A strobe left over from the row before would be read below as
        // this row's effect.
        ClearThinkers();
        LevelState.total_secrets = 0;
        sector_t& room = *Sector(ROOM_C);
        room.special = c.special;
        room.sky = 0;
        P_SpawnSpecials();
        EXPECT_EQ(room.special, c.left);
        EXPECT_EQ(room.sky, c.sky);
        EXPECT_EQ(LevelState.total_secrets, c.secrets);
        // Lights hang on lightingdata and doors on ceilingdata. The light is looked at first,
        // which loses nothing because no row starts both.
        const DSectorEffect* effect =
            room.lightingdata != nullptr ? room.lightingdata : room.ceilingdata;
        // The class must match exactly. With no effect there is nothing to ask, so null is
        // compared with the row's null.
        EXPECT_EQ(effect != nullptr ? effect->GetClass() : nullptr, c.effect);
    }
    // The door sector's special is a secret still to be found.
    ClearThinkers();
    // A door, a plain room and a glow each carry the secret bit. All three must count, although
    // two of the specials also start an effect.
    Sector(ROOM_A)->special = 74 | SECRET_MASK;
    Sector(ROOM_B)->special = PLAIN | SECRET_MASK;
    Sector(ROOM_C)->special = 72 | SECRET_MASK;
    LevelState.total_secrets = 0;
    P_SpawnSpecials();
    EXPECT_EQ(LevelState.total_secrets, 3);
}

// Special 219 on a line sets friction and movefactor in the sectors with its tag. The strength
// argument decides the values, and a strength of 0 falls back to the line's length in map units.
TEST_F(LevelStartTest, FrictionComesFromTheStrengthOrTheLinesLength)
{
    struct Case
    {
        const char* name;
        line_t* line;
        int16_t strength;
        fixed_t friction;
        int32_t movefactor;
    };
    // The frictions fit 0xD000 + 0x1EB8 * strength / 128, truncated and held within 0 and
    // FRACUNIT: 100 gives 53248 + 6143 = 0xE7FF. Below ordinary friction the factors fit (friction
    // - 0xDB34) * 10 / 128, at least 32, so 0xE7FF gives 255. Above it they fit (0x10092 -
    // friction) * 1024 / 4352 + 568, so 0xFFFF gives 34 + 568 = 602.
    const Case cases[] = {
        {"strength 100: just below ordinary", m_Short, 100, 0xE7FF, 255},
        {"150: icy", m_Short, 150, 0xF3FF, 1325},
        {"200: the iciest", m_Short, 200, 0xFFFF, 602},
        {"beyond 200 counts as 200", m_Short, 1000, 0xFFFF, 602},
        {"mud: the factor never falls below 32", m_Short, -100, 47105, 32},
        {"the friction never falls below 0", m_Short, -1000, 0, 32},
        {"no strength: the line's 64 units", m_Short, 0, 0xDF5C, 83},
        {"256 units: held at 1", m_Long, 0, FRACUNIT, 602},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every sector goes back to ordinary values, so a row cannot pass on what the last one
        // wrote and the untagged room has a known value to keep.
        for (int32_t i = 0; i < numsectors; ++i)
        {
            sectors[i].friction = ORIG_FRICTION;
            sectors[i].movefactor = ORIG_FRICTION_FACTOR;
        }
        GiveSpecial(c.line, 219, {1, c.strength});
        P_SpawnSpecials();
        for (const int room : {ROOM_A, ROOM_B})
        {
            EXPECT_EQ(Sector(room)->friction, c.friction) << room;
            EXPECT_EQ(Sector(room)->movefactor, c.movefactor) << room;
        }
        EXPECT_EQ(Sector(ROOM_C)->friction, ORIG_FRICTION) << "tag 2 is left alone";
        EXPECT_EQ(c.line->special, 219) << "the special stays";
        // The special survives the pass, so it is taken off by hand. Otherwise the short line
        // would still be armed for tag 1 when the last row tests the long one.
        GiveSpecial(c.line, 0, {});
    }
}

// The long line is armed with each transfer in turn. The row's check then runs on both tagged
// rooms, with the line's front sector as the source to compare against.
TEST_F(LevelStartTest, TransfersGiveTheTaggedSectorsHeightsLightsAndProperties)
{
    struct Case
    {
        const char* name;
        int special;
        std::vector<int16_t> args;
        const char* forcewater;
        // Called once per tagged room; front is the sector before the line, which the height and
        // light transfers point at.
        std::function<void(const sector_t& tagged, const sector_t& front)> check;
    };
    // The sky row's check captures this by reference, so it has to be declared outside the table
    // and outlive it.
    const int32_t longNumber = Number(m_Long);
    // The long line measures 256 units, which gives damage 256 and gravity 256 / 100 = 2.56. The
    // sky value holds the line number plus one under the top bit; the bare top bit is what sector
    // special 200 sets. Forced water marks the front sector with 2, not the tagged rooms.
    const std::vector<Case> cases = {
        {"heights",
         209,
         {1, 0},
         "0",
         [](const sector_t& tagged, const sector_t& front)
         {
             EXPECT_EQ(tagged.heightsec, &front);
             EXPECT_FALSE(tagged.alwaysfake);
             EXPECT_EQ(front.waterzone, 0);
         }},
        {"heights always shown, as forced water",
         209,
         {1, 1},
         "1",
         [](const sector_t& tagged, const sector_t& front)
         {
             EXPECT_EQ(tagged.heightsec, &front);
             EXPECT_TRUE(tagged.alwaysfake);
             EXPECT_EQ(front.waterzone, 2);
         }},
        {"floor light",
         210,
         {1},
         "0",
         [](const sector_t& tagged, const sector_t& front)
         {
             EXPECT_EQ(tagged.floorlightsec, &front);
             EXPECT_EQ(tagged.ceilinglightsec, nullptr);
         }},
        {"ceiling light",
         211,
         {1},
         "0",
         [](const sector_t& tagged, const sector_t& front)
         {
             EXPECT_EQ(tagged.ceilinglightsec, &front);
             EXPECT_EQ(tagged.floorlightsec, nullptr);
         }},
        {"damage of the line's length",
         190,
         {1, 2},
         "0",
         [](const sector_t& tagged, const sector_t&)
         {
             EXPECT_EQ(tagged.damage, 256);
             EXPECT_EQ(tagged.mod, 0);
         }},
        {"gravity of a hundredth of its length",
         190,
         {1, 0},
         "0",
         [](const sector_t& tagged, const sector_t&) { EXPECT_FLOAT_EQ(tagged.gravity, 2.56f); }},
        {"the sky of the line",
         190,
         {1, 255},
         "0",
         [&](const sector_t& tagged, const sector_t&)
         { EXPECT_EQ(tagged.sky, uint32_t(longNumber + 1) | 0x80000000u); }},
        {"colours are read with the sides",
         190,
         {1, 1},
         "0",
         [](const sector_t& tagged, const sector_t&)
         {
             EXPECT_EQ(tagged.sky, 0u);
             EXPECT_EQ(tagged.damage, 0);
             EXPECT_EQ(tagged.gravity, 1.0f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The setting has to be in place before the pass, because the pass itself marks the front
        // sector's waterzone.
        SetRule(forcewater, c.forcewater);
        for (int32_t i = 0; i < numsectors; ++i)
        {
            sector_t& s = sectors[i];
            s.heightsec = s.floorlightsec = s.ceilinglightsec = nullptr;
            s.alwaysfake = false;
            s.waterzone = 0;
            s.damage = 0;
            // A value no row expects, so the damage row's check for 0 proves that the pass wrote
            // the field.
            s.mod = 5;
            s.gravity = 1.0f;
            s.sky = 0;
        }
        GiveSpecial(m_Long, c.special, c.args);
        P_SpawnSpecials();
        const sector_t& front = *m_Long->frontsector;
        // The source room must be the untagged one; the checks on heights and lights mean nothing
        // if it is not, so the test stops here.
        ASSERT_EQ(&front, Sector(WATER));
        for (const int room : {ROOM_A, ROOM_B})
            c.check(*Sector(room), front);
        EXPECT_EQ(Sector(ROOM_C)->heightsec, nullptr);
        EXPECT_EQ(Sector(ROOM_C)->sky, 0u);
        EXPECT_EQ(m_Long->special, c.special) << "the special stays";
    }
}

// Two source sectors are in use: the water room, flooded by the setting with 2, and ROOM_C, marked
// 1 beforehand as if by the map. Switching the setting must touch the first and spare the second.
TEST_F(LevelStartTest, ForcedWaterFloodsEveryTransferWhileALevelRuns)
{
    GiveSpecial(m_Long, 209, {1});
    P_SpawnSpecials();
    // ROOM_A is pointed at ROOM_C by hand after the pass, while ROOM_B still takes its heights
    // from the water room.
    Sector(ROOM_A)->heightsec = Sector(ROOM_C);
    Sector(ROOM_C)->waterzone = 1;
    ExpectChildPasses(
        [&]
        {
            // No level-start pass runs from here on, so the changes below come from setting the
            // cvar. Its callback has to be enabled before the first Set.
            C_EnableCvarCallbacks();
            GameState = GS_LEVEL;
            forcewater.Set("1");
            EXPECT_EQ(Sector(WATER)->waterzone, 2);
            EXPECT_EQ(Sector(ROOM_C)->waterzone, 1) << "water the map marked stays";
            forcewater.Set("0");
            EXPECT_EQ(Sector(WATER)->waterzone, 0);
            EXPECT_EQ(Sector(ROOM_C)->waterzone, 1);
            // The zone is 0 at this point, so a callback that ignored the game state would show up
            // as 2.
            GameState = GS_INTERMISSION;
            forcewater.Set("1");
            EXPECT_EQ(Sector(WATER)->waterzone, 0) << "no level runs";
        });
}
} // namespace

namespace
{
// The sample cooperative map's start room: its conveyor along the south wall, the slime in the
// north-east corner and the secret nook in the north wall, as the level start leaves them.
class SampleSpecialsTest : public SpecialTest
{
protected:
    // The order matters: the rules are set first, the data is loaded before P_Init looks names up
    // in it, and the level state is emptied before the map adds its secrets.
    void SetUp() override
    {
        SpecialTest::SetUp();
        SetRule(sv_speedhackfix, "1");
        SetRule(deathmatch, "0");
        LF_LoadSampleData(m_Dir);
        P_Init();
        LevelState = {};
        P_SetupLevel("MAP02", 0);
    }
    void TearDown() override
    {
        // The animation list and the level counters are globals, so they are emptied before the
        // base fixture takes the rest down.
        anims.clear();
        LevelState = {};
        SpecialTest::TearDown();
    }

    // Finds a sector by a point in map units, so the test does not depend on sector numbers. The
    // level must be loaded, since the lookup walks its nodes.
    static sector_t* SectorAt(int x, int y) { return R_PointInSubsector(MU(x), MU(y))->sector; }

    // World tics as the game ticker runs them, with the end-of-frame sweep.
    static void WorldTics(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            P_Ticker();
            DObject::DeleteDestroyed();
        }
    }

    TempDir m_Dir;
};

// First the state the level start left is checked, then three players stand on the conveyor, in
// the slime and in the nook while 70 tics run. That is long enough for three slime hits and
// several turns of the animation.
TEST_F(SampleSpecialsTest, TheStartRoomHurtsCountsItsSecretCarriesAndAnimates)
{
    sector_t* conveyor = SectorAt(320, 24);
    sector_t* slime = SectorAt(480, 480);
    sector_t* nook = SectorAt(224, 480);
    EXPECT_EQ(LevelState.total_secrets, 1);
    EXPECT_EQ(slime->special, 71);
    int carriers = 0;
    // This visits every scroller on the map, so the count of one also shows that nothing else
    // scrolls.
    P_ForEachThinkerOf<DScroller>(
        [&](DScroller& s)
        {
            EXPECT_EQ(s.m_Type, DScroller::sc_carry);
            EXPECT_EQ(&sectors[s.m_Affectee], conveyor);
            EXPECT_NE(s.m_dx, 0);
            EXPECT_EQ(s.m_dy, 0);
            ++carriers;
        });
    EXPECT_EQ(carriers, 1);

    AActor* rider = AddPlayer(320, 24).mo.get();
    AActor* bather = AddPlayer(480, 480).mo.get();
    // This player is there just to find the secret by standing in the nook.
    AddPlayer(224, 480);
    const fixed_t startX = rider->x, startY = rider->y;
    const int32_t slimeFlat = slime->floorpic;
    ASSERT_EQ(slimeFlat, R_FlatNumForName("SLIME1"));
    std::vector<int32_t> shown;
    for (int tic = 0; tic < 70; ++tic)
    {
        WorldTics(1);
        // Animation swaps the entry in the translation table, so the frame is read there. Entry n
        // is what shows after n + 1 tics.
        shown.push_back(flattranslation[size_t(slimeFlat)]);
    }
    // Carried along the driving wall, several units and still going.
    EXPECT_GT(std::abs(rider->x - startX), MU(16));
    EXPECT_EQ(rider->y, startY);
    EXPECT_NE(rider->momx, 0);
    // The slime hurt on tics 0, 32 and 64, and only the player standing in it.
    ASSERT_EQ(DamageCalls.size(), 3u);
    for (const DamageCall& call : DamageCalls)
    {
        EXPECT_EQ(call.target, bather);
        EXPECT_EQ(call.damage, 5);
        EXPECT_EQ(call.mod, MOD_LAVA);
    }
    // The player stays in the nook for all 70 tics, yet the secret counts once, since finding it
    // takes the bit off the sector.
    EXPECT_EQ(LevelState.found_secrets, 1);
    EXPECT_FALSE(nook->special & SECRET_MASK);
    // The slime flat cycles every 8 tics.
    EXPECT_EQ(std::set<int32_t>(shown.begin(), shown.end()).size(), 3u);
    // Entries 0 to 5 show the first frame, 6 to 13 the second, and the third begins at 14. The
    // first spell is shorter because recording starts partway through it.
    EXPECT_EQ(shown[5], shown[0]);
    EXPECT_NE(shown[6], shown[5]);
    EXPECT_EQ(shown[13], shown[6]);
    EXPECT_NE(shown[14], shown[13]);
}
} // namespace
