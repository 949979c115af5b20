// World replication on a small loaded map: who learns of which actor, the budget of
// introductions per pass, the periodic corrections by tic and the full update's flushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "c_cvars.h"
#include "child_checks.h"
#include "d_main.h"
#include "d_player.h"
#include "dobject.h"
#include "dsectoreffect.h"
#include "dstrings.h"
#include "dthinker.h"
#include "g_level.h"
#include "gi.h"
#include "i_net.h"
#include "i_system.h"
#include "level_fixtures.h"
#include "p_ceiling.h"
#include "p_floor.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_movement.h"
#include "p_plats.h"
#include "p_setup.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "sv_packet.h"
#include "sv_world.h"
#include "tc_messages.h"
#include "test_support.h"
#include "udp_peer.h"
#include "w_wad.h"

namespace
{
using Messages = std::vector<TcServerMessage>;

// A hall and, far from it, a cell that nothing in the hall can see.
const char* const MAP_DESCRIPTION = "map MAP01\n" LF_DEFAULT_LOOKS "default ceiling=128\n"
                                    "sector hall rect=0,0,1536,256\n"
                                    "sector cell rect=2048,0,2304,256\n"
                                    "thing deathmatch 128,128 angle=0\n"
                                    "thing deathmatch 896,128 angle=180\n";
// Both sectors span y 0 to 256, so 128 is the middle of either one and a test moves a body between
// hall and cell by changing x alone; 2176 is the middle of the cell's 2048 to 2304.
constexpr int HALL_Y = 128;
constexpr int CELL_X = 2176;

constexpr int32_t T_ZOMBIEMAN = 1;

// Forces the value and then has latched settings take effect, so the lines after the call already
// run under the new rules instead of waiting for a level change.
void SetSetting(cvar_t& var, const char* text)
{
    var.ForceSet(text);
    C_SetLatchedCvars();
}

// Parses raw stream bytes with the client's own reader. A parse error is reported with EXPECT
// rather than ASSERT because the function returns a value; the messages read before the error are
// still handed back.
Messages Read(const uint8_t* data, uint32_t length)
{
    MSG_LoadNetMessage(data, length);
    const TcReadResult result = TC_ReadMessages(PROTOCOL_VERSION);
    EXPECT_EQ(result.error, "");
    return result.messages;
}

// What waits in the stream, which is emptied so the next look sees only what came since.
Messages Take(MessageBuffer& stream)
{
    Messages messages = Read(stream.data, stream.length);
    SZ_Clear(stream);
    return messages;
}

// Copies out the messages of one type in stream order, so comparing the result with a vector
// checks order and count as well as content.
template <class T> std::vector<T> OfType(const Messages& messages)
{
    std::vector<T> found;
    for (const TcServerMessage& message : messages)
        if (const T* m = std::get_if<T>(&message)) found.push_back(*m);
    return found;
}

// For checks where only presence matters; the count and the fields are ignored.
template <class T> bool Has(const Messages& messages)
{
    return !OfType<T>(messages).empty();
}

// Collects only actor introductions: a living player is introduced by TcSpawnPlayer and does not
// show up here. Being a set, it hides a repeat within one batch, so tests that care about repeats
// compare batches.
std::set<uint16_t> SpawnedNetids(const Messages& messages)
{
    std::set<uint16_t> netids;
    for (const TcSpawnActor& spawn : OfType<TcSpawnActor>(messages))
        netids.insert(spawn.netid);
    return netids;
}

// Gives each test the loaded map with no players, deathmatch on and GameTic at 0. Tests refer to
// players by number and look them up through P(), because the records can move when another is
// added.
class WorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown reads these back by position: 0 is deathmatch, 1 teamplay, 2 maxplayers. A
        // setting added here needs its index there.
        m_Saved = {deathmatch.string, teamplay.string, maxplayers.string};
        // Room for the largest crowd in these tests, sixty players at once.
        SetSetting(maxplayers, "64");
        SetSetting(deathmatch, "1");
        SetSetting(teamplay, "0");
        players.clear();
        P_ClearSecNodes();
        LF_LoadMaps(m_Dir, {MAP_DESCRIPTION});
        P_LoadLevelData("MAP01");
        // Staggered work is picked by the tic number, so each test has to start from the same
        // phase.
        GameTic = 0;
    }

    void TearDown() override
    {
        // The order matters: the records that refer to bodies go first, then the actors, which are
        // linked into the level's sectors, and only then the level data and the files it came
        // from.
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        P_FreeLevelData();
        W_CloseFiles();
        SetSetting(deathmatch, m_Saved[0].c_str());
        SetSetting(teamplay, m_Saved[1].c_str());
        SetSetting(maxplayers, m_Saved[2].c_str());
        GameTic = 0;
    }

    // A new record in the game with a body standing at (x, y); records may move, so it is
    // found again by number.
    static uint8_t AddPlayer(int x, int y, int team = TEAM_NONE)
    {
        // A negative index means that no record could be had; the reference taken below would then
        // be out of range, so the capacity set in SetUp has to cover each test.
        const int index = SV_AllocateClient();
        EXPECT_GE(index, 0);
        player_t& player = players[static_cast<size_t>(index)];
        player.playerstate = PST_LIVE;
        player.userinfo.team = team;
        // The thinker list keeps the body, so nobody deletes it by hand; DestroyAllThinkers
        // followed by DeleteDestroyed disposes of it. The body is not announced through
        // SV_SpawnMobj, so it enters no queue of introductions.
        auto* body = new AActor(x * FRACUNIT, y * FRACUNIT, ONFLOORZ, MT_PLAYER);
        body->player = &player;
        player.mo = body->self;
        return player.number;
    }

    // A record without a body that counts as outside the game. Tests use it to tell messages for
    // players in the game from those sent to each record.
    static uint8_t AddSpectator()
    {
        player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
        player.playerstate = PST_SPECTATE;
        return player.number;
    }

    // Looks the record up afresh on each call, so the result holds good only until the next record
    // is added.
    static player_t& P(uint8_t number) { return G_PlayerByNumber(number); }

    // The body must be unlinked while it still has its old coordinates, since the links belong to
    // the old place; it is linked again after the change. Its height z stays as it was.
    static void MoveTo(AActor* actor, int x, int y)
    {
        P_UnsetThingPosition(actor);
        actor->x = x * FRACUNIT;
        actor->y = y * FRACUNIT;
        P_SetThingPosition(actor);
    }

    // Sight between players is traced on staggered tics: within FAR_KNOWN_SIGHT_RECHECK_TICS
    // passes on successive tics every pair has had its turn.
    static void RunSightPeriod()
    {
        // The tic advances before the pass, so from GameTic 0 the first pass runs on tic 1.
        // FAR_KNOWN_SIGHT_RECHECK_TICS is the longest of the periods, which lets one loop serve
        // near and far pairs alike.
        for (int i = 0; i < FAR_KNOWN_SIGHT_RECHECK_TICS; ++i)
        {
            ++GameTic;
            SV_RunVisibilityPass();
        }
    }

    // Drops only what is queued to be sent. Which actors a client knows is kept in players_aware
    // and is untouched, so a later message is judged against the same knowledge.
    static void ClearStreams()
    {
        for (player_t& player : players)
        {
            SZ_Clear(player.client.reliable);
            SZ_Clear(player.client.unreliable);
        }
    }

    // Monsters in a row along the hall, announced as the spawning code does.
    static std::vector<AActor*> SpawnMonsters(int count)
    {
        std::vector<AActor*> monsters;
        for (int i = 0; i < count; ++i)
        {
            // Nine units apart from x 16, so even a hundred of them end at 16 + 9 * 99 = 907, well
            // inside the hall, and y 32 keeps them off the line between players at HALL_Y.
            auto* monster =
                new AActor((16 + 9 * i) * FRACUNIT, 32 * FRACUNIT, ONFLOORZ, T_ZOMBIEMAN);
            // This puts the monster in each record's pending introductions. Tests that create an
            // actor without this call rely on the visibility pass finding it by its walk over the
            // actors.
            SV_SpawnMobj(monster);
            monsters.push_back(monster);
        }
        return monsters;
    }

