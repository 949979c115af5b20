// The item table: which rows can be given out, the two searches, and the rows other modules
// address by kind and index.
#include <gtest/gtest.h>

#include <climits>

#include "d_items.h"

namespace
{
// The table is set up again before each test, because one test sets the global numitems to 0 and
// the others must not depend on the order they run in.
class ItemTableTest : public ::testing::Test
{
protected:
    void SetUp() override { D_InitItems(); }
};

TEST_F(ItemTableTest, OnlyRowsOneToThirtyOneCanBeGiven)
{
    // The count includes the empty row 0, which GetItem refuses, so valid indexes run from 1 to
    // numitems - 1, here 31.
    EXPECT_EQ(numitems, 32);
    for (int index : {INT_MIN, -1, 0, 32, 33, INT_MAX})
        EXPECT_EQ(GetItem(index), nullptr) << index;
    const gitem_t* gold = GetItem(31);
    ASSERT_NE(gold, nullptr);
    EXPECT_STREQ(gold->classname, "gold_flag");
    EXPECT_STREQ(gold->pickup_name, "Gold Flag");
    EXPECT_EQ(gold->flags, IT_FLAG);
    EXPECT_EQ(gold->offset, 2);
}

TEST_F(ItemTableTest, SearchesIgnoreLetterCase)
{
    struct Case
    {
        const char* name;
        bool byClass;
        int row;
    };
    const Case cases[] = {
        {"basic armor", false, 1},
        {"BFG9000", false, 12},
        {"light amplification visor", false, 22},
        {"WEAPON_BFG", true, 12},
        {"item_armor_basic", true, 1},
        {"Red_Flag", true, 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const gitem_t* found = c.byClass ? FindItemByClassname(c.name) : FindItem(c.name);
        // Pointers are compared, so a search has to return the table's own row and not an equal
        // copy.
        EXPECT_EQ(found, GetItem(c.row));
    }
}

TEST_F(ItemTableTest, EmptyNameFindsTheEmptyRowAndUnknownNamesNothing)
{
    for (const gitem_t* row : {FindItemByClassname(""), FindItem("")})
    {
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->classname, "");
        EXPECT_EQ(row->flags, 0);
        // GetItem returns null for 0, so the place of the empty row is shown through its
        // neighbour: one past it must be row 1.
        EXPECT_EQ(row + 1, GetItem(1)) << "the empty row is row 0";
    }
    // The whole name has to match; "Basic" is only the start of "Basic Armor".
    EXPECT_EQ(FindItem("Basic"), nullptr);
    EXPECT_EQ(FindItem("item_armor_basic"), nullptr) << "class names are not pickup names";
    EXPECT_EQ(FindItemByClassname("Basic Armor"), nullptr);
    EXPECT_EQ(FindItem(nullptr), nullptr);
    EXPECT_EQ(FindItemByClassname(nullptr), nullptr);
}

TEST_F(ItemTableTest, SearchesCoverOnlyTheRowsInUse)
{
    // numitems bounds both searches and GetItem. At 0 even the empty row is not found, and
    // D_InitItems has to restore the count before names are found again.
    numitems = 0;
    EXPECT_EQ(FindItem("Basic Armor"), nullptr);
    EXPECT_EQ(FindItemByClassname(""), nullptr);
    EXPECT_EQ(GetItem(1), nullptr);
    D_InitItems();
    EXPECT_NE(FindItem("Basic Armor"), nullptr);
}

// Give, the armour constants and the flags go by kind and index, so those must match.
TEST_F(ItemTableTest, RowsCarryTheirKindIndexAndQuantity)
{
    struct Case
    {
        int row;
        uint8_t flags;
        uint8_t offset;
        int16_t quantity;
        const char* pickup;
    };
    // The offset is the index within the kind and cannot be worked out from the row number. The
    // keys do run in step, row 23 with 0 and row 28 with 5, but the Chainsaw in row 5 has 7 and
    // Mega Armor comes before Armor Bonus with the higher index. Moving a row or changing its
    // offset therefore breaks code that addresses items by kind and index.
    const Case cases[] = {
        {2, IT_ARMOR, 2, 0, "Mega Armor"},
        {3, IT_ARMOR, 1, 0, "Armor Bonus"},
        {4, IT_WEAPON, 0, 0, "Fist"},
        {5, IT_WEAPON, 7, 0, "Chainsaw"},
        {8, IT_WEAPON, 8, 0, "Super Shotgun"},
        {13, IT_AMMO, 0, 1, "Bullets"},
        {16, IT_AMMO, 3, 1, "Rockets"},
        {17, IT_POWERUP, 0, 0, "Invulnerability"},
        {20, IT_POWERUP, 3, 0, "Radiation Suit"},
        {23, IT_KEY, 0, 0, "Blue Keycard"},
        {28, IT_KEY, 5, 0, "Red Skull Key"},
        {29, IT_FLAG, 0, 0, "Blue Flag"},
    };
    for (const Case& c : cases)
    {
        const gitem_t* item = GetItem(c.row);
        // Stops the test at a missing row, since the checks below read through the pointer.
        ASSERT_NE(item, nullptr) << c.row;
        EXPECT_EQ(item->flags, c.flags) << c.row;
        EXPECT_EQ(item->offset, c.offset) << c.row;
        EXPECT_EQ(item->quantity, c.quantity) << c.row;
        EXPECT_STREQ(item->pickup_name, c.pickup) << c.row;
    }
}
} // namespace
