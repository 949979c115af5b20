// Capture the flag on a built room: flags taken, carried, dropped by the dead and by those who
// leave, returned by touch and by time-out, recovered by hand, captured, the points and team
// scores they give, the score limit, the messages and sounds every player gets, and the full
// state a joining client reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "c_dispatch.h"
#include "client_streams.h"
#include "d_player.h"
#include "dobject.h"
#include "dthinker.h"
#include "fake_clock.h"
#include "g_game.h"
#include "i_system.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_pickups.h"
#include "play_fixtures.h"
#include "s_sound.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "sv_teams.h"
#include "test_support.h"

namespace
{
// These numbers index HOME_X, teamscore and each player's flags, and are added to MT_BLUEFLAG,
// MT_BLUEFLAGDROPPED and the map thing number, so their order must match the order of colours
// there.
constexpr int BLUE = 0, RED = 1, GOLD = 2;
constexpr int NOBODY = -1;
// Where the flags stand, on the floor of the room.
constexpr int HOME_X[NUMTEAMS] = {128, 768, 448};
constexpr int HOME_Y = 512;

// The "e-" sounds are for the team whose flag it is and the "f-" sounds for everybody else; the
// sound test below checks that split.
const char* const SOUNDS[] = {"ctf/e-flaggrab",   "ctf/f-flaggrab",  "ctf/e-flagreturn",
                              "ctf/f-flagreturn", "ctf/e-flagscore", "ctf/f-flagscore",
                              "ctf/e-flagdrop",   "ctf/f-flagdrop"};

// One svc_ctf event as every player in the game reads it; who is an index into the test's
// players, NOBODY for none.
struct Event
{
    int event;
    int team;
    int who;
    // The player's total after the event, not what the event gave him: a capture that follows a
    // taking reads 3 + 25 = 28.
    int points;
};

// Where a flag is and who carries it, as the full state tells it.
struct Flag
{
    // FLAG_DROPPED can go with a carrier: under manual return, a flag its own team is bringing
    // home still counts as dropped.
    int state;
    int carrier; // an index into the test's players, NOBODY for none
};

// The players, in this order: a blue one, a red one, and a second red one.
enum Who
{
    // The values index m_Players, so AddPlayers has to create its players in this same order.
    BLUEY,
    REDDY,
    REDMATE,
};

// One kind of step in a table-driven game. Run carries it out, and what a step's arg means depends
// on the kind.
enum class Act
{
    Touch,    // who touches the flag of the team standing or lying in the world
    Kill,     // who dies
    Leave,    // who leaves the game
    Tics,     // arg tics of the flags' time-outs
    GoHome,   // who stands where the flag of the team arg stands at home
    Teleport, // who moves arg units east
};

struct Step
{
    Act act;
    int who;
    int arg;
};

// The builders share their names with the enumerators, which works because Act is a scoped enum
// and its own names need the Act:: prefix.
Step Touch(int who, int team)
{
    return {Act::Touch, who, team};
}
Step Kill(int who)
{
    return {Act::Kill, who, 0};
}
Step Leave(int who)
{
    return {Act::Leave, who, 0};
}
// The 0 for who would read as BLUEY, but Run does not look at who for this kind of step.
Step Tics(int tics)
{
    return {Act::Tics, 0, tics};
}
Step GoHome(int who, int team)
{
    return {Act::GoHome, who, team};
}

// A case goes through PlaceFlags, AddPlayers, some Run steps, then checks on the streams, the
// flags and the world. A test with several cases calls Reset after each, because flags, scores and
// players are global state.
class CTFTest : public PlayTest
{
protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        FC_Start();
        S_ClearSounds();
        for (const char* name : SOUNDS)
            S_AddSound(name, -1);
        // The names are hashed after all of them are added, so that S_FindSound can find each one
        // in the sound test.
        S_HashSounds();
        Set(deathmatch, "0");
        Set(usectf, "1");
        Set(ctf_manualreturn, "0");
        // The cases with Tics(600) and Tics(601) stand on either side of this value; changing it
        // means changing them.
        Set(ctf_flagtimeout, "600");
        // High enough that no test using this default reaches it; the most captures one of them
        // makes is two.
        Set(scorelimit, "10");
        SV_CTFDisable();
    }

