// The boss brain on a built map: the spots a level's set-up collects, the cubes spat at them in
// turn (every other time on the easy skills) with their flight time, and the monster a cube
// brings in, chosen by its draw and woken when it sees a player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "d_player.h"
#include "dobject.h"
#include "g_game.h"
#include "info.h"
#include "m_random.h"
#include "p_bossbrain.h"
#include "p_enemy.h"
#include "p_mobj.h"
#include "special_fixtures.h"
#include "sv_cvars.h"

namespace
{
// These numbers index mobjinfo and are also the types handed to AddMonster and LF_ActorsOfType.
constexpr int32_t MT_BOSSSPIT = 26, MT_BOSSTARGET = 27, MT_SPAWNSHOT = 28, MT_SPAWNFIRE = 29;

// A hall, and a closet no line of sight reaches.
const char* const BRAIN_MAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector hall rect=0,0,1024,1024\n"
                              "sector closet rect=0,2048,256,2304\n";
// Near the middle of the south wall, so that spots 448 units north and 488 units east or west
// still lie inside the hall.
constexpr int BRAIN_X = 512, BRAIN_Y = 64;

bool Announced(const player_t& player, const AActor* actor)
{
    return std::any_of(player.pending_introductions.begin(), player.pending_introductions.end(),
                       [&](const szp<AActor>& pending) { return pending.get() == actor; });
}

// The index from which the next draw gives a value in [low, high).
uint8_t IndexDrawingWithin(int low, int high)
{
    // A draw steps the index before it reads the table, so the index returned is one before the
    // value. For a value at entry 0 it wraps to 255.
    for (int i = 0; i < 256; ++i)
        if (rndtable[i] >= low && rndtable[i] < high) return uint8_t(i - 1);
    ADD_FAILURE() << "the table holds nothing in [" << low << ", " << high << ")";
    return 0;
}

class BossBrainTest : public SpecialTest
{
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        // The rules are set before the map loads. Skill 3 is one on which each call of A_BrainSpit
        // spits, so tests that don't change it can count one cube a call.
        SetRule(deathmatch, "0");
        SetRule(skill, "3");
        Load(BRAIN_MAP);
        m_Brain = AddMonster(BRAIN_X, BRAIN_Y, MT_BOSSSPIT);
    }

    // Spots placed after the brain, collected as a level set-up collects them.
    static std::vector<AActor*> Spots(const std::vector<std::pair<int, int>>& places)
    {
        std::vector<AActor*> spots;
        for (const auto& [x, y] : places)
            spots.push_back(AddMonster(x, y, MT_BOSSTARGET));
        // Collecting has to follow the placing, since the brain aims only at collected spots. It
        // also restarts the turn, so the first spot placed is the first one aimed at.
        P_CollectBrainTargets();
        return spots;
    }

    // The cube flying to the spot, its countdown at its end.
    static AActor* ArrivingCube(AActor* spot)
    {
        // AddMonster takes whole map units, hence the division of the fixed-point position. The
        // cube starts 64 units south of its spot.
        AActor* cube = AddMonster(spot->x / FRACUNIT, spot->y / FRACUNIT - 64, MT_SPAWNSHOT);
        cube->target = spot->self;
        // One frame is left, so the next A_SpawnFly delivers.
        cube->reactiontime = 1;
        return cube;
    }

    AActor* m_Brain = nullptr;
};

// The spots the cubes were aimed at, oldest cube first.
std::vector<AActor*> AimedAt()
{
    std::vector<AActor*> spots;
    for (AActor* cube : LF_ActorsOfType(MT_SPAWNSHOT))
        spots.push_back(cube->target.get());
    return spots;
}

TEST_F(BossBrainTest, TheBrainSpitsAtTheCollectedSpotsInTurnFromTheFirstAfterEveryCollection)
{
    AActor* first = AddMonster(256, 512, MT_BOSSTARGET);
    // An ordinary monster among the spots shows that they are picked by type.
    AddMonster(384, 512);
    AActor* second = AddMonster(512, 512, MT_BOSSTARGET);
    AActor* third = AddMonster(768, 512, MT_BOSSTARGET);
    P_CollectBrainTargets();
    EXPECT_EQ(P_NumBrainTargets(), 3u) << "the spots only";
    // Four spits at three spots show the turn wrapping round to the first.
    for (int i = 0; i < 4; ++i)
        A_BrainSpit(m_Brain);
    EXPECT_EQ(AimedAt(), (std::vector<AActor*>{first, second, third, first}));

    // A new level's spots, on an easy skill, with the brain half way through its rhythm.
    SetRule(skill, "2");
    // This takes away the brain, spots and cubes made so far, so the pointers to them must not be
    // used again and m_Brain is set anew.
    ClearThinkers();
    m_Brain = AddMonster(BRAIN_X, BRAIN_Y, MT_BOSSSPIT);
    const std::vector<AActor*> spots = Spots({{256, 768}, {768, 768}});
    A_BrainSpit(m_Brain);
    // Collecting again between the two spits restarts both counters. If only the turn restarted,
    // the second call would fall on the silent beat; if only the rhythm did, it would aim at
    // spots[1].
    P_CollectBrainTargets();
    // The count stays at 2 because a collection replaces the list instead of adding to it.
    EXPECT_EQ(P_NumBrainTargets(), 2u);
    A_BrainSpit(m_Brain);
    EXPECT_EQ(AimedAt(), (std::vector<AActor*>{spots[0], spots[0]}))
        << "the turn and the rhythm start again";
}

