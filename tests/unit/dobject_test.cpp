// The root object: class records, positions in the live-object table, deferred deletion and
// the sweep, deletion without Destroy, and the shutdown mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "child_checks.h"
#include "dobject.h"
#include "test_support.h"

namespace
{
// The tests drive DObject through small subclasses whose destructors add to Deletions, which tells
// the moment of deletion apart from the moment of Destroy. Destroy takes an object out of
// ActiveObjects at once and puts it on ToDestroy; DeleteDestroyed later deletes what waits there,
// and after StartShutdown Destroy deletes immediately. A position vacated in the middle of the
// table goes to FreeIndices for the next object. The counter and the tables outlive a single test,
// so the fixture brings them to a known state before each case.
int Deletions = 0;

class Probe : public DObject
{
    DECLARE_CLASS(Probe, DObject)
public:
    // Leader and Owner derive from this class, so each of them counts once too, after its own
    // destructor body has run.
    ~Probe() override { ++Deletions; }
};

class SubProbe : public Probe
{
    DECLARE_CLASS(SubProbe, Probe)
};

// Destroys its follower from its destructor, as an object tearing down what it owns.
class Leader : public Probe
{
    DECLARE_CLASS(Leader, Probe)
public:
    explicit Leader(DObject* follower) : m_Follower(follower) {}
    ~Leader() override
    {
        // Called from within a sweep, this adds a new entry to the very list being swept.
        if (m_Follower != nullptr) m_Follower->Destroy();
    }
    DObject* m_Follower;
};

// Deletes its follower outright from its destructor, even when that one already waits.
class Owner : public Probe
{
    DECLARE_CLASS(Owner, Probe)
public:
    explicit Owner(DObject* owned) : m_Owned(owned) {}
    ~Owner() override { delete m_Owned; }
    DObject* m_Owned;
};

IMPLEMENT_CLASS(Probe, DObject)
IMPLEMENT_CLASS(SubProbe, Probe)
IMPLEMENT_CLASS(Leader, Probe)
IMPLEMENT_CLASS(Owner, Probe)

bool IsPending(const DObject* object)
{
    // Only the address is compared and the object is never read, so a test can ask about one that
    // has already been deleted.
    const std::vector<DObject*>& pending = DObject::ToDestroy();
    return std::find(pending.begin(), pending.end(), object) != pending.end();
}

// Starts every case with no pending objects and no vacated positions, so new objects are
// appended at the end of the table, whatever other tests left behind.
class ObjectTableTest : public ::testing::Test
{
protected:
    // The order matters. Destructors run by the sweep may vacate further positions, so the fillers
    // come after it, and the counter is zeroed last so that deletions made by the sweep do not
    // count towards the test.
    void SetUp() override
    {
        DObject::DeleteDestroyed();
        // Each new object takes one free index, so the loop ends when none is left. The fillers
        // stay alive in m_Fillers for the whole case; released earlier, they would open the gaps
        // again.
        while (!DObject::FreeIndices().empty())
            m_Fillers.push_back(std::make_unique<Probe>());
        Deletions = 0;
    }
    void TearDown() override { DObject::DeleteDestroyed(); }

    // With no free index the probes get consecutive positions at the end of the table. The
    // pointers are plain, so the test has to destroy or delete each probe itself.
    std::vector<Probe*> MakeProbes(int count)
    {
        std::vector<Probe*> probes;
        for (int i = 0; i < count; ++i)
            probes.push_back(new Probe);
        return probes;
    }

    static void DestroyAll(const std::vector<Probe*>& probes)
    {
        for (Probe* probe : probes)
            probe->Destroy();
    }

    std::vector<std::unique_ptr<Probe>> m_Fillers;
};
} // namespace

