// Actors: the network-identifier pool, state chains with plugged-in actions, removal and its
// references, refused actors, the thing-identifier hash and the per-tic think.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_checks.h"
#include "d_player.h"
#include "i_error.h"
#include "info.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "test_support.h"
#include "w_wad.h"
#include "z_zone.h"

namespace
{
// One room (sector 0) in one subsector and one block round the origin; sector 1 lends its heights
// to the room as a water source. No lines, so the block's list is empty.
struct OneRoomWorld
{
    // The level globals are pointed at this object's own members, so it must exist before the
    // first actor is spawned and outlast the last one. The members start zeroed, so just the
    // fields that matter here are filled in.
    OneRoomWorld()
    {
        for (sector_t& sector : rooms)
        {
            sector.floorheight = 0;
            sector.ceilingheight = 128 * FRACUNIT;
        }
        room.sector = &rooms[0];
        numsectors = 2;
        sectors = rooms;
        numsubsectors = 1;
        subsectors = &room;
        numnodes = 0;
        nodes = nullptr;
        numlines = 0;
        lines = nullptr;
        // The block's corner lies 64 units below and left of the origin, which puts the spawn
        // point (0, 0) in the middle of a 128-unit block.
        bmaporgx = bmaporgy = -64 * FRACUNIT;
        bmapwidth = bmapheight = 1;
        blockmaplump = lump;
        // Skips the four header words (origin x and y, width, height), so blockmap[0] is the
        // offset of the first block's list.
        blockmap = lump + 4;
        blocklinks = &link;
    }
    // Leaves null pointers and zero counts instead of addresses into a dead object. The actors
    // have to be gone by then, because removing one unlinks it from the room and the block.
    ~OneRoomWorld()
    {
        numsectors = numsubsectors = 0;
        sectors = nullptr;
        subsectors = nullptr;
        bmapwidth = bmapheight = 0;
        blockmaplump = blockmap = nullptr;
        blocklinks = nullptr;
    }
    // A copy would leave the globals pointing at the members of the other object, so copying is
    // ruled out.
    OneRoomWorld(const OneRoomWorld&) = delete;
    OneRoomWorld& operator=(const OneRoomWorld&) = delete;

    sector_t rooms[2] = {};
    subsector_t room = {};
    // Four header words, then the offset table with its single entry, 5. lump[5] is -1, the end
    // mark, so walking the block's lines stops at once.
    int32_t lump[6] = {-64, -64, 1, 1, 5, -1};
    AActor* link = nullptr;
};

// Places the actor at the origin on the room's floor. The caller gets a plain pointer but does not
// delete it: actors go through Destroy() or DestroyAllThinkers().
AActor* Spawn(int32_t type = MT_PLAYER)
{
    return new AActor(0, 0, ONFLOORZ, type);
}

// Destroy() marks the actor and queues it, and its memory stays readable until DeleteDestroyed()
// runs. That is why the tests may look at an actor after destroying it.
bool Destroyed(const AActor* actor)
{
    return (actor->ObjectFlags & OF_Destroyed) != 0;
}

// Runs body in a freshly started copy of the test program, where no identifier was taken yet.
void ExpectPassesInFreshProcess(const std::function<void()>& body)
{
    // The style is a process-wide flag, so it is saved here and put back below for the death tests
    // that run later.
    const std::string saved = GTEST_FLAG_GET(death_test_style);
    // The "threadsafe" style starts the executable again for the child. A plain fork would inherit
    // the identifiers that earlier tests took from the pool.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ExpectChildPasses(body);
    GTEST_FLAG_SET(death_test_style, saved);
}

// A snapshot of the thinker list's ends, the object tables' sizes and the identifiers in use.
// Taken before and after a refused spawn, the two must be equal.
struct ObjectTableSizes
{
    DThinker* first;
    DThinker* last;
    size_t active, freeIndices, toDestroy;
    uint32_t netids;
    // Compares member by member, so the list's ends must be the very same thinkers and not just
    // equal in number.
    bool operator==(const ObjectTableSizes&) const = default;
};

ObjectTableSizes CurrentTables()
{
    // Filled by position: the order must follow the fields of ObjectTableSizes, or counts would
    // silently trade places.
    return {DThinker::FirstThinker,          DThinker::LastThinker,
            DObject::ActiveObjects().size(), DObject::FreeIndices().size(),
            DObject::ToDestroy().size(),     P_NetIDsInUse()};
}

class ActorTest : public ::testing::Test
{
protected:
    // Brings the globals to a known start: old actors and level data go first, then the zone is
    // set up anew, and the world is built last, ready for Spawn().
    void SetUp() override
    {
        // Data files of earlier tests are closed while their cached lumps are still valid.
        DThinker::DestroyAllThinkers();
        P_FreeLevelData();
        W_CloseFiles();
        Z_InitZone();
        P_ClearSecNodes();
        AActor::ClearTIDHash();
        // Both tables are copied by value because the tests overwrite entries in place; TearDown()
        // writes the copies back.
        m_SavedStates = std::to_array(states);
        m_SavedActions = std::to_array(mobjactions);
        m_World = std::make_unique<OneRoomWorld>();
    }
    void TearDown() override
    {
        // Must come before the world is reset: destroying actors unlinks them from the sector and
        // block lists, which live inside m_World.
        DThinker::DestroyAllThinkers();
        m_World.reset();
        std::copy(m_SavedStates.begin(), m_SavedStates.end(), states);
        std::copy(m_SavedActions.begin(), m_SavedActions.end(), mobjactions);
    }

