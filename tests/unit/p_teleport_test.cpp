// Teleporters on a built map, walked through by a scripted player: fog at both ends, the
// standstill, destinations on the floor or at their own height, telefrags, lines crossed from
// the back, missiles, silent teleports keeping height and turning speed, and line teleports.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "damage_calls.h"
#include "g_level.h"
#include "info.h"
#include "level_fixtures.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_teleport.h"
#include "special_fixtures.h"

namespace
{
// Two lanes. The south one crosses a teleport line (tag 5) at x 512 toward a destination in a
// raised room; a hall beyond has room for a destination standing high. The north one crosses a
// line teleport (tag 6) at x 512 to a line at x 1280 between floors of 0 and 16.
const char* const TELEPORTS = "map MAP01\n" LF_DEFAULT_LOOKS "sector start rect=0,0,512,256\n"
                              "sector pads rect=512,0,768,256\n"
                              "line 512,0 512,256 front=start special=97 tag=5\n"
                              "sector arrival rect=1024,0,1280,256 floor=32 ceiling=160\n"
                              "sector hall rect=1536,0,1792,256 ceiling=256\n"
                              "sector portal rect=0,512,512,768\n"
                              "sector beyond rect=512,512,768,768\n"
                              "line 512,512 512,768 front=portal special=243 tag=6\n"
                              "sector exitwest rect=1024,512,1280,768\n"
                              "sector exiteast rect=1280,512,1536,768 floor=16\n"
                              "line 1280,512 1280,768 tag=6\n";

// DEST_TID must equal the tag of the south lane's line. No line carries HIGH_TID, so that
// destination is reached only by calling EV_Teleport directly.
constexpr int DEST_TID = 5, HIGH_TID = 8;
// The middle of the arrival sector, whose floor in the map text must agree with ARRIVAL_FLOOR.
constexpr int DEST_X = 1152, DEST_Y = 128, ARRIVAL_FLOOR = 32;
constexpr int HIGH_X = 1664, HIGH_Y = 128, HIGH_Z = 48;
constexpr int32_t T_ZOMBIEMAN = 1;
constexpr double NEAR = 1.0 / 8;

// A double holds every fixed_t exactly, so the fraction survives for comparisons with a tolerance.
double Units(fixed_t value)
{
    return double(value) / FRACUNIT;
}

class TeleportTest : public SpecialTest
{
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        Load(TELEPORTS);
        // This destination is placed on its floor, the next one at an explicit height; the tests
        // depend on that difference.
        m_Destination = Destination(MT_TELEPORTMAN, DEST_X, DEST_Y, ONFLOORZ, DEST_TID, 90);
        Destination(MT_TELEPORTMAN2, HIGH_X, HIGH_Y, MU(HIGH_Z), HIGH_TID, 180);
    }

    static AActor* Destination(int32_t type, int x, int y, fixed_t z, int tid, int angle)
    {
        auto* destination = new AActor(MU(x), MU(y), z, type);
        destination->angle = Degrees(angle);
        destination->tid = uint16_t(tid);
        // The tid has to be set before this call, which enters the actor under it.
        destination->AddToHash();
        return destination;
    }

    // The order matters to the caller, which takes the first fog as the departure and the second
    // as the arrival.
    static std::vector<AActor*> Fogs() { return LF_ActorsOfType(MT_TFOG); }

    AActor* m_Destination = nullptr;
};

TEST_F(TeleportTest, APlayerWalkingOverTheLineArrivesFacingTheDestinationWithFogAtBothEnds)
{
    player_t& player = AddPlayer(480, 128);
    AActor* body = player.mo.get();
    // Some momentum is given so that finding it 0 afterwards means the teleport stopped the body.
    body->momx = 5 * FRACUNIT;
    ASSERT_TRUE(WalkTo(body, 560, 128));
    EXPECT_EQ(body->x, MU(DEST_X));
    EXPECT_EQ(body->y, MU(DEST_Y));
    EXPECT_EQ(body->z, MU(ARRIVAL_FLOOR)) << "on the floor of the destination's sector";
    EXPECT_EQ(body->angle, Degrees(90));
    EXPECT_EQ(body->momx, 0);
    EXPECT_EQ(body->reactiontime, 18);
    EXPECT_EQ(player.viewz, body->z + VIEWHEIGHT);
    const std::vector<AActor*> fogs = Fogs();
    ASSERT_EQ(fogs.size(), 2u);
    // The tolerance is wider here because the body is caught somewhere around the line, not
    // exactly on it.
    EXPECT_NEAR(Units(fogs[0]->x), 512, 4) << "where it crossed";
    EXPECT_NEAR(Units(fogs[0]->y), 128, NEAR);
    EXPECT_NEAR(Units(fogs[1]->x), DEST_X, NEAR);
    // The destination faces 90 degrees, which is north, so the offset goes wholly into y: 128 + 20
    // = 148.
    EXPECT_NEAR(Units(fogs[1]->y), DEST_Y + 20, NEAR) << "20 units in front of the destination";
    EXPECT_EQ(fogs[1]->z, body->z);
    EXPECT_NE(LineAt(512, 0, 512, 256)->special, 0) << "repeatable";
}

