// Moving ceilings on built maps: every target rule and its sentinels, crushers slow and fast,
// with and without crunch, stopped and resumed by tag, manual ceilings and changes on arrival.
#include <gtest/gtest.h>

#include <vector>

#include "damage_calls.h"
#include "dobject.h"
#include "dthinker.h"
#include "g_level.h"
#include "mover_fixtures.h"
#include "p_ceiling.h"
#include "p_setup.h"
#include "r_data.h"

namespace
{
// A hall with three neighbours; the east room's walls are 32 units high, the others' 128. The
// line to the south room has the hall behind it.
const char* const HALL =
    "map MAP01\n"
    "default floorflat=FLOORGRY ceilflat=CEILGREY wall=WALLBRIK\n"
    "sector hall rect=0,0,256,256 floor=0 ceiling=128 tag=1\n"
    "sector south rect=0,-256,256,0 floor=16 ceiling=192\n"
    "sector north rect=0,256,256,512 floor=-8 ceiling=100\n"
    "sector east rect=256,0,512,256 floor=40 ceiling=160 wall=STEPEDGE ceilflat=FLOORBLU "
    "special=7\n"
    "sector lonely rect=1024,1024,1280,1280 tag=2\n"
    "line 0,0 256,0 front=south\n";

// The order is that of the sector lines in HALL, since the values are used as sector numbers. A
// sector added there needs its name at the same place here.
enum
{
    HALL_SECTOR,
    SOUTH,
    NORTH,
    EAST,
    LONELY,
};

constexpr int HALL_TAG = 1, LONELY_TAG = 2;
constexpr fixed_t SPEED = MU(2);

struct TargetCase
{
    const char* name;
    DCeiling::ECeiling type;
    int tag;
    // A distance for the types that move by a value, but the height itself for ceilMoveToValue:
    // MU(100) there means a ceiling at 100.
    fixed_t height;
    bool crush;
    // What EV_DoCeiling returns, which is also whether the sector gets a mover.
    bool created;
    int direction;
    fixed_t bottom, top; // the one the direction heads for, and a crusher's top
    // The speed the ceiling ends up with. The instant types replace the one passed in by the whole
    // distance, so 8 units are done at 8 a tic.
    fixed_t speed;
    // Not the same as crush: "lower by value" asks for crushing and does not get it, because its
    // type is no crusher.
    bool crushes;
};

using C = DCeiling;

// The hall starts with its ceiling at 128. Its neighbours' floors are at 16, -8 and 40 and their
// ceilings at 192, 100 and 160, so the highest floor is 40, the nearest ceiling above 160 and the
// nearest below 100. By texture it moves 32 units, to 160 or 96. Crushers stop 8 above the floor.
// The type alone sets the direction, even when the target lies the other way. A sector without
// neighbours keeps its own 128 as target.
const TargetCase TARGET_CASES[] = {
    {"lower by value", C::ceilLowerByValue, HALL_TAG, MU(8), true, true, -1, MU(120), 0, SPEED,
     false},
    {"raise by value", C::ceilRaiseByValue, HALL_TAG, MU(8), false, true, 1, 0, MU(136), SPEED,
     false},
    {"move down to a value", C::ceilMoveToValue, HALL_TAG, MU(100), false, true, -1, MU(100), 0,
     SPEED, false},
    {"move up to a value", C::ceilMoveToValue, HALL_TAG, MU(200), false, true, 1, 0, MU(200), SPEED,
     false},
    {"lower to the highest floor", C::ceilLowerToHighestFloor, HALL_TAG, 0, false, true, -1, MU(40),
     0, SPEED, false},
    {"lower instantly", C::ceilLowerInstant, HALL_TAG, MU(8), false, true, -1, MU(120), 0, MU(8),
     false},
    {"raise instantly", C::ceilRaiseInstant, HALL_TAG, MU(8), false, true, 1, 0, MU(136), MU(8),
     false},
    {"crush and raise", C::ceilCrushAndRaise, HALL_TAG, 0, true, true, -1, MU(8), MU(128), SPEED,
     true},
    {"lower and crush", C::ceilLowerAndCrush, HALL_TAG, 0, true, true, -1, MU(8), 0, SPEED, true},
    {"crush, raise and stay, asked not to crush", C::ceilCrushRaiseAndStay, HALL_TAG, 0, false,
     true, -1, MU(8), MU(128), SPEED, false},
    {"raise to nearest", C::ceilRaiseToNearest, HALL_TAG, 0, false, true, 1, 0, MU(160), SPEED,
     false},
    {"lower to lowest", C::ceilLowerToLowest, HALL_TAG, 0, false, true, -1, MU(100), 0, SPEED,
     false},
    {"lower to the floor", C::ceilLowerToFloor, HALL_TAG, 0, false, true, -1, 0, 0, SPEED, false},
    {"raise to highest", C::ceilRaiseToHighest, HALL_TAG, 0, false, true, 1, 0, MU(192), SPEED,
     false},
    {"lower to highest, which lies above", C::ceilLowerToHighest, HALL_TAG, 0, false, true, -1,
     MU(192), 0, SPEED, false},
    {"raise to lowest, which lies below", C::ceilRaiseToLowest, HALL_TAG, 0, false, true, 1, 0,
     MU(100), SPEED, false},
    {"lower to nearest", C::ceilLowerToNearest, HALL_TAG, 0, false, true, -1, MU(100), 0, SPEED,
     false},
    {"raise to the highest floor", C::ceilRaiseToHighestFloor, HALL_TAG, 0, false, true, 1, 0,
     MU(40), SPEED, false},
    {"raise to the floor", C::ceilRaiseToFloor, HALL_TAG, 0, false, true, 1, 0, 0, SPEED, false},
    {"raise by the shortest upper texture", C::ceilRaiseByTexture, HALL_TAG, 0, false, true, 1, 0,
     MU(160), SPEED, false},
    {"lower by the shortest upper texture", C::ceilLowerByTexture, HALL_TAG, 0, false, true, -1,
     MU(96), 0, SPEED, false},
    {"a change type has no target", C::genCeilingChg, HALL_TAG, 0, false, false, 0, 0, 0, 0, false},
    {"alone, lower to the highest floor stays", C::ceilLowerToHighestFloor, LONELY_TAG, 0, false,
     true, -1, MU(128), 0, SPEED, false},
    {"alone, lower to lowest stays", C::ceilLowerToLowest, LONELY_TAG, 0, false, true, -1, MU(128),
     0, SPEED, false},
    {"alone, raise to highest stays", C::ceilRaiseToHighest, LONELY_TAG, 0, false, true, 1, 0,
     MU(128), SPEED, false},
    {"alone, raise by texture stays", C::ceilRaiseByTexture, LONELY_TAG, 0, false, true, 1, 0,
     MU(128), SPEED, false},
};

class CeilingTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        Load(HALL);
    }

    static DCeiling* CeilingOf(const sector_t* sector)
    {
        // The cast is unchecked: it holds only while the sector's mover is a ceiling. Without a
        // mover the result is null.
        return static_cast<DCeiling*>(sector->ceilingdata);
    }

    static line_t* LineInto(const sector_t* back)
    {
        // Takes the first line with the sector on its back side, or null if there is none. For the
        // hall, the line that HALL turns to face south makes sure of one.
        for (int32_t i = 0; i < numlines; ++i)
            if (lines[i].backsector == back) return &lines[i];
        return nullptr;
    }
};