    // Undoes the set-up with the base class last, since PlayTest was set up first. The null
    // counter takes the fake clock out again before the next test.
    void TearDown() override
    {
        SV_CTFDisable();
        S_ClearSounds();
        I_SetMilliCounter(nullptr);
        I_ResetClock();
        PlayTest::TearDown();
    }

    // No actors, records, flags or team scores: the room as the next case wants it.
    static void Reset()
    {
        // Destroying an actor marks it with OF_Destroyed; the call after this one does the
        // deleting.
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        // m_Players still holds the old addresses after this, so P and WhoIs must not be used
        // until AddPlayers has filled it again.
        players.clear();
        SV_CTFDisable();
        std::fill(std::begin(teamscore), std::end(teamscore), 0);
        // A case that reaches the score limit leaves GS_INTERMISSION behind, and the next one has
        // to start in a level.
        GameState = GS_LEVEL;
    }

    // The flag things of the teams as the map loads them, then the level start.
    static void PlaceFlags(std::vector<int> teams)
    {
        for (const int team : teams)
        {
            mapthing2_t socket{};
            socket.x = static_cast<int16_t>(HOME_X[team]);
            socket.y = HOME_Y;
            socket.type = static_cast<int16_t>(5130 + team);
            SV_CTFEnableTeam(team, socket);
        }
        // Runs after the whole loop, once every team of the map is known. The flag actors are
        // expected in the world from here on, provided usectf is set.
        SV_UpdateTeamFlags();
    }

    void AddPlayers()
    {
        // The addresses are kept while some tests add a fourth player, so they rely on AddPlayer
        // not moving the records already there.
        m_Players = {&AddPlayer("bluey", 200, 700, BLUE), &AddPlayer("reddy", 600, 700, RED),
                     &AddPlayer("redmate", 600, 300, RED)};
        IntroduceAll();
        // Drops what joining and introducing sent, so the streams hold only what the steps of the
        // test cause.
        ClearStreams();
    }

    player_t& P(int who) { return *m_Players[static_cast<size_t>(who)]; }
    // The test's index of the player with that number; NOBODY for 0 and strangers.
    int WhoIs(uint8_t number) const
    {
        // Number 0 in a message means no player, as in a time-out. The case of a carrier who
        // leaves needs his record to keep its number after SV_RemoveClient, or his drop would be
        // read as nobody's.
        for (size_t i = 0; i < m_Players.size(); ++i)
            if (number != 0 && m_Players[i]->number == number) return int(i);
        return NOBODY;
    }

    // The flag actor of the team still in the world, standing or dropped; null for none.
    static AActor* FlagInWorld(int team)
    {
        // Adding the team picks the colour, for example MT_BLUEFLAG + RED for the red flag at
        // home. Actors already marked destroyed can still turn up in the list, so they are passed
        // over.
        for (const int32_t type : {MT_BLUEFLAG + team, MT_BLUEFLAGDROPPED + team})
            for (AActor* actor : LF_ActorsOfType(type))
                if (!(actor->ObjectFlags & OF_Destroyed)) return actor;
        return nullptr;
    }

    // A failed ASSERT in here only returns from Run. A caller that must stop as well has to wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    void Run(const Step& step)
    {
        switch (step.act)
        {
        case Act::Touch:
        {
            AActor* flag = FlagInWorld(step.arg);
            ASSERT_NE(flag, nullptr) << "no flag of team " << step.arg;
            P_TouchSpecialThing(flag, P(step.who).mo.get());
            break;
        }
        case Act::Kill:
            // Neither an inflictor nor a source is given, so the death is tied to no other player.
            P_DamageMobj(P(step.who).mo.get(), nullptr, nullptr, 10000, MOD_SUICIDE);
            break;
        case Act::Leave:
            SV_RemoveClient(P(step.who));
            break;
        case Act::Tics:
            // Only the flags' ticker runs: players and other actors do not think, and the loop
            // does not set the fake clock.
            for (int tic = 0; tic < step.arg; ++tic)
                SV_CTFTicker();
            break;
        case Act::GoHome:
            // The move alone is not the return. The by-hand case follows it with Tics(1), so that
            // the ticker can find the carrier standing at the flag's home.
            P_TeleportMove(P(step.who).mo.get(), HOME_X[step.arg] * FRACUNIT, HOME_Y * FRACUNIT, 0,
                           false);
            break;
        case Act::Teleport:
        {
            AActor* body = P(step.who).mo.get();
            // The arg is in whole map units, so 40 becomes 40 * FRACUNIT in fixed point.
            P_TeleportMove(body, body->x + step.arg * FRACUNIT, body->y, body->z, false);
            break;
        }
        }
    }