// The line's front is the start sector to the west. Walking from 560 to 480 crosses it from the
// back, so the body simply ends where it walked.
TEST_F(TeleportTest, WalkingBackOverTheLineTeleportsNobody)
{
    player_t& player = AddPlayer(560, 128);
    ASSERT_TRUE(WalkTo(player.mo.get(), 480, 128));
    EXPECT_EQ(player.mo->x, MU(480));
    EXPECT_TRUE(Fogs().empty());
}

TEST_F(TeleportTest, APlayerTelefragsWhatStandsThereAndAMonsterIsRefused)
{
    // No level flag is set, and under that condition the monster is refused further down.
    LevelState.flags = 0;
    AActor* victim = AddMonster(DEST_X, DEST_Y, T_ZOMBIEMAN);
    player_t& player = AddPlayer(480, 128);
    AActor* body = player.mo.get();
    ASSERT_TRUE(WalkTo(body, 560, 128));
    EXPECT_EQ(body->x, MU(DEST_X));
    // The player is both inflictor and source of the damage.
    EXPECT_EQ(DamageCalls, (std::vector<DamageCall>{{victim, body, body, 10000, MOD_TELEFRAG, 0}}));

    // Emptied so that the last check sees only what the monster's attempt causes.
    DamageCalls.clear();
    AActor* monster = AddMonster(100, 128, T_ZOMBIEMAN);
    EXPECT_FALSE(EV_Teleport(DEST_TID, monster));
    EXPECT_EQ(monster->x, MU(100)) << "the player stands there now";
    EXPECT_TRUE(DamageCalls.empty());
}

TEST_F(TeleportTest, AHighDestinationKeepsItsHeightAndMissilesNeverTeleport)
{
    AActor* monster = AddMonster(100, 128, T_ZOMBIEMAN);
    monster->momx = 3 * FRACUNIT;
    ASSERT_TRUE(EV_Teleport(HIGH_TID, monster));
    // The height of 48 is kept, not replaced by the floor's.
    EXPECT_EQ(monster->z, MU(HIGH_Z));
    EXPECT_EQ(monster->angle, Degrees(180));
    EXPECT_EQ(monster->momx, 0);
    EXPECT_NE(monster->reactiontime, 18) << "only players stand still";

    AActor* rocket = AddMonster(100, 64, MT_ROCKET);
    EXPECT_FALSE(EV_Teleport(DEST_TID, rocket));
    EXPECT_FALSE(EV_Teleport(DEST_TID + 100, AddMonster(200, 64, T_ZOMBIEMAN))) << "no destination";
}

// A silent teleport carries the movement over and turns it, where the ordinary one stops the body.
// The height above the floor is carried too: 20 above the start floor becomes 32 + 20 = 52.
TEST_F(TeleportTest, ASilentTeleportKeepsTheHeightAboveTheFloorAndTurnsWithTheLine)
{
    line_t* line = LineAt(512, 0, 512, 256);
    // The line's direction is computed and not assumed. Were it south, the turn would be 270 - 90
    // + 90 = 270 degrees, and 8 units of momentum east would become 8 south.
    const angle_t lineAngle = R_PointToAngle(0, 0, line->dx, line->dy);
    AActor* monster = AddMonster(100, 128, T_ZOMBIEMAN);
    monster->z = monster->floorz + MU(20);
    monster->angle = 0;
    monster->momx = 8 * FRACUNIT;
    monster->momz = FRACUNIT;
    ASSERT_TRUE(EV_SilentTeleport(DEST_TID, line, monster));
    EXPECT_EQ(monster->z, MU(ARRIVAL_FLOOR + 20));
    // Turned by the line's direction less the destination's, plus a quarter.
    const angle_t turn = lineAngle - Degrees(90) + ANG90;
    EXPECT_EQ(monster->angle, turn);
    // A full circle is 2^32 angle units, so ANG90 gives a quarter of 2 pi.
    const double radians = double(turn) / 4294967296.0 * 2 * M_PI;
    EXPECT_NEAR(Units(monster->momx), 8 * std::cos(radians), NEAR);
    EXPECT_NEAR(Units(monster->momy), 8 * std::sin(radians), NEAR);
    EXPECT_EQ(monster->momz, FRACUNIT);
    EXPECT_TRUE(Fogs().empty());
    EXPECT_FALSE(EV_SilentTeleport(DEST_TID, nullptr, monster)) << "no line";
}

