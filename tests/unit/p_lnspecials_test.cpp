// Each family of line specials on a built map, driven by a scripted player that walks over and
// uses the lines as a client's commands would: doors with and without keys, lifts ridden,
// stairs, crushers stopped and restarted, lights, and exits with the rule that may refuse them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "d_main.h"
#include "damage_calls.h"
#include "dsectoreffect.h"
#include "g_game.h"
#include "g_level.h"
#include "p_ceiling.h"
#include "p_doors.h"
#include "p_floor.h"
#include "p_interaction.h"
#include "p_pickups.h"
#include "p_lights.h"
#include "p_lnspec.h"
#include "p_lnspecials.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_scroll.h"
#include "p_setup.h"
#include "p_switch.h"
#include "r_data.h"
#include "special_fixtures.h"
#include "sv_cvars.h"
#include "sv_messages.h"
#include "sv_update.h"
#include "test_support.h"

namespace
{
constexpr int32_t T_ZOMBIEMAN = 1;

// Tells how many messages of kind T were taken, for checks where the number sent matters and the
// contents do not.
template <class T> size_t Count(const Messages& messages)
{
    return CS_Only<T>(messages).size();
}

// -- Doors

// A room, a closed door east of it and a hall beyond; the door's line from the room is a
// use door whose special the tests choose. A walk line at x 128 opens the door by its tag.
const char* DoorMap(int special)
{
    // Static, so the pointer returned below outlives the call. The next call rewrites the same
    // string, so a caller must be done with one map text before it asks for another.
    static std::string text;
    text = "map MAP01\n" LF_DEFAULT_LOOKS "sector west rect=0,0,128,256 ceiling=128\n"
           "sector room rect=128,0,256,256 ceiling=128\n"
           "sector door rect=256,96,288,160 ceiling=0 tag=4\n"
           "sector hall rect=288,0,544,256 ceiling=160\n"
           "line 128,0 128,256 front=west special=2 tag=4\n"
           "line 256,96 256,160 front=room special=" +
           std::to_string(special) + "\n";
    return text.c_str();
}

// An index into the sectors in the order the map text lists them, counted from 0: west 0, room 1,
// door 2, hall 3. A sector added before the door in the text shifts it.
enum
{
    DOOR_SECTOR = 2,
};
// The lowest ceiling around, less 4.
constexpr fixed_t DOOR_TOP = MU(124);

// Each test calls Start first with the special it wants on the door's line; until then the
// pointers below are null and no map is loaded by this fixture.
class DoorSpecialTest : public SpecialTest
{
protected:
    // A player facing the door from the room, and one watching from the west.
    void Start(int special)
    {
        Load(DoorMap(special));
        m_Watcher = &AddPlayer(32, 32);
        // 36 units west of the door's line at x 256, near enough for Use to reach it.
        m_Player = &AddPlayer(220, 128);
        m_Door = LineAt(256, 96, 256, 160);
        // The result is dropped on purpose: it empties the watcher's reliable queue, so later
        // checks see just what the test itself caused.
        TakeReliable(*m_Watcher);
    }

    // The sector behind the line, not the line. Its ceilingdata points at the running door mover
    // and is null while the door is idle, which is how the tests tell whether a use did something.
    sector_t* Door() const { return Sector(DOOR_SECTOR); }