private:
    TempDir m_Dir;
    std::vector<std::string> m_Saved;
};

// One arrangement of rules, teams and places, with the answer expected in both directions between
// the two players.
struct KnowCase
{
    const char* name;
    const char* deathmatch;
    const char* teamplay;
    int team_a, team_b;
    bool apart; // the second player stands in the cell
    bool known;
};

// Apart, only shared membership can make players known: the same team number counts when teamplay
// is on, and counts for nothing in the row where it is off. With deathmatch 0 all are on one side
// whatever their team.
const KnowCase KNOW_CASES[] = {
    {"enemies in one hall", "1", "0", TEAM_NONE, TEAM_NONE, false, true},
    {"enemies apart", "1", "0", TEAM_NONE, TEAM_NONE, true, false},
    {"team mates apart", "1", "1", 0, 0, true, true},
    {"other teams apart", "1", "1", 0, 1, true, false},
    {"same team without team play, apart", "1", "0", 0, 0, true, false},
    {"cooperative players apart", "0", "0", TEAM_NONE, TEAM_NONE, true, true},
};

TEST_F(WorldTest, PlayersLearnOfEachOtherBySightTeamOrCooperation)
{
    // TearDown runs once per test and not once per case, so each round has to remove its own
    // players and bodies at the end or the next would see them.
    for (const KnowCase& c : KNOW_CASES)
    {
        SCOPED_TRACE(c.name);
        SetSetting(deathmatch, c.deathmatch);
        SetSetting(teamplay, c.teamplay);
        const uint8_t a = AddPlayer(64, HALL_Y, c.team_a);
        const uint8_t b = AddPlayer(c.apart ? CELL_X : 512, HALL_Y, c.team_b);
        // A full period is needed, because a pair's sight may not be traced before the last of
        // these passes.
        RunSightPeriod();
        // Knowledge is kept for each viewer separately, so both directions are looked at.
        for (const auto& pair : {std::pair{a, b}, std::pair{b, a}})
        {
            const uint8_t viewer = pair.first, seen = pair.second;
            const Messages got = Take(P(viewer).client.reliable);
            const std::vector<TcSpawnPlayer> spawns = OfType<TcSpawnPlayer>(got);
            // The player number and the netid must both match: the number says who it is, the
            // netid ties later messages to this body.
            const bool introduced =
                std::any_of(spawns.begin(), spawns.end(),
                            [&](const TcSpawnPlayer& s)
                            { return s.player == seen && s.netid == P(seen).mo->netid; });
            // The message and the server's own record must agree. A client told of a body the
            // server thinks unknown would not be sent its removal, and the reverse would leave it
            // with updates for an actor it does not have.
            EXPECT_EQ(introduced, c.known);
            EXPECT_EQ(SV_IsPlayerAllowedToSee(P(viewer), P(seen).mo.get()), c.known);
            // Its own body is always known to a client.
            EXPECT_TRUE(SV_IsPlayerAllowedToSee(P(viewer), P(viewer).mo.get()));
        }
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
    }
}

TEST_F(WorldTest, AnEnemyOutOfSightIsRemovedAndReturnsWhenSeenAgain)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t b = AddPlayer(512, HALL_Y);
    // Lets the two get acquainted first; clearing the streams then leaves only what the move
    // causes.
    RunSightPeriod();
    ClearStreams();
    const uint16_t netid = static_cast<uint16_t>(P(b).mo->netid);

    MoveTo(P(b).mo.get(), CELL_X, HALL_Y);
    RunSightPeriod();
    const Messages lost = Take(P(a).client.reliable);
    // Equality with a single entry also shows that the removal is not repeated on the later passes
    // of the period.
    EXPECT_EQ(OfType<TcRemoveActor>(lost), std::vector<TcRemoveActor>{{netid}});
    EXPECT_FALSE(SV_IsPlayerAllowedToSee(P(a), P(b).mo.get()));

    RunSightPeriod();
    EXPECT_TRUE(Take(P(a).client.reliable).empty()) << "nothing changed, nothing sent";

    MoveTo(P(b).mo.get(), 512, HALL_Y);
    RunSightPeriod();
    // Exactly one introduction over the whole period: once the enemy is known again, further
    // passes add none.
    EXPECT_EQ(OfType<TcSpawnPlayer>(Take(P(a).client.reliable)).size(), 1u);
}

