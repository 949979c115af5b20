// Doors on a built map: opening, waiting and closing, going back up over an actor, used again
// while moving, locked doors, and the timed doors of sector specials.
#include <gtest/gtest.h>

#include <vector>

#include "d_player.h"
#include "dobject.h"
#include "dthinker.h"
#include "mover_fixtures.h"
#include "p_doors.h"
#include "p_mobj.h"
#include "p_setup.h"

namespace
{
// A closed door between a room and a hall; the line from the room has the door behind it.
const char* const DOORS =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,256,256 ceiling=128\n"
    "sector door rect=256,96,288,160 ceiling=0 tag=4 special=10\n"
    "sector hall rect=288,0,544,256 ceiling=160\n"
    "line 256,96 256,160 front=room\n";

// Sector numbers, in the order the map text declares the sectors.
enum
{
    ROOM,
    DOOR,
    HALL,
};

constexpr int DOOR_TAG = 4;
// The lowest ceiling around, less 4.
constexpr fixed_t DOOR_TOP = MU(124);
// The middle of the door sector, where an actor stands in the way of the closing ceiling.
constexpr int DOOR_X = 272, DOOR_Y = 128;

// Loads the map afresh for each test and finds the door sector and the line a user would face.
// Tests start doors either by DOOR_TAG with no line, or through m_Line with tag 0, which picks the
// sector behind it.
class DoorTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        Load(DOORS);
        m_Door = Sector(DOOR);
        for (int32_t i = 0; i < numlines; ++i)
            if (lines[i].backsector == m_Door && lines[i].frontsector == Sector(ROOM))
                m_Line = &lines[i];
        ASSERT_NE(m_Line, nullptr);
        // Marks the line as used rather than walked over, which decides whether a player can close
        // an opening door.
        m_Line->flags |= ML_ACT_USE;
    }

    // Null once the door has finished and released the sector. The cast is unchecked, so it holds
    // only while the ceiling's mover is a door.
    DDoor* DoorOf() const { return static_cast<DDoor*>(m_Door->ceilingdata); }

    int TicsUntilDirection(int direction, int limit)
    {
        return TicsUntil([&] { return DoorOf() != nullptr && DoorOf()->m_Direction == direction; },
                         limit);
    }

    // The actor shares the fixture's m_Player, so a key put in m_Player.cards is one the actor
    // holds.
    AActor* PlayerAt(int x, int y)
    {
        AActor* actor = Stand(x, y);
        actor->player = &m_Player;
        return actor;
    }

    sector_t* m_Door = nullptr;
    line_t* m_Line = nullptr;
    player_t m_Player{};
};

TEST_F(DoorTest, ARaiseDoorOpensWaitsClosesAndFreesItsSector)
{
    ASSERT_TRUE(EV_DoDoor(DDoor::doorRaise, nullptr, nullptr, DOOR_TAG, VDOORSPEED, 10, 0));
    EXPECT_EQ(CeilingTrace(m_Door, 3), (std::vector<double>{2, 4, 6}));
    // From 6 to 124 at 2 a tic takes 59 tics, and one more tic finds the ceiling already at its
    // top. The full way down takes 62 + 1 = 63 in the same manner.
    EXPECT_EQ(TicsUntilDirection(DDoor::WAITING, 100), 60);
    EXPECT_EQ(m_Door->ceilingheight, DOOR_TOP);
    EXPECT_EQ(TicsUntilDirection(DDoor::CLOSING, 100), 10);
    EXPECT_EQ(m_Door->ceilingheight, DOOR_TOP);
    EXPECT_EQ(TicsUntil([&] { return m_Door->ceilingdata == nullptr; }, 100), 63);
    EXPECT_EQ(m_Door->ceilingheight, 0);
    EXPECT_FALSE(EV_DoDoor(DDoor::doorRaise, nullptr, nullptr, 77, VDOORSPEED, 10, 0));
}