    player_t* m_Watcher = nullptr;
    player_t* m_Player = nullptr;
    // The line between the room and the door sector, whose special Start chose.
    line_t* m_Door = nullptr;
};

TEST_F(DoorSpecialTest, APlayerOpensTheDoorWalksThroughAndTheClientsAreTold)
{
    // The number is the one written in the map text; the line may hold another after loading, so
    // the tests compare its special with 0 and not with 1.
    Start(1); // used, repeatable, monsters too: the door behind the line
    Use(*m_Player);
    ASSERT_NE(Door()->ceilingdata, nullptr);
    // Taken from the watcher, who did nothing, to show that the news reaches other clients and not
    // just the player at the door.
    const Messages sent = TakeReliable(*m_Watcher);
    // The message carries the line's number, the netid of whoever used it, a 0 and the way it was
    // triggered. The whole list is compared, so a second trigger would fail too.
    EXPECT_EQ(CS_Only<TcLineTrigger>(sent),
              (std::vector<TcLineTrigger>{
                  {Number(m_Door), uint16_t(m_Player->mo->netid), 0, LINE_USED}}));
    EXPECT_EQ(Count<TcSwitchState>(sent), 1u);
    // A repeatable line keeps its special after a successful use; a one-shot line would have it
    // cleared to 0.
    EXPECT_NE(m_Door->special, 0);
    EXPECT_FALSE(WalkTo(m_Player->mo.get(), 400, 128)) << "not open yet";
    // The door rises 2 units a tic, so after 30 tics the opening is 60 high, enough for a player
    // 56 tall although the door is still moving.
    Tics(30);
    EXPECT_TRUE(WalkTo(m_Player->mo.get(), 400, 128));
    // The 30 tics above and these 32 make 62, and 62 times 2 is 124: the room's ceiling of 128,
    // lower than the hall's 160, less 4.
    EXPECT_EQ(TicsUntil([&] { return Door()->ceilingheight == DOOR_TOP; }, 100), 32);
}

TEST_F(DoorSpecialTest, ALockedDoorOpensOnlyForTheKeyAndSwallowsTheUseMeanwhile)
{
    Start(26); // used, repeatable, a blue card or skull
    Use(*m_Player);
    EXPECT_EQ(Door()->ceilingdata, nullptr);
    // A refused use is not announced. Taking the messages here also empties the queue for the
    // count at the end.
    EXPECT_EQ(Count<TcLineTrigger>(TakeReliable(*m_Watcher)), 0u);
    EXPECT_NE(m_Door->special, 0) << "still locked, still armed";

    // A red key in hand shows that the lock compares colours and does not just look for some key.
    m_Player->cards[it_redskull] = true;
    Use(*m_Player);
    EXPECT_EQ(Door()->ceilingdata, nullptr) << "the wrong colour";

    m_Player->cards[it_blueskull] = true;
    Use(*m_Player);
    EXPECT_NE(Door()->ceilingdata, nullptr);
    // Covers both uses since the queue was last emptied, so a count of 1 also proves that the try
    // with the red skull sent nothing.
    EXPECT_EQ(Count<TcLineTrigger>(TakeReliable(*m_Watcher)), 1u);
}

TEST_F(DoorSpecialTest, AMonsterOpensAMonsterDoor)
{
    Start(1);
    // A monster sends no commands, so the line is used on its behalf by a direct call, from side
    // 0, the front, which faces the room it stands in.
    EXPECT_TRUE(P_UseSpecialLine(AddMonster(220, 64, T_ZOMBIEMAN), m_Door, 0));
    EXPECT_NE(Door()->ceilingdata, nullptr);
}

TEST_F(DoorSpecialTest, AMonsterCannotOpenALockedMonsterDoor)
{
    Start(32); // used by monsters too, but locked
    // The return value says that the line took the use, not that the door moved, so the check on
    // ceilingdata is the one that shows the lock held.
    EXPECT_TRUE(P_UseSpecialLine(AddMonster(220, 64, T_ZOMBIEMAN), m_Door, 0))
        << "taken, though it failed";
    EXPECT_EQ(Door()->ceilingdata, nullptr);
}

TEST_F(DoorSpecialTest, WalkingOverAWalkLineOpensTheDoorOnceForGood)
{
    // The special on the door's own line plays no part here; the walk line finds the door by tag
    // 4.
    Start(1);
    line_t* walk = LineAt(128, 0, 128, 256);
    // A third player, since the one Start placed already stands east of the walk line. Going from
    // x 100 to 160 takes this one over x 128.
    player_t& walker = AddPlayer(100, 200);
    ASSERT_TRUE(WalkTo(walker.mo.get(), 160, 200));
    ASSERT_NE(Door()->ceilingdata, nullptr);
    // An opening door of this type has no wait and no way down, so its mover ends at the top; the
    // null ceilingdata further on depends on that.
    EXPECT_EQ(static_cast<DDoor*>(Door()->ceilingdata)->m_Type, DDoor::doorOpen);
    EXPECT_EQ(walk->special, 0) << "crossed once";
    EXPECT_EQ(
        CS_Only<TcLineTrigger>(TakeReliable(*m_Watcher)),
        (std::vector<TcLineTrigger>{{Number(walk), uint16_t(walker.mo->netid), 0, LINE_CROSSED}}));
    // 124 units at 2 a tic take 62 tics, and the mover needs one more to see that it has arrived
    // and remove itself from the sector.
    EXPECT_EQ(TicsUntil([&] { return Door()->ceilingdata == nullptr; }, 200), 63)
        << "at the top after 62, done on the next";
    EXPECT_EQ(Door()->ceilingheight, DOOR_TOP) << "and it stays open";
}

// -- Lifts

// A low hall, a lift at the height of the high room beyond it, lowered by using its lines.
const char* const LIFT =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector low rect=0,0,256,256 ceiling=192\n"
    "sector lift rect=256,64,320,192 floor=64 ceiling=192 tag=3 linespecial=62 linetag=3\n"
    "sector high rect=320,0,576,256 floor=64 ceiling=192\n";
// Second in the map text, after low, so index 1.
enum
{
    LIFT_SECTOR = 1,
};

TEST_F(SpecialTest, APlayerLowersTheLiftRidesItUpAndWalksOffAtTheTop)
{
    Load(LIFT);
    player_t& watcher = AddPlayer(32, 32);
    player_t& player = AddPlayer(220, 128);
    AActor* body = player.mo.get();
    const sector_t* lift = Sector(LIFT_SECTOR);
    // Fails because 64 is more than the 24 units an actor can step up. Walking straight across
    // after the ride proves that the lift, and not the walk, brought the player up.
    EXPECT_FALSE(WalkTo(body, 400, 128)) << "the lift stands 64 high";
    Use(player);
    ASSERT_NE(lift->floordata, nullptr);
    // 64 units at 4 a tic make 16 tics.
    EXPECT_EQ(TicsUntil([&] { return lift->floorheight == 0; }, 100), 16) << "4 units a tic";
    // The floor reaches 0 one tic before the mover changes to waiting, and the status sent to
    // clients below has to be the waiting one.
    Tic(); // arrives and starts waiting

    GameTic = 3;
    SV_UpdateClients();
    // The state of moving sectors goes out in the unreliable messages, unlike the line triggers,
    // which the door tests find among the reliable ones.
    const std::vector<TcMovingSector> moving = CS_Only<TcMovingSector>(TakeUnreliable(watcher));
    ASSERT_EQ(moving.size(), 1u);
    EXPECT_EQ(moving[0].sector, LIFT_SECTOR);
    EXPECT_EQ(moving[0].floorheight, 0);
    EXPECT_EQ(moving[0].platstatus, DPlat::waiting);

    // x 288 is the middle of the lift, which spans 256 to 320. The player has to be on it before
    // the wait runs out.
    ASSERT_TRUE(WalkTo(body, 288, 128));
    EXPECT_EQ(body->z, 0);
    // The wait of 105 tics is followed by 16 tics of rising. TicsUntil gives -1 when its limit
    // passes first, so a lift that never returns fails here as well.
    EXPECT_GT(TicsUntil([&] { return lift->floorheight == MU(64); }, 200), 100)
        << "it waits 105 tics first";
    EXPECT_EQ(body->z, MU(64)) << "carried up";
    EXPECT_TRUE(WalkTo(body, 400, 128));
}

// -- Stairs

// Four steps east of a hall, their lines facing east, a red floor ending the chain; crossing
// the hall's line builds them up 8 units each.
const char* const STAIRS = "map MAP01\n" LF_DEFAULT_LOOKS "sector hall rect=0,0,256,256\n"
                           "sector step1 rect=256,0,320,256 tag=5\n"
                           "sector step2 rect=320,0,384,256\n"
                           "sector step3 rect=384,0,448,256\n"
                           "sector step4 rect=448,0,512,256\n"
                           "sector top rect=512,0,768,256 floorflat=FLOORRED\n"
                           "line 256,0 256,256 front=hall special=8 tag=5\n"
                           "line 320,0 320,256 front=step1\n"
                           "line 384,0 384,256 front=step2\n"
                           "line 448,0 448,256 front=step3\n"
                           "line 512,0 512,256 front=step4\n";

TEST_F(SpecialTest, WalkingOverTheStairLineBuildsTheStairsStepByStep)
{
    Load(STAIRS);
    player_t& player = AddPlayer(200, 128);
    // From x 200 to 280 the player crosses the line at 256 and ends on the first step, so the
    // stairs start to rise with the player on them.
    ASSERT_TRUE(WalkTo(player.mo.get(), 280, 128));
    // One mover for each step, started together. The builder goes from step to step through the
    // lines whose front faces the step before.
    EXPECT_EQ(CountOf<DFloor>(), 4);
    // Sectors count from 0 in map order: the hall is 0, the steps 1 to 4 and the red-floored top
    // 5.
    EXPECT_EQ(Sector(5)->floordata, nullptr) << "another floor ends the chain";
    Tics(200);
    // Each step ends 8 units above the one before it, at 8, 16, 24 and 32. The 200 tics above
    // leave ample time for the last and highest.
    for (int step = 1; step <= 4; ++step)
        EXPECT_EQ(Sector(step)->floorheight, MU(8 * step)) << "step " << step;
    EXPECT_EQ(player.mo->z, MU(8)) << "the first step lifted the player";
    // The movers remove themselves once their steps arrive.
    EXPECT_EQ(CountOf<DFloor>(), 0);
}

// -- Crushers

// Three lines across a hall start, stop and restart the crusher in the room beyond.
const char* const CRUSHER = "map MAP01\n" LF_DEFAULT_LOOKS "sector a rect=0,0,128,256\n"
                            "sector b rect=128,0,192,256\n"
                            "sector c rect=192,0,224,256\n"
                            "sector d rect=224,0,512,256\n"
                            "sector crusher rect=768,0,1024,256 tag=6\n"
                            "line 128,0 128,256 front=a special=6 tag=6\n"
                            "line 192,0 192,256 front=b special=57 tag=6\n"
                            "line 224,0 224,256 front=c special=73 tag=6\n";
// Fifth in the map text after a, b, c and d. The room stands apart from the hall, so the lines can
// reach it by tag 6 but the player cannot walk in.
enum
{
    CRUSHER_SECTOR = 4,
};

TEST_F(SpecialTest, ACrusherCrushesUntilStoppedAndRestartsWhereItWas)
{
    Load(CRUSHER);
    // The middle of the crusher's room, under the ceiling that comes down.
    AActor* victim = AddMonster(896, 128, T_ZOMBIEMAN);
    player_t& player = AddPlayer(100, 128);
    AActor* body = player.mo.get();
    // Crosses x 128, the starting line. The later walks to 208 and 240 cross 192 and 224, one line
    // each, so the order of the walks is the order start, stop, restart.
    ASSERT_TRUE(WalkTo(body, 160, 128));
    const sector_t* crusher = Sector(CRUSHER_SECTOR);
    // DamageCalls is filled by the damage recorder; the wait ends with the first blow and gives -1
    // if none falls within 100 tics.
    ASSERT_NE(TicsUntil([] { return !DamageCalls.empty(); }, 100), -1);
    // Crushing has no inflictor and no source, so both are null, and a blow costs 10.
    EXPECT_EQ(DamageCalls[0], (DamageCall{victim, nullptr, nullptr, 10, MOD_CRUSH, 0}));
    EXPECT_LE(crusher->ceilingheight, victim->z + victim->height);

    ASSERT_TRUE(WalkTo(body, 208, 128));
    // Read straight after the stopping line was crossed, with no tic in between, so that even a
    // small movement in the 20 tics that follow would show.
    const fixed_t stopped = crusher->ceilingheight;
    Tics(20);
    EXPECT_EQ(crusher->ceilingheight, stopped);

    ASSERT_TRUE(WalkTo(body, 240, 128));
    // A stopped crusher keeps its mover, and the restart wakes that one up. A second DCeiling
    // would mean two movers working on one ceiling.
    EXPECT_EQ(CountOf<DCeiling>(), 1) << "the stopped crusher resumed, no second one";
    Tics(20);
    EXPECT_NE(crusher->ceilingheight, stopped);
}

// -- Lights

// Lines across a hall set the light of a room between a dim and a glaring one: full on, off
// to the darkest around, on to the brightest around, then strobing.
const char* const LIGHT_LINES = "map MAP01\n" LF_DEFAULT_LOOKS "sector a rect=0,0,64,256\n"
                                "sector b rect=64,0,128,256\n"
                                "sector c rect=128,0,192,256\n"
                                "sector d rect=192,0,256,256\n"
                                "sector e rect=256,0,512,256\n"
                                "sector target rect=1024,0,1280,256 light=120 tag=7\n"
                                "sector dim rect=1280,0,1536,256 light=80\n"
                                "sector glare rect=1024,256,1280,512 light=200\n"
                                "line 64,0 64,256 front=a special=13 tag=7\n"
                                "line 128,0 128,256 front=b special=104 tag=7\n"
                                "line 192,0 192,256 front=c special=12 tag=7\n"
                                "line 256,0 256,256 front=d special=17 tag=7\n";

TEST_F(SpecialTest, WalkingOverLightLinesChangesTheTaggedRoomsLight)
{
    Load(LIGHT_LINES);
    player_t& player = AddPlayer(32, 128);
    // The target is sixth in the map text, after a to e.
    const sector_t* target = Sector(5);
    // Where the player walks to and the light the room must then have. Each walk crosses one more
    // line: x 64 sets 255, x 128 takes 80 from the dim room, x 192 takes 200 from the glaring one.
    const struct
    {
        int x;
        int light;
    } steps[] = {{96, 255}, {160, 80}, {224, 200}};
    for (const auto& step : steps)
    {
        ASSERT_TRUE(WalkTo(player.mo.get(), step.x, 128));
        EXPECT_EQ(target->lightlevel, step.light) << "at " << step.x;
    }
    // Crosses the last line, at x 256, which starts an effect rather than setting a level; the
    // effect hangs on lightingdata.
    ASSERT_TRUE(WalkTo(player.mo.get(), 300, 128));
    ASSERT_NE(target->lightingdata, nullptr);
    const auto* strobe = static_cast<const DStrobe*>(target->lightingdata);
    // 200 is the level the third line left behind and not the 120 the map gave the room, so the
    // walks before this one matter to the result.
    EXPECT_EQ(strobe->m_MaxLight, 200);
    EXPECT_EQ(strobe->m_MinLight, 80);
    // Times in tics, 35 to the second: a short flash of 5, then a second of dark.
    EXPECT_EQ(strobe->m_BrightTime, 5);
    EXPECT_EQ(strobe->m_DarkTime, 35);
}

// -- Exits

// A room whose west wall is an exit switch and whose north wall a secret exit switch, and a
// walk exit into the room east of it.
const char* const EXITS = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,256\n"
                          "sector next rect=512,0,768,256\n"
                          "line 0,0 0,256 mid=SWOFF special=11\n"
                          "line 0,256 512,256 mid=SWOFF special=51\n"
                          "line 512,0 512,256 special=52\n";

// Loads the exit map with a player facing the switch. A test that ends the level twice must put
// GameState back to GS_LEVEL in between, or the second check would pass on the first exit's state.
class ExitTest : public SpecialTest
{
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        Load(EXITS);
        // Sets each rule the exits depend on, so that no value from an earlier test decides the
        // outcome and a test changes just the rules it is about.
        SetRule(deathmatch, "0");
        SetRule(allowexit, "0");
        SetRule(fragexitswitch, "0");
        SetRule(fraglimit, "0");
        // Angle 180 faces west, to the switch on the wall at x 0, 40 units away.
        m_Player = &AddPlayer(40, 128, 180);
        // The name appears in the exit line printed on the console, which a test looks for.
        snprintf(m_Player->userinfo.netname, sizeof m_Player->userinfo.netname, "Walker");
        m_Switch = LineAt(0, 0, 0, 256);
    }