// Sight between two players is traced on the tics their numbers pick, more rarely when they
// are far apart: a hidden enemy who steps into view is introduced on the first such tic, a known
// one who leaves it is forgotten on the first such tic of its own period.
TEST_F(WorldTest, SightBetweenPlayersIsTracedOnTheirStaggeredTics)
{
    // Passes on successive tics until the viewer's knowledge of the body is as wanted; the tic
    // it changed, -1 if it did not within the period.
    auto passUntil = [](uint8_t viewer, uint8_t owner, bool known, int period)
    {
        // The tic is advanced before each pass, so the returned value is the tic of the very pass
        // that changed the answer. Running out of passes gives -1, which no tic here can equal.
        for (int i = 0; i < period; ++i)
        {
            ++GameTic;
            SV_RunVisibilityPass();
            if (SV_IsPlayerAllowedToSee(P(viewer), P(owner).mo.get()) == known) return GameTic;
        }
        return -1;
    };
    // Both distances of a row stay in one class. Near, the viewer at 1400 is 500 units from the
    // spot in view and 776 from the cell; far, the viewer at 64 is 1336 and 2112 units away.
    const struct
    {
        const char* what;
        int viewerX, inViewX;
        int comePeriod, leavePeriod;
    } cases[] = {
        {"near", 1400, 900, SIGHT_RECHECK_TICS, KNOWN_SIGHT_RECHECK_TICS},
        {"far", 64, 1400, FAR_SIGHT_RECHECK_TICS, FAR_KNOWN_SIGHT_RECHECK_TICS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint8_t a = AddPlayer(c.viewerX, HALL_Y);
        const uint8_t b = AddPlayer(CELL_X, HALL_Y);
        // A whole period in the cell makes sure the pair starts out unknown to each other;
        // otherwise the first wait below could end at once.
        RunSightPeriod();
        ASSERT_FALSE(SV_IsPlayerAllowedToSee(P(a), P(b).mo.get()));

        MoveTo(P(b).mo.get(), c.inViewX, HALL_Y);
        const int introducedAt = passUntil(a, b, true, c.comePeriod);
        ASSERT_GE(introducedAt, 0) << "never introduced";
        // The sum of tic and both numbers picks the turn, so a pair's two directions share it
        // while other pairs fall on other tics. Were the period 7 and the numbers 1 and 2, the
        // turns would be tics 4, 11 and 18.
        EXPECT_EQ((introducedAt + a + b) % c.comePeriod, 0);

        MoveTo(P(b).mo.get(), CELL_X, HALL_Y);
        // Forgetting is checked against its own period, since a known enemy is traced again at a
        // different pace from a hidden one.
        const int forgottenAt = passUntil(a, b, false, c.leavePeriod);
        ASSERT_GE(forgottenAt, 0) << "never forgotten";
        EXPECT_EQ((forgottenAt + a + b) % c.leavePeriod, 0);
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
    }
}

TEST_F(WorldTest, ADeadPlayersBodyIsIntroducedAsAnActor)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t b = AddPlayer(512, HALL_Y);
    // Set before the first pass, so the viewer has not met this player alive and the first
    // introduction is already that of a dead body.
    P(b).playerstate = PST_DEAD;
    RunSightPeriod();
    const Messages got = Take(P(a).client.reliable);
    for (const TcSpawnPlayer& spawn : OfType<TcSpawnPlayer>(got))
        EXPECT_NE(spawn.player, b);
    // The exact set also shows that the viewer's own body does not reach it as an ordinary actor.
    EXPECT_EQ(SpawnedNetids(got), std::set<uint16_t>{uint16_t(P(b).mo->netid)});
}

// Each batch is taken from the stream after its pass, so its size is what that one pass
// introduced. At no more than 18 a pass, a hundred monsters need at least six passes.
TEST_F(WorldTest, ACrowdedLevelIsIntroducedOverSeveralPassesWithinTheBudget)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const std::vector<AActor*> monsters = SpawnMonsters(100);
    std::set<uint16_t> introduced;
    int passes = 0;
    // The bound of 20 ends the loop should introductions stall; the comparison with the expected
    // set below then reports what is lacking.
    for (; passes < 20 && introduced.size() < monsters.size(); ++passes)
    {
        SV_RunVisibilityPass();
        const std::set<uint16_t> now = SpawnedNetids(Take(P(a).client.reliable));
        SCOPED_TRACE(passes);
        if (passes == 0)
        {
            // With a hundred waiting, the first pass must use its budget and not merely stay under
            // it.
            EXPECT_GE(now.size(), 17u);
        }
        EXPECT_LE(now.size(), 18u);
        // The insert reports false for a netid already met in an earlier pass, which is how a
        // repeat across passes is caught.
        for (uint16_t netid : now)
            EXPECT_TRUE(introduced.insert(netid).second) << "introduced twice: " << netid;
    }
    EXPECT_GT(passes, 1);
    std::set<uint16_t> expected;
    for (const AActor* monster : monsters)
        expected.insert(static_cast<uint16_t>(monster->netid));
    EXPECT_EQ(introduced, expected);
    // What the walk or the queue has introduced must not stay queued, or later passes would spend
    // their effort on entries already dealt with.
    EXPECT_TRUE(P(a).pending_introductions.empty());
}

// A record without a body keeps no queue that would grow with every spawn while it watches;
// once it has a body the walk introduces everything all the same.
TEST_F(WorldTest, ARecordWithoutABodyKeepsNoQueue)
{
    const uint8_t watcher = AddSpectator();
    const std::vector<AActor*> monsters = SpawnMonsters(5);
    // Queueing happens at spawn time for a record without a body as well; it is the pass that
    // throws the queue away.
    EXPECT_EQ(P(watcher).pending_introductions.size(), monsters.size());
    SV_RunVisibilityPass();
    EXPECT_TRUE(P(watcher).pending_introductions.empty());
    EXPECT_TRUE(SpawnedNetids(Take(P(watcher).client.reliable)).empty());

    // The same record gets a body by hand, as AddPlayer would do for a new one. Its number stays
    // the same and its queue is empty at this point.
    auto* body = new AActor(64 * FRACUNIT, HALL_Y * FRACUNIT, ONFLOORZ, MT_PLAYER);
    body->player = &P(watcher);
    P(watcher).mo = body->self;
    P(watcher).playerstate = PST_LIVE;
    SV_RunVisibilityPass();
    // All five arrive in one pass since they are fewer than the budget, and they can only come
    // from the walk, the queue having been emptied before.
    EXPECT_EQ(SpawnedNetids(Take(P(watcher).client.reliable)).size(), monsters.size());
}

// Without pending introductions each record's walk goes on where the previous one stopped.
TEST_F(WorldTest, TheWalkGoesOnWhereThePreviousRecordStopped)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t b = AddPlayer(CELL_X, HALL_Y);
    SpawnMonsters(100);
    // The spawns have just queued every monster for both records. With the queues left in place,
    // each record would be served from its own and the walk would not show.
    for (player_t& player : players)
        player.pending_introductions.clear();
    SV_RunVisibilityPass();
    const std::set<uint16_t> first = SpawnedNetids(Take(P(a).client.reliable));
    const std::set<uint16_t> second = SpawnedNetids(Take(P(b).client.reliable));
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    std::vector<uint16_t> both;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(),
                          std::back_inserter(both));
    // No netid may be in both batches. With at most 18 introductions per record a pass, the two
    // together cover 36 of the hundred, so the walk has no cause to come round to its start.
    EXPECT_TRUE(both.empty());
}

TEST_F(WorldTest, AnActorDestroyedWhileQueuedIsSkipped)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    std::vector<AActor*> monsters = SpawnMonsters(3);
    // Copied while the actor still exists; once DeleteDestroyed has run, monsters[1] points to
    // freed memory and must not be used.
    const uint16_t gone = static_cast<uint16_t>(monsters[1]->netid);
    monsters[1]->Destroy();
    // Really frees the object before the pass, so the pass meets a queued entry whose actor no
    // longer exists and not just one marked as destroyed.
    DObject::DeleteDestroyed();
    SV_RunVisibilityPass();
    const std::set<uint16_t> introduced = SpawnedNetids(Take(P(a).client.reliable));
    // The entries before and after the gap must both come through: a vanished actor is skipped and
    // does not end the work on the queue.
    EXPECT_EQ(introduced,
              (std::set<uint16_t>{uint16_t(monsters[0]->netid), uint16_t(monsters[2]->netid)}));
    EXPECT_EQ(introduced.count(gone), 0u);
}

