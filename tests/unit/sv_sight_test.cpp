// Sight between players in the visibility pass, on the sample set's hall of platforms and
// pillars with a crowd running about: every pair traced in a pass gets the answer a plain trace
// gives, and the clients are told the same whether the pass traces on one thread or on
// several.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "child_checks.h"
#include "d_main.h"
#include "d_player.h"
#include "dobject.h"
#include "dthinker.h"
#include "level_fixtures.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_sight.h"
#include "sv_cvars.h"
#include "sv_main.h"
#include "sv_world.h"
#include "test_support.h"
#include "w_wad.h"

namespace
{
// Enough players for the pass to share its pairs out among threads.
constexpr int CROWD = 24;
constexpr int TICS = 2 * FAR_KNOWN_SIGHT_RECHECK_TICS;
// The hall's aisles lie along the multiples of 192.
constexpr int PITCH = 192;

void SetSetting(cvar_t& var, const std::string& text)
{
    var.ForceSet(text.c_str());
    C_SetLatchedCvars();
}

// Who knew whom after each pass, and the reliable bytes each client was sent in each (their
// network identifiers come from a pool that differs from run to run, their number does not).
struct PassRecord
{
    std::vector<std::vector<bool>> knowledge;
    std::vector<std::vector<size_t>> sent;
    // Traced pairs whose answer was not a plain trace's.
    int wrongAnswers = 0;
    int traced = 0;
};

class SightPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = {deathmatch.string, maxplayers.string, sv_sightthreads.string};
        SetSetting(maxplayers, "64");
        SetSetting(deathmatch, "1");
        LF_LoadSampleData(m_Dir);
        P_ClearSecNodes();
        P_LoadLevelData("MAP04");
    }

    void TearDown() override
    {
        Clear();
        P_FreeLevelData();
        W_CloseFiles();
        SetSetting(deathmatch, m_Saved[0]);
        SetSetting(maxplayers, m_Saved[1]);
        SetSetting(sv_sightthreads, m_Saved[2]);
        GameTic = 0;
    }

    static void Clear()
    {
        players.clear();
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
    }

    // Where player i stands on tic t: on aisles spread over the hall, each walking its own
    // way, so sight lines sweep across pillars and platforms.
    static std::array<int, 2> Place(int i, int tic)
    {
        const int row = i % 6, column = i / 6;
        const int along = (tic * (8 + i % 5)) % (4 * PITCH);
        if (i % 2 == 0) return {(2 + 5 * column) * PITCH + along, (1 + 5 * row) * PITCH};
        return {(1 + 5 * row) * PITCH, (2 + 5 * column) * PITCH + along};
    }

    static void MoveTo(AActor& body, std::array<int, 2> place)
    {
        P_UnsetThingPosition(&body);
        body.x = place[0] * FRACUNIT;
        body.y = place[1] * FRACUNIT;
        P_SetThingPosition(&body);
    }

    static PassRecord Play(int threads)
    {
        SetSetting(sv_sightthreads, std::to_string(threads));
        Clear();
        GameTic = 0;
        for (int i = 0; i < CROWD; ++i)
        {
            player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
            player.playerstate = PST_LIVE;
            const std::array<int, 2> place = Place(i, 0);
            auto* body = new AActor(place[0] * FRACUNIT, place[1] * FRACUNIT, ONFLOORZ, MT_PLAYER);
            body->player = &player;
            player.mo = body->self;
        }
        PassRecord run;
        for (int tic = 1; tic <= TICS; ++tic)
        {
            for (int i = 0; i < CROWD; ++i)
                MoveTo(*players[size_t(i)].mo.get(), Place(i, tic));
            ++GameTic;
            const std::vector<bool> before = Knowledge();
            SV_RunVisibilityPass();
            const std::vector<bool> after = Knowledge();
            CountAnswers(before, after, run);
            run.knowledge.push_back(after);
            std::vector<size_t>& sent = run.sent.emplace_back();
            for (player_t& player : players)
            {
                sent.push_back(player.client.reliable.length);
                SZ_Clear(player.client.reliable);
            }
        }
        return run;
    }

    static std::vector<bool> Knowledge()
    {
        std::vector<bool> known;
        for (const player_t& viewer : players)
            for (const player_t& owner : players)
                known.push_back(SV_IsPlayerAllowedToSee(viewer, owner.mo.get()));
        return known;
    }

    // A pair whose knowledge changed was traced, and then it must agree with a plain trace;
    // one that kept it either was not due or agreed.
    static void CountAnswers(const std::vector<bool>& before, const std::vector<bool>& after,
                             PassRecord& run)
    {
        for (size_t v = 0; v < players.size(); ++v)
            for (size_t o = 0; o < players.size(); ++o)
            {
                if (v == o) continue;
                const size_t k = v * players.size() + o;
                const bool plain =
                    P_CheckSightEdges(players[v].mo.get(), players[o].mo.get(), 5.0f);
                if (before[k] != after[k])
                {
                    ++run.traced;
                    if (after[k] != plain) ++run.wrongAnswers;
                }
            }
    }

private:
    TempDir m_Dir;
    std::array<std::string, 3> m_Saved;
};

TEST_F(SightPassTest, EveryPairTracedGetsAPlainTracesAnswerOnAnyNumberOfThreads)
{
    const PassRecord alone = Play(1);
    EXPECT_GT(alone.traced, CROWD) << "the crowd came into and out of sight";
    EXPECT_EQ(alone.wrongAnswers, 0);
    for (const int threads : {2, 4})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const PassRecord shared = Play(threads);
        EXPECT_EQ(shared.wrongAnswers, 0);
        EXPECT_EQ(shared.knowledge, alone.knowledge);
        EXPECT_EQ(shared.sent, alone.sent);
    }
}

// An operator's thread count outside what the server uses is held at its bounds (in a child:
// it enables the settings' callbacks for the whole process, as start-up does).
TEST_F(SightPassTest, TheThreadCountIsHeldWithinItsBounds)
{
    ExpectChildPasses(
        []
        {
            C_EnableCvarCallbacks();
            const struct
            {
                const char* set;
                int held;
            } cases[] = {{"-3", 0},
                         {"0", 0},
                         {"4", 4},
                         {"16", MAX_SIGHT_THREADS},
                         {"99", MAX_SIGHT_THREADS}};
            for (const auto& c : cases)
            {
                sv_sightthreads.Set(c.set);
                EXPECT_EQ(int(sv_sightthreads.value), c.held) << c.set;
            }
        });
}
} // namespace
