// Self-clearing references: copies share one cell across copying, assignment, reset and
// destruction in any order; the errors of empty references; a removed object's references.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dthinker.h"
#include "i_error.h"
#include "szp.h"
#include "test_support.h"
#include "z_zone.h"

namespace
{
struct Target
{
    int id;
};

using Ref = szp<Target>;

// Models the removal of a map object: Destroy clears every reference through its own one.
class Body : public DThinker
{
    DECLARE_CLASS(Body, DThinker)
public:
    Body() : self(this) {}
    void Destroy() override
    {
        // The null goes into the cell shared by self and its copies, so they all read null from
        // here on, although the object's memory stays until the sweep.
        self.update_all(nullptr);
        DThinker::Destroy();
    }
    szp<Body> self;
};

IMPLEMENT_CLASS(Body, DThinker)
} // namespace

TEST(SzpTest, CopiesFollowTheSharedCell)
{
    Target a{1}, b{2};
    Ref self(&a);
    Ref copied(self);
    Ref assigned;
    assigned = copied;
    Ref ofACopy = assigned;
    EXPECT_EQ(ofACopy.get(), &a);
    EXPECT_EQ(ofACopy->id, 1);

    // Updates go in through a middle member here and through the last one below, so no member has
    // to be the owner.
    copied.update_all(&b);
    for (const Ref* r : {&self, &copied, &assigned, &ofACopy})
        EXPECT_EQ(r->get(), &b);
    ofACopy.update_all(nullptr);
    for (const Ref* r : {&self, &copied, &assigned, &ofACopy})
        EXPECT_EQ(r->get(), nullptr);
}

// Whichever member leaves, the others keep sharing the cell; the last one frees it (the
// sanitizer build reports a cell freed early or never).
TEST(SzpTest, LeavingMembersKeepTheRingWhole)
{
    struct Case
    {
        const char* name;
        // Takes the owning pointer by reference, so a case can destroy the Ref itself as well as
        // change it.
        std::function<void(std::unique_ptr<Ref>&)> leave;
    };
    Target other{9};
    Ref elsewhere(&other);
    const Case cases[] = {
        {"reset", [](std::unique_ptr<Ref>& r) { r->reset(); }},
        {"destroyed", [](std::unique_ptr<Ref>& r) { r.reset(); }},
        {"assigned from another ring", [&](std::unique_ptr<Ref>& r) { *r = elsewhere; }},
    };
    for (const Case& c : cases)
    {
        // Each way of leaving is tried at each position, with a fresh ring of three every time.
        for (int leaver = 0; leaver < 3; ++leaver)
        {
            SCOPED_TRACE(std::string(c.name) + " member " + std::to_string(leaver));
            Target a{1}, b{2};
            std::unique_ptr<Ref> refs[3];
            refs[0] = std::make_unique<Ref>(&a);
            refs[1] = std::make_unique<Ref>(*refs[0]);
            refs[2] = std::make_unique<Ref>(*refs[1]);

            c.leave(refs[leaver]);

            // Picks a member that stayed: leaver 0 gives 1, leavers 1 and 2 give 0. The update
            // must come from the remaining ring, since a reset member would refuse it.
            const int anchor = leaver == 0 ? 1 : 0;
            refs[anchor]->update_all(&b);
            for (int i = 0; i < 3; ++i)
            {
                if (i != leaver)
                {
                    EXPECT_EQ(refs[i]->get(), &b);
                }
            }
            // The destroyed case leaves no Ref to read. Otherwise the leaver holds null after
            // reset or &other after assignment, so the ring's update to &b must not show in it.
            if (refs[leaver])
            {
                EXPECT_NE(refs[leaver]->get(), &b);
            }
        }
    }
    // Leavers that joined this ring were destroyed at the end of their pass, and that must not
    // disturb the value here.
    EXPECT_EQ(elsewhere.get(), &other);
}

TEST(SzpTest, AssigningWithinTheRingChangesNothing)
{
    Target a{1}, b{2};
    Ref first(&a);
    Ref second(first);
    const Ref& alias = first;
    // Self-assignment through the alias: letting go of the cell before taking it again could lose
    // it.
    first = alias;
    second = first;
    first = second;
    first.update_all(&b);
    EXPECT_EQ(first.get(), &b);
    EXPECT_EQ(second.get(), &b);
}

TEST(SzpTest, EmptyReferencesReadNullAndRefuseUse)
{
    Target a{1};
    Ref empty;
    Ref copyOfEmpty(empty);
    Ref cleared(&a);
    // Null is reached in two ways: written through update_all here, by reset below. Both must read
    // the same.
    cleared.update_all(nullptr);
    Ref wasReset(&a);
    wasReset.reset();

    for (const Ref* r : {&empty, &copyOfEmpty, &cleared, &wasReset})
    {
        EXPECT_EQ(r->get(), nullptr);
        EXPECT_EQ(RecoverableMessage([r] { (void)**r; }), "szp pointer was NULL");
        EXPECT_EQ(RecoverableMessage([r] { (void)(*r)->id; }), "szp pointer was NULL");
    }
    EXPECT_EQ(RecoverableMessage([&] { copyOfEmpty.update_all(&a); }),
              "szp pointer was NULL on update_all");
    EXPECT_EQ(RecoverableMessage([&] { wasReset.update_all(&a); }),
              "szp pointer was NULL on update_all");
    // The refused update must not have stored &a.
    EXPECT_EQ(copyOfEmpty.get(), nullptr);
}

TEST(SzpTest, ReferencesToARemovedObjectReadNullBeforeAndAfterTheSweep)
{
    DThinker::DestroyAllThinkers();
    Z_InitZone();
    Body* body = new Body;
    szp<Body> target = body->self;
    szp<Body> tracer;
    tracer = target;
    EXPECT_EQ(target.get(), body);

    body->Destroy();
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(tracer.get(), nullptr);
    // The sweep frees body and its self member with it, so target and tracer must keep the cell
    // readable on their own.
    DObject::DeleteDestroyed();
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(tracer.get(), nullptr);
}