// Two rules are told apart here: a target goes to players in the game who know the actor, a
// removal to each record that knows it, in the game or not.
TEST_F(WorldTest, DestructionAndTargetsReachOnlyThoseWhoKnowTheActor)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t b = AddPlayer(CELL_X, HALL_Y);
    const uint8_t watcher = AddSpectator();
    AActor* monster = SpawnMonsters(1)[0];
    monster->target = P(b).mo->self;
    // Introduces the monster to a and also to b in the cell: unlike an enemy player, a monster
    // needs no line of sight to become known.
    SV_RunVisibilityPass();
    // The spectator has no body but was told of the monster all the same.
    monster->players_aware.insert(watcher);
    ClearStreams();
    const uint16_t netid = static_cast<uint16_t>(monster->netid);
    const uint16_t target = static_cast<uint16_t>(P(b).mo->netid);

    SV_ActorTarget(monster);
    // The message carries the netids of the monster and of its target, so the test reads both
    // before anything is destroyed.
    EXPECT_EQ(OfType<TcActorTarget>(Take(P(a).client.reliable)),
              (std::vector<TcActorTarget>{{netid, target}}));
    EXPECT_EQ(OfType<TcActorTarget>(Take(P(b).client.reliable)),
              (std::vector<TcActorTarget>{{netid, target}}));
    EXPECT_FALSE(Has<TcActorTarget>(Take(P(watcher).client.reliable))) << "not in the game";

    // Makes the server regard b as not knowing the monster, so that the removal, which follows
    // players_aware, has one player in the game to pass over.
    monster->players_aware.erase(b);
    monster->Destroy();
    EXPECT_EQ(OfType<TcRemoveActor>(Take(P(a).client.reliable)),
              std::vector<TcRemoveActor>{{netid}});
    EXPECT_FALSE(Has<TcRemoveActor>(Take(P(b).client.reliable)));
    // The removal has to reach the spectator too, or its client would keep an actor that the
    // server has already dropped.
    EXPECT_EQ(OfType<TcRemoveActor>(Take(P(watcher).client.reliable)),
              std::vector<TcRemoveActor>{{netid}});
}

// The burst follows a last position, so a client draws it where the missile really was.
TEST_F(WorldTest, AMissilesBurstReachesOnlyThoseWhoKnowIt)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t b = AddPlayer(CELL_X, HALL_Y);
    auto* rocket = new AActor(512 * FRACUNIT, HALL_Y * FRACUNIT, 32 * FRACUNIT, MT_ROCKET);
    SV_SpawnMobj(rocket);
    SV_RunVisibilityPass();
    ClearStreams();
    // Narrows the knowledge the pass has just spread to a alone, so b's empty stream below is a
    // real check.
    rocket->players_aware = {a};
    // Moved only after the introduction, so the position expected below, x 600, cannot come from
    // the spawn message, which told 512.
    MoveTo(rocket, 600, HALL_Y);
    const uint16_t netid = static_cast<uint16_t>(rocket->netid);
    // The explosion draws from the missile's own index after telling where it was.
    const uint8_t rndindex = rocket->rndindex;

    // Called through the game code and not through a server function, so the test covers the whole
    // way from the explosion to the stream.
    P_ExplodeMissile(rocket);
    const Messages told = Take(P(a).client.reliable);
    const Messages expected = {
        TcActorPosition{netid, rndindex, 600 * FRACUNIT, HALL_Y * FRACUNIT, rocket->z},
        TcMissileExplode{netid}};
    // Comparing the whole list fixes the order too: the position must come before the burst, and
    // nothing else may be sent.
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(Take(P(b).client.reliable).empty());
    EXPECT_EQ(rocket->flags & MF_MISSILE, 0u) << "a burst missile flies no more";
}

// A client would otherwise keep drawing a raised monster as the corpse it knew.
TEST_F(WorldTest, ARaisedCorpseIsIntroducedAgainAsALivingActorToThoseWhoKnewIt)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t b = AddPlayer(CELL_X, HALL_Y);
    AActor* monster = SpawnMonsters(1)[0];
    // The flag is set before the pass, so the first introduction describes a corpse.
    monster->flags |= MF_CORPSE;
    SV_RunVisibilityPass();
    ClearStreams();
    monster->players_aware = {a};
    // The flag is cleared before the call below, because the new introduction is made from the
    // actor's state at that moment.
    monster->flags &= ~MF_CORPSE;
    const uint16_t netid = static_cast<uint16_t>(monster->netid);

    SV_ActorRevived(*monster);
    const Messages told = Take(P(a).client.reliable);
    // Asserted and not merely expected, as the next lines index into the list and std::get throws
    // on any other message type.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(std::get<TcRemoveActor>(told[0]), TcRemoveActor{netid});
    // The netid is kept across the revival: the client drops the corpse and builds the living
    // actor under the same number, which is why the removal must come first.
    EXPECT_EQ(std::get<TcSpawnActor>(told[1]).netid, netid);
    EXPECT_TRUE(Take(P(b).client.reliable).empty());
    // The removal in between must not leave the server thinking the client no longer knows the
    // monster, or its later updates would stop.
    EXPECT_TRUE(monster->players_aware.contains(a));
}

// Compares who receives what: line triggers go to those in the game, while the inventory and the
// position here go into the player's own streams.
TEST_F(WorldTest, LineTriggersGoToEveryPlayerInTheGameInventoryAndTurnsToOneself)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t watcher = AddSpectator();
    ClearStreams();
    SV_LineTriggered(&lines[3], P(a).mo.get(), 1, LINE_USED);
    // A trigger with nobody behind it is allowed; a null activator is sent as netid 0, as the
    // expected list shows.
    SV_LineTriggered(&lines[2], nullptr, 0, LINE_CROSSED);
    const uint16_t netid = static_cast<uint16_t>(P(a).mo->netid);
    EXPECT_EQ(OfType<TcLineTrigger>(Take(P(a).client.reliable)),
              (std::vector<TcLineTrigger>{{3, netid, 1, LINE_USED}, {2, 0, 0, LINE_CROSSED}}));
    EXPECT_TRUE(Take(P(watcher).client.reliable).empty());

    player_t& player = P(a);
    player.weaponowned[2] = 1;
    player.maxammo[1] = 50;
    player.ammo[1] = 7;
    player.health = 80;
    player.armorpoints = 12;
    player.armortype = 1;
    player.readyweapon = 2;
    player.backpack = true;
    SV_SendPlayerInventory(player);
    // Only the fields changed above are filled in. The comparison covers the others as well, so a
    // fresh record's untouched values have to match the message's defaults.
    TcPlayerInventory inventory;
    inventory.weaponowned[2] = 1;
    inventory.maxammo[1] = 50;
    inventory.ammo[1] = 7;
    inventory.health = 80;
    inventory.armorpoints = 12;
    inventory.armortype = 1;
    inventory.readyweapon = 2;
    inventory.backpack = 1;
    // The inventory travels in the reliable stream, and it is the only message there.
    EXPECT_EQ(Take(player.client.reliable), Messages{inventory});

    player.mo->angle = ANG90;
    player.mo->momx = 3 * FRACUNIT;
    SV_SendPlayerPosition(player);
    // The position goes into the unreliable stream: a lost one is made good by a later one,
    // whereas a lost inventory would not be.
    const std::vector<TcPlayerMove> moves = OfType<TcPlayerMove>(Take(player.client.unreliable));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].player, a);
    EXPECT_EQ(moves[0].angle, ANG90);
    EXPECT_EQ(moves[0].momx, 3 * FRACUNIT);
    EXPECT_TRUE(Take(P(watcher).client.unreliable).empty());
}