TEST_F(CeilingTest, EveryTypeTakesItsTarget)
{
    for (const TargetCase& c : TARGET_CASES)
    {
        SCOPED_TRACE(c.name);
        const sector_t* sector = Sector(c.tag == HALL_TAG ? HALL_SECTOR : LONELY);
        // The two speeds differ so that a mix-up of m_Speed1 and m_Speed2 shows. No tic runs in
        // this test, so the targets are read as they were set and the hall stays at 128 for the
        // next row.
        EXPECT_EQ(EV_DoCeiling(c.type, nullptr, c.tag, SPEED, MU(3), c.height, c.crush, 0, 0),
                  c.created);
        if (c.created)
        {
            const DCeiling* ceiling = CeilingOf(sector);
            ASSERT_NE(ceiling, nullptr);
            EXPECT_EQ(ceiling->m_Direction, c.direction);
            // The bottom is compared only on the way down, while the top is compared in each row
            // and is 0 for a descending ceiling that will not return.
            if (c.direction < 0)
            {
                EXPECT_EQ(ceiling->m_BottomHeight, c.bottom);
            }
            EXPECT_EQ(ceiling->m_TopHeight, c.top);
            EXPECT_EQ(ceiling->m_Speed, c.speed);
            EXPECT_EQ(ceiling->m_Speed1, SPEED);
            EXPECT_EQ(ceiling->m_Speed2, MU(3));
            EXPECT_EQ(ceiling->m_Crush, c.crushes);
            EXPECT_EQ(ceiling->m_Tag, c.tag);
        }
        else
            EXPECT_EQ(sector->ceilingdata, nullptr);
        // A sector that still had a mover would refuse the next row's ceiling.
        ClearThinkers();
    }
}