    // The svc_ctf events the record read, as the test's Event rows.
    std::vector<Event> EventsOf(const player_t& player) const
    {
        std::vector<Event> events;
        // Reads everything in the reliable stream since it was last cleared, in the order sent.
        // Call it before FullState, which empties bluey's stream and puts a message of the same
        // type there.
        for (const TcCTF& m : CS_Only<TcCTF>(CS_Reliable(player)))
            events.push_back({m.event, m.team, WhoIs(m.player), m.points});
        return events;
    }

    // The flags as the full state tells a joining client.
    std::vector<Flag> FullState()
    {
        player_t& reader = P(BLUEY);
        // Earlier events would be read as further TcCTF messages and break the count of one below.
        SZ_Clear(reader.client.reliable);
        SV_CTFFullState(reader);
        const std::vector<TcCTF> sent = CS_Only<TcCTF>(CS_Reliable(reader));
        // An EXPECT because the ASSERT macros return without a value, which a function returning a
        // vector cannot do.
        EXPECT_EQ(sent.size(), 1u);
        std::vector<Flag> flags;
        if (sent.empty()) return flags;
        EXPECT_EQ(sent[0].event, CTF_FULLSTATE);
        // Every team gets a row, also one whose flag was not placed; such a flag is reported at
        // home with no carrier.
        for (int team = 0; team < NUMTEAMS; ++team)
            flags.push_back({sent[0].flagstate[team], WhoIs(sent[0].carrier[team])});
        return flags;
    }

    // Borrowed addresses of records in the global player list, in the order of Who.
    std::vector<player_t*> m_Players;
};

bool operator==(const Event& a, const Event& b)
{
    return a.event == b.event && a.team == b.team && a.who == b.who && a.points == b.points;
}
// GoogleTest finds this by its name and argument type and prints a failed comparison with it
// instead of raw bytes.
void PrintTo(const Event& e, std::ostream* out)
{
    *out << "{event " << e.event << ", team " << e.team << ", who " << e.who << ", points "
         << e.points << "}";
}
bool operator==(const Flag& a, const Flag& b)
{
    return a.state == b.state && a.carrier == b.carrier;
}
void PrintTo(const Flag& f, std::ostream* out)
{
    *out << "{state " << f.state << ", carrier " << f.carrier << "}";
}

constexpr Flag AT_HOME{FLAG_HOME, NOBODY};
// Nobody holds it, unlike {FLAG_DROPPED, BLUEY}, which is a flag being recovered by hand.
constexpr Flag LYING{FLAG_DROPPED, NOBODY};