    sector_t& Room() { return m_World->rooms[0]; }
    sector_t& WaterSource() { return m_World->rooms[1]; }

private:
    std::array<state_t, NUMSTATES> m_SavedStates;
    std::array<actionf_t, NUMACTIONS> m_SavedActions;
    std::unique_ptr<OneRoomWorld> m_World;
};
} // namespace

// The first identifier is 1, the last released is taken first, and the 257th in use grows
// the pool by a step. Actors draw from the same pool.
TEST(NetIDPoolTest, OrderReuseAndGrowth)
{
    ExpectPassesInFreshProcess(
        []
        {
            // This is a plain TEST without the ActorTest fixture, so the child has to set up its
            // own zone and map before it can spawn.
            Z_InitZone();
            const OneRoomWorld world;
            AActor* first = Spawn();
            EXPECT_EQ(first->netid, 1u);
            first->Destroy();
            EXPECT_EQ(Spawn()->netid, 1u);
            DThinker::DestroyAllThinkers();
            // The loop below expects numbering from 1, which holds only when nothing is still
            // taken.
            ASSERT_EQ(P_NetIDsInUse(), 0u);

            // Takes exactly one step's worth, so the pool is full but has not grown yet; the next
            // request is the one that enlarges it.
            for (uint32_t expected = 1; expected <= NETID_STEP; ++expected)
                ASSERT_EQ(P_TakeNetID(), expected);
            EXPECT_EQ(P_NetIDPoolSize(), NETID_STEP);
            EXPECT_EQ(P_TakeNetID(), NETID_STEP + 1);
            EXPECT_EQ(P_NetIDPoolSize(), 2 * NETID_STEP);

            // Named variables are needed because releasing sets the caller's identifier to 0,
            // which is checked below.
            uint32_t a = 5, b = 9;
            P_ReleaseNetID(a);
            P_ReleaseNetID(b);
            EXPECT_EQ(a, 0u);
            EXPECT_EQ(b, 0u);
            // Released identifiers come back last in, first out: 5 then 9 went in, so 9 then 5
            // come out. With those used up, the count resumes after NETID_STEP + 1, the highest
            // taken so far.
            EXPECT_EQ(P_TakeNetID(), 9u);
            EXPECT_EQ(P_TakeNetID(), 5u);
            EXPECT_EQ(P_TakeNetID(), NETID_STEP + 2);
        });
}