TEST_F(TeleportTest, ASilentTeleportLeavesTheViewsLandingAlone)
{
    player_t& player = AddPlayer(100, 128);
    // A value that does not arise from standing still, so a reset by the teleport would show.
    player.deltaviewheight = 3;
    ASSERT_TRUE(EV_SilentTeleport(DEST_TID, LineAt(512, 0, 512, 256), player.mo.get()));
    EXPECT_EQ(player.deltaviewheight, 3);
    EXPECT_EQ(player.viewz, player.mo->z + player.viewheight);
}

// Where along the line the point is, from its first vertex, as a fraction.
double Along(const line_t& line, double y)
{
    // Only y is used, so the line must not be horizontal. For a line from 512 to 768, y 544 gives
    // 32 / 256 = 0.125; with the vertices swapped it gives 0.875.
    return (y - Units(line.v1->y)) / Units(line.dy);
}

TEST_F(TeleportTest, ALineTeleportMapsTheCrossingPointOntoTheOtherLineFromItsOtherEnd)
{
    line_t* source = LineAt(512, 512, 512, 768);
    const line_t* exit = LineAt(1280, 512, 1280, 768);
    for (const bool reverse : {false, true})
    {
        SCOPED_TRACE(reverse ? "reversed" : "straight");
        AActor* monster = AddMonster(500, 544, T_ZOMBIEMAN);
        monster->momx = 4 * FRACUNIT;
        const double pos = Along(*source, 544);
        ASSERT_TRUE(EV_SilentLineTeleport(source, monster, 6, reverse));
        // If both lines run from 512 to 768, y 544 has the fraction 0.125 and arrives at 768 - 32
        // = 736. Reversed, the fraction is 0.875 and the arrival is at 544.
        const double fraction = reverse ? 1 - pos : pos;
        EXPECT_NEAR(Units(monster->y), Units(exit->v2->y) - fraction * Units(exit->dy), 0.01);
        EXPECT_NEAR(Units(monster->x), 1280, 0.01);
        // Whichever way the exit line faces, this picks the side with the higher floor, here the
        // one at 16.
        const bool stepdown = exit->frontsector->floorheight < exit->backsector->floorheight;
        const sector_t* landing = stepdown ? exit->backsector : exit->frontsector;
        EXPECT_EQ(monster->z, landing->floorheight);
        // The turn is the difference between the lines' directions, plus half a circle unless
        // reversed. It is compared with the angle itself, which fits a monster that started at
        // angle 0.
        const angle_t turn = R_PointToAngle(0, 0, exit->dx, exit->dy) -
                             R_PointToAngle(0, 0, source->dx, source->dy) + (reverse ? 0 : ANG180);
        EXPECT_EQ(monster->angle, turn);
        // Removed so that the second pass runs without the first monster.
        monster->Destroy();
    }
}

TEST_F(TeleportTest, APlayerCrossingALineTeleportNearItsFirstEndArrivesNearTheOthersSecondEnd)
{
    line_t* source = LineAt(512, 512, 512, 768);
    const line_t* exit = LineAt(1280, 512, 1280, 768);
    // Which vertex lies south depends on the loaded line, so the start is chosen 32 units from the
    // first one: 512 + 32 = 544 or 768 - 32 = 736.
    const bool firstEndSouth = source->v1->y == MU(512);
    const int y = firstEndSouth ? 544 : 736;
    player_t& player = AddPlayer(480, y);
    ASSERT_TRUE(WalkTo(player.mo.get(), 560, y));
    // The distance is taken without a sign because the exit line may run either way.
    const double arrivedFromSecondEnd = std::abs(Units(player.mo->y) - Units(exit->v2->y));
    EXPECT_NEAR(arrivedFromSecondEnd, 32, 0.01);
    EXPECT_NEAR(Units(player.mo->x), 1280, 0.01);
    EXPECT_TRUE(Fogs().empty()) << "silent";
    EXPECT_FALSE(EV_SilentLineTeleport(source, player.mo.get(), 99, false)) << "no such line";
}
} // namespace