// Each case plays its steps on a fresh room and then compares five views of the result: the events
// each player was told, the full state, the scores, the console, and the actors and players
// themselves.
TEST_F(CTFTest, FlagsMoveBetweenHomeCarrierAndGround)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // The exact list in order, the same for every player still in the game.
        std::vector<Event> events;
        Flag blue, red;
        int blueScore;
        // Texts that must appear somewhere in the console. Other output is allowed, so an empty
        // list checks nothing.
        std::vector<std::string> printed;
        bool manualReturn = false;
    };
    // Taking gives 3 points, returning 5 and capturing 25. In "returned, then captured" bluey
    // takes red (3), returns blue (3 + 5 = 8) and captures (8 + 25 = 33). A time-out names nobody
    // and gives 0. With 600 tics set, the flag still lies there after 600 and is back after 601.
    // Under manual return, picking up one's own flag also counts as a taking and gives 3.
    const Case cases[] = {
        {"the enemy flag at home is taken",
         {Touch(REDDY, BLUE)},
         {{CTF_TAKEN, BLUE, REDDY, 3}},
         {FLAG_CARRIED, REDDY},
         AT_HOME,
         0,
         {"reddy has taken the BLUE flag\n"}},
        {"one's own flag at home is not taken", {Touch(BLUEY, BLUE)}, {}, AT_HOME, AT_HOME, 0, {}},
        {"a carrier who dies drops it",
         {Touch(REDDY, BLUE), Kill(REDDY)},
         {{CTF_TAKEN, BLUE, REDDY, 3}, {CTF_DROPPED, BLUE, REDDY, 3}},
         LYING,
         AT_HOME,
         0,
         {"reddy has dropped the BLUE flag (held for 0:00.00)\n"}},
        {"a carrier who leaves drops it",
         {Touch(REDDY, BLUE), Leave(REDDY)},
         {{CTF_TAKEN, BLUE, REDDY, 3}, {CTF_DROPPED, BLUE, REDDY, 3}},
         LYING,
         AT_HOME,
         0,
         {"reddy has dropped the BLUE flag (held for 0:00.00)\n"}},
        {"a team mate of the carrier picks the dropped flag up",
         {Touch(REDDY, BLUE), Kill(REDDY), Touch(REDMATE, BLUE)},
         {{CTF_TAKEN, BLUE, REDDY, 3},
          {CTF_DROPPED, BLUE, REDDY, 3},
          {CTF_TAKEN, BLUE, REDMATE, 3}},
         {FLAG_CARRIED, REDMATE},
         AT_HOME,
         0,
         {"redmate has taken the BLUE flag\n"}},
        {"the dropped flag's own team returns it by touch",
         {Touch(REDDY, BLUE), Kill(REDDY), Touch(BLUEY, BLUE)},
         {{CTF_TAKEN, BLUE, REDDY, 3},
          {CTF_DROPPED, BLUE, REDDY, 3},
          {CTF_RETURNED, BLUE, BLUEY, 5}},
         AT_HOME,
         AT_HOME,
         0,
         {"bluey has returned the BLUE flag\n"}},
        {"a dropped flag nobody touches returns after its time-out",
         {Touch(REDDY, BLUE), Kill(REDDY), Tics(601)},
         {{CTF_TAKEN, BLUE, REDDY, 3},
          {CTF_DROPPED, BLUE, REDDY, 3},
          {CTF_RETURNED, BLUE, NOBODY, 0}},
         AT_HOME,
         AT_HOME,
         0,
         {"BLUE flag timed out\n"}},
        {"one tic short of its time-out it still lies there",
         {Touch(REDDY, BLUE), Kill(REDDY), Tics(600)},
         {{CTF_TAKEN, BLUE, REDDY, 3}, {CTF_DROPPED, BLUE, REDDY, 3}},
         LYING,
         AT_HOME,
         0,
         {}},
        {"the enemy flag brought to one's own flag at home is captured",
         {Touch(BLUEY, RED), Touch(BLUEY, BLUE)},
         {{CTF_TAKEN, RED, BLUEY, 3}, {CTF_CAPTURED, RED, BLUEY, 28}},
         AT_HOME,
         AT_HOME,
         1,
         {"bluey has captured the RED flag (held for 0:00.00)\n"}},
        {"no capture while one's own flag lies away from home: touching it returns it",
         {Touch(REDDY, BLUE), Kill(REDDY), Touch(BLUEY, RED), Touch(BLUEY, BLUE)},
         {{CTF_TAKEN, BLUE, REDDY, 3},
          {CTF_DROPPED, BLUE, REDDY, 3},
          {CTF_TAKEN, RED, BLUEY, 3},
          {CTF_RETURNED, BLUE, BLUEY, 8}},
         AT_HOME,
         {FLAG_CARRIED, BLUEY},
         0,
         {"bluey has returned the BLUE flag\n"}},
        {"returned, then captured at the flag back home",
         {Touch(REDDY, BLUE), Kill(REDDY), Touch(BLUEY, RED), Touch(BLUEY, BLUE),
          Touch(BLUEY, BLUE)},
         {{CTF_TAKEN, BLUE, REDDY, 3},
          {CTF_DROPPED, BLUE, REDDY, 3},
          {CTF_TAKEN, RED, BLUEY, 3},
          {CTF_RETURNED, BLUE, BLUEY, 8},
          {CTF_CAPTURED, RED, BLUEY, 33}},
         AT_HOME,
         AT_HOME,
         1,
         {"bluey has captured the RED flag (held for 0:00.00)\n"}},
        {"by hand, touching one's own dropped flag picks it up and leaves it dropped",
         {Touch(REDDY, BLUE), Kill(REDDY), Touch(BLUEY, BLUE)},
         {{CTF_TAKEN, BLUE, REDDY, 3}, {CTF_DROPPED, BLUE, REDDY, 3}, {CTF_TAKEN, BLUE, BLUEY, 3}},
         {FLAG_DROPPED, BLUEY},
         AT_HOME,
         0,
         {"bluey is recovering the BLUE flag\n"},
         true},
        {"by hand, the flag carried to its home returns there",
         {Touch(REDDY, BLUE), Kill(REDDY), Touch(BLUEY, BLUE), Tics(1), GoHome(BLUEY, BLUE),
          Tics(1)},
         {{CTF_TAKEN, BLUE, REDDY, 3},
          {CTF_DROPPED, BLUE, REDDY, 3},
          {CTF_TAKEN, BLUE, BLUEY, 3},
          {CTF_RETURNED, BLUE, BLUEY, 8}},
         AT_HOME,
         AT_HOME,
         0,
         {"bluey has returned the BLUE flag\n"},
         true},
        {"by hand, the carried flag's time-out still runs and takes it from the carrier",
         {Touch(REDDY, BLUE), Kill(REDDY), Touch(BLUEY, BLUE), Tics(601)},
         {{CTF_TAKEN, BLUE, REDDY, 3},
          {CTF_DROPPED, BLUE, REDDY, 3},
          {CTF_TAKEN, BLUE, BLUEY, 3},
          {CTF_RETURNED, BLUE, NOBODY, 0}},
         AT_HOME,
         AT_HOME,
         0,
         {"BLUE flag timed out\n"},
         true},
        {"by hand, one's own flag dropped again by its dying carrier lies where he fell",
         {Touch(REDDY, BLUE), Kill(REDDY), Touch(BLUEY, BLUE), Kill(BLUEY)},
         {{CTF_TAKEN, BLUE, REDDY, 3},
          {CTF_DROPPED, BLUE, REDDY, 3},
          {CTF_TAKEN, BLUE, BLUEY, 3},
          {CTF_DROPPED, BLUE, BLUEY, 3}},
         LYING,
         AT_HOME,
         0,
         {"bluey has dropped the BLUE flag (held for 0:00.00)\n"},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set for every case, since the one before may have left it on.
        Set(ctf_manualreturn, c.manualReturn ? "1" : "0");
        PlaceFlags({BLUE, RED});
        AddPlayers();
        const ConsoleCapture console;
        for (const Step& step : c.steps)
            ASSERT_NO_FATAL_FAILURE(Run(step));
        for (int who : {BLUEY, REDDY, REDMATE})
        {
            // In the case where reddy leaves, his stream is no longer one the game writes to, so
            // only the others are checked.
            if (P_IsInGame(P(who)))
            {
                EXPECT_EQ(EventsOf(P(who)), c.events) << "told " << who;
            }
        }
        // The gold flag is never placed here and stays at home throughout. This has to come after
        // the event checks, because FullState clears bluey's stream.
        EXPECT_EQ(FullState(), (std::vector<Flag>{c.blue, c.red, AT_HOME}));
        EXPECT_EQ(teamscore[BLUE], c.blueScore);
        EXPECT_EQ(teamscore[RED], 0);
        for (const std::string& text : c.printed)
            EXPECT_TRUE(console.Contains(text)) << console.Text();
        for (const int team : {BLUE, RED})
        {
            // Every flag not carried is in the world once; a carried one is not.
            const Flag& flag = team == BLUE ? c.blue : c.red;
            const AActor* actor = FlagInWorld(team);
            // State alone does not decide it: {FLAG_DROPPED, BLUEY} is dropped yet on a player's
            // back, so no actor is expected, while {FLAG_DROPPED, NOBODY} needs one.
            const bool inWorld = flag.state == FLAG_HOME || flag.carrier == NOBODY;
            ASSERT_EQ(actor != nullptr, inWorld) << "team " << team;
            if (actor == nullptr) continue;
            EXPECT_EQ(actor->type,
                      (flag.state == FLAG_HOME ? MT_BLUEFLAG : MT_BLUEFLAGDROPPED) + team);
            if (flag.state == FLAG_HOME)
            {
                EXPECT_EQ(actor->x, HOME_X[team] * FRACUNIT);
            }
        }
        // The players' own flags must agree with the carrier in the full state, so nobody keeps a
        // flag after dropping, returning or capturing it.
        for (int who : {BLUEY, REDDY, REDMATE})
            for (int team : {BLUE, RED})
                EXPECT_EQ(P(who).flags[team],
                          (team == BLUE ? c.blue : c.red).carrier == who && P_IsInGame(P(who)))
                    << who << " carries " << team;
        Reset();
    }
}

