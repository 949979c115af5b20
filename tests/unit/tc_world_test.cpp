// The test client's view of the world: sequences of server messages applied, and what the view
// then holds, including the anomalies of messages about players and actors it never heard of.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tc_world.h"

namespace
{
using Messages = std::vector<TcServerMessage>;

// One row of a table test: RunCases applies the messages in order to a new world, compares the
// anomaly count exactly, then hands the world to check. A row with no bad messages must therefore
// say 0, and an unexpected anomaly fails it even if the view looks right.
struct WorldCase
{
    const char* name;
    Messages messages;
    // Compared with both anomaly_count and the number of stored texts, so a row must stay within
    // TcWorld::max_anomaly_texts; beyond it the two differ.
    size_t anomalies;
    // Called for every row, so it must be set: calling an empty std::function throws.
    std::function<void(const TcWorld&)> check;
};

// The team is 4 so that a later change shows: the forced team row expects 2, the renamed player
// has 1.
TcPlayerInfo Info(uint8_t player, const char* netname)
{
    TcPlayerInfo info;
    info.player = player;
    info.netname = netname;
    info.team = 4;
    info.skin = "base";
    return info;
}

// Type and state are the same for every actor made here, so the cases tell spawns apart by netid
// and by x. A second spawn of the same netid with another x shows which one the world kept.
TcSpawnActor Imp(uint16_t netid, int32_t x)
{
    TcSpawnActor spawn;
    spawn.netid = netid;
    spawn.actortype = 12;
    spawn.x = x;
    spawn.state = 400;
    return spawn;
}

// Differs from Imp in the actor type alone, so the type is what decides whether a second spawn of
// the netid counts as an anomaly.
TcSpawnActor Puff(uint16_t netid)
{
    TcSpawnActor spawn = Imp(netid, 0);
    spawn.actortype = 37;
    return spawn;
}

// The x of 64 << 16 is 4194304, far from the 100 and 5 that the move cases send, so a move that
// was not applied would be noticed.
TcSpawnPlayer Body(uint8_t player, uint16_t netid)
{
    TcSpawnPlayer spawn;
    spawn.player = player;
    spawn.netid = netid;
    spawn.x = 64 << 16;
    return spawn;
}

// Starts from an empty world each time, so nothing carries over from one row to the next; within a
// row the order of messages matters.
TcWorld Applied(const Messages& messages)
{
    TcWorld world;
    for (const TcServerMessage& message : messages)
        world.Apply(message);
    return world;
}

// The counts use EXPECT, so check still runs after a wrong count. An ASSERT inside a check returns
// from that lambda alone, and the remaining rows are still tested.
void RunCases(const std::vector<WorldCase>& cases)
{
    for (const WorldCase& c : cases)
    {
        // Names the row in each failure, since the lambdas are otherwise told apart only by their
        // position in the file.
        SCOPED_TRACE(c.name);
        const TcWorld world = Applied(c.messages);
        EXPECT_EQ(world.anomaly_count, c.anomalies);
        EXPECT_EQ(world.anomalies.size(), c.anomalies);
        c.check(world);
    }
}

TEST(TcWorldTest, IdentityMapAndHowTheLevelEnds)
{
    RunCases({
        {"own number and digest",
         {TcYourPlayer{3, "0123456789ABCDEF0123456789ABCDEF"}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_EQ(w.own_player, 3);
             EXPECT_EQ(w.connect_digest, "0123456789ABCDEF0123456789ABCDEF");
         }},
        {"the level ends",
         {TcLoadMap{"MAP01"}, TcExitLevel{}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_EQ(w.mapname, "MAP01");
             EXPECT_TRUE(w.level_ended);
         }},
        {"a new map forgets the old one's actors, sectors and end, keeps the players",
         {Info(1, "one"), TcLoadMap{"MAP01"}, Body(1, 5), Imp(6, 0),
          TcSectorHeights{2, 8, 128, false, 0, 0}, TcExitLevel{}, TcLoadMap{"MAP02"}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_EQ(w.mapname, "MAP02");
             EXPECT_FALSE(w.level_ended);
             // Actors 5 and 6 existed before the second TcLoadMap, and the report on sector 2 had
             // filled the sector list.
             EXPECT_TRUE(w.actors.empty());
             EXPECT_TRUE(w.sectors.empty());
             ASSERT_NE(w.Player(1), nullptr);
             // Body(1, 5) had set this to 5. The player's entry survives the map change, but its
             // link to the body must go back to 0, meaning no body, because that actor is gone.
             EXPECT_EQ(w.Player(1)->netid, 0);
         }},
        {"told to disconnect",
         {TcDisconnect{}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_TRUE(w.told_to_disconnect);
             // The two requests are separate flags, and neither may set the other.
             EXPECT_FALSE(w.told_to_reconnect);
         }},
        {"told to reconnect",
         {TcReconnect{}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_TRUE(w.told_to_reconnect);
             EXPECT_FALSE(w.told_to_disconnect);
         }},
        {"team scores",
         {TcTeamScores{{3, -1, 7}}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_EQ(w.team_scores[0], 3);
             EXPECT_EQ(w.team_scores[1], -1);
             EXPECT_EQ(w.team_scores[2], 7);
         }},
    });
}

TEST(TcWorldTest, Players)
{
    // Same number as the second player but with another name, team, gender and colour: it must
    // replace the information, not add a player.
    TcPlayerInfo renamed = Info(2, "two again");
    renamed.team = 1;
    renamed.gender = 2;
    renamed.color = 0x102030;
    RunCases({
        {"information, then a change of it",
         {Info(1, "one"), Info(2, "two"), renamed},
         0,
         [renamed](const TcWorld& w)
         {
             // Three information messages but two numbers, so two entries.
             ASSERT_EQ(w.players.size(), 2u);
             EXPECT_EQ(w.players[0].info.netname, "one");
             const TcPlayerView* two = w.Player(2);
             ASSERT_NE(two, nullptr);
             // Compares the whole structure, so a field left over from the first message would
             // fail here.
             EXPECT_EQ(two->info, renamed);
         }},
        {"score, ping and a forced team for oneself",
         {TcYourPlayer{1, ""}, Info(1, "one"), TcPlayerScore{1, 5, 2, 9}, TcPing{1, 48},
          TcForceTeam{2}},
         0,
         [](const TcWorld& w)
         {
             // Found through the number that TcYourPlayer gave. TcForceTeam carries a team and no
             // player, so this same number decides whose team changes.
             const TcPlayerView* own = w.OwnPlayer();
             ASSERT_NE(own, nullptr);
             EXPECT_EQ(own->score, 5);
             EXPECT_EQ(own->deathcount, 2);
             EXPECT_EQ(own->points, 9);
             EXPECT_EQ(own->ping, 48);
             EXPECT_EQ(own->info.team, 2);
         }},
        {"a player leaves, the others stay",
         {Info(1, "one"), Info(2, "two"), Info(3, "three"), TcPlayerLeft{2}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_EQ(w.Player(2), nullptr);
             ASSERT_EQ(w.players.size(), 2u);
             // Removing player 2 closes the gap without reordering the rest.
             EXPECT_EQ(w.players[0].number, 1);
             EXPECT_EQ(w.players[1].number, 3);
         }},
        {"messages about players never announced",
         {Info(1, "one"), TcPlayerScore{4, 1, 0, 0}, TcPing{5, 10}, TcPlayerLeft{6},
          TcForceTeam{1}},
         4,
         [](const TcWorld& w)
         {
             // Each of the four messages counts once and none creates a player. TcForceTeam{1} is
             // among them because its 1 is a team and no TcYourPlayer has said who the client is,
             // although a player 1 exists.
             EXPECT_EQ(w.players.size(), 1u);
             EXPECT_EQ(w.anomalies.front(), "svc_playerscore names unknown player 4");
         }},
    });
}

TEST(TcWorldTest, Actors)
{
    // Shared by two rows: the first removes it again, the second checks that the momentum given at
    // the spawn, 20 << 16 or 1310720, arrives in the view.
    TcSpawnActor rocket = Imp(9, 0);
    rocket.missile = true;
    rocket.momx = 20 << 16;
    RunCases({
        {"spawned, moved, turned and removed, kept in netid order",
         {Imp(30, 1), Imp(4, 2), rocket, TcActorPosition{4, 77, 10, 20, 30},
          TcActorMomentum{30, 0x40000000, 1, 2, 3}, TcRemoveActor{9}},
         0,
         [](const TcWorld& w)
         {
             // Netids arrive as 30, 4, 9 and 9 is removed, which leaves 4 before 30: the order is
             // by netid, not by arrival.
             ASSERT_EQ(w.actors.size(), 2u);
             EXPECT_EQ(w.actors[0].netid, 4);
             EXPECT_EQ(w.actors[1].netid, 30);
             const TcActorView* four = w.Actor(4);
             // Type and state come from the spawn. The position message replaces the random index
             // and the coordinates, so x goes from 2 to 10, and must leave these two alone.
             EXPECT_EQ(four->actortype, 12);
             EXPECT_EQ(four->state, 400);
             EXPECT_EQ(four->rndindex, 77);
             EXPECT_EQ(four->x, 10);
             EXPECT_EQ(four->z, 30);
             const TcActorView* thirty = w.Actor(30);
             EXPECT_EQ(thirty->angle, 0x40000000u);
             EXPECT_EQ(thirty->momz, 3);
             EXPECT_EQ(w.Actor(9), nullptr);
         }},
        {"a missile keeps its momentum",
         {rocket},
         0,
         [](const TcWorld& w)
         {
             ASSERT_NE(w.Actor(9), nullptr);
             EXPECT_EQ(w.Actor(9)->momx, 20 << 16);
         }},
        {"killed, then a corpse",
         {Imp(4, 0), TcKillActor{0, 4, 0, -5, 12}, TcCorpse{4, 13, true, 6}},
         0,
         [](const TcWorld& w)
         {
             // A kill marks the actor but keeps it in the list; TcCorpse, which comes next, needs
             // to find it by its netid.
             const TcActorView* dead = w.Actor(4);
             ASSERT_NE(dead, nullptr);
             EXPECT_TRUE(dead->killed);
             EXPECT_EQ(dead->health, -5);
             EXPECT_TRUE(dead->corpse);
             EXPECT_EQ(dead->frame, 13);
             EXPECT_EQ(dead->corpse_tics, 6);
         }},
        {"unknown netids change nothing",
         {Imp(4, 1), TcActorPosition{5, 0, 9, 9, 9}, TcActorMomentum{6, 0, 1, 1, 1},
          TcKillActor{4, 7, 4, 0, 0}, TcCorpse{8, 0, false, 0}},
         4,
         [](const TcWorld& w)
         {
             ASSERT_EQ(w.actors.size(), 1u);
             EXPECT_EQ(w.actors[0].x, 1);
             // The kill names netid 7 in its second field and has 4 in the fields on both sides.
             // Actor 4 staying alive shows that the second field picks the victim.
             EXPECT_FALSE(w.actors[0].killed);
             EXPECT_EQ(w.anomalies[0], "svc_actorposition names unknown netid 5");
             // Texts are kept in order of arrival, so index 3 belongs to the fourth bad message.
             EXPECT_EQ(w.anomalies[3], "svc_corpse names unknown netid 8");
         }},
        {"a remove of an unknown actor, and a second remove",
         {Imp(4, 1), TcRemoveActor{3}, TcRemoveActor{4}, TcRemoveActor{4}},
         2,
         [](const TcWorld& w)
         {
             EXPECT_TRUE(w.actors.empty());
             // The remove of 3 gave the first text. The first remove of 4 succeeded, so only its
             // repetition is reported.
             EXPECT_EQ(w.anomalies[1], "svc_removeactor names unknown netid 4");
         }},
        {"a netid spawned twice starts afresh",
         {Imp(4, 1), TcActorPosition{4, 3, 5, 5, 5}, Imp(4, 2)},
         1,
         [](const TcWorld& w)
         {
             ASSERT_EQ(w.actors.size(), 1u);
             EXPECT_EQ(w.actors[0].x, 2);
             // The position message had set this to 3. Back at 0, it shows that the second spawn
             // rebuilds the whole entry instead of updating the fields it carries.
             EXPECT_EQ(w.actors[0].rndindex, 0);
             // Reported and still applied: the server's later word wins.
             EXPECT_EQ(w.anomalies[0], "svc_spawnactor names known netid 4");
         }},
        {"a bullet puff's netid spawned again is no anomaly: the client ends puffs itself",
         {Puff(4), Imp(4, 2)},
         0,
         [](const TcWorld& w)
         {
             ASSERT_EQ(w.actors.size(), 1u);
             EXPECT_EQ(w.actors[0].actortype, 12);
         }},
    });
}

// Player and body are linked from both sides, by the player's netid and the actor's player number,
// with 0 for none. Whatever breaks the link has to clear the side that remains, or a later move
// would reach the wrong actor.
TEST(TcWorldTest, PlayerBodies)
{
    RunCases({
        {"a body moves by the player's number, one's own by svc_ownposition",
         {TcYourPlayer{1, ""}, Info(1, "one"), Info(2, "two"), Body(1, 10), Body(2, 11),
          TcPlayerMove{2, 100, 200, 300, 0x20000000, 4, 1, 2, 3},
          TcOwnPosition{77, 5, 6, 7, 8, 9, 10}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_EQ(w.Player(2)->netid, 11);
             // The move names player 2, not netid 11, so it gets here only through the link made
             // by the spawn.
             const TcActorView* two = w.Actor(11);
             EXPECT_EQ(two->player, 2);
             EXPECT_EQ(two->x, 100);
             EXPECT_EQ(two->angle, 0x20000000u);
             EXPECT_EQ(two->frame, 4);
             EXPECT_EQ(two->momz, 3);
             // TcOwnPosition names nobody: it goes from the own number 1 to netid 10. Its last
             // three values are the momentum, hence momz 10.
             const TcActorView* own = w.Actor(10);
             EXPECT_EQ(own->x, 5);
             EXPECT_EQ(own->momz, 10);
             // Taken even when there is no body to move: the last row expects 3 along with one
             // anomaly.
             EXPECT_EQ(w.last_client_tic, 77);
         }},
        {"a player leaving who owns a body: the body stays, nobody's, until removed",
         {Info(1, "one"), Info(2, "two"), Body(2, 11), TcPlayerLeft{2}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_EQ(w.Player(2), nullptr);
             ASSERT_NE(w.Actor(11), nullptr);
             EXPECT_EQ(w.Actor(11)->player, 0);
         }},
        {"the body of a player who left is removed without complaint",
         {Info(2, "two"), Body(2, 11), TcPlayerLeft{2}, TcRemoveActor{11}, Info(3, "three")},
         0,
         [](const TcWorld& w) { EXPECT_TRUE(w.actors.empty()); }},
        {"removing a body leaves its player without one",
         {Info(2, "two"), Body(2, 11), TcRemoveActor{11}, TcPlayerMove{2, 1, 1, 1, 0, 0, 0, 0, 0}},
         1,
         [](const TcWorld& w)
         {
             // Cleared by the remove, so the move that follows finds a known player with no body,
             // an anomaly with a text of its own.
             EXPECT_EQ(w.Player(2)->netid, 0);
             EXPECT_EQ(w.anomalies[0], "svc_playermove names a player without a body: 2");
         }},
        {"a respawn leaves the old body to nobody",
         {Info(2, "two"), Body(2, 11), Body(2, 12)},
         0,
         [](const TcWorld& w)
         {
             EXPECT_EQ(w.Player(2)->netid, 12);
             // Actor 11 stays in the world after the second spawn, but must no longer claim player
             // 2, or two actors would belong to one player.
             EXPECT_EQ(w.Actor(11)->player, 0);
             EXPECT_EQ(w.Actor(12)->player, 2);
         }},
        {"a body may come before its player's information",
         {Body(7, 11), Info(7, "seven"), TcPlayerMove{7, 1, 2, 3, 0, 0, 0, 0, 0}},
         0,
         [](const TcWorld& w)
         {
             ASSERT_NE(w.Player(7), nullptr);
             EXPECT_EQ(w.Player(7)->info.netname, "seven");
             // The link made by the earlier spawn must survive the arrival of the name, since the
             // move that follows relies on it.
             EXPECT_EQ(w.Player(7)->netid, 11);
             EXPECT_EQ(w.Actor(11)->player, 7);
             EXPECT_EQ(w.Actor(11)->y, 2);
         }},
        {"svc_ownposition before one's own body",
         {TcYourPlayer{1, ""}, Info(1, "one"), TcOwnPosition{3, 1, 1, 1, 0, 0, 0}},
         1,
         [](const TcWorld& w) { EXPECT_EQ(w.last_client_tic, 3); }},
    });
}

TEST(TcWorldTest, SectorHeights)
{
    RunCases({
        {"heights with and without textures",
         {TcSectorHeights{3, -16, 96, true, 7, 8}, TcSectorHeights{0, 0, 64, false, 0, 0}},
         0,
         [](const TcWorld& w)
         {
             // Sectors are indexed by their number, so a report on sector 3 makes the list four
             // long. The gaps at 1 and 2 stay unknown until a report names them.
             ASSERT_EQ(w.sectors.size(), 4u);
             EXPECT_TRUE(w.sectors[0].known);
             EXPECT_FALSE(w.sectors[1].known);
             EXPECT_EQ(w.sectors[3].floorheight, -16);
             EXPECT_EQ(w.sectors[3].ceilingheight, 96);
             EXPECT_EQ(w.sectors[3].floorpic, 7);
             EXPECT_EQ(w.sectors[3].ceilingpic, 8);
             EXPECT_EQ(w.sectors[0].ceilingheight, 64);
         }},
        {"a later message without textures keeps the textures",
         {TcSectorHeights{1, 0, 64, true, 7, 8}, TcSectorHeights{1, 8, 72, false, 0, 0}},
         0,
         [](const TcWorld& w)
         {
             EXPECT_EQ(w.sectors[1].floorheight, 8);
             // The second message has its texture flag off, so its zeros must not overwrite the 7
             // from the first.
             EXPECT_EQ(w.sectors[1].floorpic, 7);
         }},
        {"a negative sector",
         {TcSectorHeights{-2, 0, 64, false, 0, 0}},
         1,
         [](const TcWorld& w) { EXPECT_TRUE(w.sectors.empty()); }},
        {"a moving sector gives exact heights and the lift's state, keeping the textures",
         {TcSectorHeights{2, 0, 64, true, 7, 8},
          TcMovingSector{2, 24 * 65536 + 32768, -8 * 65536, 2, 35}},
         0,
         [](const TcWorld& w)
         {
             ASSERT_EQ(w.sectors.size(), 3u);
             const TcSectorView& s = w.sectors[2];
             EXPECT_EQ(s.moving_reports, 1u);
             // Moving sectors report in 16.16 fixed point: 24 * 65536 + 32768 is 24.5 units. The
             // exact value is kept here, while floorheight holds the whole units, 24.
             EXPECT_EQ(s.floorz, 24 * 65536 + 32768);
             EXPECT_EQ(s.floorheight, 24);
             EXPECT_EQ(s.ceilingheight, -8);
             EXPECT_EQ(s.platstatus, 2);
             EXPECT_EQ(s.platcount, 35);
             EXPECT_EQ(s.floorpic, 7);
         }},
        {"a moving negative sector",
         {TcMovingSector{-1, 0, 0, 0, 0}},
         1,
         [](const TcWorld& w) { EXPECT_TRUE(w.sectors.empty()); }},
    });
}

// The rows use event 2 for taken, 3 for returned, 4 for captured and 5 for dropped. The scores are
// the same in every event; 70000 is there because it does not fit 16 bits and would come out as
// 4464 if cut short.
TcCTF FlagEvent(uint8_t event, uint8_t team, uint8_t player, int32_t points)
{
    TcCTF m;
    m.event = event;
    m.team = team;
    m.player = player;
    m.points = points;
    m.teamscore[0] = 2;
    m.teamscore[1] = 70000;
    return m;
}

// Leaves the event at its default, which the first row expects to be taken as the full state. The
// arguments are in team order 0, 1, 2, and each flag is split over the two parallel arrays of the
// message.
TcCTF FullState(TcFlagView blue, TcFlagView red, TcFlagView gold)
{
    TcCTF m;
    const TcFlagView flags[TC_TEAMS] = {blue, red, gold};
    for (int team = 0; team < TC_TEAMS; ++team)
    {
        m.flagstate[team] = flags[team].state;
        m.carrier[team] = flags[team].carrier;
    }
    return m;
}

// The carrier is set only while a flag is carried and returns to 0 when it is dropped, returned or
// captured. An event finds its flag by team, so a drop still works after its player has left,
// without an anomaly.
TEST(TcWorldTest, Flags)
{
    constexpr uint8_t HOME = TcFlagView::home, DROPPED = TcFlagView::dropped,
                      CARRIED = TcFlagView::carried;
    // Builds a check for all three flags. The returned lambda copies its captures because it runs
    // later, in RunCases, when these parameters no longer exist.
    auto flagsAre = [](TcFlagView blue, TcFlagView red, TcFlagView gold)
    {
        return [=](const TcWorld& w)
        {
            EXPECT_EQ(w.flags[0], blue);
            EXPECT_EQ(w.flags[1], red);
            EXPECT_EQ(w.flags[2], gold);
        };
    };
    RunCases({
        {"the full state places every flag",
         {FullState({DROPPED, 0}, {CARRIED, 3}, {HOME, 0})},
         0,
         flagsAre({DROPPED, 0}, {CARRIED, 3}, {HOME, 0})},
        {"taken: carried by the player, whose points and the scores come along",
         {Info(3, "three"), FlagEvent(2, 1, 3, 28)},
         0,
         [=](const TcWorld& w)
         {
             // Builds the check and calls it at once, to combine it with further expectations.
             flagsAre({HOME, 0}, {CARRIED, 3}, {HOME, 0})(w);
             EXPECT_EQ(w.Player(3)->points, 28);
             EXPECT_EQ(w.team_scores[0], 2);
             EXPECT_EQ(w.team_scores[1], 70000);
         }},
        {"dropped, then returned by nobody",
         {Info(3, "three"), FlagEvent(2, 0, 3, 3), FlagEvent(5, 0, 3, 3), FlagEvent(3, 0, 0, 0)},
         0,
         flagsAre({HOME, 0}, {HOME, 0}, {HOME, 0})},
        {"taken and dropped",
         {Info(3, "three"), FlagEvent(2, 2, 3, 3), FlagEvent(5, 2, 3, 3)},
         0,
         flagsAre({HOME, 0}, {HOME, 0}, {DROPPED, 0})},
        {"captured goes home",
         {Info(3, "three"), FlagEvent(2, 1, 3, 3), FlagEvent(4, 1, 3, 28)},
         0,
         flagsAre({HOME, 0}, {HOME, 0}, {HOME, 0})},
        {"a new map has every flag home",
         {FullState({CARRIED, 1}, {DROPPED, 0}, {CARRIED, 2}), TcLoadMap{"MAP03"}},
         0,
         flagsAre({HOME, 0}, {HOME, 0}, {HOME, 0})},
        {"the drop of a player who already left",
         {Info(3, "three"), FlagEvent(2, 0, 3, 3), TcPlayerLeft{3}, FlagEvent(5, 0, 3, 3)},
         0,
         flagsAre({DROPPED, 0}, {HOME, 0}, {HOME, 0})},
        {"a team that does not exist",
         {FlagEvent(2, 3, 0, 0)},
         1,
         [=](const TcWorld& w)
         {
             // Valid teams are 0 to 2, so 3 is the first index past the end and must be refused
             // before it reaches the flags.
             flagsAre({HOME, 0}, {HOME, 0}, {HOME, 0})(w);
             EXPECT_EQ(w.anomalies[0], "svc_ctf names team 3");
         }},
    });
}

TEST(TcWorldTest, AnomalyTextsStopAtTheirLimitTheCountGoesOn)
{
    TcWorld world;
    const size_t removes = TcWorld::max_anomaly_texts + 5;
    // The world is empty, so each remove is an anomaly. Netids start at 1, and the cast needs the
    // limit plus five to fit 16 bits.
    for (size_t i = 0; i < removes; ++i)
        world.Apply(TcRemoveActor{static_cast<uint16_t>(i + 1)});
    EXPECT_EQ(world.anomaly_count, removes);
    // The last five removes are counted but leave no text, which bounds the memory a long bad
    // session can take.
    EXPECT_EQ(world.anomalies.size(), TcWorld::max_anomaly_texts);
}
} // namespace