    bool Ended() const { return GameState == GS_INTERMISSION; }

    player_t* m_Player = nullptr;
    line_t* m_Switch = nullptr;
};

TEST_F(ExitTest, TheExitSwitchEndsTheLevelAndFlipsForGood)
{
    // Has to exist before the use, since it catches only what is printed during its lifetime.
    const ConsoleCapture console;
    Use(*m_Player);
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(console.Contains("Walker exited the level."));
    EXPECT_EQ(Count<TcExitLevel>(TakeUnreliable(*m_Player)), 1u);
    EXPECT_EQ(Count<TcSwitchState>(TakeReliable(*m_Player)), 1u);
    // The exit is used up along with the switch, and the texture change below is not undone.
    EXPECT_EQ(m_Switch->special, 0);
    EXPECT_EQ(sides[m_Switch->sidenum[0]].midtexture, R_CheckTextureNumForName("SWON"));
}

TEST_F(ExitTest, TheSecretExitAndTheWalkExitEndTheLevelToo)
{
    // The secret switch is on the north wall at y 256; from y 216, facing 90 degrees, it is 40
    // units ahead.
    m_Player->mo->angle = Degrees(90);
    P_MoveThing(m_Player->mo.get(), MU(256), MU(216), 0);
    Use(*m_Player);
    EXPECT_TRUE(Ended()) << "the secret exit";

    // The first exit left the state at intermission, which would make the walk exit look
    // successful before it ran.
    GameState = GS_LEVEL;
    // y 216 lies within the walk line's span of 0 to 256, and going from x 256 to 600 crosses it
    // at 512.
    ASSERT_TRUE(WalkTo(m_Player->mo.get(), 600, 216));
    EXPECT_TRUE(Ended()) << "the walk exit";
}