TEST_F(CTFTest, ADroppedFlagLiesWhereItsCarrierWasAndComesBackInItsTime)
{
    Set(ctf_flagtimeout, "3");
    PlaceFlags({BLUE, RED});
    AddPlayers();
    Run(Touch(REDDY, BLUE));
    // Moves reddy from 600 to 640, so the drop spot is neither where he started nor the flag's
    // home at 128.
    Run({Act::Teleport, REDDY, 40});
    const AActor* body = P(REDDY).mo.get();
    // Copied before the kill, so the comparison does not depend on what dying does to the body.
    const fixed_t x = body->x, y = body->y;
    Run(Kill(REDDY));
    const AActor* dropped = FlagInWorld(BLUE);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->type, MT_BLUEFLAGDROPPED);
    EXPECT_EQ(dropped->x, x);
    EXPECT_EQ(dropped->y, y);
    // With a time-out of 3, the same actor still lies there after three tics and the fourth brings
    // the flag home.
    Run(Tics(3));
    EXPECT_EQ(FlagInWorld(BLUE), dropped);
    Run(Tics(1));
    // The old pointer can still be read because nothing in this test calls DeleteDestroyed; the
    // actor is only marked.
    EXPECT_NE(dropped->ObjectFlags & OF_Destroyed, 0u) << "the dropped flag goes";
    const AActor* home = FlagInWorld(BLUE);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->type, MT_BLUEFLAG);
    EXPECT_EQ(home->x, HOME_X[BLUE] * FRACUNIT);
    EXPECT_EQ(home->y, HOME_Y * FRACUNIT);
}

