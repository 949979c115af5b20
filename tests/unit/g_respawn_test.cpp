// Where players appear on a small loaded map: the player start a cooperative player tries
// first, the deathmatch picks, team starts, the test that a start is free, the errors of maps
// without starts, and the corpse a respawn leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "child_checks.h"
#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "g_respawn.h"
#include "level_fixtures.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "r_things.h"
#include "sv_main.h"
#include "test_support.h"

namespace
{
// One room with a wall along x = 0, and a player radius of 16 units.
const char* const ROOM = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,1024,1024\n";
// Half the player's radius: a body centred here would reach from x = -8 to x = 24 and so overlap
// the wall at x = 0.
constexpr int16_t NEAR_WALL = 8;
// A solid actor type.
constexpr int32_t T_BARREL = 30;

// Coordinates are whole map units, not fixed point. The fields not set here are zero.
mapthing2_t Spot(int16_t x, int16_t y, int16_t type = 1)
{
    mapthing2_t spot{};
    spot.x = x;
    spot.y = y;
    spot.type = type;
    return spot;
}

// Starts spaced 128 units apart along one row.
std::vector<mapthing2_t> Row(size_t count, int16_t type)
{
    // Row(4, type) gives x = 128, 256, 384 and 512 at y = 512. Neighbours are far enough apart for
    // bodies of radius 16 not to touch. A row must stay below eight starts, since the eighth would
    // lie at x = 1024, on the room's edge.
    std::vector<mapthing2_t> spots;
    for (size_t i = 0; i < count; ++i)
        spots.push_back(Spot(static_cast<int16_t>(128 + 128 * i), 512, type));
    return spots;
}

// The value goes in as text, and latched values are applied at once, so a case can count on the
// rule from its next statement.
void SetRule(cvar_t& var, int value)
{
    var.ForceSet(std::to_string(value).c_str());
    C_SetLatchedCvars();
}

// The map, the rules and the player array are process-wide: each case runs in a child with
// the room loaded, no starts, empty records and a cooperative game.
void InRoom(const std::function<void()>& body)
{
    ExpectChildPasses(
        [&]
        {
            // Declared first so that the directory with the map outlives the whole case, body
            // included.
            TempDir dir;
            LF_LoadMaps(dir, {ROOM});
            P_LoadLevelData("MAP01");
            // Cleared after the load, so the lists hold just the starts that a case puts there
            // itself.
            P_ClearStartLists();
            players.clear();
            skins.clear();
            numskins = 0;
            LevelState = {};
            GameState = GS_LEVEL;
            // More than any case needs: the fullest ones allocate five records, four holders and
            // the subject.
            SetRule(maxplayers, 16);
            SetRule(deathmatch, 0);
            SetRule(teamplay, 0);
            body();
        });
}

// A fresh record waiting to be reborn; its index, since records move as others are added.
size_t AddRecord()
{
    // A negative index means that no record was allocated. The expectation only records the
    // failure; at() then throws on the converted index instead of reaching outside the array.
    const int index = SV_AllocateClient();
    EXPECT_GE(index, 0);
    player_t& player = players.at(static_cast<size_t>(index));
    player.playerstate = PST_REBORN;
    player.health = 100;
    return static_cast<size_t>(index);
}

// A body of the player standing on the spot, as one spawned there earlier.
void StandOn(player_t& player, const mapthing2_t& spot)
{
    // Spots are in whole units and actors in fixed point, hence the scaling. Body and record are
    // linked both ways, and the body keeps a plain pointer to the record, so no record may be
    // added after this call: growing the array could move the records and leave that pointer
    // dangling.
    auto* body = new AActor(spot.x * FRACUNIT, spot.y * FRACUNIT, ONFLOORZ, MT_PLAYER);
    body->player = &player;
    player.mo = body->self;
}

// Earlier records standing on the occupied spots, then the subject; the subject's index.
size_t Occupy(const std::vector<mapthing2_t>& spots, const std::set<size_t>& occupied)
{
    // All records are allocated before the first body is made, because bodies point at their
    // records.
    for (size_t i = 0; i < occupied.size(); ++i)
        AddRecord();
    // The subject comes last, so every holder has a lower index. That matters for a subject
    // without a body, which is kept off a spot only by the bodies of earlier players.
    const size_t subject = AddRecord();
    // The set iterates in ascending order, so {1, 0} puts record 0 on spot 0 and record 1 on spot
    // 1, however the case lists them.
    size_t holder = 0;
    for (size_t spot : occupied)
        StandOn(players[holder++], spots[spot]);
    return subject;
}

// Which of the spots the player's body stands on; -1 for none.
int SpotOfBody(const player_t& player, const std::vector<mapthing2_t>& spots)
{
    // The match is exact in x and y, and height is ignored. A body that was nudged off its start,
    // or that stands at a start of another list, gives -1.
    const AActor* body = player.mo.get();
    if (body == nullptr) return -1;
    for (size_t i = 0; i < spots.size(); ++i)
        if (body->x == spots[i].x * FRACUNIT && body->y == spots[i].y * FRACUNIT)
            return static_cast<int>(i);
    return -1;
}

// Used to compare a start list before and after a respawn, which must leave the entries' types
// alone.
std::vector<int16_t> TypesOf(const std::vector<mapthing2_t>& spots)
{
    std::vector<int16_t> types;
    for (const mapthing2_t& spot : spots)
        types.push_back(spot.type);
    return types;
}

TEST(Respawn, ACooperativePlayerTriesItsOwnStartThenTheFirstFreeOne)
{
    // The own start follows from the player number, counted from 1 and wrapped at the number of
    // starts: player 6 of 4 gives (6 - 1) % 4 = 1, and player 5 of 3 gives (5 - 1) % 3 = 1. With
    // starts 0 and 1 taken, player 6 fails at 1, and the search in list order then passes 0 and
    // stops at 2.
    const struct
    {
        const char* what;
        size_t starts;
        uint8_t number;
        std::set<size_t> occupied;
        int expected;
    } cases[] = {
        {"player 6 of 4 starts begins at start 1", 4, 6, {}, 1},
        {"player 1 begins at start 0", 4, 1, {}, 0},
        {"player 5 of 3 starts begins at start 1", 3, 5, {}, 1},
        {"own start taken: the first free in list order", 4, 6, {1, 0}, 2},
        {"every start taken: its own start anyway", 4, 6, {0, 1, 2, 3}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InRoom(
            [&c]
            {
                playerstarts = Row(c.starts, 1);
                // A copy, so that both the landing spot and the types are checked against the list
                // as it was before the respawn.
                const std::vector<mapthing2_t> before = playerstarts;
                const size_t subject = Occupy(before, c.occupied);
                // Set by hand, as the start depends on the number and the subject's index changes
                // with the count of holders.
                players[subject].number = c.number;
                G_RespawnPlayer(players[subject]);
                EXPECT_EQ(SpotOfBody(players[subject], before), c.expected);
                EXPECT_EQ(players[subject].playerstate, PST_LIVE);
                EXPECT_EQ(TypesOf(playerstarts), TypesOf(before)) << "the list is the map's";
            });
    }
}

// From index 0 the picks among 4 starts run 0, 1, 0, 2, 1, 1, 3, …; the 20th is 2.
TEST(Respawn, ADeathmatchPlayerTakesTheFirstFreePickOrTheTwentieth)
{
    // With start 0 taken, the second pick gives 1. With 0, 1 and 2 taken, the first six picks (0,
    // 1, 0, 2, 1, 1) all fail and the seventh gives 3. With all taken, the player gets the last
    // pick, 2, although a body stands there.
    const struct
    {
        const char* what;
        std::set<size_t> occupied;
        int expected;
    } cases[] = {
        {"first pick free", {}, 0},
        {"first pick taken", {0}, 1},
        {"only the seventh pick free", {0, 1, 2}, 3},
        {"all twenty picks taken", {0, 1, 2, 3}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InRoom(
            [&c]
            {
                SetRule(deathmatch, 1);
                deathmatchstarts = Row(4, 11);
                const size_t subject = Occupy(deathmatchstarts, c.occupied);
                // Reset after the setup and right before the respawn, so that random numbers drawn
                // earlier cannot shift the sequence of picks.
                prndindex = 0;
                G_RespawnPlayer(players[subject]);
                EXPECT_EQ(SpotOfBody(players[subject], deathmatchstarts), c.expected);
                EXPECT_EQ(TypesOf(deathmatchstarts), std::vector<int16_t>(4, 11));
            });
    }
}

TEST(Respawn, MapsWithoutTheStartsTheGameNeedsRaiseRecoverableErrors)
{
    // Where prepare fills the list of one team, the case shows that those starts do not serve a
    // player of another team or of none. The gold case has deathmatch off: team play alone is
    // enough to ask for team starts.
    const struct
    {
        const char* what;
        int deathmatch;
        int teamplay;
        int team;
        std::function<void()> prepare;
        const char* message;
    } cases[] = {
        {"cooperative without player starts", 0, 0, TEAM_NONE, [] {}, "No player starts"},
        {"deathmatch without either kind of start", 1, 0, TEAM_NONE, [] {}, "No player starts"},
        {"blue without blue starts", 1, 1, 0, [] { redteamstarts = Row(2, 5081); },
         "No blue team starts"},
        {"red without red starts", 1, 1, 1, [] { blueteamstarts = Row(2, 5080); },
         "No red team starts"},
        {"gold without gold starts", 0, 1, 2, [] {}, "No gold team starts"},
        {"no team in team play", 1, 1, TEAM_NONE, [] { blueteamstarts = Row(2, 5080); },
         "No team starts"},
        {"team 3", 1, 1, 3, [] {}, "No team starts"},
        {"negative team", 1, 1, -1, [] {}, "No team starts"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InRoom(
            [&c]
            {
                SetRule(deathmatch, c.deathmatch);
                SetRule(teamplay, c.teamplay);
                // Runs in the child after the lists were cleared; starts added any earlier would
                // be lost.
                c.prepare();
                const size_t subject = AddRecord();
                players[subject].userinfo.team = c.team;
                EXPECT_EQ(RecoverableMessage([&] { G_RespawnPlayer(players[subject]); }),
                          c.message);
                // The error must come before a body is made, so the record is left without one.
                EXPECT_EQ(players[subject].mo.get(), nullptr);
            });
    }
}

// A cooperative map in a deathmatch rotation: its player starts serve, and each level says so
// once.
TEST(Respawn, ADeathmatchMapWithoutDeathmatchStartsUsesItsPlayerStarts)
{
    InRoom(
        []
        {
            SetRule(deathmatch, 1);
            playerstarts = Row(2, 1);
            const std::vector<mapthing2_t> starts = playerstarts;
            // The warning names the map from the level state, which the room setup has emptied.
            snprintf(LevelState.mapname, sizeof LevelState.mapname, "MAP01");
            ConsoleCapture console;
            // Both records exist before the first respawn, since the second allocation could move
            // the record that the first body points to.
            const size_t first = AddRecord();
            const size_t second = AddRecord();
            G_RespawnPlayer(players[first]);
            G_RespawnPlayer(players[second]);
            EXPECT_EQ(SpotOfBody(players[first], starts), 0);
            EXPECT_EQ(SpotOfBody(players[second], starts), 1);
            const std::string warning =
                "MAP01 has no deathmatch starts: players start at its player starts\n";
            // Two respawns and one line of text: the second printed nothing.
            EXPECT_EQ(console.Text(), warning);

            console.Clear();
            G_ResetSpawnWarnings();
            // The player is live after the first respawn, so it is marked as waiting again before
            // the next one.
            players[first].playerstate = PST_REBORN;
            G_RespawnPlayer(players[first]);
            EXPECT_EQ(console.Text(), warning) << "the next level says it again";
        });
}

// A team player lands on a free start of its own team, or on its team's first start when the
// picks find every start taken.
TEST(Respawn, ATeamPlayerLandsOnAFreeStartOfItsTeam)
{
    // The expected starts are sets because the random index is not reset here: any free start of
    // the team will do. Only with every start taken is the result fixed, at index 0.
    const struct
    {
        const char* what;
        int team;
        std::set<size_t> occupied;
        std::set<int> expected;
    } cases[] = {
        {"red, two of four taken", 1, {0, 2}, {1, 3}},
        {"red, three of four taken", 1, {0, 1, 3}, {2}},
        {"red, all taken", 1, {0, 1, 2, 3}, {0}},
        {"blue, none taken", 0, {}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InRoom(
            [&c]
            {
                SetRule(deathmatch, 1);
                SetRule(teamplay, 1);
                // A decoy at (128, 512). The team rows lie at y = 256 or 768, so a player wrongly
                // put here matches no spot, gives -1 and fails the case.
                playerstarts = Row(1, 1);
                std::vector<mapthing2_t> row = Row(4, 0);
                for (mapthing2_t& spot : row)
                    spot.y = static_cast<int16_t>(c.team == 1 ? 256 : 768);
                (c.team == 1 ? redteamstarts : blueteamstarts) = row;
                const size_t subject = Occupy(row, c.occupied);
                players[subject].userinfo.team = c.team;
                G_RespawnPlayer(players[subject]);
                EXPECT_EQ(c.expected.count(SpotOfBody(players[subject], row)), 1u)
                    << SpotOfBody(players[subject], row);
            });
    }
}

TEST(Respawn, ARespawnLeavesTheOldBodyAsACorpse)
{
    InRoom(
        []
        {
            playerstarts = Row(2, 1);
            const size_t subject = AddRecord();
            G_RespawnPlayer(players[subject]);
            // A counted reference rather than a plain pointer: it reads as null once the actor is
            // destroyed, so the check below can tell whether the corpse survived.
            const szp<AActor> old = players[subject].mo;
            ASSERT_NE(old.get(), nullptr);
            players[subject].playerstate = PST_REBORN;
            G_RespawnPlayer(players[subject]);
            ASSERT_NE(old.get(), nullptr) << "the corpse stays in the world";
            // The corpse must let go of the record, or two bodies would claim the same player.
            EXPECT_EQ(old->player, nullptr);
            EXPECT_NE(players[subject].mo.get(), old.get());
            EXPECT_EQ(players[subject].mo->player, &players[subject]);
        });
}

// Neither subject has a body, so the answer rests on the other player's index and exact position.
// One unit off, at x = 301, already counts as free, although the two bodies would overlap.
TEST(Respawn, WithoutABodyOnlyAnEarlierPlayersBodyExactlyOnTheSpotTakesIt)
{
    const mapthing2_t spot = Spot(300, 300);
    const struct
    {
        const char* what;
        bool earlier;
        int16_t dx;
        bool free;
    } cases[] = {
        {"earlier body on the spot", true, 0, false},
        {"earlier body one unit off", true, 1, true},
        {"later body on the spot", false, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InRoom(
            [&c, &spot]
            {
                const size_t first = AddRecord();
                const size_t second = AddRecord();
                const size_t other = c.earlier ? first : second;
                const size_t subject = c.earlier ? second : first;
                StandOn(players[other], Spot(static_cast<int16_t>(spot.x + c.dx), spot.y));
                EXPECT_EQ(G_StartSpotFree(players[subject], spot), c.free);
            });
    }
}

// Here the subject has a body to try on the spot, so walls and other actors count too. The barrel
// blocks even a subject whose own body is not solid.
TEST(Respawn, WithABodyTheCollisionCodeDecidesAndTheBodyIsLeftAsItWas)
{
    const struct
    {
        const char* what;
        mapthing2_t spot;
        bool barrelOnSpot;
        bool bodySolid;
        bool free;
    } cases[] = {
        {"open floor", Spot(300, 300), false, false, true},
        {"a barrel stands there", Spot(600, 600), true, false, false},
        {"against the wall", Spot(NEAR_WALL, 300), false, true, false},
        {"open floor, a solid body", Spot(300, 700), false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InRoom(
            [&c]
            {
                if (c.barrelOnSpot)
                    new AActor(c.spot.x * FRACUNIT, c.spot.y * FRACUNIT, ONFLOORZ, T_BARREL);
                const size_t subject = AddRecord();
                // Away from all the spots tried, so a body left behind on a tried spot would show
                // in its x.
                StandOn(players[subject], Spot(100, 900));
                AActor* body = players[subject].mo.get();
                // Both settings occur among the cases, so a check that always left the solid flag
                // set, or always cleared it, would fail one of them.
                if (c.bodySolid)
                    body->flags |= MF_SOLID;
                else
                    body->flags &= ~MF_SOLID;
                // Taken after the solid flag is set up, as this is the state the check has to
                // restore.
                const uint32_t flags = body->flags;
                const fixed_t z = body->z;
                EXPECT_EQ(G_StartSpotFree(players[subject], c.spot), c.free);
                EXPECT_EQ(body->flags, flags);
                EXPECT_EQ(body->z, z);
                EXPECT_EQ(body->x, 100 * FRACUNIT) << "the test moves nothing";
            });
    }
}
} // namespace