TEST_F(DoorTest, AClosingDoorBlockedByAnActorGoesBackUpUnlessItOnlyCloses)
{
    struct BlockCase
    {
        const char* name;
        DDoor::EVlDoor type;
        // The third tic is the blocked one: the ceiling stays at 56 while the raise door turns
        // round, and it rises from the fourth tic on.
        std::vector<double> heights; // from 60 units on
    } cases[] = {
        {"a raise door reopens", DDoor::doorRaise, {58, 56, 56, 58, 60}},
        {"a closing door keeps pressing", DDoor::doorClose, {58, 56, 56, 56, 56}},
    };
    for (const BlockCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Door->ceilingheight = MU(60);
        Stand(DOOR_X, DOOR_Y);
        auto* door = new DDoor(m_Door, c.type, VDOORSPEED, 10);
        // Built without EV_DoDoor, the door is given its top height here, since a reopening door
        // rises toward it.
        door->m_TopHeight = DOOR_TOP;
        door->Start(DDoor::CLOSING);
        EXPECT_EQ(CeilingTrace(m_Door, 5), c.heights);
        // Removes this case's door and actor, so that the next case has the sector to itself.
        ClearThinkers();
    }
}

TEST_F(DoorTest, ARaiseDoorUsedAgainReopensOrClosesButNotForMonstersOrWalkers)
{
    AActor* player = PlayerAt(128, 128);
    AActor* monster = Stand(64, 64);
    ASSERT_TRUE(EV_DoDoor(DDoor::doorRaise, m_Line, player, 0, VDOORSPEED, 10, 0));
    DDoor* door = DoorOf();
    Tics(5);
    EXPECT_FALSE(EV_DoDoor(DDoor::doorRaise, m_Line, monster, 0, VDOORSPEED, 10, 0))
        << "monsters never close doors";
    EXPECT_EQ(door->m_Direction, DDoor::OPENING);
    EXPECT_TRUE(EV_DoDoor(DDoor::doorRaise, m_Line, player, 0, VDOORSPEED, 10, 0));
    EXPECT_EQ(door->m_Direction, DDoor::CLOSING) << "a player using it closes it at once";
    EXPECT_TRUE(EV_DoDoor(DDoor::doorRaise, m_Line, monster, 0, VDOORSPEED, 10, 0));
    EXPECT_EQ(door->m_Direction, DDoor::OPENING) << "a closing door reopens for anyone";

    // The door is opening again, the same state in which the player's use closed it above, so only
    // the missing flag makes the difference. The call still returns true.
    m_Line->flags &= ~ML_ACT_USE;
    EXPECT_TRUE(EV_DoDoor(DDoor::doorRaise, m_Line, player, 0, VDOORSPEED, 10, 0));
    EXPECT_EQ(door->m_Direction, DDoor::OPENING) << "walking into it leaves it open";
    EXPECT_EQ(CountOf<DDoor>(), 1);

    // Any other request makes a door of its own over the one there.
    EXPECT_TRUE(EV_DoDoor(DDoor::doorOpen, m_Line, player, 0, VDOORSPEED, 10, 0));
    // The first door still counts as a thinker, but ceilingdata now names the new one.
    EXPECT_EQ(CountOf<DDoor>(), 2);
    EXPECT_NE(DoorOf(), door);
}

TEST_F(DoorTest, AUsedDoorNeedsARequestTypeAndALineWithASectorBehindIt)
{
    AActor* player = PlayerAt(128, 128);
    EXPECT_FALSE(EV_DoDoor(DDoor::doorRaiseIn5Mins, m_Line, player, 0, VDOORSPEED, 10, 0))
        << "only its spawner sets that one up";
    EXPECT_FALSE(EV_DoDoor(DDoor::doorRaise, nullptr, player, 0, VDOORSPEED, 10, 0));
    // A one-sided line has no back sector, so there is no door for tag 0 to pick.
    line_t* wall = nullptr;
    for (int32_t i = 0; i < numlines && wall == nullptr; ++i)
        if (lines[i].backsector == nullptr) wall = &lines[i];
    ASSERT_NE(wall, nullptr);
    EXPECT_FALSE(EV_DoDoor(DDoor::doorRaise, wall, player, 0, VDOORSPEED, 10, 0));
    EXPECT_EQ(CountOf<DDoor>(), 0);
}

