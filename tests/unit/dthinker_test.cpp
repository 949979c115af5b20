// Thinkers: the list and its anchors, the per-tic pass with thinkers that destroy or spawn
// others, the players' bodies it passes over, its statistic, zone memory and the teardown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "child_checks.h"
#include "dthinker.h"
#include "i_system.h"
#include "stats.h"
#include "test_support.h"
#include "z_zone.h"

namespace
{
// Probes write their ids into Runs when they think and into Deletions when they are deleted, and
// the tests compare these logs with the order they expect. A thinker joins the end of the list
// when constructed, RunThinkers walks the list from the oldest, and Destroy unlinks a thinker at
// once but leaves its deletion to DObject::DeleteDestroyed. DestroyAllThinkers does both for the
// whole list, and ShutdownAll also switches to immediate deletion. The list and both logs are
// global, so the fixture empties them before each case.
std::vector<int> Runs;
std::vector<int> Deletions;

// Notes every think and deletion by its id; its deed runs after the note.
class Probe : public DThinker
{
    DECLARE_CLASS(Probe, DThinker)
public:
    explicit Probe(int id, std::function<void(Probe&)> deed = {})
        : m_Id(id), m_Deed(std::move(deed))
    {
    }
    ~Probe() override { Deletions.push_back(m_Id); }

    void RunThink() override
    {
        Runs.push_back(m_Id);
        // Calling an empty std::function throws, so probes made without a deed skip this.
        if (m_Deed) m_Deed(*this);
    }
    // Lets a test make the pass treat a probe as a live player's body without building a player.
    bool IsLivePlayerBody() const override { return m_LiveBody; }

    int m_Id;
    std::function<void(Probe&)> m_Deed;
    bool m_LiveBody = false;
};

IMPLEMENT_CLASS(Probe, DThinker)

std::vector<int> ListOrder()
{
    std::vector<int> ids;
    // The cast holds only while every thinker in the list is a Probe, which is so because SetUp
    // empties the list first.
    for (DThinker* t = DThinker::FirstThinker; t != nullptr; t = t->Next)
        ids.push_back(static_cast<Probe*>(t)->m_Id);
    return ids;
}

// The same list walked from the newest end, reversed: it must agree with ListOrder.
std::vector<int> ListOrderBackwards()
{
    std::vector<int> ids;
    // Inserting at the front undoes the backward walk. A list with correct Next links but a stale
    // Prev link gives a different result here than in ListOrder.
    for (DThinker* t = DThinker::LastThinker; t != nullptr; t = t->Prev)
        ids.insert(ids.begin(), static_cast<Probe*>(t)->m_Id);
    return ids;
}

class ThinkerTest : public ::testing::Test
{
protected:
    // Thinkers live in zone memory, so they have to be gone before the zone is set up afresh;
    // otherwise the list would point into memory the zone no longer counts as theirs. The logs are
    // cleared last because destroying leftover probes writes to Deletions.
    void SetUp() override
    {
        DThinker::DestroyAllThinkers();
        Z_InitZone();
        Runs.clear();
        Deletions.clear();
    }
    void TearDown() override
    {
        DThinker::DestroyAllThinkers();
        // Console variables outlast a test, so this one goes back to its default for the tests
        // that follow.
        sv_speedhackfix.Set("0");
    }

    // Ids match positions in the returned vector and in the list, so probe 1 of 3 is the middle
    // one.
    std::vector<Probe*> MakeProbes(int count)
    {
        std::vector<Probe*> probes;
        for (int id = 0; id < count; ++id)
            probes.push_back(new Probe(id));
        return probes;
    }
};
} // namespace

TEST_F(ThinkerTest, NewThinkersAreAppendedAsNewest)
{
    EXPECT_EQ(DThinker::FirstThinker, nullptr);
    EXPECT_EQ(DThinker::LastThinker, nullptr);
    std::vector<Probe*> p = MakeProbes(3);
    EXPECT_EQ(DThinker::FirstThinker, p[0]);
    EXPECT_EQ(DThinker::LastThinker, p[2]);
    EXPECT_EQ(p[0]->Prev, nullptr);
    EXPECT_EQ(p[2]->Next, nullptr);
    EXPECT_EQ(ListOrder(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ListOrderBackwards(), ListOrder());
    EXPECT_EQ(TypeInfo::FindType("DThinker"), &DThinker::StaticType);
    EXPECT_TRUE(p[0]->IsKindOf(&DThinker::StaticType));
}

// The cases remove the head, the middle and the tail in turn. The destroyed thinker keeps its own
// Prev and Next, which lets a pass that is standing on it still find its way onward, while its
// neighbours no longer refer to it.
TEST_F(ThinkerTest, DestroyUnlinksAtOnceAndKeepsOwnLinks)
{
    struct Case
    {
        int destroyed;
        std::vector<int> left;
    };
    const Case cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.destroyed);
        std::vector<Probe*> p = MakeProbes(3);
        DThinker* prev = p[c.destroyed]->Prev;
        DThinker* next = p[c.destroyed]->Next;

        p[c.destroyed]->Destroy();
        // The second call must change nothing; the single entry in Deletions below shows that the
        // probe was queued only once.
        p[c.destroyed]->Destroy();

        EXPECT_EQ(ListOrder(), c.left);
        EXPECT_EQ(ListOrderBackwards(), c.left);
        EXPECT_EQ(p[c.destroyed]->Prev, prev);
        EXPECT_EQ(p[c.destroyed]->Next, next);
        EXPECT_TRUE(Deletions.empty());
        DObject::DeleteDestroyed();
        EXPECT_EQ(Deletions, std::vector<int>{c.destroyed});

        // Removes the two survivors, which adds their ids to the log, so the log is cleared after
        // it and not before.
        DThinker::DestroyAllThinkers();
        Deletions.clear();
    }
}