// A flipped switch is told to every record, spectators too; a line without a button counting
// down sends no position and no time.
TEST_F(WorldTest, AFlippedSwitchIsToldToEveryRecord)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t watcher = AddSpectator();
    ClearStreams();
    // The line is passed as a pointer into the level's lines and goes out as its index, here 2.
    SV_SwitchChanged(&lines[2]);
    const std::vector<TcSwitchState> expected{{2, SWITCH_ON, 0, 0}};
    EXPECT_EQ(OfType<TcSwitchState>(Take(P(a).client.reliable)), expected);
    EXPECT_EQ(OfType<TcSwitchState>(Take(P(watcher).client.reliable)), expected);
}

// Other players' positions that no longer fit wait for the next odd tic; the stream keeps
// what it held and does not overflow.
TEST_F(WorldTest, PlayerMovesThatDoNotFitWaitInsteadOfOverflowingTheStream)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t b = AddPlayer(512, HALL_Y);
    RunSightPeriod();
    ASSERT_TRUE(SV_IsPlayerAllowedToSee(P(a), P(b).mo.get()));
    // A move is written only if it leaves at least one byte free: with room for exactly its size
    // it waits, with one byte more it goes out. The case of 5 bytes is short by any measure.
    const struct
    {
        uint32_t room;
        bool sent;
    } cases[] = {{SVC_PLAYERMOVE_BYTES + 1, true}, {SVC_PLAYERMOVE_BYTES, false}, {5, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.room);
        ClearStreams();
        MessageBuffer& stream = P(a).client.unreliable;
        // Fills the stream until exactly c.room bytes are left. The content does not matter here,
        // since only the length is looked at and the stream is not parsed.
        const std::vector<uint8_t> filler(stream.capacity - c.room, 0);
        SZ_Write(stream, filler.data(), static_cast<uint32_t>(filler.size()));
        // Odd, and no own-position, correction or ping tic.
        GameTic = 1001;
        ConsoleCapture console;
        // Tic 1001 leaves a remainder of 2 when divided by 3, so the viewer's own position is not
        // due and cannot take the room under test.
        SV_UpdateClients();
        EXPECT_FALSE(stream.overflowed);
        EXPECT_FALSE(console.Contains("overflow"));
        // The exact length shows that a move is written whole or not at all, with no partial
        // message left behind.
        EXPECT_EQ(stream.length, filler.size() + (c.sent ? SVC_PLAYERMOVE_BYTES : 0));
    }
}

// With room for one move a tic, a client still hears of every player it knows, one after another.
TEST_F(WorldTest, WhenMovesDoNotAllFitEachMoveTicStartsWithTheNextPlayer)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const std::vector<uint8_t> others = {AddPlayer(400, HALL_Y), AddPlayer(480, HALL_Y),
                                         AddPlayer(560, HALL_Y)};
    RunSightPeriod();
    for (const uint8_t other : others)
        ASSERT_TRUE(SV_IsPlayerAllowedToSee(P(a), P(other).mo.get()));
    // Collected over all the tics; four tics for three other players mean that at least one is
    // heard of twice.
    std::set<uint8_t> heardOf;
    // Odd tics with no own-position, correction or ping traffic, starting at each record in turn.
    for (const int moveTic : {1001, 1003, 1013, 1007})
    {
        // The tics are not simply successive odd ones: 1005 is a multiple of three, on which the
        // own position would use up the room left for the one move.
        ClearStreams();
        MessageBuffer& stream = P(a).client.unreliable;
        // One byte more than a move takes, the smallest room in which a move is still sent, so
        // each tic can tell of one player only.
        const std::vector<uint8_t> filler(stream.capacity - SVC_PLAYERMOVE_BYTES - 1, 0);
        SZ_Write(stream, filler.data(), static_cast<uint32_t>(filler.size()));
        GameTic = moveTic;
        SV_UpdateClients();
        // The next lines read the stream at the filler's end, so it must be certain that a move
        // was written there. The zeros in front of it are why the bytes are looked at directly and
        // not parsed.
        ASSERT_EQ(stream.length, filler.size() + SVC_PLAYERMOVE_BYTES) << moveTic;
        // The move's type byte, then the number of the player it is about.
        ASSERT_EQ(stream.data[filler.size()], svc_playermove);
        heardOf.insert(stream.data[filler.size() + 1]);
    }
    std::set<uint8_t> expected;
    for (const uint8_t other : others)
        expected.insert(P(other).number);
    EXPECT_EQ(heardOf, expected);
}

// One kind of actor and how its position is to be corrected over time.
struct CorrectionCase
{
    const char* name;
    int32_t type;
    // Added to the actor before it is introduced; this makes a corpse of the same type that is
    // otherwise a living monster.
    uint32_t extra_flags;
    int period; // 0: never corrected
    // Whether a momentum message goes along with each position.
    bool momentum;
};

// Monsters get position and momentum every 10 tics, a rocket its position alone every 30. A corpse
// and plasma get nothing.
const CorrectionCase CORRECTION_CASES[] = {
    {"a monster", T_ZOMBIEMAN, 0, 10, true},
    {"a monster's corpse", T_ZOMBIEMAN, MF_CORPSE, 0, false},
    {"a rocket", MT_ROCKET, 0, 30, false},
    {"plasma", MT_PLASMA, 0, 0, false},
};

// Follows one actor of each kind for 60 tics, which holds six turns of a period of 10 and two of a
// period of 30.
TEST_F(WorldTest, CorrectionsAreStaggeredByNetid)
{
    for (const CorrectionCase& c : CORRECTION_CASES)
    {
        SCOPED_TRACE(c.name);
        const uint8_t a = AddPlayer(64, HALL_Y);
        // A few actors first so the corrected one's netid is not a round number.
        for (int i = 0; i < 6; ++i)
            new AActor(700 * FRACUNIT, 64 * FRACUNIT, ONFLOORZ, T_ZOMBIEMAN);
        auto* actor = new AActor(300 * FRACUNIT, 64 * FRACUNIT, 32 * FRACUNIT, c.type);
        actor->flags |= c.extra_flags;
        SV_RunVisibilityPass();
        // Corrections go to clients who know the actor, so without this the tics on which nothing
        // is sent would prove nothing.
        ASSERT_TRUE(SV_IsPlayerAllowedToSee(P(a), actor));
        const uint16_t netid = static_cast<uint16_t>(actor->netid);
        // The loop counts with GameTic itself, which is what SV_UpdateClients reads to decide what
        // is due.
        for (GameTic = 1; GameTic <= 60; ++GameTic)
        {
            SCOPED_TRACE(GameTic);
            SV_UpdateClients();
            const Messages got = Take(P(a).client.unreliable);
            // The netid shifts each actor's turn so that they do not all come on one tic. With
            // netid 7 and period 10 the turns are tics 3, 13, 23 and so on.
            const bool due = c.period != 0 && (netid + GameTic) % c.period == 0;
            const std::vector<TcActorPosition> positions = OfType<TcActorPosition>(got);
            // Counted by netid because the six other monsters send corrections of their own on
            // their own tics.
            EXPECT_EQ(std::count_if(positions.begin(), positions.end(),
                                    [&](const TcActorPosition& p) { return p.netid == netid; }),
                      due ? 1 : 0);
            const std::vector<TcActorMomentum> momenta = OfType<TcActorMomentum>(got);
            EXPECT_EQ(std::count_if(momenta.begin(), momenta.end(),
                                    [&](const TcActorMomentum& m) { return m.netid == netid; }),
                      due && c.momentum ? 1 : 0);
        }
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
    }
}

