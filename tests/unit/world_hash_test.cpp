// Determinism of the world: a scripted game of players, monsters and missiles on a sample map,
// run twice from a fresh level load, gives the same hash of the world state on every tic.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_level.h"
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
#include "sv_main.h"
#include "test_support.h"
#include "world_hash.h"

namespace
{
constexpr int TICS = 3000;
constexpr int PLAYERS = 4;
// Each player fires on its own beat.
constexpr int FIRE_PERIOD = 45;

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
    static void StartGame()
    {
        FreeWorld();
        deathmatch.ForceSet("0");
        nomonsters.ForceSet("0");
        skill.ForceSet("3");
        allowjump.ForceSet("1");
        freelook.ForceSet("1");
        C_SetLatchedCvars();
        multiplayer = true;
        prndindex = mrndindex = 0;
        P_SetupLevel("MAP02", 0);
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
} // namespace