TEST_F(ExitTest, ADeathmatchWithoutExitsRefusesTheSwitchWhichStaysArmed)
{
    SetRule(deathmatch, "1");
    Use(*m_Player);
    EXPECT_FALSE(Ended());
    // The map text says 11, but loading translates it: the line holds 243. The tests that write a
    // special straight into a line use this second numbering.
    EXPECT_EQ(m_Switch->special, 243);
    EXPECT_EQ(sides[m_Switch->sidenum[0]].midtexture, R_CheckTextureNumForName("SWOFF"));
    EXPECT_EQ(Count<TcLineTrigger>(TakeReliable(*m_Player)), 0u);

    // With this rule on, the switch works for a player who has reached the frag limit. A limit of
    // 0 means none is set, so it counts as unreachable rather than as already reached.
    SetRule(fragexitswitch, "1");
    Use(*m_Player);
    EXPECT_FALSE(Ended()) << "no frag limit, so nobody reached it";
    SetRule(fraglimit, "2");
    // Exactly the limit is enough; the same switch that refused twice now works, which shows that
    // refusals did not use it up.
    m_Player->fragcount = 2;
    Use(*m_Player);
    EXPECT_TRUE(Ended()) << "at the frag limit";
}

TEST_F(ExitTest, ExitsToALevelByNumberOrToTheEndOfTheGameSetTheNextMap)
{
    // Written into the loaded line, so the number is not translated; the first argument is the
    // number of the level to go to.
    m_Switch->special = 74;
    m_Switch->args[0] = 99;
    Use(*m_Player);
    EXPECT_FALSE(Ended()) << "no level has that number";
    // The special is not set again: the failed use left it in place, and only the argument
    // changes.
    m_Switch->args[0] = 12;
    Use(*m_Player);
    EXPECT_TRUE(Ended());
    EXPECT_STREQ(LevelState.nextmap, "MAP12");

    // Back to a running level, so that the next check of Ended cannot pass on the exit before.
    GameState = GS_LEVEL;
    m_Switch->special = 75;
    Use(*m_Player);
    EXPECT_TRUE(Ended());
    EXPECT_STREQ(LevelState.nextmap, "EndGameC");
}
} // namespace