// No Destroy has unlinked the probe here, so its destructor must join the neighbours in both
// directions, or the list would lead into freed memory.
TEST_F(ThinkerTest, DeletedWithoutDestroyLeavesTheList)
{
    std::vector<Probe*> p = MakeProbes(3);
    delete p[1];
    EXPECT_EQ(ListOrder(), (std::vector<int>{0, 2}));
    EXPECT_EQ(ListOrderBackwards(), (std::vector<int>{0, 2}));
}

// A spawner makes its thinker on its first think only.
std::function<void(Probe&)> SpawnOnce(int id)
{
    // The flag lives inside the lambda, which is mutable so that it can change it. Each spawner
    // thus has its own flag, and it persists from one pass to the next.
    return [id, done = false](Probe&) mutable
    {
        if (!done) new Probe(id);
        done = true;
    };
}

// Each case builds its thinkers, then runs two passes.
TEST_F(ThinkerTest, PassRunsEachLiveThinkerOnceInListOrder)
{
    struct Case
    {
        const char* name;
        // The thinkers are built only when the case runs. Created along with the table, the probes
        // of all cases would sit in one list.
        std::function<void()> build;
        std::vector<int> firstPass, secondPass;
    };
    // The results fit a pass that takes the next link before each think. When 1 is last, that link
    // is null before 9 is appended, so 9 waits for the second pass; when 0 spawns, 1 still follows
    // and leads on to 9. A successor destroyed meanwhile is skipped, and its kept link leads on to
    // 2.
    const Case cases[] = {
        {"plain",
         []
         {
             new Probe(0);
             new Probe(1);
         },
         {0, 1},
         {0, 1}},
        {"destroys itself",
         []
         {
             new Probe(0);
             new Probe(1, [](Probe& self) { self.Destroy(); });
             new Probe(2);
         },
         {0, 1, 2},
         {0, 2}},
        {"destroys its successor",
         []
         {
             Probe* first = new Probe(0);
             Probe* victim = new Probe(1);
             new Probe(2);
             first->m_Deed = [victim](Probe&) { victim->Destroy(); };
         },
         {0, 2},
         {0, 2}},
        {"an earlier thinker spawns",
         []
         {
             new Probe(0, SpawnOnce(9));
             new Probe(1);
         },
         {0, 1, 9},
         {0, 1, 9}},
        {"the last thinker spawns",
         []
         {
             new Probe(0);
             new Probe(1, SpawnOnce(9));
         },
         {0, 1},
         {0, 1, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.build();
        DThinker::RunThinkers();
        EXPECT_EQ(Runs, c.firstPass);
        Runs.clear();
        DThinker::RunThinkers();
        EXPECT_EQ(Runs, c.secondPass);
        Runs.clear();
        DThinker::DestroyAllThinkers();
    }
}

TEST_F(ThinkerTest, LivePlayerBodiesThinkHereOnlyWithTheSpeedHackFix)
{
    const cvar_t* var = C_FindCvar("sv_speedhackfix");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->defaultString, "0");
    // The masked bits can vary with how the variable was last set, so only the remaining flags are
    // compared; CVF_SERVERINFO must be the sole one.
    EXPECT_EQ(var->flags & ~(CVF_DEFAULT | CVF_CHANGED), CVF_SERVERINFO);

    struct Case
    {
        const char* fix;
        bool liveBody;
        bool runs;
    };
    // Only a live body with the fix off is passed over. The two rows with liveBody false show that
    // the setting has no effect on other thinkers.
    const Case cases[] = {
        {"0", true, false}, {"0", false, true}, {"1", true, true}, {"1", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fix) + (c.liveBody ? " live body" : " other"));
        sv_speedhackfix.Set(c.fix);
        Probe* probe = new Probe(5);
        probe->m_LiveBody = c.liveBody;
        DThinker::RunThinkers();
        EXPECT_EQ(Runs, c.runs ? std::vector<int>{5} : std::vector<int>{});
        Runs.clear();
        DThinker::DestroyAllThinkers();
    }
}