TEST(NetIDPoolTest, ExhaustionAndBadReleases)
{
    ExpectPassesInFreshProcess(
        []
        {
            // 7 is in range but has not been handed out yet, and 0 is the value of an actor
            // without an identifier. Releasing either is an error.
            uint32_t none = 0, seven = 7;
            EXPECT_EQ(RecoverableMessage([&] { P_ReleaseNetID(seven); }),
                      "Released a non-existant netid 7");
            for (uint32_t expected = 1; expected <= NETID_MAX; ++expected)
                ASSERT_EQ(P_TakeNetID(), expected);
            EXPECT_EQ(P_NetIDPoolSize(), NETID_MAX);
            EXPECT_EQ(RecoverableMessage([] { P_TakeNetID(); }),
                      "Exceeded maximum number of netids");
            // The failed request must not count as a taken identifier, just as the failed release
            // below must not lower the count.
            EXPECT_EQ(P_NetIDsInUse(), NETID_MAX);
            EXPECT_EQ(RecoverableMessage([&] { P_ReleaseNetID(none); }),
                      "Released a non-existant netid 0");
            EXPECT_EQ(P_NetIDsInUse(), NETID_MAX);

            // An actor refused for want of an identifier leaves nothing behind.
            Z_InitZone();
            const OneRoomWorld world;
            const ObjectTableSizes before = CurrentTables();
            EXPECT_EQ(RecoverableMessage([] { Spawn(); }), "Exceeded maximum number of netids");
            EXPECT_TRUE(CurrentTables() == before);
            EXPECT_EQ(world.rooms[0].thinglist, nullptr);
            EXPECT_EQ(world.link, nullptr);
        });
}

// Types outside the table are refused before the actor is linked anywhere, even when the
// refused actor took a vacated position in the object table.
TEST_F(ActorTest, RefusedTypesLeaveNoTrace)
{
    // Three actors, so that removing the middle one vacates a position inside the object table
    // while both ends of the thinker list stay put.
    AActor* kept[3] = {Spawn(), Spawn(), Spawn()};
    kept[1]->Destroy();
    ASSERT_FALSE(DObject::FreeIndices().empty());
    // -1 and NUMMOBJTYPES are the nearest values outside the table on either side.
    for (const int32_t type : {-1, NUMMOBJTYPES, 1000})
    {
        const ObjectTableSizes before = CurrentTables();
        AActor* const headBefore = Room().thinglist;
        EXPECT_EQ(RecoverableMessage([&] { Spawn(type); }),
                  "Tried to spawn actor type " + std::to_string(type) + "\n");
        EXPECT_TRUE(CurrentTables() == before) << type;
        EXPECT_EQ(Room().thinglist, headBefore) << type;
    }
    // kept[2] was the last actor spawned successfully, so none of the refused ones may remain
    // behind it in the list.
    EXPECT_EQ(DThinker::LastThinker, kept[2]);
}