TEST_F(DoorTest, ALockedDoorOpensOnlyForTheKeyHolder)
{
    AActor* player = PlayerAt(128, 128);
    // The lock number EV_DoDoor takes, distinct from the card's index it_redcard; the other tests
    // pass 0 for no lock.
    constexpr int RED_CARD = 8;
    EXPECT_FALSE(EV_DoDoor(DDoor::doorRaise, m_Line, player, 0, VDOORSPEED, 10, RED_CARD));
    EXPECT_FALSE(EV_DoDoor(DDoor::doorRaise, m_Line, Stand(64, 64), 0, VDOORSPEED, 10, RED_CARD));
    EXPECT_EQ(CountOf<DDoor>(), 0);
    m_Player.cards[it_redcard] = true;
    EXPECT_TRUE(EV_DoDoor(DDoor::doorRaise, m_Line, player, 0, VDOORSPEED, 10, RED_CARD));
    EXPECT_EQ(CountOf<DDoor>(), 1);
}

TEST_F(DoorTest, ACloseWaitOpenDoorClosesWaitsAndReturnsToWhereItWas)
{
    m_Door->ceilingheight = MU(100);
    ASSERT_TRUE(EV_DoDoor(DDoor::doorCloseWaitOpen, nullptr, nullptr, DOOR_TAG, MU(10), 20, 0));
    // 100 units at 10 a tic, plus the tic that notices the floor. The way back takes as long and
    // stops at 100, not at DOOR_TOP.
    EXPECT_EQ(TicsUntilDirection(DDoor::WAITING, 100), 11);
    EXPECT_EQ(m_Door->ceilingheight, 0);
    EXPECT_EQ(TicsUntilDirection(DDoor::OPENING, 100), 20);
    EXPECT_EQ(TicsUntil([&] { return m_Door->ceilingdata == nullptr; }, 100), 11);
    EXPECT_EQ(m_Door->ceilingheight, MU(100));
}

TEST_F(DoorTest, SectorSpecialDoorsWaitTheirTimeAndClearTheSpecial)
{
    m_Door->ceilingheight = DOOR_TOP;
    P_SpawnDoorCloseIn30(m_Door);
    EXPECT_EQ(m_Door->special, 0);
    // Waits are counted in tics, 35 to the second: 30 seconds are 1050 tics, and the five minutes
    // below are 10500, so the limits must be larger.
    EXPECT_EQ(TicsUntilDirection(DDoor::CLOSING, 2000), 30 * 35);
    EXPECT_EQ(TicsUntil([&] { return m_Door->ceilingdata == nullptr; }, 100), 63);

    // The first spawner cleared the special, so it is set again to show that the second clears it
    // too. The door is shut by now, which the 63 tics of opening below rely on.
    m_Door->special = 10;
    P_SpawnDoorRaiseIn5Mins(m_Door);
    EXPECT_EQ(m_Door->special, 0);
    EXPECT_EQ(TicsUntilDirection(DDoor::OPENING, 20000), 5 * 60 * 35);
    // Once its wait is over the door has become an ordinary raise door, so it goes on to wait
    // VDOORWAIT and close.
    EXPECT_EQ(DoorOf()->m_Type, DDoor::doorRaise);
    EXPECT_EQ(TicsUntilDirection(DDoor::WAITING, 100), 63);
    EXPECT_EQ(m_Door->ceilingheight, DOOR_TOP);
    EXPECT_EQ(TicsUntilDirection(DDoor::CLOSING, 200), VDOORWAIT);
}

TEST_F(DoorTest, AWaitOfZeroEndsAtOnce)
{
    // Already at its top, the door needs one tic to notice that and one to end the wait. A
    // countdown lowered first and then compared with zero would step from 0 to -1 and miss the
    // end.
    m_Door->ceilingheight = DOOR_TOP;
    ASSERT_TRUE(EV_DoDoor(DDoor::doorRaise, nullptr, nullptr, DOOR_TAG, VDOORSPEED, 0, 0));
    EXPECT_EQ(TicsUntilDirection(DDoor::WAITING, 10), 1);
    EXPECT_EQ(TicsUntilDirection(DDoor::CLOSING, 10), 1);
}
} // namespace