TEST_F(ThinkerTest, PassIsTimedAsThinkCycles)
{
    // Being static, the counter needs no capture, so the clock lambda can convert to a plain
    // function pointer.
    static uint32_t FakeMilliseconds = 0;
    I_SetMilliCounter([] { return FakeMilliseconds; });
    // The clock is reset after each change of counter, here and at the end, so that times from one
    // source are not measured against the other.
    I_ResetClock();
    new Probe(0, [](Probe&) { FakeMilliseconds += 7; });
    DThinker::RunThinkers();
    DThinker::RunThinkers();
    // One line: the statistic was made once, on the first pass.
    ConsoleCapture console;
    StatPrintNamed("ThinkCycles");
    ASSERT_EQ(console.Lines().size(), 1u) << console.Text();
    // Two passes of 7 ms each still print 7 and not 14: the statistic holds the latest pass, not a
    // running total.
    EXPECT_TRUE(console.Contains("ThinkCycles: 7ms")) << console.Text();
    I_SetMilliCounter(nullptr);
    I_ResetClock();
}

TEST_F(ThinkerTest, ThinkersLiveInTheZoneWithTheLevelSpecialTag)
{
    const unsigned before = Z_ZoneStats().lockedCount;
    Probe* probe = new Probe(0);
    // The zone keeps its block header directly in front of the memory it hands out, so stepping
    // back by ZONE_BLOCK_HEADER bytes from the object reaches it.
    const auto* block = reinterpret_cast<const memblock_t*>(reinterpret_cast<const char*>(probe) -
                                                            ZONE_BLOCK_HEADER);
    EXPECT_EQ(block->id, ZONEID);
    EXPECT_EQ(block->tag, PU_LEVSPEC);
    EXPECT_EQ(Z_ZoneStats().lockedCount, before + 1);
    probe->Destroy();
    // Destroy leaves the block in use because the object must stay readable until the sweep; the
    // count falls only once DeleteDestroyed has run.
    EXPECT_EQ(Z_ZoneStats().lockedCount, before + 1);
    DObject::DeleteDestroyed();
    EXPECT_EQ(Z_ZoneStats().lockedCount, before);
}

// The oldest first, each once, including one a Destroy takes along and one left pending.
TEST_F(ThinkerTest, DestroyAllThinkersDestroysAndSweepsEveryThinker)
{
    class Leader : public Probe
    {
    public:
        using Probe::Probe;
        // Each call also takes the follower along, without a null check, so m_Follower has to be
        // set before a leader is destroyed.
        void Destroy() override
        {
            Probe::Destroy();
            m_Follower->Destroy();
        }
        DThinker* m_Follower = nullptr;
    };
    Probe* pending = new Probe(0);
    Leader* leader = new Leader(1);
    leader->m_Follower = new Probe(2);
    new Probe(3);
    // Destroyed ahead of the teardown, this probe has already left the list but still waits for
    // deletion. DestroyAllThinkers therefore has to sweep the pending list as well as walk the
    // thinkers.
    pending->Destroy();

    DThinker::DestroyAllThinkers();

    EXPECT_EQ(DThinker::FirstThinker, nullptr);
    EXPECT_EQ(DThinker::LastThinker, nullptr);
    EXPECT_TRUE(DObject::ToDestroy().empty());
    // The sweep deletes the newest pending object first: this is the order of Destroy reversed.
    EXPECT_EQ(Deletions, (std::vector<int>{3, 2, 1, 0}));
}

// Shutdown mode stays on once set, so this too runs through ExpectChildPasses, apart from the
// fixture's tests.
TEST(ThinkerShutdownDeathTest, ShutdownDeletesEveryThinkerAndLaterOnesAtOnce)
{
    ExpectChildPasses(
        []
        {
            Z_InitZone();
            Deletions.clear();
            new Probe(0);
            (new Probe(1))->Destroy();
            new Probe(2);
            DThinker::ShutdownAll();
            EXPECT_TRUE(DObject::ShuttingDown());
            EXPECT_EQ(DThinker::FirstThinker, nullptr);
            EXPECT_EQ(DThinker::LastThinker, nullptr);
            // Probes 0 and 2 are still in the list and are deleted on the spot in list order;
            // probe 1 was already pending, and the log shows it going last.
            EXPECT_EQ(Deletions, (std::vector<int>{0, 2, 1}));

            Deletions.clear();
            (new Probe(3))->Destroy();
            EXPECT_EQ(Deletions, std::vector<int>{3});
            // The late probe joined the list when constructed, so its immediate deletion has to
            // unlink it again.
            EXPECT_EQ(DThinker::FirstThinker, nullptr);
        });
}