namespace
{
// The numbers of the states whose actions ran, in order. It is global because an action is a plain
// function that receives nothing but its actor; each case has to clear it first.
std::vector<int> Entered;

// Turns the state pointer back into its index in the table. It needs a non-null state, so a
// removed actor whose chain ended in S_NULL must be checked another way.
int StateNumber(const AActor* actor)
{
    return static_cast<int>(actor->state - states);
}

// When an action runs, actor->state already points at the state being entered, so this logs the
// new state and not the one left behind.
void LogEntry(AActor* actor)
{
    Entered.push_back(StateNumber(actor));
}
// Gives the current state 3 tics from inside its action, which makes a state listed with 0 tics
// stay.
void LogAndHold(AActor* actor)
{
    LogEntry(actor);
    actor->tics = 3;
}
// The reverse of LogAndHold: a state listed with time is cut to 0 tics and left in the same call.
void LogAndSkip(AActor* actor)
{
    LogEntry(actor);
    actor->tics = 0;
}
void LogAndRemove(AActor* actor)
{
    LogEntry(actor);
    actor->Destroy();
}

// The plugged-in actions, by the action number of the test's states.
constexpr actionnum_t ACT_LOG = ACT_Light0;
// These numbers are just slots borrowed from the action table. What matters is that they differ,
// since PlugActions() replaces the function behind each one.
constexpr actionnum_t ACT_HOLD = ACT_WeaponReady;
constexpr actionnum_t ACT_SKIP = ACT_Lower;
constexpr actionnum_t ACT_REMOVE = ACT_Raise;

struct TestState
{
    int number, tics;
    actionnum_t action;
    int next;
};

// One chain and its outcome. The entered list holds the states that log, so a state with ACT_NULL
// is passed through without appearing there.
struct ChainCase
{
    const char* name;
    std::vector<TestState> chain;
    bool survives;
    std::vector<int> entered;
    int finalState; // -1: no state left
};

void PlugActions()
{
    mobjactions[ACT_LOG] = LogEntry;
    mobjactions[ACT_HOLD] = LogAndHold;
    mobjactions[ACT_SKIP] = LogAndSkip;
    mobjactions[ACT_REMOVE] = LogAndRemove;
}

// Writes the listed states only; others keep what an earlier chain put there. A chain must
// therefore list every state that it is expected to enter.
void WriteChain(const std::vector<TestState>& chain)
{
    for (const TestState& row : chain)
        states[row.number] = {0, 0, row.tics, row.action, row.next, 0, 0};
}
} // namespace

TEST_F(ActorTest, StateChainsRunTheirActions)
{
    // Traced for the first case: states 1 and 2 log and have no time, 3 has neither action nor
    // time, and 4 logs and has 5 tics. One call thus enters 1, 2, 3 and 4, logs {1, 2, 4} and
    // rests in 4.
    const ChainCase cases[] = {
        {"zero-tic states run every action in one call",
         {{1, 0, ACT_LOG, 2}, {2, 0, ACT_LOG, 3}, {3, 0, ACT_NULL, 4}, {4, 5, ACT_LOG, 1}},
         true,
         {1, 2, 4},
         4},
        {"a chain reaching S_NULL removes the actor",
         {{1, 0, ACT_LOG, 2}, {2, 0, ACT_LOG, S_NULL}},
         false,
         {1, 2},
         -1},
        {"an action that removes its actor ends the chain",
         {{1, 0, ACT_LOG, 2}, {2, 0, ACT_REMOVE, 3}, {3, 0, ACT_LOG, 4}, {4, 5, ACT_LOG, 1}},
         false,
         {1, 2},
         2},
        {"an action giving a zero-tic state time holds it there",
         {{1, 0, ACT_HOLD, 2}, {2, 0, ACT_LOG, 3}},
         true,
         {1},
         1},
        {"an action taking a state's time goes on to the next one",
         {{1, 4, ACT_SKIP, 2}, {2, 6, ACT_LOG, 1}},
         true,
         {1, 2},
         2},
    };
    PlugActions();
    for (const ChainCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteChain(c.chain);
        Entered.clear();
        AActor* actor = Spawn();
        // A counted reference beside the raw pointer: it must read null once the actor is removed,
        // while the raw pointer still lets the test inspect the state.
        szp<AActor> ref = actor->self;
        EXPECT_EQ(P_SetMobjState(actor, c.chain.front().number), c.survives);
        EXPECT_EQ(Entered, c.entered);
        EXPECT_EQ(Destroyed(actor), !c.survives);
        EXPECT_EQ(ref.get() == nullptr, !c.survives);
        // The two ways of being removed differ here. Reaching S_NULL leaves a null state, while an
        // action that destroys its actor leaves the state it ran in, 2 in the third case.
        if (c.finalState < 0)
            EXPECT_EQ(actor->state, nullptr);
        else
            EXPECT_EQ(StateNumber(actor), c.finalState);
    }
}