struct CrusherCase
{
    const char* name;
    fixed_t speed; // both ways
    bool crush;
    // The actor's head is at 56, so the ceiling has 128 - 56 = 72 units to go: 72 tics at 1 a tic,
    // 36 at 2.
    int contact;                 // the tic at whose end the ceiling first meets the actor's head
    // The slow crusher still makes its first pressing move at full speed, 56 to 55, and only then
    // goes on in eighths.
    std::vector<double> heights; // at the ends of that tic and the three after it
    fixed_t pressing;            // the speed while it presses
    size_t hurts;                // in those four tics
};

const CrusherCase CRUSHER_CASES[] = {
    {"a slow crusher slows down to press",
     FRACUNIT,
     true,
     72,
     {56, 55, 54.875, 54.75},
     FRACUNIT / 8,
     1},
    {"a fast crusher presses at its speed", MU(2), true, 36, {56, 54, 52, 50}, MU(2), 1},
    {"a slow crusher without crunch holds above the actor",
     FRACUNIT,
     false,
     72,
     {56, 56, 56, 56},
     FRACUNIT / 8,
     0},
};

TEST_F(CeilingTest, CrushersPressOnWhatStandsBelow)
{
    for (const CrusherCase& c : CRUSHER_CASES)
    {
        SCOPED_TRACE(c.name);
        sector_t* hall = Sector(HALL_SECTOR);
        // Clearing the thinkers does not move a ceiling back, so the height the last row left is
        // reset by hand.
        hall->ceilingheight = MU(128);
        // Each row starts from the same level time, so whatever is timed by it falls on the same
        // tics.
        LevelState.time = 0;
        Stand(128, 128);
        ASSERT_TRUE(EV_DoCeiling(C::ceilCrushAndRaise, nullptr, HALL_TAG, c.speed, c.speed, 0,
                                 c.crush, 0, 0));
        // Stopping one tic short makes the contact tic the first of the four that are traced.
        Tics(c.contact - 1);
        DamageCalls.clear();
        // The trace runs the four tics itself, so the speed and the damage calls have to be
        // checked after it.
        EXPECT_EQ(CeilingTrace(hall, 4), c.heights);
        EXPECT_EQ(CeilingOf(hall)->m_Speed, c.pressing);
        EXPECT_EQ(DamageCalls.size(), c.hurts);
        ClearThinkers();
    }
}

TEST_F(CeilingTest, ASlowCrusherKeepsItsSlowSpeedDownThenReturnsAndComesBackAtItsOwn)
{
    sector_t* hall = Sector(HALL_SECTOR);
    Stand(128, 128);
    ASSERT_TRUE(
        EV_DoCeiling(C::ceilCrushAndRaise, nullptr, HALL_TAG, FRACUNIT, FRACUNIT, 0, true, 0, 0));
    const DCeiling* crusher = CeilingOf(hall);
    // 72 tics to the actor's head, then 47 units at 1/8 and the arrival.
    EXPECT_EQ(TicsUntil([&] { return crusher->m_Direction == 1; }, 1000), 72 + 1 + 376 + 1);
    // From 55 down to 8 are 47 units, and at 1/8 a tic that takes 47 * 8 = 376 tics.
    EXPECT_EQ(hall->ceilingheight, MU(8));
    // The slow speed ends with the downward stroke. If it were kept, the way up would take eight
    // times as long.
    EXPECT_EQ(crusher->m_Speed, FRACUNIT);
    // 120 units at 1 a tic, and one more tic in which the arrival turns it round.
    EXPECT_EQ(TicsUntil([&] { return crusher->m_Direction == -1; }, 1000), 121);
    EXPECT_EQ(hall->ceilingheight, MU(128));
    EXPECT_EQ(crusher->m_Speed, FRACUNIT);
}