// Corrections that no longer fit wait for the actor's next due tic; the stream keeps what it
// held and does not overflow.
TEST_F(WorldTest, CorrectionsThatDoNotFitWaitInsteadOfOverflowingTheStream)
{
    // The bytes are what one correction needs in all: for a monster the position and momentum
    // together, for a rocket the position alone.
    const struct
    {
        const char* name;
        int32_t type;
        int period;
        uint32_t bytes;
    } kinds[] = {
        {"a monster", T_ZOMBIEMAN, 10, SVC_ACTORPOSITION_BYTES + SVC_ACTORMOMENTUM_BYTES},
        {"a rocket", MT_ROCKET, 30, SVC_ACTORPOSITION_BYTES},
    };
    for (const auto& kind : kinds)
        for (const uint32_t spare : {1u, 0u})
        {
            // With spare 1 the correction leaves one byte free and is sent; with spare 0 it would
            // fill the stream to the brim and so has to wait.
            SCOPED_TRACE(std::string(kind.name) + (spare ? ", fits" : ", one byte short"));
            const uint8_t a = AddPlayer(64, HALL_Y);
            auto* actor = new AActor(300 * FRACUNIT, 64 * FRACUNIT, 32 * FRACUNIT, kind.type);
            SV_RunVisibilityPass();
            ASSERT_TRUE(SV_IsPlayerAllowedToSee(P(a), actor));
            ClearStreams();
            // A tic due for the actor; on own-position tics that message comes first.
            GameTic = kind.period * 100 - static_cast<int>(actor->netid);
            // The tic and the netid add up to period * 100, so the actor is due. A monster with
            // netid 7 gives tic 993, a multiple of three, and the own position then needs its
            // share of the room too.
            const uint32_t own = GameTic % 3 == 0 ? SVC_OWNPOSITION_BYTES : 0;
            MessageBuffer& stream = P(a).client.unreliable;
            const std::vector<uint8_t> filler(stream.capacity - own - kind.bytes - spare, 0);
            SZ_Write(stream, filler.data(), static_cast<uint32_t>(filler.size()));
            ConsoleCapture console;
            SV_UpdateClients();
            EXPECT_FALSE(stream.overflowed);
            EXPECT_FALSE(console.Contains("overflow"));
            // For a monster one byte short, the position alone would fit, yet nothing of the pair
            // is sent: the two go out together or not at all.
            EXPECT_EQ(stream.length, filler.size() + own + (spare ? kind.bytes : 0));
            players.clear();
            DThinker::DestroyAllThinkers();
            DObject::DeleteDestroyed();
        }
}

// A tic and the kinds of message a player must find in its streams after it.
struct TicCase
{
    int tic;
    bool playermove, ownposition, pingrequest, ping;
};

// Odd tics bring moves and multiples of three the own position, so 3 has both and 6 only the
// latter. The round trip is asked for on 100 and 300, and the pings are told on 101, the tic after
// a request.
const TicCase TIC_CASES[] = {
    {1, true, false, false, false},  {3, true, true, false, false},
    {6, false, true, false, false},  {100, false, false, true, false},
    {101, true, false, false, true}, {300, false, true, true, false},
};

TEST_F(WorldTest, PeriodicMessagesByTic)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t b = AddPlayer(512, HALL_Y);
    // Recognizable values: the ping must reach the other player unchanged, and the client's last
    // tic must come back to it in its own position.
    P(b).ping = 42;
    P(a).client.last_client_tic = 777;
    SV_RunVisibilityPass();
    ClearStreams();
    for (const TicCase& c : TIC_CASES)
    {
        SCOPED_TRACE(c.tic);
        GameTic = c.tic;
        SV_UpdateClients();
        // Both streams are emptied on each tic, so a message can only be counted for the tic that
        // caused it.
        const Messages unreliable = Take(P(a).client.unreliable);
        const Messages reliable = Take(P(a).client.reliable);
        const std::vector<TcPlayerMove> moves = OfType<TcPlayerMove>(unreliable);
        EXPECT_EQ(moves.size(), c.playermove ? 1u : 0u);
        if (!moves.empty())
        {
            EXPECT_EQ(moves[0].player, b) << "never about itself";
            EXPECT_EQ(moves[0].x, P(b).mo->x);
        }
        const std::vector<TcOwnPosition> own = OfType<TcOwnPosition>(unreliable);
        EXPECT_EQ(own.size(), c.ownposition ? 1u : 0u);
        if (!own.empty())
        {
            EXPECT_EQ(own[0].last_client_tic, 777);
        }
        EXPECT_EQ(Has<TcPingRequest>(reliable), c.pingrequest);
        const std::vector<TcPing> pings = OfType<TcPing>(reliable);
        // One entry per record, the receiver included, so two here; b was added last and therefore
        // comes last.
        EXPECT_EQ(pings.size(), c.ping ? 2u : 0u);
        if (c.ping)
        {
            EXPECT_EQ(pings.back(), (TcPing{b, 42}));
        }
    }
}

// The reliable part of every datagram sent to the record so far, oldest first.
std::vector<Messages> SentReliable(const client_t& client)
{
    std::vector<Messages> sent;
    // The sent data is kept in a ring of RESEND_SLOTS, so walking from sequence 0 gives the full
    // history only while no more datagrams than that have been sent.
    for (int32_t sequence = 0; sequence < client.next_sequence; ++sequence)
    {
        const int slot = sequence % RESEND_SLOTS;
        // Offset and size mark where the slot's bytes lie in the one shared store; each part is
        // parsed on its own, so no message may be split between datagrams.
        sent.push_back(Read(client.resend_store.data + client.resend_offset[slot],
                            static_cast<uint32_t>(client.resend_size[slot])));
    }
    return sent;
}