namespace
{
int NestDepth = 0;
int NestTarget = 0;
constexpr int NEST_STATE = 10;

// Re-enters P_SetMobjState from inside an action. The test's own call counts as the first: with a
// target of 17 the action runs 17 times and makes 16 further calls.
void NestAgain(AActor* actor)
{
    if (++NestDepth < NestTarget) P_SetMobjState(actor, NEST_STATE);
}
} // namespace

// Seventeen nested calls are fine; the eighteenth is a runaway. The count starts afresh after
// the error, so the next chain runs normally.
TEST_F(ActorTest, NestingDepthIsBounded)
{
    mobjactions[ACT_LOG] = NestAgain;
    // One tic of time makes each call stop after its own action, so the depth comes from nesting
    // alone and not from a run of zero-tic states.
    states[NEST_STATE] = {0, 0, 1, ACT_LOG, NEST_STATE, 0, 0};
    const struct
    {
        int calls;
        const char* error;
    } cases[] = {
        {17, "(no error)"},
        {18, "P_SetMobjState: callstack depth exceeded bounds"},
        {17, "(no error)"},
    };
    for (const auto& c : cases)
    {
        NestDepth = 0;
        NestTarget = c.calls;
        AActor* actor = Spawn();
        EXPECT_EQ(RecoverableMessage([&] { P_SetMobjState(actor, NEST_STATE); }), c.error)
            << c.calls;
    }
}

// No action nests here: the states 1, 2, 3 lead back to 1 without ever taking time, so a single
// call would loop forever. It is stopped with the same error as runaway nesting.
TEST_F(ActorTest, ZeroTicCycleWithoutEndIsARunaway)
{
    WriteChain({{1, 0, ACT_NULL, 2}, {2, 0, ACT_NULL, 3}, {3, 0, ACT_NULL, 1}});
    AActor* actor = Spawn();
    EXPECT_EQ(RecoverableMessage([&] { P_SetMobjState(actor, 1); }),
              "P_SetMobjState: callstack depth exceeded bounds");
    // State 4 has 2 tics, so the call rests there and does not follow its link into the cycle.
    // Success also shows that the error above left no count behind.
    WriteChain({{4, 2, ACT_NULL, 1}});
    EXPECT_TRUE(P_SetMobjState(actor, 4));
}

TEST_F(ActorTest, DestroyClearsReferencesAndLinksOnce)
{
    AActor* actor = Spawn();
    AActor* watcher = Spawn();
    watcher->target = actor->self;
    szp<AActor> held = actor->self;
    actor->tid = 5;
    actor->AddToHash();
    ASSERT_EQ(AActor::FindByTID(nullptr, 5), actor);
    // Counts both actors, so the checks after removal can demand a drop of exactly one.
    const uint32_t inUse = P_NetIDsInUse();
    const size_t pending = DObject::ToDestroy().size();

    actor->Destroy();
    EXPECT_EQ(watcher->target.get(), nullptr);
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(actor->netid, 0u);
    EXPECT_EQ(AActor::FindByTID(nullptr, 5), nullptr);
    EXPECT_EQ(Room().thinglist, watcher);
    EXPECT_EQ(watcher->snext, nullptr);
    EXPECT_EQ(blocklinks[0], watcher);
    EXPECT_EQ(watcher->bnext, nullptr);
    EXPECT_EQ(actor->touching_sectorlist, nullptr);
    // Sector nodes are allocated per actor and sector; any node still in the room's list must
    // belong to the watcher.
    for (msecnode_t* node = Room().touching_thinglist; node != nullptr; node = node->m_snext)
        EXPECT_EQ(node->m_thing, watcher);

    // The second call must change nothing: one identifier returned and one entry queued in total,
    // not two.
    actor->Destroy();
    EXPECT_EQ(P_NetIDsInUse(), inUse - 1);
    EXPECT_EQ(DObject::ToDestroy().size(), pending + 1);
    // Frees the actor's memory, so from here on only the watcher and the held reference may be
    // looked at.
    DObject::DeleteDestroyed();
    EXPECT_EQ(watcher->target.get(), nullptr);
    EXPECT_EQ(held.get(), nullptr);
}

