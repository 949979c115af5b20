// The mover framework on a built map: one plane step against destinations, the other plane,
// actors in the way and crushing; the links a mover holds and releases; what clients are told.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "damage_calls.h"
#include "dobject.h"
#include "dsectoreffect.h"
#include "dthinker.h"
#include "mover_fixtures.h"
#include "p_ceiling.h"
#include "p_floor.h"
#include "p_mobj.h"
#include "p_pillar.h"
#include "p_plats.h"
#include "p_setup.h"

namespace
{
// Each test starts from this map, with the tagged room as sector 0 and its untagged neighbour as
// sector 1, and then creates movers directly or through EV_DoFloor. The results are read from the
// sector: its heights, its floordata and ceilingdata links, its moved mark, and the damage
// recorded while a plane moved. A mover links itself to the sector when constructed and lets go
// when it is deleted, not when Destroy is called. The table-driven tests reuse one loaded map, so
// they end each case with ClearThinkers.
const char* const ROOM = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,256,256 tag=1\n"
                         "sector side rect=256,0,512,256 floor=-64 ceiling=192\n";

// One row describes a single MovePlane call. Direction is -1 for down, 1 for up and 0 for standing
// still, and lengths are fixed-point values made with MU. The result alone does not say whether
// the plane moved: both crushed and pastdest also occur with the plane put back, so the height is
// checked separately.
struct PlaneCase
{
    const char* name;
    int plane;
    int direction;
    bool crush;
    bool blocked; // an actor of a player's size stands in the room
    fixed_t floor, ceiling;
    fixed_t dest, speed;
    DMover::EResult result;
    fixed_t height; // of the plane moved, afterwards
    // The number of damage requests made during that one step.
    size_t hurts;
};

constexpr int F = DMover::FLOOR;
constexpr int C = DMover::CEILING;
constexpr DMover::EResult OK = DMover::ok;
constexpr DMover::EResult CRUSHED = DMover::crushed;
constexpr DMover::EResult PASTDEST = DMover::pastdest;

// A gap of 60 holds the actor and one of 52 does not: a floor rising by 8 under a ceiling at 60 is
// put back to 0, or stays at 8 when crushing. An arrival that does not fit is put back even when
// crushing, and still reports pastdest. The crushing floor that lowers from a gap of 40 hurts
// twice, as neither 48 after the step nor 40 after the return is enough. In the last two rows
// plain 32-bit arithmetic would wrap: -32000 minus almost 32768 would come out near +768.
const PlaneCase PLANE_CASES[] = {
    {"a floor lowers a step", F, -1, false, false, MU(64), MU(128), 0, MU(8), OK, MU(56), 0},
    {"a floor lowering past its destination stops there", F, -1, false, false, MU(4), MU(128), 0,
     MU(8), PASTDEST, 0, 0},
    {"a floor rises a step", F, 1, false, false, 0, MU(128), MU(64), MU(8), OK, MU(8), 0},
    {"a floor rising toward a destination beyond the ceiling stops at the ceiling", F, 1, false,
     false, MU(120), MU(128), MU(200), MU(16), PASTDEST, MU(128), 0},
    {"a ceiling lowering toward a destination below the floor stops at the floor", C, -1, false,
     false, 0, MU(10), MU(-64), MU(16), PASTDEST, 0, 0},
    {"a ceiling rises a step", C, 1, false, false, 0, MU(128), MU(256), MU(8), OK, MU(136), 0},
    {"a ceiling rising past its destination stops there", C, 1, false, false, 0, MU(128), MU(130),
     MU(8), PASTDEST, MU(130), 0},
    {"a floor rising into an actor is put back", F, 1, false, true, 0, MU(60), MU(64), MU(8),
     CRUSHED, 0, 0},
    {"a crushing floor keeps pressing", F, 1, true, true, 0, MU(60), MU(64), MU(8), CRUSHED, MU(8),
     1},
    {"a ceiling lowering onto an actor is put back", C, -1, false, true, 0, MU(60), 0, MU(8),
     CRUSHED, MU(60), 0},
    {"a crushing ceiling keeps pressing", C, -1, true, true, 0, MU(60), 0, MU(8), CRUSHED, MU(52),
     1},
    {"an arrival the actor does not fit is put back", F, 1, false, true, 0, MU(60), MU(8), MU(16),
     PASTDEST, 0, 0},
    {"a crushing arrival the actor does not fit is put back too", F, 1, true, true, 0, MU(60),
     MU(8), MU(16), PASTDEST, 0, 1},
    {"a rising ceiling ignores an actor that still does not fit", C, 1, false, true, 0, MU(40),
     MU(128), MU(8), OK, MU(48), 0},
    {"a floor lowering under an actor that still does not fit is put back", F, -1, false, true, 0,
     MU(40), MU(-64), MU(8), CRUSHED, 0, 0},
    {"a crushing floor lowering under it is put back too, pressing twice", F, -1, true, true, 0,
     MU(40), MU(-64), MU(8), CRUSHED, 0, 2},
    {"no direction moves nothing", F, 0, false, false, MU(16), MU(128), 0, MU(8), OK, MU(16), 0},
    {"a saturated speed rising does not wrap", F, 1, false, false, 0, MU(128), MU(64), INT_MAX,
     PASTDEST, MU(64), 0},
    {"a saturated speed lowering toward the lowest height does not wrap", F, -1, false, false,
     MU(-32000), MU(128), INT_MIN, INT_MAX, PASTDEST, INT_MIN, 0},
    {"a saturated speed raising a ceiling toward the highest height does not wrap", C, 1, false,
     false, 0, MU(32000), INT_MAX, INT_MAX, PASTDEST, INT_MAX, 0},
};

class SectorEffectTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        Load(ROOM);
    }
};