namespace
{
// -- Specials by their arguments

// A room (tag 1) beside a lower-ceilinged side room (tag 2), and the line between them (line
// identifier 9) that the tests give each special to run.
const char* const ROOMS = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,256 tag=1\n"
                          "sector side rect=512,0,768,256 floor=16 ceiling=96 tag=2\n"
                          "line 512,0 512,256 front=room tag=9\n";
// Indices in map order. They are not the tags: SIDE is sector 1 and has tag 2, which is why most
// runs below begin with a 2.
enum
{
    ROOM,
    SIDE,
};
constexpr int32_t MT_PATROLPOINT = 148, MT_CAMERA = 151;

// Skips walking and using: Run puts a special on one line and executes it directly. The numbers
// are those a loaded line holds, not the ones a map text gives.
class ArgumentTest : public SpecialTest
{
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        Load(ROOMS);
        m_Line = LineAt(512, 0, 512, 256);
        // A fatal failure in SetUp keeps the test body from running, so Run can rely on the line
        // being there.
        ASSERT_NE(m_Line, nullptr);
    }

    // Runs the special with the arguments on the line, activated by thing.
    bool Run(int special, std::initializer_list<int> args, AActor* thing = nullptr,
             uint16_t flags = ML_ACT_USE)
    {
        m_Line->special = uint8_t(special);
        // Replaces the flags left by the run before. The line stays two-sided because it has a
        // sector on either side, and it repeats only if the test asks for that.
        m_Line->flags = uint16_t(ML_TWOSIDED | flags);
        // Zeroes the arguments first, so a short list such as {77} leaves 0 in the rest and not
        // what an earlier run put there. A list may not be longer than the line's args.
        std::fill(std::begin(m_Line->args), std::end(m_Line->args), 0);
        std::copy(args.begin(), args.end(), m_Line->args);
        return P_ExecuteLineSpecial(m_Line, thing);
    }

    // Checks that a mover is there and of class T before casting to it. A null effect comes back
    // as null with the failure recorded; EXPECT is used because ASSERT cannot appear in a function
    // that returns a value.
    template <class T> T* MoverOf(DSectorEffect* effect)
    {
        EXPECT_NE(effect, nullptr);
        EXPECT_TRUE(effect == nullptr || effect->IsKindOf(&T::StaticType));
        return static_cast<T*>(effect);
    }

    line_t* m_Line = nullptr;
};

TEST_F(ArgumentTest, NumbersWithoutAnActionFail)
{
    // Each number gets a valid tag, plausible arguments and an activator, so the failure can come
    // from the number alone.
    for (const int special : {0, 1, 100, 109, 129, 138, 140, 190, 209, 218, 219, 220, 223, 227})
    {
        SCOPED_TRACE(special);
        EXPECT_FALSE(Run(special, {2, 8, 8, 8, 8}, AddMonster(100, 100)));
        EXPECT_EQ(CountOf<DSectorEffect>(), 0);
    }
}