TEST_F(BossBrainTest, OnTheEasySkillsTheBrainSpitsEveryOtherTime)
{
    struct Case
    {
        const char* skill;
        std::vector<bool> spits; // call by call
    } cases[] = {
        {"1", {true, false, true, false}},
        {"2", {true, false, true, false}},
        {"3", {true, true, true, true}},
        {"5", {true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("skill ") + c.skill);
        SetRule(skill, c.skill);
        ClearThinkers();
        m_Brain = AddMonster(BRAIN_X, BRAIN_Y, MT_BOSSSPIT);
        Spots({{512, 512}});
        std::vector<bool> spits;
        for (size_t call = 0; call < c.spits.size(); ++call)
        {
            // Cubes from earlier calls are still there, so a spit shows as a growing count and not
            // as the presence of a cube.
            const size_t before = LF_ActorsOfType(MT_SPAWNSHOT).size();
            A_BrainSpit(m_Brain);
            spits.push_back(LF_ActorsOfType(MT_SPAWNSHOT).size() > before);
        }
        EXPECT_EQ(spits, c.spits);
    }
}

TEST_F(BossBrainTest, ACubeCountsItsFramesUntilItReachesItsSpot)
{
    struct Case
    {
        const char* name;
        int spotX, spotY;
        // In frames, with remainders dropped: 488 units at 10 a tic are 48 tics, and 48 / 3 = 16
        // frames. To the west the distance is negative, yet the countdown must come out positive.
        int32_t countdown;
    } cases[] = {
        // 448 units at 10 a tic are 44 tics, 14 frames of 3 tics.
        {"north of the brain", BRAIN_X, BRAIN_Y + 448, 14},
        // Level with the brain the way is measured along x: 488 units.
        {"east of the brain", BRAIN_X + 488, BRAIN_Y, 16},
        {"west of the brain", BRAIN_X - 488, BRAIN_Y, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearThinkers();
        m_Brain = AddMonster(BRAIN_X, BRAIN_Y, MT_BOSSSPIT);
        AActor* spot = Spots({{c.spotX, c.spotY}}).front();
        A_BrainSpit(m_Brain);
        const std::vector<AActor*> cubes = LF_ActorsOfType(MT_SPAWNSHOT);
        ASSERT_EQ(cubes.size(), 1u);
        EXPECT_EQ(cubes.front()->target.get(), spot);
        EXPECT_EQ(cubes.front()->reactiontime, c.countdown);
    }

    // A patched frame of no tics tells nothing: the type's countdown stays.
    ClearThinkers();
    m_Brain = AddMonster(BRAIN_X, BRAIN_Y, MT_BOSSSPIT);
    Spots({{BRAIN_X, BRAIN_Y + 448}});
    state_t& frame = states[mobjinfo[MT_SPAWNSHOT].spawnstate];
    // The states table is shared by all tests, so the value is put back straight after the call.
    // An ASSERT that fails leaves the function at once and must not come before that.
    const int32_t tics = frame.tics;
    frame.tics = 0;
    A_BrainSpit(m_Brain);
    frame.tics = tics;
    ASSERT_EQ(LF_ActorsOfType(MT_SPAWNSHOT).size(), 1u);
    EXPECT_EQ(LF_ActorsOfType(MT_SPAWNSHOT).front()->reactiontime,
              mobjinfo[MT_SPAWNSHOT].reactiontime);

    ClearThinkers();
    m_Brain = AddMonster(BRAIN_X, BRAIN_Y, MT_BOSSSPIT);
    P_CollectBrainTargets();
    A_BrainSpit(m_Brain);
    EXPECT_TRUE(LF_ActorsOfType(MT_SPAWNSHOT).empty()) << "no spots, no cubes";
}

TEST_F(BossBrainTest, TheCubesDrawChoosesTheMonsterThatArrivesAtItsSpot)
{
    struct Case
    {
        // The low end is included and the high end is not. The ranges join without gaps from 0 to
        // 255, so a draw of 160 or 161 gives type 3 and 162 already gives type 5.
        int low, high;
        int32_t type;
    } cases[] = {
        {0, 50, 11},   {50, 90, 12},   {90, 120, 13}, {120, 130, 22}, {130, 160, 14}, {160, 162, 3},
        {162, 172, 5}, {172, 192, 20}, {192, 222, 8}, {222, 246, 17}, {246, 256, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("a draw in [" + std::to_string(c.low) + ", " + std::to_string(c.high) + ")");
        ClearThinkers();
        AActor* spot = Spots({{512, 768}}).front();
        AActor* cube = ArrivingCube(spot);
        // The draw comes from the cube's own index, so setting it fixes the result without
        // touching other actors' draws.
        cube->rndindex = IndexDrawingWithin(c.low, c.high);
        A_SpawnFly(cube);
        // Destroying only marks the cube. It can still be read here, until DeleteDestroyed frees
        // it at the end of the case.
        EXPECT_TRUE(cube->ObjectFlags & OF_Destroyed) << "the cube has delivered";
        const std::vector<AActor*> arrived = LF_ActorsOfType(c.type);
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived.front()->x, spot->x);
        EXPECT_EQ(arrived.front()->y, spot->y);
        ASSERT_EQ(LF_ActorsOfType(MT_SPAWNFIRE).size(), 1u) << "a fire shows the arrival";
        DObject::DeleteDestroyed();
    }
}

TEST_F(BossBrainTest, TheArrivalWakesWhenItSeesAPlayerAndIsAnnounced)
{
    struct Case
    {
        const char* name;
        int spotX, spotY;
        bool awake;
    } cases[] = {
        {"a player in sight", 512, 768, true},
        {"nobody in sight", 128, 2176, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starting from an empty world keeps the last case's player and arrivals out of this one.
        // The m_Brain of SetUp is not renewed, so this test must not use it.
        LF_ClearWorld();
        Load(BRAIN_MAP);
        player_t& player = AddPlayer(512, 512);
        AActor* spot = Spots({{c.spotX, c.spotY}}).front();
        AActor* cube = ArrivingCube(spot);
        cube->rndindex = IndexDrawingWithin(0, 50);
        A_SpawnFly(cube);
        const std::vector<AActor*> imps = LF_ActorsOfType(11);
        ASSERT_EQ(imps.size(), 1u);
        const mobjinfo_t& info = mobjinfo[11];
        // Both states are compared, so an arrival in some third state fails in either case.
        EXPECT_EQ(imps.front()->state == &states[info.seestate], c.awake);
        EXPECT_EQ(imps.front()->state == &states[info.spawnstate], !c.awake);
        EXPECT_EQ(imps.front()->target.get(), c.awake ? player.mo.get() : nullptr);
        // The announcement does not depend on sight: the monster in the closet and its fire are
        // announced too.
        EXPECT_TRUE(Announced(player, imps.front()));
        EXPECT_TRUE(Announced(player, LF_ActorsOfType(MT_SPAWNFIRE).front()));
    }
}

TEST_F(BossBrainTest, ACubeCountsDownBeforeItDeliversAndGoesEmptyWithoutItsSpot)
{
    AActor* spot = Spots({{512, 768}}).front();
    AActor* cube = ArrivingCube(spot);
    // Both actions take one frame off: A_SpawnFly leaves 2 and A_SpawnSound leaves 1.
    cube->reactiontime = 3;
    A_SpawnFly(cube);
    A_SpawnSound(cube);
    EXPECT_EQ(cube->reactiontime, 1);
    EXPECT_FALSE(cube->ObjectFlags & OF_Destroyed);
    EXPECT_TRUE(LF_ActorsOfType(MT_SPAWNFIRE).empty());

    // The next call brings the countdown to 0 and would deliver, but with the spot gone the cube
    // only removes itself.
    spot->Destroy();
    A_SpawnFly(cube);
    EXPECT_TRUE(cube->ObjectFlags & OF_Destroyed);
    EXPECT_TRUE(LF_ActorsOfType(MT_SPAWNFIRE).empty()) << "nothing arrives";
}

TEST_F(BossBrainTest, TheBrainsDeathEndsTheLevelUnlessDeathmatchForbids)
{
    struct Case
    {
        const char* deathmatch;
        const char* allowexit;
        // The level ends when deathmatch is off or allowexit is on.
        bool exits;
    } cases[] = {{"0", "0", true}, {"1", "0", false}, {"1", "1", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("deathmatch ") + c.deathmatch + ", allowexit " + c.allowexit);
        SetRule(deathmatch, c.deathmatch);
        SetRule(allowexit, c.allowexit);
        // The first case leaves the state at GS_INTERMISSION, which would make the second look
        // like an exit.
        GameState = GS_LEVEL;
        A_BrainDie(m_Brain);
        EXPECT_EQ(GameState == GS_INTERMISSION, c.exits);
    }
}

TEST_F(BossBrainTest, TheActionsAreThoseTheStatesName)
{
    const std::pair<actionnum_t, actionf_t> registered[] = {
        {ACT_BrainAwake, A_BrainAwake},   {ACT_BrainPain, A_BrainPain},
        {ACT_BrainScream, A_BrainScream}, {ACT_BrainExplode, A_BrainExplode},
        {ACT_BrainDie, A_BrainDie},       {ACT_BrainSpit, A_BrainSpit},
        {ACT_SpawnSound, A_SpawnSound},   {ACT_SpawnFly, A_SpawnFly},
    };
    // mobjactions is indexed by action number, so an action registered under another's number
    // fails here with its name.
    for (const auto& [action, function] : registered)
        EXPECT_EQ(mobjactions[action], function) << actionnames[action];
}
} // namespace