// The time-out is read when the flag drops; a negative one returns it at the next tic.
TEST_F(CTFTest, TheTimeOutSettingIsReadAsAWholeNumberOfTics)
{
    struct Case
    {
        const char* setting;
        int lyingTics; // tics after which the flag still lies there
    };
    // "2.9" is cut to 2, so the flag lies there for two tics and goes on the third. "-5" behaves
    // like "0". "1e12" is far beyond the range of an int and must still count as a long time; its
    // 2000 is just how long the test waits.
    const Case cases[] = {{"0", 0}, {"2.9", 2}, {"-5", 0}, {"1e12", 2000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        Set(ctf_flagtimeout, c.setting);
        PlaceFlags({BLUE, RED});
        AddPlayers();
        Run(Touch(REDDY, BLUE));
        Run(Kill(REDDY));
        Run(Tics(c.lyingTics));
        EXPECT_EQ(FullState()[BLUE], LYING);
        // The huge time-out would not run out in a test, so only the others go on to the return.
        if (std::string(c.setting) != "1e12")
        {
            Run(Tics(1));
            EXPECT_EQ(FullState()[BLUE], AT_HOME);
        }
        Reset();
    }
}

TEST_F(CTFTest, TheEventsSoundToEachTeamItsOwnWay)
{
    PlaceFlags({BLUE, RED});
    AddPlayers();
    // One game's events in turn; the last two are about the red flag.
    struct Case
    {
        const char* name;
        Step step;
        int flagTeam;
        const char* flagTeamHears;
        const char* othersHear;
    };
    // The rows build on each other and cannot be reordered: the last touch captures only because
    // the third brought the blue flag home and the fourth gave bluey the red one.
    const Case cases[] = {
        {"taken", Touch(REDDY, BLUE), BLUE, "ctf/e-flaggrab", "ctf/f-flaggrab"},
        {"dropped", Kill(REDDY), BLUE, "ctf/e-flagdrop", "ctf/f-flagdrop"},
        {"returned", Touch(BLUEY, BLUE), BLUE, "ctf/e-flagreturn", "ctf/f-flagreturn"},
        {"taken by the other side", Touch(BLUEY, RED), RED, "ctf/e-flaggrab", "ctf/f-flaggrab"},
        {"captured", Touch(BLUEY, BLUE), RED, "ctf/e-flagscore", "ctf/f-flagscore"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Leaves exactly one sound per listener to be found after each step.
        ClearStreams();
        Run(c.step);
        // One listener for each side. Reddy is left out because the second step kills him.
        for (int who : {BLUEY, REDMATE})
        {
            const std::vector<TcActorSound> heard = CS_Only<TcActorSound>(CS_Unreliable(P(who)));
            ASSERT_EQ(heard.size(), 1u) << who;
            // In the "captured" row the flag is red, so redmate must hear "ctf/e-flagscore" and
            // bluey "ctf/f-flagscore".
            const bool flagsOwn = P(who).userinfo.team == c.flagTeam;
            EXPECT_EQ(heard[0].sound, S_FindSound(flagsOwn ? c.flagTeamHears : c.othersHear));
            EXPECT_EQ(heard[0].netid, P(who).mo->netid) << "heard on one's own body";
            EXPECT_EQ(heard[0].channel, CHAN_VOICE);
            EXPECT_EQ(heard[0].attenuation, ATTN_NONE);
            EXPECT_EQ(heard[0].volume, 255);
        }
    }
}

TEST_F(CTFTest, CarryingTwoFlagsHomeCapturesBothInTeamOrder)
{
    PlaceFlags({BLUE, RED, GOLD});
    AddPlayers();
    player_t& goldie = AddPlayer("goldie", 400, 600, GOLD);
    // Goldie came after the first round of introductions, so it is done again and its messages are
    // cleared.
    IntroduceAll();
    ClearStreams();
    FC_SetTic(35 * 62);
    // Red is taken first on purpose, so that blue before red in the captures below shows team
    // order and not the order of taking.
    for (int team : {RED, BLUE})
        P_TouchSpecialThing(FlagInWorld(team), goldie.mo.get());
    // At 35 tics a second, 35 * 75 + 7 tics after the takings is 75 seconds and 7/35, which is
    // 1:15.20.
    FC_SetTic(35 * 62 + 35 * 75 + 7);
    const ConsoleCapture console;
    // Removes the two takings, leaving only the captures to count.
    ClearStreams();
    P_TouchSpecialThing(FlagInWorld(GOLD), goldie.mo.get());
    const std::vector<TcCTF> events = CS_Only<TcCTF>(CS_Reliable(P(BLUEY)));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].team, BLUE);
    EXPECT_EQ(events[1].team, RED);
    // Each message carries the scores as they stood after its own capture, so the two differ
    // although one touch caused both.
    EXPECT_EQ(events[0].teamscore[GOLD], 1);
    EXPECT_EQ(events[1].teamscore[GOLD], 2);
    EXPECT_EQ(events[1].points, 3 + 3 + 25 + 25);
    EXPECT_EQ(goldie.points, 56);
    // 75.2 seconds: the tic's first millisecond.
    EXPECT_TRUE(console.Contains("goldie has captured the BLUE flag (held for 1:15.20)\n"))
        << console.Text();
    EXPECT_NE(FlagInWorld(GOLD), nullptr) << "the home flag stays";
    EXPECT_EQ(FullState(), (std::vector<Flag>{AT_HOME, AT_HOME, AT_HOME}));
}