TEST(ClassRecordTest, RegistrySetsIndexAndFindsByExactName)
{
    // The records are static because the registry goes on pointing to them after the test has
    // returned.
    static TypeInfo first = {"RegistryProbeFirst", &DObject::StaticType, 8, nullptr, 0};
    static TypeInfo second = {"RegistryProbeSecond", &DObject::StaticType, 8, nullptr, 0};
    const uint16_t count = TypeInfo::RegisterType(&first);
    // RegisterType returns the number of types after the addition, so the new index is one less.
    // If 40 types existed, the first call returns 41 and sets index 40, and the second returns 42
    // and sets index 41.
    EXPECT_EQ(first.TypeIndex, count - 1);
    EXPECT_EQ(TypeInfo::RegisterType(&second), count + 1);
    EXPECT_EQ(second.TypeIndex, count);

    EXPECT_EQ(TypeInfo::FindType("RegistryProbeFirst"), &first);
    EXPECT_EQ(TypeInfo::FindType("RegistryProbeSecond"), &second);
    // A different case, a mere prefix and a null name all find nothing.
    EXPECT_EQ(TypeInfo::FindType("registryprobefirst"), nullptr);
    EXPECT_EQ(TypeInfo::FindType("RegistryProbe"), nullptr);
    EXPECT_EQ(TypeInfo::FindType(nullptr), nullptr);
}

TEST(ClassRecordTest, IsKindOfWalksTheParentChain)
{
    // These live on the stack and leave the table through their destructors, so they must not be
    // passed to Destroy, which would queue them for deletion.
    Probe probe;
    SubProbe sub;
    EXPECT_TRUE(probe.IsKindOf(&DObject::StaticType));
    EXPECT_TRUE(probe.IsKindOf(&Probe::StaticType));
    EXPECT_FALSE(probe.IsKindOf(&SubProbe::StaticType));
    EXPECT_TRUE(sub.IsKindOf(&Probe::StaticType));
    EXPECT_TRUE(sub.IsKindOf(&DObject::StaticType));
    EXPECT_FALSE(sub.IsKindOf(&Leader::StaticType));
    EXPECT_EQ(sub.GetClass()->ParentType, &Probe::StaticType);
    EXPECT_EQ(DObject::StaticType.ParentType, nullptr);
}

// The free list works as a stack: positions base + 3 and base + 5 are vacated in that order, so
// the next object gets base + 5 and the one after it base + 3. Vacated slots hold null meanwhile,
// which keeps the index of every other object valid.
TEST_F(ObjectTableTest, VacatedPositionsAreReusedLastFreedFirst)
{
    const std::vector<Probe*> probes = MakeProbes(7);
    const int32_t base = probes[0]->Index;
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(probes[i]->Index, base + i);
        EXPECT_EQ(DObject::ActiveObjects()[base + i], probes[i]);
    }
    ASSERT_EQ(DObject::ActiveObjects().size(), static_cast<size_t>(base + 7));

    probes[3]->Destroy();
    probes[5]->Destroy();
    EXPECT_EQ(DObject::ActiveObjects()[base + 3], nullptr);
    EXPECT_EQ(DObject::ActiveObjects()[base + 5], nullptr);
    EXPECT_EQ(DObject::FreeIndices(), (std::vector<int32_t>{base + 3, base + 5}));

    Probe* takesFive = new Probe;
    Probe* takesThree = new Probe;
    EXPECT_EQ(takesFive->Index, base + 5);
    EXPECT_EQ(takesThree->Index, base + 3);
    EXPECT_EQ(DObject::ActiveObjects()[base + 5], takesFive);
    EXPECT_TRUE(DObject::FreeIndices().empty());
    EXPECT_EQ(DObject::ActiveObjects().size(), static_cast<size_t>(base + 7));

    DObject::DeleteDestroyed();
    EXPECT_EQ(Deletions, 2);
    // The old probes 3 and 5 were deleted by the sweep just above, so they are left out here.
    DestroyAll({probes[0], probes[1], probes[2], probes[4], probes[6], takesFive, takesThree});
}

// The last position is dropped from the table instead of being recorded as free. The next object
// is then appended and ends up with the same index.
TEST_F(ObjectTableTest, DestroyingTheLastPositionShrinksTheTable)
{
    const std::vector<Probe*> probes = MakeProbes(7);
    const size_t size = DObject::ActiveObjects().size();
    probes[6]->Destroy();
    EXPECT_EQ(DObject::ActiveObjects().size(), size - 1);
    EXPECT_TRUE(DObject::FreeIndices().empty());

    Probe* next = new Probe;
    // Reading probes[6] is allowed because it has been destroyed but not yet swept. The loop below
    // destroys it a second time, which has no effect.
    EXPECT_EQ(next->Index, probes[6]->Index);
    DestroyAll(probes);
    next->Destroy();
}