// A level change gives every identifier back first; destroying the actors afterwards must not
// give any back a second time.
TEST_F(ActorTest, IdentifiersGivenBackBeforeRemovalAreNotReleasedAgain)
{
    const uint32_t inUse = P_NetIDsInUse();
    AActor* actors[] = {Spawn(), Spawn(), Spawn()};
    for (AActor* actor : actors)
        P_ReleaseNetID(actor->netid);
    EXPECT_EQ(P_NetIDsInUse(), inUse);
    // Releasing set each netid to 0, and releasing 0 is itself an error, so removal has to pass
    // over actors without an identifier.
    EXPECT_EQ(RecoverableMessage([] { DThinker::DestroyAllThinkers(); }), "(no error)");
    EXPECT_EQ(P_NetIDsInUse(), inUse);
}

// The copy stands where the original stands but joins none of its chains, so discarding it
// leaves the original whole.
TEST_F(ActorTest, CopyIsDetachedFromTheOriginal)
{
    AActor* original = Spawn();
    original->target = Spawn()->self; // now first in the room's list, the original second
    original->tid = 7;
    original->AddToHash();
    const uint32_t inUse = P_NetIDsInUse();

    // The copy constructor takes no identifier from the pool and gives the copy a self reference
    // of its own, so references to the original do not lead to the copy.
    AActor* copy = new AActor(*original);
    EXPECT_EQ(copy->x, original->x);
    EXPECT_EQ(copy->state, original->state);
    EXPECT_EQ(copy->netid, 0u);
    EXPECT_EQ(copy->self.get(), copy);
    EXPECT_EQ(copy->target.get(), nullptr);
    EXPECT_EQ(copy->snext, nullptr);
    EXPECT_EQ(copy->bnext, nullptr);
    EXPECT_EQ(copy->touching_sectorlist, nullptr);

    copy->Destroy();
    EXPECT_EQ(P_NetIDsInUse(), inUse);
    EXPECT_EQ(original->self.get(), original);
    EXPECT_EQ(AActor::FindByTID(nullptr, 7), original);
    // The original's target was spawned later and heads the list; the original must still follow
    // it.
    EXPECT_EQ(Room().thinglist->snext, original);
    EXPECT_NE(original->touching_sectorlist, nullptr);
}