TEST_F(ArgumentTest, GenericFloorsTakeTheirTargetDirectionAndChangeFromTheArguments)
{
    // The arguments are tag, speed, height, target and a bit set, in which 8 means up and 1 copies
    // the neighbour's floor. The side room starts with its floor at 16 and its ceiling at 96, so
    // raising by 24 aims at 40.
    const struct
    {
        const char* name;
        std::initializer_list<int> args;
        DFloor::EFloor type;
        int direction;
        int dest;
    } cases[] = {
        {"up by 24", {2, 8, 24, 0, 8}, DFloor::floorRaiseByValue, 1, 40},
        {"down to the lowest around", {2, 8, 0, 2, 0}, DFloor::floorLowerToLowest, -1, 0},
        {"up to its own ceiling", {2, 8, 0, 5, 8}, DFloor::floorRaiseToCeiling, 1, 96},
        {"up by 24 taking the room's floor", {2, 8, 24, 0, 8 | 1}, DFloor::genFloorChg0, 1, 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Takes the last case's mover away, since a busy sector would not accept another. No tic
        // has run, so the floor is still at 16.
        ClearThinkers();
        ASSERT_TRUE(Run(200, c.args));
        const DFloor* floor = MoverOf<DFloor>(Sector(SIDE)->floordata);
        EXPECT_EQ(floor->m_Type, c.type);
        EXPECT_EQ(floor->m_Direction, c.direction);
        EXPECT_EQ(floor->m_FloorDestHeight, MU(c.dest));
        // Speeds are given in eighths of a unit a tic, so the argument 8 is one whole unit.
        EXPECT_EQ(floor->m_Speed, FRACUNIT);
    }
    ClearThinkers();
    EXPECT_FALSE(Run(200, {2, 8, 0, 7, 0})) << "no eighth target";
}

TEST_F(ArgumentTest, GenericCeilingsDoorsAndLiftsReadTheirKindsAndTimes)
{
    // Target 0 without the up bit lowers by the height given: 96 less 24 is 72. In the next run,
    // target 1 with the bit 8 sends the ceiling up to 128.
    ASSERT_TRUE(Run(201, {2, 8, 24, 0, 0}));
    const DCeiling* ceiling = MoverOf<DCeiling>(Sector(SIDE)->ceilingdata);
    EXPECT_EQ(ceiling->m_Type, DCeiling::ceilLowerByValue);
    EXPECT_EQ(ceiling->m_BottomHeight, MU(72));
    ClearThinkers();
    ASSERT_TRUE(Run(201, {2, 8, 0, 1, 8}));
    EXPECT_EQ(MoverOf<DCeiling>(Sector(SIDE)->ceilingdata)->m_TopHeight, MU(128));

    ClearThinkers();
    // Tag, speed, kind, delay and lock. The speed of 16 eighths is 2 units a tic, and a delay of 8
    // eighths of a second is 35 tics.
    ASSERT_TRUE(Run(202, {2, 16, 0, 8, 0}));
    const DDoor* door = MoverOf<DDoor>(Sector(SIDE)->ceilingdata);
    EXPECT_EQ(door->m_Type, DDoor::doorRaise);
    EXPECT_EQ(door->m_TopWait, 35) << "eight eighths of a second";
    EXPECT_EQ(door->m_Speed, 2 * FRACUNIT);
    ClearThinkers();
    EXPECT_FALSE(Run(202, {2, 16, 4, 8, 0})) << "no fifth kind";
    player_t& keyless = AddPlayer(100, 100);
    // The lock is checked against the activator, so this run needs a player, one without cards,
    // where the runs above needed nobody.
    EXPECT_FALSE(Run(202, {2, 16, 1, 0, 100}, keyless.mo.get())) << "locked: any key";

    ClearThinkers();
    // The last argument is a height in steps of 8 units: 3 makes 24, which added to the floor at
    // 16 gives 40.
    ASSERT_TRUE(Run(203, {2, 16, 8, 0, 3}));
    const DPlat* lift = MoverOf<DPlat>(Sector(SIDE)->floordata);
    EXPECT_EQ(lift->m_Type, DPlat::platUpByValue);
    EXPECT_EQ(lift->m_High, MU(16 + 24));
    EXPECT_EQ(lift->m_Wait, 35);
    ClearThinkers();
    ASSERT_TRUE(Run(203, {2, 16, 8, 1, 0}));
    EXPECT_EQ(MoverOf<DPlat>(Sector(SIDE)->floordata)->m_Type, DPlat::platDownWaitUpStay);
}

TEST_F(ArgumentTest, GenericStairsOnARepeatableLineBuildTheOtherWayNextTime)
{
    const sector_t* side = Sector(SIDE);
    ASSERT_TRUE(Run(204, {2, 8, 8, 1, 0}, nullptr, ML_ACT_USE | ML_REPEAT));
    // The direction in the fourth argument was 1, for up, and is flipped on the line itself once
    // the stairs start, ready for the next use.
    EXPECT_EQ(m_Line->args[3], 0);
    ASSERT_NE(TicsUntil([&] { return side->floordata == nullptr; }, 20), -1);
    EXPECT_EQ(side->floorheight, MU(24));
    // Executed without Run, which would write the original arguments back and with them the old
    // direction.
    ASSERT_TRUE(P_ExecuteLineSpecial(m_Line, nullptr));
    EXPECT_EQ(m_Line->args[3], 1);
    ASSERT_NE(TicsUntil([&] { return side->floordata == nullptr; }, 20), -1);
    EXPECT_EQ(side->floorheight, MU(16)) << "back down";

    ASSERT_TRUE(Run(204, {2, 8, 8, 1, 0}));
    EXPECT_EQ(m_Line->args[3], 1) << "a one-shot line keeps it";
}

TEST_F(ArgumentTest, CrushersTakeTheirSpeedsSilenceAndCrushFromTheArguments)
{
    ASSERT_TRUE(Run(205, {2, 8, 16, 1, 1}));
    // The second and third arguments are the speeds down and up in eighths, so 8 and 16 become 1
    // and 2 units a tic.
    const DCeiling* crusher = MoverOf<DCeiling>(Sector(SIDE)->ceilingdata);
    EXPECT_EQ(crusher->m_Type, DCeiling::ceilCrushAndRaise);
    EXPECT_EQ(crusher->m_Speed1, FRACUNIT);
    EXPECT_EQ(crusher->m_Speed2, 2 * FRACUNIT);
    EXPECT_EQ(crusher->m_Silent, 2);
    EXPECT_TRUE(crusher->m_Crush);
    ClearThinkers();
    ASSERT_TRUE(Run(42, {2, 16, 0}));
    // Fetched again, because ClearThinkers destroyed the mover the pointer referred to.
    crusher = MoverOf<DCeiling>(Sector(SIDE)->ceilingdata);
    EXPECT_EQ(crusher->m_Speed2, FRACUNIT) << "half the speed down";
    EXPECT_FALSE(crusher->m_Crush);
}

TEST_F(ArgumentTest, RaisingTheCeilingOrElseLoweringTheFloor)
{
    ASSERT_TRUE(Run(251, {2, 8, 16}));
    EXPECT_NE(Sector(SIDE)->ceilingdata, nullptr);
    EXPECT_EQ(Sector(SIDE)->floordata, nullptr);
    // No ClearThinkers before this run: the ceiling's mover must still be at work for the special
    // to fall back on the floor.
    ASSERT_TRUE(Run(251, {2, 8, 16})) << "the ceiling is busy: the floor goes down";
    EXPECT_EQ(MoverOf<DFloor>(Sector(SIDE)->floordata)->m_Type, DFloor::floorLowerToLowest);
}

TEST_F(ArgumentTest, ThrustDamageAndHealActOnTheActivator)
{
    AActor* monster = AddMonster(100, 100);
    EXPECT_FALSE(Run(72, {64, 10})) << "needs a thing";
    // The angle is in 256ths of a circle, so 64 is 90 degrees and the thrust of 10 goes north. The
    // comparison allows a small error because the sine and cosine are rounded.
    ASSERT_TRUE(Run(72, {64, 10}, monster));
    EXPECT_NEAR(double(monster->momx) / FRACUNIT, 0, 0.01);
    EXPECT_NEAR(double(monster->momy) / FRACUNIT, 10, 0.01) << "a quarter turn";

    // An amount of 0 stands for 10000, enough to kill; other amounts are passed on as they are.
    ASSERT_TRUE(Run(73, {0}, monster));
    ASSERT_TRUE(Run(73, {25}, monster));
    EXPECT_EQ(DamageCalls,
              (std::vector<DamageCall>{{monster, nullptr, nullptr, 10000, MOD_UNKNOWN, 0},
                                       {monster, nullptr, nullptr, 25, MOD_UNKNOWN, 0}}));

    monster->health = 10;
    // 500 is far more than the monster lacks, so its health stops at the spawn health of its type.
    ASSERT_TRUE(Run(248, {500}, monster));
    EXPECT_EQ(monster->health, monster->info->spawnhealth);
    player_t& player = AddPlayer(200, 100);
    // A player's health is kept twice, in the player and in the body, and the heal has to keep the
    // two equal.
    player.health = player.mo->health = 50;
    ASSERT_TRUE(Run(248, {30}, player.mo.get()));
    EXPECT_EQ(player.health, 80);
    EXPECT_EQ(player.mo->health, 80);
    // 80 and 30 would make 110, which is cut to MAXHEALTH.
    ASSERT_TRUE(Run(248, {30}, player.mo.get()));
    EXPECT_EQ(player.health, MAXHEALTH);
}

TEST_F(ArgumentTest, PlayerPropertiesGoToTheUserOrToEveryPlayer)
{
    player_t& user = AddPlayer(100, 100);
    player_t& other = AddPlayer(200, 100);
    // The arguments are whom it reaches (0 the user, 1 everyone), whether the property is set or
    // cleared, and which property.
    ASSERT_TRUE(Run(191, {0, 1, 0}, user.mo.get()));
    EXPECT_EQ(user.cheats, CF_FROZEN);
    EXPECT_EQ(other.cheats, 0) << "only the player who used the line";
    // Adds the second property to both players; the user keeps the first, as one bit is changed
    // and not the whole value.
    ASSERT_TRUE(Run(191, {1, 1, 1}, user.mo.get()));
    EXPECT_EQ(user.cheats, CF_FROZEN | CF_NOTARGET);
    EXPECT_EQ(other.cheats, CF_NOTARGET);
    // With everyone as the target no activator is needed, and clearing property 0 leaves the other
    // bit alone.
    ASSERT_TRUE(Run(191, {1, 0, 0}));
    EXPECT_EQ(user.cheats, CF_NOTARGET);
    EXPECT_FALSE(Run(191, {1, 1, 2})) << "no third property";
    EXPECT_FALSE(Run(191, {0, 1, 0}, AddMonster(300, 100))) << "no player used it";
}

TEST_F(ArgumentTest, TheCameraSpecialLendsAPlayerACameraAndGivesItsOwnEyesBack)
{
    player_t& user = AddPlayer(100, 100);
    player_t& other = AddPlayer(200, 100);
    auto* camera = new AActor(MU(300), MU(100), ONFLOORZ, MT_CAMERA);
    camera->tid = 4;
    // Specials find actors by tid through a hash, so the tid has to be set before the actor is
    // added.
    camera->AddToHash();
    // The camera's tid, then 0 for the user alone, then 1 to let the player return to their own
    // view, which sets the flag checked below.
    ASSERT_TRUE(Run(237, {4, 0, 1}, user.mo.get()));
    EXPECT_EQ(user.camera.get(), camera);
    EXPECT_EQ(user.cheats & CF_REVERTPLEASE, CF_REVERTPLEASE);
    EXPECT_EQ(other.camera.get(), other.mo.get());
    ASSERT_TRUE(Run(237, {5, 1, 0}, user.mo.get())) << "no such camera: everybody's own";
    EXPECT_EQ(user.camera.get(), user.mo.get());
    EXPECT_EQ(user.cheats & CF_REVERTPLEASE, 0);
}

TEST_F(ArgumentTest, TaggedActorsAreRemovedOrSentToTheirGoal)
{
    auto* patrol = new AActor(MU(300), MU(100), ONFLOORZ, MT_PATROLPOINT);
    patrol->tid = 5;
    patrol->AddToHash();
    AActor* marcher = AddMonster(100, 100);
    marcher->tid = 3;
    marcher->AddToHash();
    // Marcher's tid, goal's tid and a delay in seconds: 2 seconds of 35 tics make the reaction
    // time 70.
    ASSERT_TRUE(Run(229, {3, 5, 2}));
    EXPECT_EQ(marcher->goal.get(), patrol);
    EXPECT_EQ(marcher->reactiontime, 70);

    // Removes by tid 3; the patrol point has tid 5 and must survive. The marcher pointer is not to
    // be used from here on.
    ASSERT_TRUE(Run(132, {3}));
    EXPECT_TRUE(LF_ActorsOfType(T_ZOMBIEMAN).empty());
    EXPECT_EQ(LF_ActorsOfType(MT_PATROLPOINT).size(), 1u);
}

TEST_F(ArgumentTest, SectorPropertiesOfTheTaggedSectors)
{
    sector_t* side = Sector(SIDE);
    ASSERT_TRUE(Run(185, {2, 90, 180}));
    EXPECT_EQ(side->floor_angle, ANG90 - 64) << "11930464 a degree";
    EXPECT_EQ(side->ceiling_angle, ANG180 - 128);
    ASSERT_TRUE(Run(186, {2, 3, 50, -1, 0}));
    // Each offset comes as whole units and hundredths. A hundredth is 655, 65536 divided by 100
    // and rounded down, so 3 and 50 give slightly less than 3.5.
    EXPECT_EQ(side->ceiling_xoffs, 3 * FRACUNIT + 50 * 655);
    EXPECT_EQ(side->ceiling_yoffs, -FRACUNIT);
    ASSERT_TRUE(Run(187, {2, 1, 0, 2, 0}));
    EXPECT_EQ(side->floor_xoffs, FRACUNIT);
    EXPECT_EQ(side->floor_yoffs, 2 * FRACUNIT);
    ASSERT_TRUE(Run(189, {2, 2, 0, 0, 0}));
    // The scale is stored inverted: twice the size means stepping through the texture at half the
    // rate.
    EXPECT_EQ(side->floor_xscale, FRACUNIT / 2);
    EXPECT_EQ(side->floor_yscale, FRACUNIT) << "0 leaves it";
    ASSERT_TRUE(Run(214, {2, 20, MOD_SLIME}));
    EXPECT_EQ(side->damage, 20);
    EXPECT_EQ(side->mod, MOD_SLIME);
    ASSERT_TRUE(Run(216, {2, 1, 250}));
    // Whole part 1 and 250 hundredths, which are capped at 99.
    EXPECT_FLOAT_EQ(side->gravity, 1.99f);
    EXPECT_EQ(Sector(ROOM)->gravity, 1.0f);
}

TEST_F(ArgumentTest, AligningToAnUnknownLineIsAnError)
{
    EXPECT_EQ(RecoverableMessage([&] { Run(183, {77}); }),
              "Sector_AlignCeiling: Lineid 77 is undefined");
    EXPECT_EQ(RecoverableMessage([&] { Run(184, {77}); }),
              "Sector_AlignFloor: Lineid 77 is undefined");
    ASSERT_TRUE(Run(183, {9, 0}));
    EXPECT_NE(Sector(ROOM)->base_ceiling_angle, 0u);
}

TEST_F(ArgumentTest, SideScrollersTakeNewSpeedsAndStopAtNone)
{
    const int16_t front = m_Line->sidenum[0], back = m_Line->sidenum[1];
    EXPECT_FALSE(Run(221, {0, 2, 0, 0, 0}));
    // Identifier, then speeds left, right, up and down in 64ths of a unit: 2 left gives 2048 and 1
    // down gives 1024 after one tic.
    ASSERT_TRUE(Run(221, {9, 2, 0, 0, 1}, nullptr, ML_ACT_USE | ML_REPEAT));
    ASSERT_EQ(CountOf<DScroller>(), 1);
    Tic();
    EXPECT_EQ(sides[front].textureoffset, 2048);
    EXPECT_EQ(sides[front].rowoffset, 1024);
    ASSERT_TRUE(Run(221, {9, 0, 1, 0, 0}));
    EXPECT_EQ(CountOf<DScroller>(), 1) << "the same scroller, faster the other way";
    Tic();
    EXPECT_EQ(sides[front].textureoffset, 2048 - 1024);
    // A negative identifier means the back side of the line, which scrolls independently of the
    // front.
    ASSERT_TRUE(Run(221, {-9, 1, 0, 0, 0}));
    EXPECT_EQ(m_Line->args[0], 9) << "stored as the identifier";
    EXPECT_EQ(CountOf<DScroller>(), 2) << "the back side has its own";
    Tic();
    EXPECT_EQ(sides[back].textureoffset, 1024);
    // Speeds of 0 take the front's scroller away rather than keeping one that does nothing; the
    // back's remains.
    ASSERT_TRUE(Run(221, {9, 0, 0, 0, 0}));
    Tic();
    EXPECT_EQ(CountOf<DScroller>(), 1) << "the front one removed";
}
} // namespace