TEST_F(SectorEffectTest, MovePlaneTakesOneStepAndReportsHowItWent)
{
    sector_t* room = Sector(0);
    for (const PlaneCase& c : PLANE_CASES)
    {
        SCOPED_TRACE(c.name);
        // The sector keeps the heights left by the previous case, so both are set before an actor
        // or a mover is put into it.
        room->floorheight = c.floor;
        room->ceilingheight = c.ceiling;
        if (c.blocked) Stand(128, 128);
        // Cleared after the actor is placed, so the count below belongs to this case alone.
        DamageCalls.clear();
        auto* mover = new DMover(room);
        // One call is one tic's worth of movement; nothing here runs the mover through its own
        // thinking.
        EXPECT_EQ(mover->MovePlane(c.speed, c.dest, c.crush, c.plane, c.direction), c.result);
        EXPECT_EQ(c.plane == F ? room->floorheight : room->ceilingheight, c.height);
        EXPECT_EQ(c.plane == F ? room->ceilingheight : room->floorheight,
                  c.plane == F ? c.ceiling : c.floor)
            << "the other plane stays";
        EXPECT_EQ(DamageCalls.size(), c.hurts);
        // Removes the mover and any actor, so an unblocked case is not stopped by an actor from an
        // earlier row.
        ClearThinkers();
    }
}

// Floor and ceiling have separate links, so two movers can share a sector. A link is cleared only
// if it still names the mover being deleted; clearing it regardless would leave a newer mover
// running in a sector that looks idle.
TEST_F(SectorEffectTest, AMoverEndingReleasesOnlyTheLinksThatNameIt)
{
    sector_t* room = Sector(0);
    auto* floor = new DMovingFloor(room);
    auto* ceiling = new DMovingCeiling(room);
    EXPECT_EQ(room->floordata, floor);
    EXPECT_EQ(room->ceilingdata, ceiling);
    floor->Destroy();
    EXPECT_EQ(room->floordata, floor) << "busy until the end of the tic";
    // The sweep runs the mover's destructor, and that is what clears the link; Destroy alone
    // leaves it set.
    DObject::DeleteDestroyed();
    EXPECT_EQ(room->floordata, nullptr);
    EXPECT_EQ(room->ceilingdata, ceiling);

    // A second ceiling mover took the link: the first leaves it alone.
    auto* second = new DMovingCeiling(room);
    ceiling->Destroy();
    DObject::DeleteDestroyed();
    EXPECT_EQ(room->ceilingdata, second);
}

// A mover that arrives within its first tic leaves no mover behind for the next tic to see.
TEST_F(SectorEffectTest, StartingAMoverMarksItsSectorMovedForLaterClients)
{
    sector_t* room = Sector(0);
    sector_t* side = Sector(1);
    EXPECT_FALSE(room->moved);
    // The floor has 24 units to rise at a speed of 32, so its first step passes the destination
    // and it stops at 24. Tag 1 selects the room only, which is why the neighbour must stay
    // unmarked.
    ASSERT_TRUE(EV_DoFloor(DFloor::floorRaiseByValue, nullptr, 1, MU(32), MU(24), false, 0));
    Tic();
    EXPECT_EQ(room->floorheight, MU(24));
    EXPECT_EQ(room->floordata, nullptr);
    // By now floordata is null again, so the moved mark is the only remaining sign that this
    // sector differs from the map as loaded.
    EXPECT_TRUE(room->moved);
    EXPECT_FALSE(side->moved);
}

// Status and count are compared only for rows with reported set; in the others they are
// placeholders.
struct FloorStateCase
{
    const char* name;
    int mover; // 0 none, 1 a floor, 2 a lift, 3 a pillar, 4 a ceiling
    bool reported;
    int status;
    int32_t count;
};

// The lift row also fixes the number clients receive for DPlat::waiting, which has to be 2. The
// pillar goes unreported even though it moves the floor as well.
const FloorStateCase FLOOR_STATE_CASES[] = {
    {"no mover", 0, false, 0, 0},
    {"a floor", 1, true, 0, 0},
    {"a waiting lift", 2, true, 2, 37},
    {"a pillar moves both planes, not as a floor", 3, false, 0, 0},
    {"a ceiling", 4, false, 0, 0},
};

TEST_F(SectorEffectTest, ClientsAreToldOfFloorMoversAndOfALiftsStatusAndCount)
{
    sector_t* room = Sector(0);
    for (const FloorStateCase& c : FLOOR_STATE_CASES)
    {
        SCOPED_TRACE(c.name);
        // Constructing a mover is enough to link it to the room, so no tic is run and the values
        // set on the lift are still untouched when they are read.
        if (c.mover == 1) new DFloor(room);
        if (c.mover == 2)
        {
            auto* lift = new DPlat(room);
            lift->m_Status = DPlat::waiting;
            lift->m_Count = 37;
        }
        if (c.mover == 3) new DPillar(room);
        if (c.mover == 4) new DCeiling(room);
        // Starting at -1 shows that the call writes both values: a plain floor must come back as 0
        // and 0, not with what the caller passed in.
        int status = -1;
        int32_t count = -1;
        EXPECT_EQ(P_FloorMoverState(*room, status, count), c.reported);
        if (c.reported)
        {
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(count, c.count);
        }
        ClearThinkers();
    }
}
} // namespace