TEST_F(ObjectTableTest, DestroyedObjectStaysReadableUntilTheSweep)
{
    Probe* probe = new Probe;
    probe->Destroy();
    probe->Destroy();
    EXPECT_EQ(DObject::ToDestroy().size(), 1u);
    EXPECT_EQ(probe->ObjectFlags & OF_Destroyed, OF_Destroyed);
    EXPECT_EQ(Deletions, 0);

    DObject::DeleteDestroyed();
    EXPECT_EQ(Deletions, 1);
    EXPECT_TRUE(DObject::ToDestroy().empty());
}

// Only the first leader waits when the sweep begins. Deleting it queues the middle one, and
// deleting that queues the last, so a sweep over the initial count of one would leave two objects
// behind.
TEST_F(ObjectTableTest, ObjectsDestroyedByADestructorGoInTheSameSweep)
{
    Probe* last = new Probe;
    Leader* middle = new Leader(last);
    Leader* first = new Leader(middle);
    first->Destroy();
    ASSERT_EQ(DObject::ToDestroy().size(), 1u);

    DObject::DeleteDestroyed();
    EXPECT_EQ(Deletions, 3);
    EXPECT_TRUE(DObject::ToDestroy().empty());
}

// The owner has to be destroyed last, because the sweep takes the newest entry first. In the other
// order the owned object would be gone before the owner's destructor deletes it through m_Owned.
TEST_F(ObjectTableTest, PendingObjectDeletedDuringTheSweepIsNotDeletedTwice)
{
    Probe* owned = new Probe;
    Owner* owner = new Owner(owned);
    owned->Destroy();
    owner->Destroy();

    // The owner is swept first and deletes the owned object, which still waits in the list.
    DObject::DeleteDestroyed();
    EXPECT_EQ(Deletions, 2);
    EXPECT_TRUE(DObject::ToDestroy().empty());
}

// The destructor must take the object off the pending list; otherwise the sweep would delete the
// same address again and the count would not stay at 1.
TEST_F(ObjectTableTest, PendingObjectDeletedBeforeTheSweepLeavesTheList)
{
    Probe* probe = new Probe;
    probe->Destroy();
    delete probe;
    EXPECT_FALSE(IsPending(probe));

    DObject::DeleteDestroyed();
    EXPECT_EQ(Deletions, 1);
}

// A plain delete treats positions as Destroy does: the middle one becomes a null slot with a free
// index, the last one shrinks the table. With indices 10, 11 and 12 the table ends with 12
// entries, and slot 11 stays vacant even though it is now the last.
TEST_F(ObjectTableTest, DeleteWithoutDestroyLeavesTheTable)
{
    const std::vector<Probe*> probes = MakeProbes(3);
    const int32_t middle = probes[1]->Index;
    const int32_t last = probes[2]->Index;

    delete probes[1];
    EXPECT_EQ(DObject::ActiveObjects()[middle], nullptr);
    EXPECT_EQ(DObject::FreeIndices(), (std::vector<int32_t>{middle}));

    delete probes[2];
    EXPECT_EQ(DObject::ActiveObjects().size(), static_cast<size_t>(last));
    EXPECT_EQ(DObject::FreeIndices(), (std::vector<int32_t>{middle}));
    EXPECT_TRUE(DObject::ToDestroy().empty());
    EXPECT_EQ(Deletions, 2);
    probes[0]->Destroy();
}

// Nothing here turns shutdown mode off again, so the body runs through ExpectChildPasses instead
// of in the fixture. GoogleTest also runs suites whose names end in DeathTest before the others.
TEST(ObjectShutdownDeathTest, DestroyDeletesAtOnceDuringShutdown)
{
    ExpectChildPasses(
        []
        {
            // Objects that already wait are swept before the counter is zeroed, so the single
            // deletion counted below is the probe's own.
            DObject::DeleteDestroyed();
            Deletions = 0;
            Probe* probe = new Probe;
            DObject::StartShutdown();
            probe->Destroy();
            EXPECT_TRUE(DObject::ShuttingDown());
            EXPECT_EQ(Deletions, 1);
            EXPECT_TRUE(DObject::ToDestroy().empty());
        });
}