// Forty players make the update too long for one packet. They stand from x 64 to 844, all in the
// hall.
TEST_F(WorldTest, TheFullUpdateSendsEvery600BytesAndEndsWithTheScores)
{
    std::vector<uint8_t> numbers;
    for (int i = 0; i < 40; ++i)
        numbers.push_back(AddPlayer(64 + 20 * i, HALL_Y));
    // Taken only after the last AddPlayer, since adding a record may move the others and leave the
    // reference dangling.
    player_t& joiner = P(numbers[0]);
    ClearStreams();
    SV_ClientFullUpdate(joiner);
    const std::vector<Messages> sent = SentReliable(joiner.client);
    ASSERT_GE(sent.size(), 2u) << "at least one flush before the last packet";
    // The last packet is left out because it carries whatever remains and may be short.
    for (size_t i = 0; i + 1 < sent.size(); ++i)
    {
        const client_t& client = joiner.client;
        const int size = client.resend_size[i];
        // The stream is flushed once it has reached 600 bytes, so a packet runs over by no more
        // than the message or group that crossed the limit.
        EXPECT_GE(size, 600) << "packet " << i;
        EXPECT_LT(size, 700) << "packet " << i << " went on past the limit";
        EXPECT_FALSE(Has<TcPlayerScore>(sent[i]));
    }
    std::set<uint8_t> informed;
    for (const Messages& packet : sent)
        for (const TcPlayerInfo& info : OfType<TcPlayerInfo>(packet))
            informed.insert(info.player);
    // The joiner is in the list itself: it is told about its own record as well as the others.
    EXPECT_EQ(informed, std::set<uint8_t>(numbers.begin(), numbers.end()));
    EXPECT_EQ(OfType<TcPlayerScore>(sent.back()).size(), numbers.size());
    // The update sends its remainder itself and leaves nothing for the next regular packet.
    EXPECT_EQ(joiner.client.reliable.length, 0u) << "everything went out";
}

// A joiner's view is introduced to the joiner alone: a burst of joins costs those already in
// the game nothing beyond their own turn of the pass.
TEST_F(WorldTest, AFullUpdateIntroducesTheWorldToTheJoinerOnly)
{
    const uint8_t present = AddPlayer(64, HALL_Y);
    const uint8_t joiner = AddPlayer(128, HALL_Y);
    std::vector<AActor*> monsters;
    std::set<uint16_t> netids;
    for (int i = 0; i < 5; ++i)
    {
        // Created without SV_SpawnMobj, so the monsters wait in nobody's queue and only the full
        // update can have introduced them.
        monsters.push_back(
            new AActor((300 + 40 * i) * FRACUNIT, 64 * FRACUNIT, ONFLOORZ, T_ZOMBIEMAN));
        netids.insert(static_cast<uint16_t>(monsters.back()->netid));
    }
    ClearStreams();
    SV_ClientFullUpdate(P(joiner));
    std::set<uint16_t> introduced;
    for (const Messages& packet : SentReliable(P(joiner).client))
        for (const uint16_t netid : SpawnedNetids(packet))
            introduced.insert(netid);
    // The joiner may be told of other actors too, so the monsters need only be among those
    // introduced.
    EXPECT_TRUE(std::includes(introduced.begin(), introduced.end(), netids.begin(), netids.end()));
    EXPECT_TRUE(SpawnedNetids(Take(P(present).client.reliable)).empty());
    // The server's knowledge is checked along with the stream: marking a monster as known to the
    // other player without telling it would keep it from being introduced later.
    for (const AActor* monster : monsters)
        EXPECT_FALSE(SV_IsPlayerAllowedToSee(P(present), monster)) << monster->netid;
}

// Sixty players who all see each other among monsters, each at its own peer: every datagram
// keeps within the target size, and what a client is sent in a second within its rate, with
// the crowd's moves and corrections coming to more than either allows.
TEST_F(WorldTest, ACrowdedWorldKeepsDatagramsWithinTheTargetAndClientsWithinTheirRate)
{
    // SECONDS counts the measured seconds; the loop below runs one more in front of them.
    constexpr int CROWD = 60;
    constexpr int SECONDS = 3;
    const struct
    {
        int32_t rate;
        size_t largestAtLeast;
        size_t secondAtLeast;
    } cases[] = {
        // The rate binds: it is nearly used up.
        {8000, 0, 7000},
        // The datagram binds: most go near full.
        {1000000, DATAGRAM_TARGET - SVC_PLAYERMOVE_BYTES, 20000},
    };
    ServerSocket server;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        std::vector<std::unique_ptr<UdpPeer>> peers;
        std::vector<uint8_t> numbers;
        for (int i = 0; i < CROWD; ++i)
        {
            // Two rows of thirty, x from 64 to 1456 and y at 64 and 192, which all fit in the open
            // hall.
            numbers.push_back(AddPlayer(64 + 48 * (i % 30), 64 + 128 * (i / 30)));
            // A separate socket for each client, so that what arrives can be counted per client.
            peers.push_back(std::make_unique<UdpPeer>());
            P(numbers.back()).client.address = peers.back()->Address();
            P(numbers.back()).client.rate = c.rate;
        }
        // Monsters stand between the two rows and add corrections to the players' moves.
        for (int i = 0; i < 20; ++i)
            new AActor((100 + 60 * i) * FRACUNIT, 128 * FRACUNIT, ONFLOORZ, T_ZOMBIEMAN);
        // A second to settle, in which every body and monster is introduced, then the measure.
        std::vector<size_t> largest(CROWD, 0);
        std::vector<std::vector<size_t>> perSecond(CROWD, std::vector<size_t>(SECONDS, 0));
        for (GameTic = 1; GameTic <= TICS_PER_SECOND * (SECONDS + 1); ++GameTic)
        {
            SV_UpdateClients();
            for (player_t& player : players)
                ASSERT_TRUE(SV_SendPacket(player));
            SV_ResetBandwidth();
            // Gives -1 for the settling second, 0 from tic TICS_PER_SECOND + 1 on, and SECONDS - 1
            // at the last tic, so it serves as an index once it is not negative.
            const int second = (GameTic - 1) / TICS_PER_SECOND - 1;
            for (size_t i = 0; i < peers.size(); ++i)
                while (std::optional<Bytes> datagram = peers[i]->Receive(0))
                {
                    // The datagrams of the settling second are still received, so they cannot be
                    // mistaken for later ones, but they are not counted.
                    if (second < 0) continue;
                    largest[i] = std::max(largest[i], datagram->size());
                    // The sequence header is left out of the count held against the rate, while
                    // the datagram's size above includes it.
                    perSecond[i][size_t(second)] += datagram->size() - SEQUENCE_SIZE;
                }
        }
        for (size_t i = 0; i < peers.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_LE(largest[i], DATAGRAM_TARGET);
            EXPECT_GE(largest[i], c.largestAtLeast);
            // The upper bound holds in each second by itself and not on average; the lower one
            // shows that the limit is really reached for and the clients are not simply starved.
            for (const size_t bytes : perSecond[i])
            {
                EXPECT_LE(bytes, size_t(c.rate));
                EXPECT_GE(bytes, c.secondAtLeast);
            }
        }
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
    }
}