TEST_F(CeilingTest, AStoppedCrusherResumesWhenTriggeredAgain)
{
    sector_t* hall = Sector(HALL_SECTOR);
    ASSERT_TRUE(EV_DoCeiling(C::ceilCrushAndRaise, nullptr, HALL_TAG, MU(4), MU(4), 0, true, 0, 0));
    // Three tics at 4 bring the ceiling from 128 to 116, where the stop has to hold it.
    Tics(3);
    EXPECT_TRUE(EV_CeilingCrushStop(HALL_TAG));
    EXPECT_FALSE(EV_CeilingCrushStop(HALL_TAG)) << "nothing left moving";
    EXPECT_EQ(CeilingTrace(hall, 3), (std::vector<double>{116, 116, 116}));
    EXPECT_FALSE(EV_DoCeiling(C::ceilCrushAndRaise, nullptr, HALL_TAG, MU(4), MU(4), 0, true, 0, 0))
        << "resuming is not creating";
    EXPECT_EQ(CountOf<DCeiling>(), 1);
    // It goes on downwards from 116, so the direction it had before the stop was kept.
    EXPECT_EQ(CeilingTrace(hall, 2), (std::vector<double>{112, 108}));

    // Only a crush-and-raise trigger resumes.
    EV_CeilingCrushStop(HALL_TAG);
    // The stopped crusher still holds the sector, so this trigger neither starts a ceiling of its
    // own nor wakes the old one. A direction of 0 means stopped.
    EV_DoCeiling(C::ceilLowerAndCrush, nullptr, HALL_TAG, MU(4), MU(4), 0, true, 0, 0);
    EXPECT_EQ(CeilingOf(hall)->m_Direction, 0);
}

TEST_F(CeilingTest, AManualCeilingMovesTheSectorBehindItsLineAndIsFoundByItsNumber)
{
    line_t* line = LineInto(Sector(HALL_SECTOR));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(EV_DoCeiling(C::ceilCrushAndRaise, line, 0, MU(4), MU(4), 0, true, 0, 0));
    DCeiling* crusher = CeilingOf(Sector(HALL_SECTOR));
    ASSERT_NE(crusher, nullptr);
    // A manual ceiling is filed under its sector's number with a high bit set, which keeps sector
    // numbers apart from ordinary small tags. The hall is sector 0, so only the bit remains.
    EXPECT_EQ(crusher->m_Tag, HALL_SECTOR | 0x1000000);
    // Stops the crusher by hand. The direction must be saved before it is cleared, since resuming
    // takes it back from m_OldDirection.
    crusher->m_OldDirection = crusher->m_Direction;
    crusher->m_Direction = 0;
    EXPECT_TRUE(EV_DoCeiling(C::ceilLowerByValue, line, 0, MU(4), MU(4), MU(8), false, 0, 0))
        << "a manual ceiling succeeds even where one moves";
    EXPECT_EQ(crusher->m_Direction, -1) << "any manual trigger resumes it";
    EXPECT_EQ(CountOf<DCeiling>(), 1);
    // Tag 0 stands for the sector behind the line, so without a line nothing is moved.
    EXPECT_FALSE(EV_DoCeiling(C::ceilLowerByValue, nullptr, 0, MU(4), MU(4), MU(8), false, 0, 0));
}

TEST_F(CeilingTest, ChangingCeilingsTakeTheirModelsTextureAndSpecialOnArrival)
{
    sector_t* hall = Sector(HALL_SECTOR);
    const int16_t own = hall->ceilingpic;
    const int16_t blue = int16_t(R_FlatNumForName("FLOORBLU"));
    struct ChangeCase
    {
        const char* name;
        // The low bits choose what happens to the special: 1 clears it, 2 takes the model's, 3
        // leaves it. The model here is the sector whose ceiling is at the target height, the east
        // room at 160.
        int change;
        int16_t texture;
        int16_t special;
    } cases[] = {
        {"special cleared", CHANGE_NUMERIC_MODEL | 1, blue, 0},
        {"special taken", CHANGE_NUMERIC_MODEL | 2, blue, Sector(EAST)->special},
        {"texture only", CHANGE_NUMERIC_MODEL | 3, blue, 0x40},
        {"none", 0, own, 0x40},
    };
    for (const ChangeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        hall->ceilingheight = MU(128);
        hall->ceilingpic = own;
        // Neither 0 nor the east room's 7, so that kept, cleared and taken specials can be told
        // apart.
        hall->special = 0x40;
        // The east room's ceiling is at the target.
        ASSERT_TRUE(EV_DoCeiling(C::ceilRaiseToNearest, nullptr, HALL_TAG, MU(64), 0, 0, false, 0,
                                 c.change));
        // Creating the ceiling must not change the texture yet; that waits for the arrival.
        EXPECT_EQ(hall->ceilingpic, own);
        // At 64 a tic the first move would reach 192, so the ceiling is held at 160 and two tics
        // are enough.
        Tics(2);
        EXPECT_EQ(hall->ceilingheight, MU(160));
        EXPECT_EQ(hall->ceilingpic, c.texture);
        EXPECT_EQ(hall->special, c.special);
        // The mover has removed itself on arrival, which leaves the sector free for the next row.
        EXPECT_EQ(hall->ceilingdata, nullptr);
    }
}
} // namespace