TEST_F(CTFTest, TheScoreLimitEndsTheLevelOnce)
{
    struct Case
    {
        const char* limit;
        int captures;
        bool ends;
    };
    // One capture under a limit of 2 plays on and the second ends the level. A limit of 0 means
    // none, so even three captures do not end it.
    const Case cases[] = {{"2", 1, false}, {"2", 2, true}, {"1", 1, true}, {"0", 3, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("limit ") + c.limit + ", captures " + std::to_string(c.captures));
        Set(scorelimit, c.limit);
        PlaceFlags({BLUE, RED});
        AddPlayers();
        const ConsoleCapture console;
        for (int capture = 0; capture < c.captures; ++capture)
        {
            Run(Touch(BLUEY, RED));
            // The capture also sends the red flag home, so the next round of the loop can take it
            // again.
            Run(Touch(BLUEY, BLUE));
        }
        EXPECT_EQ(teamscore[BLUE], c.captures);
        EXPECT_EQ(GameState, c.ends ? GS_INTERMISSION : GS_LEVEL);
        EXPECT_EQ(console.Contains("BLUE team wins!\n"), c.ends) << console.Text();
        // Exactly one exit message when the level ends, and none when it goes on.
        EXPECT_EQ(CS_Only<TcExitLevel>(CS_Unreliable(P(REDDY))).size(), c.ends ? 1u : 0u);
        Reset();
    }
}

