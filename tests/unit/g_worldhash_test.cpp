// Determinism of the world: a scripted game of players, monsters and missiles on a sample map,
// and a fight of one player with the monsters there, each run twice from a fresh level load,
// give the same hash of the world state on every tic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "c_cvars.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_level.h"
#include "g_worldhash.h"
#include "i_net.h"
#include "info.h"
#include "level_fixtures.h"
#include "m_random.h"
#include "p_level.h"
#include "p_mobj.h"
#include "p_movement.h"
#include "p_spawn.h"
#include "p_tick.h"
#include "p_user.h"
#include "r_things.h"
#include "sv_main.h"
#include "tables.h"
#include "test_support.h"

namespace
{
constexpr int TICS = 3000;
constexpr int PLAYERS = 4;
// Each player fires on its own beat.
constexpr int FIRE_PERIOD = 45;

constexpr int FIGHT_TICS = 700;
// In MAP02's hall, west of its two zombies and clear of the teleport pad. The fighter holds his
// fire for a while, so the zombies, which see him at once, get their shots in.
constexpr int16_t FIGHTER_X = 640, FIGHTER_Y = 256;
constexpr int HOLD_FIRE_TICS = 140;

// Each player runs, strafes, turns, jumps and uses on its own rhythm.
ticcmd_t ScriptedCommand(int tic, int number)
{
    ticcmd_t cmd{};
    const int phase = tic / (40 + 10 * number);
    cmd.forwardmove = int16_t(phase % 3 == 2 ? -12800 : 25600);
    cmd.sidemove = int16_t((phase % 4) * 5120 - 7680);
    if (tic % (70 + number) == 0) cmd.buttons |= BT_JUMP;
    if (tic % 97 == number) cmd.buttons |= BT_USE;
    return cmd;
}

// The move intake's turn of one player: the command's angle, the player's think, the body's.
void RunCommand(player_t& player, int tic)
{
    player.cmd = ScriptedCommand(tic, player.number);
    AActor* body = player.mo.get();
    if (body == nullptr) return;
    body->angle += angle_t(player.number + 1) << 23;
    P_PlayerThink(player);
    if ((body = player.mo.get()) == nullptr) return;
    body->RunThink();
    if ((tic + 11 * player.number) % FIRE_PERIOD == 0 && player.mo.get() != nullptr)
        P_SpawnPlayerMissile(player.mo.get(), player.number % 2 ? MT_PLASMA : MT_ROCKET);
}

// What a run saw besides its hashes, to show the script exercises the world.
struct RunSummary
{
    std::vector<uint64_t> hashes;
    int missilesSeen = 0;
    fixed_t farthestMove = 0;
};

// What a fight saw besides its hashes, to show that a fight took place.
struct FightSummary
{
    std::vector<uint64_t> hashes;
    int leastHealth = std::numeric_limits<int>::max();
    int monstersKilled = 0;
    bool monsterMoved = false;
};

bool IsMonster(const DThinker* thinker)
{
    return thinker->IsKindOf(&AActor::StaticType) &&
           (static_cast<const AActor*>(thinker)->info->flags & MF_COUNTKILL);
}

// The living monster nearest to the body, or null.
const AActor* NearestMonster(const AActor& body)
{
    const AActor* nearest = nullptr;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!IsMonster(thinker)) continue;
        const auto* monster = static_cast<const AActor*>(thinker);
        if (monster->health <= 0) continue;
        const int64_t distance = P_ApproxDistance(monster->x - body.x, monster->y - body.y);
        if (distance < best)
        {
            best = distance;
            nearest = monster;
        }
    }
    return nearest;
}

// The fighter turns to the nearest monster and, after a while, holds the trigger.
void Fight(player_t& player, int tic)
{
    player.cmd = {};
    AActor* body = player.mo.get();
    if (body == nullptr || player.health <= 0) return;
    if (const AActor* monster = NearestMonster(*body))
        body->angle = R_PointToAngle(body->x, body->y, monster->x, monster->y);
    if (tic >= HOLD_FIRE_TICS) player.cmd.buttons = BT_ATTACK;
    P_PlayerThink(player);
}

// The game rules the run sets.
std::vector<cvar_t*> Rules()
{
    return {&deathmatch, &nomonsters, &skill, &allowjump, &freelook};
}

class WorldHashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (cvar_t* var : Rules())
            m_Saved.push_back(var->string);
        m_SavedMultiplayer = multiplayer;
        LF_LoadSampleData(m_Dir);
        // Monsters are placed only when their frames are known.
        R_InitSprites(sprnames);
    }

    void TearDown() override
    {
        FreeWorld();
        for (size_t i = 0; i < m_Saved.size(); ++i)
            Rules()[i]->ForceSet(m_Saved[i].c_str());
        C_SetLatchedCvars();
        multiplayer = m_SavedMultiplayer;
    }

    static void FreeWorld()
    {
        P_UnloadLevel();
        players.clear();
        DObject::DeleteDestroyed();
        LevelState = {};
    }

    // A cooperative game with monsters on the map of the four player starts.
    static void LoadCooperativeMap(const char* skillLevel)
    {
        FreeWorld();
        deathmatch.ForceSet("0");
        nomonsters.ForceSet("0");
        skill.ForceSet(skillLevel);
        allowjump.ForceSet("1");
        freelook.ForceSet("1");
        C_SetLatchedCvars();
        multiplayer = true;
        prndindex = mrndindex = 0;
        P_SetupLevel("MAP02", 0);
    }

    static void StartGame()
    {
        LoadCooperativeMap("3");
        // Bodies point at their records, which must not move.
        players.reserve(PLAYERS);
        ASSERT_GE(playerstarts.size(), size_t(PLAYERS));
        for (int i = 0; i < PLAYERS; ++i)
        {
            player_t& player = players.emplace_back();
            player.number = uint8_t(i);
            player.playerstate = PST_REBORN;
            P_SpawnPlayer(player, playerstarts[i]);
        }
    }

    // One player in the hall, on the hard skill.
    static player_t& StartFight()
    {
        LoadCooperativeMap("4");
        players.reserve(1);
        player_t& player = players.emplace_back();
        player.number = 1;
        player.playerstate = PST_REBORN;
        mapthing2_t start{};
        start.x = FIGHTER_X;
        start.y = FIGHTER_Y;
        start.type = 1;
        P_SpawnPlayer(player, start);
        return player;
    }

    static FightSummary RunFight()
    {
        FightSummary summary;
        player_t& player = StartFight();
        // Held by references: a monster that goes is no longer looked at.
        std::vector<std::pair<szp<AActor>, fixed_t>> starts;
        for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr;
             thinker = thinker->Next)
            if (IsMonster(thinker))
            {
                auto* monster = static_cast<AActor*>(thinker);
                starts.emplace_back(monster->self, monster->x);
            }
        for (int tic = 0; tic < FIGHT_TICS; ++tic)
        {
            Fight(player, tic);
            P_Ticker();
            for (const auto& [monster, x] : starts)
                summary.monsterMoved = summary.monsterMoved || (monster.get() && monster->x != x);
            DObject::DeleteDestroyed();
            summary.hashes.push_back(WH_HashWorld());
            summary.leastHealth = std::min(summary.leastHealth, player.health);
        }
        for (const auto& [monster, x] : starts)
            summary.monstersKilled += monster.get() && monster->health <= 0 ? 1 : 0;
        return summary;
    }

    static int CountMissiles()
    {
        int count = 0;
        for (DThinker* t = DThinker::FirstThinker; t != nullptr; t = t->Next)
            if (t->IsKindOf(&AActor::StaticType) && (static_cast<AActor*>(t)->flags & MF_MISSILE))
                ++count;
        return count;
    }

    static RunSummary Run()
    {
        RunSummary summary;
        StartGame();
        std::vector<fixed_t> startX;
        for (const player_t& player : players)
            startX.push_back(player.mo->x);
        for (int tic = 0; tic < TICS; ++tic)
        {
            for (player_t& player : players)
                RunCommand(player, tic);
            P_Ticker();
            DObject::DeleteDestroyed();
            summary.missilesSeen = std::max(summary.missilesSeen, CountMissiles());
            summary.hashes.push_back(WH_HashWorld());
        }
        for (size_t i = 0; i < players.size(); ++i)
            if (players[i].mo.get() != nullptr)
                summary.farthestMove =
                    std::max(summary.farthestMove, std::abs(players[i].mo->x - startX[i]));
        return summary;
    }

    TempDir m_Dir;
    std::vector<std::string> m_Saved;
    bool m_SavedMultiplayer = false;
};

TEST_F(WorldHashTest, TwoRunsFromAFreshLoadHashAlikeOnEveryTic)
{
    const RunSummary first = Run();
    const RunSummary second = Run();
    ASSERT_EQ(first.hashes.size(), size_t(TICS));
    for (size_t tic = 0; tic < first.hashes.size(); ++tic)
        ASSERT_EQ(first.hashes[tic], second.hashes[tic]) << "the runs part at tic " << tic;

    // The world moved all along: players walked, missiles flew, the hash changed every tic.
    EXPECT_GT(first.missilesSeen, 0);
    EXPECT_GT(first.farthestMove, 64 * FRACUNIT);
    const std::set<uint64_t> distinct(first.hashes.begin(), first.hashes.end());
    EXPECT_EQ(distinct.size(), first.hashes.size());
}

TEST_F(WorldHashTest, AFightWithTheMonstersReplayedFromAFreshLoadHashesAlikeOnEveryTic)
{
    const FightSummary first = RunFight();
    const FightSummary second = RunFight();
    ASSERT_EQ(first.hashes.size(), size_t(FIGHT_TICS));
    ASSERT_EQ(second.hashes.size(), size_t(FIGHT_TICS));
    for (size_t tic = 0; tic < first.hashes.size(); ++tic)
        ASSERT_EQ(first.hashes[tic], second.hashes[tic]) << "the fights part at tic " << tic;

    EXPECT_TRUE(first.monsterMoved) << "the monsters woke and came";
    EXPECT_LT(first.leastHealth, 100) << "they hurt the fighter";
    EXPECT_GT(first.monstersKilled, 0) << "his shots killed";
}
} // namespace