TEST_F(ActorTest, ThingIdentifierHashHasNoLoops)
{
    AActor* a = Spawn();
    AActor* b = Spawn();
    AActor* c = Spawn();
    AActor* sameChain = Spawn(); // 133 & 127 == 5
    AActor* outside = Spawn();
    for (AActor* actor : {a, b, c, outside})
        actor->tid = 5;
    sameChain->tid = 133;
    a->type = MT_TFOG;
    // a and c are added twice, and the second time must not link them again. New entries go to the
    // front, hence the order c, b, a below.
    for (AActor* actor : {a, b, a, sameChain, c, c})
        actor->AddToHash();

    // Collects the actors found for an identifier by passing the last hit back in; nullptr starts
    // the search at the head of the chain.
    auto chain = [](int tid)
    {
        std::vector<AActor*> found;
        for (AActor* actor = AActor::FindByTID(nullptr, tid); actor != nullptr;
             actor = AActor::FindByTID(actor, tid))
        {
            found.push_back(actor);
            if (found.size() > 8) break; // a looped chain would never end
        }
        return found;
    };
    EXPECT_EQ(chain(5), (std::vector<AActor*>{c, b, a}));
    EXPECT_EQ(chain(133), (std::vector<AActor*>{sameChain}));
    // 0 stands for no identifier and finds nothing.
    EXPECT_EQ(chain(0), (std::vector<AActor*>{}));
    EXPECT_EQ(AActor::FindByTIDAndType(nullptr, 5, MT_TFOG), a);
    EXPECT_EQ(AActor::FindByTIDAndType(a, 5, MT_TFOG), nullptr);

    // outside carries the identifier 5 but was not added to the hash, so removing it must leave
    // the chain alone.
    outside->RemoveFromHash();
    EXPECT_EQ(chain(5), (std::vector<AActor*>{c, b, a}));
    // b sits inside the chain, so its neighbours have to be joined; the repeated call must find
    // nothing left to undo. c, removed next, is the head.
    b->RemoveFromHash();
    b->RemoveFromHash();
    EXPECT_EQ(chain(5), (std::vector<AActor*>{c, a}));
    c->RemoveFromHash();
    EXPECT_EQ(chain(5), (std::vector<AActor*>{a}));

    AActor::ClearTIDHash();
    EXPECT_EQ(chain(5), (std::vector<AActor*>{}));
    // Clearing must also reset the links held in the actors. Stale ones would make a later
    // RemoveFromHash() write into neighbours that are no longer chained.
    for (AActor* actor : {a, sameChain})
    {
        EXPECT_EQ(actor->inext, nullptr);
        EXPECT_EQ(actor->iprev, nullptr);
        actor->RemoveFromHash();
    }
    a->AddToHash();
    EXPECT_EQ(chain(5), (std::vector<AActor*>{a}));
    EXPECT_EQ(chain(133), (std::vector<AActor*>{}));
}

TEST_F(ActorTest, FadeStepsAndStops)
{
    // A fade in adds 3744 per think and a fade out takes away 2808. Landing exactly on a limit
    // keeps the direction, while overshooting clamps and stops it: 2000 - 2808 is below 0, so the
    // value becomes 0 and visdir 0.
    const struct
    {
        int8_t visdir;
        fixed_t start, translucency;
        int8_t visdirAfter;
    } cases[] = {
        {1, 0, 3744, 1},
        {1, FRACUNIT - 3744, FRACUNIT, 1},
        {1, FRACUNIT - 100, FRACUNIT, 0},
        {-1, FRACUNIT, FRACUNIT - 2808, -1},
        {-1, 2808, 0, -1},
        {-1, 2000, 0, 0},
        {0, 5000, 5000, 0},
    };
    AActor* actor = Spawn();
    for (const auto& c : cases)
    {
        actor->visdir = c.visdir;
        actor->translucency = c.start;
        actor->RunThink();
        EXPECT_EQ(actor->translucency, c.translucency) << c.start;
        EXPECT_EQ(actor->visdir, c.visdirAfter) << c.start;
    }
}

// A dead body whose player has gone vanishes 2800 tics after the death; one whose player is
// still there, and a living one, stay.
TEST_F(ActorTest, DeadBodyWithoutPlayerVanishes)
{
    player_t owner = {};
    const struct
    {
        int32_t health;
        player_t* player;
        bool vanishes;
    } cases[] = {
        {0, nullptr, true},
        {-20, nullptr, true},
        {0, &owner, false},
        {100, nullptr, false},
    };
    for (const auto& c : cases)
    {
        AActor* body = Spawn();
        body->health = c.health;
        body->player = c.player;
        // Runs 2799 thinks, after which the body must still be there; the single think after the
        // loop is the 2800th, which removes it.
        for (int tic = 1; tic < 2800; ++tic)
            body->RunThink();
        EXPECT_FALSE(Destroyed(body)) << c.health;
        body->RunThink();
        EXPECT_EQ(Destroyed(body), c.vanishes) << c.health;
        // Clears away the survivors so that the next case has its body alone in the room.
        if (!c.vanishes) body->Destroy();
    }
}