TEST_F(WorldTest, AFullUpdateStopsWhenAFlushDropsTheClient)
{
    std::vector<uint8_t> numbers;
    for (int i = 0; i < 40; ++i)
        numbers.push_back(AddPlayer(64 + 20 * i, HALL_Y));
    player_t& joiner = P(numbers[0]);
    ClearStreams();
    // Almost full: the update's next messages overflow the stream.
    const std::vector<uint8_t> filler(RELIABLE_STREAM_SIZE - 8, TcDisconnect::type);
    // Leaves 8 bytes free. The filler is made of a message's type byte and not of zeros because
    // the stream is parsed at the end of the test.
    SZ_Write(joiner.client.reliable, filler.data(), static_cast<uint32_t>(filler.size()));
    SV_ClientFullUpdate(joiner);
    EXPECT_EQ(joiner.playerstate, PST_DISCONNECT);
    // The scores are the last part of a full update, so their absence shows that it did not run on
    // to its end for a client already dropped.
    EXPECT_FALSE(Has<TcPlayerScore>(Take(joiner.client.reliable)));
}

// Each message of the datagrams sent to the record, in order.
Messages AllSent(const client_t& client)
{
    Messages all;
    // Joins the packets in sending order, so that positions in the result can be compared across
    // packet borders.
    for (const Messages& packet : SentReliable(client))
        all.insert(all.end(), packet.begin(), packet.end());
    return all;
}

// Gives messages.size() when there is none of the type, so a caller has to compare with the size
// before using the result as an index.
template <class T> size_t FirstIndexOf(const Messages& messages)
{
    const auto found =
        std::find_if(messages.begin(), messages.end(),
                     [](const TcServerMessage& m) { return std::holds_alternative<T>(m); });
    return static_cast<size_t>(found - messages.begin());
}

TEST_F(WorldTest, ANewLevelIsAnnouncedThenSentWhole)
{
    // The lambda sets the string table, the game mode and the current level, none of which
    // TearDown puts back, so it runs by way of the child check.
    ExpectChildPasses(
        [&]
        {
            D_InitStringTable();
            GameMode = GAME_COMMERCIAL;
            GI_Select(GameMode);
            const uint8_t a = AddPlayer(64, HALL_Y);
            const uint8_t b = AddPlayer(CELL_X, HALL_Y);
            ClearStreams();
            // Scheduling only names the map; G_DoNewGame then announces it, loads it and sends
            // each player its full update.
            G_ScheduleMap("MAP01");
            G_DoNewGame();
            for (const uint8_t number : {a, b})
            {
                SCOPED_TRACE(number);
                // Looked up again after the new game and not held across it. Player b in the cell
                // must get the same as a, since nothing here depends on sight.
                const player_t& player = P(number);
                const Messages sent = AllSent(player.client);
                ASSERT_FALSE(sent.empty());
                EXPECT_EQ(sent.front(), TcServerMessage(TcLoadMap{"MAP01"}));
                EXPECT_EQ(SentReliable(player.client).front(),
                          Messages{TcServerMessage(TcLoadMap{"MAP01"})})
                    << "the map's name goes out at once, before the level loads";
                std::set<uint8_t> informed;
                for (const TcPlayerInfo& info : OfType<TcPlayerInfo>(sent))
                    informed.insert(info.player);
                EXPECT_EQ(informed, (std::set<uint8_t>{a, b}));
                // The order a client needs: first the map to load, then who is playing, and the
                // scores at the end.
                EXPECT_LT(FirstIndexOf<TcLoadMap>(sent), FirstIndexOf<TcPlayerInfo>(sent));
                EXPECT_LT(FirstIndexOf<TcPlayerInfo>(sent), FirstIndexOf<TcPlayerScore>(sent));
            }
        });
}

// Lifts tell their status and count, other floors 0 and 0; ceilings are not told.
TEST_F(WorldTest, FloorMoversFollowTheOwnPositionOnItsTics)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    const uint8_t watcher = AddSpectator();
    // The cell is the second sector in the map description, hence index 1, which is also the
    // number the messages carry.
    sector_t& cell = sectors[1];
    auto* lift = new DPlat(&cell);
    lift->m_Status = DPlat::waiting;
    lift->m_Count = 12;
    // The odd 5 is a fraction of a unit; it must arrive unchanged, which shows that a moving
    // sector's height is sent in full fixed-point precision.
    cell.floorheight = 24 * FRACUNIT + 5;
    // A mover in the other sector that must stay untold; the count of one message below would show
    // it otherwise.
    new DCeiling(&sectors[0]);
    ClearStreams();
    GameTic = 3;
    SV_UpdateClients();
    const Messages unreliable = Take(P(a).client.unreliable);
    const size_t own = FirstIndexOf<TcOwnPosition>(unreliable);
    // Covers a missing own position as well: FirstIndexOf would then give the size, and the sum
    // would be out of range.
    ASSERT_LT(own + 1, unreliable.size());
    // The last two values are the lift's status, waiting sent as 2, and its count of 12.
    EXPECT_EQ(unreliable[own + 1],
              TcServerMessage(TcMovingSector{1, 24 * FRACUNIT + 5, 128 * FRACUNIT, 2, 12}));
    EXPECT_EQ(OfType<TcMovingSector>(unreliable).size(), 1u);
    EXPECT_FALSE(Has<TcMovingSector>(Take(P(watcher).client.unreliable))) << "it has no body";

    // The lift has to be gone before the floor mover is put on the same sector, so that the later
    // messages can only come from the new one.
    lift->Destroy();
    DObject::DeleteDestroyed();
    new DFloor(&cell);
    // Tic 4 is no multiple of three, so the mover stays silent although it is active; on tic 6 it
    // is told again.
    GameTic = 4;
    SV_UpdateClients();
    EXPECT_FALSE(Has<TcMovingSector>(Take(P(a).client.unreliable)));
    GameTic = 6;
    SV_UpdateClients();
    EXPECT_EQ(OfType<TcMovingSector>(Take(P(a).client.unreliable)),
              (std::vector<TcMovingSector>{{1, 24 * FRACUNIT + 5, 128 * FRACUNIT, 0, 0}}));
}

// A joiner learns of what moved before it came only from its full update.
TEST_F(WorldTest, AFullUpdateSendsTheHeightsOfEverySectorAMoverDroveReliably)
{
    const uint8_t a = AddPlayer(64, HALL_Y);
    player_t& joiner = P(a);
    // AddPlayer leaves the protocol version unset, and the update is written for the version the
    // client speaks.
    joiner.client.version = PROTOCOL_VERSION;
    // The mover need not run: creating it is enough for the sector to count as driven, and the
    // height is then set by hand.
    new DFloor(&sectors[1]);
    sectors[1].floorheight = -24 * FRACUNIT;
    // Removes the mover before the update, so the sector must be remembered apart from it. The
    // joiner's own body is a thinker too and goes with it.
    DThinker::DestroyAllThinkers();
    DObject::DeleteDestroyed();
    ClearStreams();
    SV_ClientFullUpdate(joiner);
    const std::vector<TcSectorHeights> heights = OfType<TcSectorHeights>(AllSent(joiner.client));
    ASSERT_EQ(heights.size(), 1u) << "only the sector a mover drove, though it is gone";
    // Heights are in whole units here, -24 and 128, unlike the fixed-point values of
    // TcMovingSector; the floor and ceiling pictures go along with them.
    EXPECT_EQ(heights[0],
              (TcSectorHeights{1, -24, 128, true, sectors[1].floorpic, sectors[1].ceilingpic}));
}
} // namespace