// The red flag taken by a player of no team is the red flag's loss, and his own team has no
// score to raise.
TEST_F(CTFTest, APlayerOfNoTeamTakesFlagsButScoresForNoTeam)
{
    PlaceFlags({BLUE, RED});
    AddPlayers();
    player_t& loner = AddPlayer("loner", 400, 600, TEAM_NONE);
    P_TouchSpecialThing(FlagInWorld(RED), loner.mo.get());
    EXPECT_TRUE(loner.flags[RED]);
    // The blue flag stands at home and the loner already carries the red one, yet this is a second
    // taking and no capture, since neither flag is his own: 3 + 3 = 6 points.
    P_TouchSpecialThing(FlagInWorld(BLUE), loner.mo.get());
    EXPECT_TRUE(loner.flags[BLUE]);
    EXPECT_EQ(loner.points, 6);
    EXPECT_EQ(teamscore[BLUE] + teamscore[RED] + teamscore[GOLD], 0);
}

TEST_F(CTFTest, FlagThingsTurnTheGameOnOnlyWithUsectf)
{
    struct Case
    {
        const char* usectf;
        bool active;
    };
    for (const Case& c : {Case{"1", true}, Case{"0", false}})
    {
        SCOPED_TRACE(c.usectf);
        Set(usectf, c.usectf);
        // A score left from before, which shows whether starting the game clears it: 0 with usectf
        // on, still 4 with it off.
        teamscore[RED] = 4;
        PlaceFlags({RED});
        EXPECT_EQ(SV_CTFActive(), c.active);
        EXPECT_TRUE(SV_TeamEnabled(RED)) << "the flag's team plays either way";
        EXPECT_FALSE(SV_TeamEnabled(BLUE));
        EXPECT_EQ(teamscore[RED], c.active ? 0 : 4) << "the scores start again with the game";
        EXPECT_EQ(FlagInWorld(RED) != nullptr, c.active);
        ConsoleCapture console;
        C_RunText("ctf", false);
        EXPECT_TRUE(console.Contains(c.active ? "Yes.\n" : "No.\n")) << console.Text();
        SV_CTFDisable();
        EXPECT_FALSE(SV_CTFActive());
        EXPECT_FALSE(SV_TeamEnabled(RED)) << "the next map's flags enable their own teams";
        // Without this, the "No." printed earlier in the inactive case would satisfy the last
        // check by itself.
        console.Clear();
        C_RunText("ctf", false);
        EXPECT_TRUE(console.Contains("No.\n")) << console.Text();
        Reset();
    }
}

// A flag touched while the game is off, or of a team that does not exist, stays.
TEST_F(CTFTest, TouchesOutsideTheGameChangeNothing)
{
    // No flags are placed yet, so the game is off for the first touch.
    AddPlayers();
    EXPECT_FALSE(SV_FlagTouch(P(REDDY), BLUE));
    PlaceFlags({BLUE, RED});
    // Teams run from 0 to 2, so 3 is the first number past the end and -1 the first before the
    // start.
    EXPECT_FALSE(SV_FlagTouch(P(REDDY), 3));
    EXPECT_FALSE(SV_FlagTouch(P(REDDY), -1));
    // Nothing has cleared the stream since AddPlayers, so this covers all three refused touches.
    EXPECT_TRUE(CS_Only<TcCTF>(CS_Reliable(P(BLUEY))).empty());
    EXPECT_EQ(FullState(), (std::vector<Flag>{AT_HOME, AT_HOME, AT_HOME}));
}
} // namespace