TEST_F(ActorTest, LivePlayerBodyNeedsALivingPlayer)
{
    // Only the player's health is varied, not the body's, which shows whose health decides.
    // Without a player the answer is false.
    player_t owner = {};
    AActor* body = Spawn();
    EXPECT_FALSE(body->IsLivePlayerBody());
    body->player = &owner;
    for (const int32_t health : {100, 1, 0, -5})
    {
        owner.health = health;
        EXPECT_EQ(body->IsLivePlayerBody(), health > 0) << health;
    }
}

TEST_F(ActorTest, WaterLevelFromTheSector)
{
    const fixed_t unit = FRACUNIT;
    // The source's floor is the water surface. For an actor 56 units high standing at 0, a surface
    // at 56 or more gives 3, above 28 gives 2, above 0 gives 1. A head above the source's ceiling
    // also gives 3, whatever the surface.
    const struct
    {
        const char* name;
        uint8_t ownWater;
        bool source;
        uint8_t sourceWater;
        fixed_t sourceFloor, sourceCeiling, z;
        uint8_t level;
    } cases[] = {
        {"a water sector", 1, false, 0, 0, 0, 0, 3},
        {"dry, no source", 0, false, 0, 0, 0, 0, 0},
        {"a dry source", 0, true, 0, 100 * unit, 128 * unit, 0, 0},
        {"under water", 0, true, 1, 100 * unit, 128 * unit, 0, 3},
        {"head exactly at the surface", 0, true, 1, 56 * unit, 128 * unit, 0, 3},
        {"waist deep", 0, true, 1, 40 * unit, 128 * unit, 0, 2},
        {"surface at the waist", 0, true, 1, 28 * unit, 128 * unit, 0, 1},
        {"feet wet", 0, true, 1, 10 * unit, 128 * unit, 0, 1},
        {"above the surface", 0, true, 1, 0, 128 * unit, 0, 0},
        {"head above the source ceiling", 0, true, 1, 0, 50 * unit, 0, 3},
        {"so high that 32-bit sums would wrap", 0, true, 1, 40 * unit, 128 * unit, 0x7FFF0000, 3},
    };
    AActor* actor = Spawn();
    // The surface heights in the table are chosen for a height of 56 units, with the waist at 28,
    // so another height would make them meaningless.
    ASSERT_EQ(actor->height, 56 * unit);
    for (const auto& c : cases)
    {
        Room().waterzone = c.ownWater;
        // Without a linked source the room's own waterzone decides alone.
        Room().heightsec = c.source ? &WaterSource() : nullptr;
        WaterSource().waterzone = c.sourceWater;
        WaterSource().floorheight = c.sourceFloor;
        WaterSource().ceilingheight = c.sourceCeiling;
        // Standing on its floor there, so no vertical movement changes the height under test.
        actor->z = actor->floorz = c.z;
        actor->RunThink();
        EXPECT_EQ(actor->waterlevel, c.level) << c.name;
    }
}

// Only monsters that count as kills wait for a nightmare respawn, and only while the game
// respawns monsters.
TEST_F(ActorTest, StillMonstersCountTowardRespawn)
{
    // The rule is a global that the fixture does not save, so the test keeps and restores it
    // itself.
    const bool savedRule = respawnmonsters;
    const struct
    {
        uint32_t flags;
        bool rule;
        int32_t counted;
    } cases[] = {
        {MF_COUNTKILL, true, 3},
        {MF_COUNTKILL, false, 0},
        {0, true, 0},
    };
    for (const auto& c : cases)
    {
        respawnmonsters = c.rule;
        AActor* actor = Spawn();
        actor->flags = c.flags;
        // -1 tics means a state that does not run out. Three thinks in it raise movecount to 3
        // when both the flag and the rule are set, and leave it at 0 otherwise.
        actor->tics = -1;
        for (int tic = 0; tic < 3; ++tic)
            actor->RunThink();
        EXPECT_EQ(actor->movecount, c.counted) << c.flags << " " << c.rule;
    }
    respawnmonsters = savedRule;
}
