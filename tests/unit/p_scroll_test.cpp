// Scrollers on built maps: what each scroller special of the level start makes, the model form
// along a line, and what the scrollers move each tic: wall and flat offsets, the actors a
// conveyor carries, in step with a control sector or speeding up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsectoreffect.h"
#include "info.h"
#include "p_levelspec.h"
#include "p_mobj.h"
#include "p_scroll.h"
#include "p_setup.h"
#include "special_fixtures.h"

namespace
{
// Puts scroller specials on a line of a built map, or constructs DScroller objects directly, and
// then reads back what was made or what it moved. Scrollers() flattens the thinker list into Made
// values, so a whole outcome is compared in one equality. A scroller counts as soon as it is
// constructed: Tics and P_ForEachThinkerOf find it with no further step. Thinkers outlive a pass
// through a case loop, so ClearThinkers has to run before the next case makes its own. Speeds and
// offsets are fixed-point, 65536 to the unit.
struct Made
{
    DScroller::EScrollType type;
    fixed_t dx, dy;
    // Index of a side for wall scrollers and of a sector for floors, ceilings and carriers; the
    // type says which array it belongs to.
    int32_t affectee;
    // Index of the sector whose movement drives the scroller, or -1 for a steady speed.
    int32_t control;
    bool accel;
    bool operator==(const Made&) const = default;
};

// Lets a failed comparison print the fields by name; without it the test library would fall back
// to raw bytes.
std::ostream& operator<<(std::ostream& out, const Made& m)
{
    return out << "{type " << m.type << ", " << m.dx << ", " << m.dy << ", affectee " << m.affectee
               << ", control " << m.control << ", accel " << m.accel << "}";
}

// Rooms a and b carry the planes' scrollers; room c may steer a controlled one.
class ScrollerTest : public TaggedRoomsTest
{
protected:
    // The scrollers the level start made, oldest first.
    static std::vector<Made> Scrollers()
    {
        std::vector<Made> made;
        P_ForEachThinkerOf<DScroller>(
            [&](DScroller& s) {
                made.push_back({s.m_Type, s.m_dx, s.m_dy, s.m_Affectee, s.m_Control, s.m_Accel});
            });
        return made;
    }
};

TEST_F(ScrollerTest, EachScrollerSpecialMakesItsScrollersAndLeavesTheLineWithout)
{
    const int32_t front = m_Short->sidenum[0];
    // A 32nd of the line's own vector, which is the speed of a plane scroller told to follow its
    // line. The expected horizontal part has its sign turned.
    const fixed_t ldx = m_Short->dx >> 5, ldy = m_Short->dy >> 5;
    // Special 225 reads its speed from these two offsets: 5 and 3 units become -5 and 3 units a
    // tic.
    sides[front].textureoffset = 5 * FRACUNIT;
    sides[front].rowoffset = 3 * FRACUNIT;
    using T = DScroller;
    struct Case
    {
        const char* name;
        int special;
        std::vector<int16_t> args;
        std::vector<Made> made;
        // The special found on the line afterwards: 0 once a scroller special is used up,
        // unchanged for a special that is no scroller.
        int left;
    };
    // Wall arguments count 1/64 unit, so 2 gives 2 * 1024 = 2048; special 221 subtracts opposite
    // directions, (5 - 2) * 1024 = 3072. Plane arguments are centred on 128 and count 1/32 unit:
    // 130 gives -(130 - 128) * 2048 = -4096 and 120 gives (120 - 128) * 2048 = -16384. A carrier
    // takes 3/32 of that with the horizontal sign turned, 384 and -1536. Tag 1 covers rooms a and
    // b, and both floors come before both carriers.
    const std::vector<Case> cases = {
        {"left by 2: 1/32 unit a tic", 100, {2}, {{T::sc_side, 2048, 0, front, -1, false}}, 0},
        {"right", 101, {2}, {{T::sc_side, -2048, 0, front, -1, false}}, 0},
        {"up", 102, {3}, {{T::sc_side, 0, 3072, front, -1, false}}, 0},
        {"down", 103, {3}, {{T::sc_side, 0, -3072, front, -1, false}}, 0},
        {"by arguments", 221, {0, 5, 2, 1, 4}, {{T::sc_side, 3072, 3072, front, -1, false}}, 0},
        {"by arguments, for other lines: none", 221, {3, 5, 2, 1, 4}, {}, 0},
        {"by the side's offsets",
         225,
         {},
         {{T::sc_side, -5 * FRACUNIT, 3 * FRACUNIT, front, -1, false}},
         0},
        {"floors by arguments",
         223,
         {1, 0, 0, 130, 120},
         {{T::sc_floor, -4096, -16384, ROOM_A, -1, false},
          {T::sc_floor, -4096, -16384, ROOM_B, -1, false}},
         0},
        {"only carrying, at 3/32",
         223,
         {1, 0, 1, 130, 120},
         {{T::sc_carry, 384, -1536, ROOM_A, -1, false},
          {T::sc_carry, 384, -1536, ROOM_B, -1, false}},
         0},
        {"both",
         223,
         {1, 0, 2, 130, 120},
         {{T::sc_floor, -4096, -16384, ROOM_A, -1, false},
          {T::sc_floor, -4096, -16384, ROOM_B, -1, false},
          {T::sc_carry, 384, -1536, ROOM_A, -1, false},
          {T::sc_carry, 384, -1536, ROOM_B, -1, false}},
         0},
        {"floors at the line's speed",
         223,
         {2, 4},
         {{T::sc_floor, -ldx, ldy, ROOM_C, -1, false}},
         0},
        {"ceilings moved by the control sector",
         224,
         {2, 1, 0, 128, 192},
         {{T::sc_ceiling, 0, 64 * 2048, ROOM_C, ROOM_A, false}},
         0},
        {"accelerating ceilings",
         224,
         {2, 2, 0, 129, 128},
         {{T::sc_ceiling, -2048, 0, ROOM_C, ROOM_A, true}},
         0},
        {"no sector tagged", 224, {9, 0, 0, 129, 128}, {}, 0},
        {"not a scroller", 80, {1, 2, 3}, {}, 80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The list is compared whole, so a scroller left from the previous case would fail this
        // one.
        ClearThinkers();
        GiveSpecial(m_Short, c.special, c.args);
        P_SpawnSpecials();
        EXPECT_EQ(Scrollers(), c.made);
        EXPECT_EQ(m_Short->special, c.left);
    }
}

TEST_F(ScrollerTest, ModelWallsScrollAlongTheirOwnLines)
{
    // Lines with identifier 7: the long wall and the driving line itself, which is left out.
    m_Long->lineid = 7;
    m_Short->lineid = 7;
    GiveSpecial(m_Short, 222, {7});
    P_SpawnSpecials();
    const std::vector<Made> made = Scrollers();
    // Stops the test on a wrong count, because made[0] is read next.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].affectee, m_Long->sidenum[0]);
    EXPECT_EQ(made[0].control, -1);
    // The driving speed (dx, dy) turned into the model's directions: along it and across it.
    const fixed_t dx = m_Short->dx >> 5, dy = m_Short->dy >> 5;
    // Takes the nonzero component as the length, so the long wall has to run along an axis.
    const double length = double(m_Long->dx == 0 ? std::abs(m_Long->dy) : std::abs(m_Long->dx));
    const double along = -(double(dx) * m_Long->dx + double(dy) * m_Long->dy) / length;
    const double across = -(double(dx) * m_Long->dy - double(dy) * m_Long->dx) / length;
    // Two fixed-point steps, 2/65536 of a unit, are allowed for rounding.
    EXPECT_NEAR(made[0].dx, along, 2);
    EXPECT_NEAR(made[0].dy, across, 2);

    // A diagonal model of 64 by 64 units is about 90.5 long.
    line_t diagonal{};
    // With a driving speed of (1, 0) both directions come to -(1 * 64) / 90.5, about -0.707.
    diagonal.dx = diagonal.dy = 64 * FRACUNIT;
    diagonal.sidenum[0] = m_Long->sidenum[0];
    const DScroller slanted(FRACUNIT, 0, diagonal, -1, false);
    EXPECT_NEAR(slanted.m_dx / double(FRACUNIT), -64 / std::hypot(64, 64), 0.01);
    EXPECT_NEAR(slanted.m_dy / double(FRACUNIT), -64 / std::hypot(64, 64), 0.01);
    // A model of no length scrolls nothing.
    line_t point{};
    point.sidenum[0] = m_Long->sidenum[0];
    const DScroller still(FRACUNIT, FRACUNIT, point, -1, false);
    EXPECT_EQ(still.m_dx, 0);
    EXPECT_EQ(still.m_dy, 0);
}

TEST_F(ScrollerTest, ScrollersMoveOffsetsEveryTic)
{
    const int32_t side = m_Long->sidenum[0];
    // The constructor takes the control sector before the affectee, the reverse of their order in
    // Made.
    new DScroller(DScroller::sc_side, 2048, -1024, -1, side, false);
    new DScroller(DScroller::sc_floor, 4096, 0, -1, ROOM_A, false);
    new DScroller(DScroller::sc_ceiling, 0, -4096, -1, ROOM_B, false);
    Tics(3);
    // Three tics of 2048 make 6144, or 3/32 unit. The totals count from 0, so the freshly loaded
    // map must start without offsets here.
    EXPECT_EQ(sides[side].textureoffset, 3 * 2048);
    EXPECT_EQ(sides[side].rowoffset, -3 * 1024);
    EXPECT_EQ(Sector(ROOM_A)->floor_xoffs, 3 * 4096);
    EXPECT_EQ(Sector(ROOM_A)->floor_yoffs, 0);
    EXPECT_EQ(Sector(ROOM_B)->ceiling_yoffs, -3 * 4096);
    EXPECT_EQ(Sector(ROOM_B)->floor_xoffs, 0);
}

TEST_F(ScrollerTest, AConveyorCarriesWhatStandsOnItOrLiesUnderItsWater)
{
    // Room b's heights come from room c, whose floor is above b's: b holds water up to it.
    Sector(ROOM_C)->floorheight = 40 * FRACUNIT;
    Sector(ROOM_B)->heightsec = Sector(ROOM_C);
    struct Case
    {
        const char* name;
        int room;
        fixed_t z;
        uint32_t flags;
        bool carried;
    };
    const Case cases[] = {
        {"standing", ROOM_A, 0, 0, true},
        {"jumping", ROOM_A, 8 * FRACUNIT, 0, false},
        {"a ghost through walls", ROOM_A, 0, MF_NOCLIP, false},
        {"floating on the floor", ROOM_A, 0, MF_NOGRAVITY, false},
        {"swimming under the water", ROOM_B, 20 * FRACUNIT, MF_NOGRAVITY, true},
        {"above it", ROOM_B, 40 * FRACUNIT, MF_NOGRAVITY, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearThinkers();
        new DScroller(DScroller::sc_carry, 384, -1536, -1, c.room, false);
        AActor* thing = Stand(c.room == ROOM_A ? 128 : 384, 128);
        // Set after Stand has placed the actor, so that the height of the case decides and not the
        // one it was placed at.
        thing->z = c.z;
        thing->flags |= c.flags;
        ASSERT_EQ(thing->subsector->sector, Sector(c.room));
        thing->momx = thing->momy = 0;
        // Runs the scrollers alone. In a whole tic the actor would think too, and its own movement
        // could change the momentum checked below.
        P_ForEachThinkerOf<DScroller>([](DScroller& s) { s.RunThink(); });
        EXPECT_EQ(thing->momx, c.carried ? 384 : 0);
        EXPECT_EQ(thing->momy, c.carried ? -1536 : 0);
    }
}

TEST_F(ScrollerTest, AControlledScrollerFollowsItsSectorAndAnAcceleratingOneKeepsItsSpeed)
{
    const int32_t side = m_Long->sidenum[0];
    const fixed_t offset = sides[side].textureoffset;
    new DScroller(DScroller::sc_floor, 2 * FRACUNIT, 0, ROOM_C, ROOM_A, false);
    // Kept so that m_vdx, the speed it has built up, can be read at the end.
    auto* speeding = new DScroller(DScroller::sc_floor, 2 * FRACUNIT, 0, ROOM_C, ROOM_B, true);
    new DScroller(DScroller::sc_side, FRACUNIT, 0, ROOM_C, side, false);
    Tics(2);
    EXPECT_EQ(Sector(ROOM_A)->floor_xoffs, 0) << "the control sector stands still";
    EXPECT_EQ(Sector(ROOM_B)->floor_xoffs, 0);
    EXPECT_EQ(sides[side].textureoffset, offset);
    // Its floor rises 3 units a tic for two tics, then stops.
    for (int tic = 0; tic < 2; ++tic)
    {
        // The height changes before the tic runs, since a controlled scroller goes by how far its
        // sector has moved since it last looked.
        Sector(ROOM_C)->floorheight += 3 * FRACUNIT;
        Tic();
    }
    // The speed is dx times the height change, 2 * 3 = 6 units a tic, for two tics. The
    // accelerating scroller adds that 6 to its speed each time, so it moves 6 and then 12.
    EXPECT_EQ(Sector(ROOM_A)->floor_xoffs, 2 * 6 * FRACUNIT);
    EXPECT_EQ(Sector(ROOM_B)->floor_xoffs, (6 + 12) * FRACUNIT);
    EXPECT_EQ(sides[side].textureoffset, offset + 6 * FRACUNIT);
    // A height change of 0 stops the two plain scrollers. The accelerating one adds 0 to its speed
    // of 12 and goes on from 18 to 42.
    Tics(2);
    EXPECT_EQ(Sector(ROOM_A)->floor_xoffs, 12 * FRACUNIT) << "stopped with its sector";
    EXPECT_EQ(sides[side].textureoffset, offset + 6 * FRACUNIT);
    EXPECT_EQ(Sector(ROOM_B)->floor_xoffs, (18 + 24) * FRACUNIT) << "keeps its speed";
    EXPECT_EQ(speeding->m_vdx, 12 * FRACUNIT);
}
} // namespace
