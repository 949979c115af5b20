// Bounding boxes: the cleared state, growth by added points, and the object wrapper with its
// class record.
#include <gtest/gtest.h>

#include <climits>

#include "m_bbox.h"

namespace
{
// Taking the array by reference keeps its length in the type, so an array of another size does not
// compile.
void ExpectBox(const fixed_t (&box)[BOXCOUNT], fixed_t top, fixed_t bottom, fixed_t left,
               fixed_t right)
{
    EXPECT_EQ(box[BOXTOP], top);
    EXPECT_EQ(box[BOXBOTTOM], bottom);
    EXPECT_EQ(box[BOXLEFT], left);
    EXPECT_EQ(box[BOXRIGHT], right);
}

TEST(BoundingBoxTest, ClearedBoxIsEmptyAndOnePointMakesItZeroSized)
{
    // Distinct values in every slot show that clearing writes all four edges.
    fixed_t box[BOXCOUNT] = {1, 2, 3, 4};
    M_ClearBox(box);
    // The cleared box is inside out: top and right hold the lowest value, bottom and left the
    // highest. The first point therefore replaces both edges of each axis, which works only if
    // each edge is tested on its own.
    ExpectBox(box, INT_MIN, INT_MAX, INT_MAX, INT_MIN);
    M_AddToBox(box, 5 * FRACUNIT, -7 * FRACUNIT);
    ExpectBox(box, -7 * FRACUNIT, -7 * FRACUNIT, 5 * FRACUNIT, 5 * FRACUNIT);
}

TEST(BoundingBoxTest, GrowsOnlyToTakeInNewPoints)
{
    fixed_t box[BOXCOUNT];
    M_ClearBox(box);
    M_AddToBox(box, 0, 0);
    M_AddToBox(box, 10, -20);
    M_AddToBox(box, -30, 40);
    M_AddToBox(box, 5, 5);
    // The highest y is 40, the lowest -20, and x runs from -30 to 10. The point (5, 5) lies inside
    // and moves nothing.
    ExpectBox(box, 40, -20, -30, 10);
    // The extreme coordinates are points like any other.
    M_AddToBox(box, INT_MIN, INT_MAX);
    M_AddToBox(box, INT_MAX, INT_MIN);
    ExpectBox(box, INT_MAX, INT_MIN, INT_MIN, INT_MAX);
}

TEST(BoundingBoxTest, ObjectStartsClearedAndGrowsLikeTheArray)
{
    DBoundingBox object;
    // The constructor clears the box, so no ClearBox call is needed before the first point.
    ExpectBox(object.m_Box, INT_MIN, INT_MAX, INT_MAX, INT_MIN);
    object.AddToBox(3, 4);
    object.AddToBox(-1, 9);
    ExpectBox(object.m_Box, 9, 4, -1, 3);
    object.ClearBox();
    ExpectBox(object.m_Box, INT_MIN, INT_MAX, INT_MAX, INT_MIN);

    EXPECT_STREQ(object.GetClass()->Name, "DBoundingBox");
    EXPECT_EQ(object.GetClass()->ParentType, &DObject::StaticType);
    EXPECT_TRUE(object.IsKindOf(&DObject::StaticType));
}
} // namespace
