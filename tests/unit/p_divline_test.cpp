// Divided lines: the side of a point, including points on the line and a fraction of a unit off
// a long one, and where a trace meets a line.
#include <gtest/gtest.h>

#include "p_divline.h"

namespace
{
// Checks two functions against tables of cases, with no state shared between the tests.
// P_PointOnDivlineSide gives 1 for a point left of the line's direction and 0 for one to the
// right, and P_InterceptVector gives a crossing as a fixed-point fraction of the trace.
constexpr fixed_t U = FRACUNIT;

TEST(DivlineTest, SideOfAPoint)
{
    struct Case
    {
        const char* name;
        divline_t line;
        fixed_t x, y;
        int side;
    };
    // On the line itself the answer follows the line's direction: 1 for north, west and this
    // diagonal, 0 for south and east. The long line has risen U / 2 at x 500, so the last two
    // points lie just above and just below it.
    const Case cases[] = {
        {"north-going, point to the west", {0, 0, 0, U}, -U, 5 * U, 1},
        {"north-going, point to the east", {0, 0, 0, U}, U, 5 * U, 0},
        {"north-going, point on it", {0, 0, 0, U}, 0, 5 * U, 1},
        {"south-going, point on it", {0, 0, 0, -U}, 0, 5 * U, 0},
        {"east-going, point to the north", {0, 0, U, 0}, 5 * U, U, 1},
        {"east-going, point to the south", {0, 0, U, 0}, 5 * U, -U, 0},
        {"east-going, point on it", {0, 0, U, 0}, 5 * U, 0, 0},
        {"west-going, point on it", {0, 0, -U, 0}, 5 * U, 0, 1},
        {"diagonal, point to the left", {0, 0, U, U}, 0, U, 1},
        {"diagonal, point to the right", {0, 0, U, U}, U, 0, 0},
        {"diagonal, point on it", {0, 0, U, U}, 2 * U, 2 * U, 1},
        {"diagonal, left behind the start (signs differ)", {0, 0, U, U}, -3 * U, U, 1},
        {"diagonal, right behind the start (signs differ)", {0, 0, U, U}, U, -3 * U, 0},
        {"long line, 1/256 unit to the left", {0, 0, 1000 * U, U}, 500 * U, U / 2 + 256, 1},
        {"long line, 1/256 unit to the right", {0, 0, 1000 * U, U}, 500 * U, U / 2 - 256, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P_PointOnDivlineSide(c.x, c.y, c.line), c.side) << c.name;
}

TEST(DivlineTest, FractionWhereATraceMeetsALine)
{
    const divline_t trace = {0, 0, 100 * U, 0};
    struct Case
    {
        const char* name;
        divline_t line;
        fixed_t frac;
    };
    // The fraction is measured along the trace, not the line: the second line is crossed at its
    // own middle, yet at 25 of the trace's 100 units. Crossings behind the start stay negative,
    // and a parallel line gives 0.
    const Case cases[] = {
        {"half way", {50 * U, -10 * U, 0, 20 * U}, U / 2},
        {"a quarter, line pointing the other way", {25 * U, 10 * U, 0, -20 * U}, U / 4},
        {"behind the start", {-50 * U, -10 * U, 0, 20 * U}, -U / 2},
        {"slanted, at the end", {90 * U, -10 * U, 20 * U, 20 * U}, U},
        {"parallel", {0, 5 * U, 10 * U, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P_InterceptVector(trace, c.line), c.frac) << c.name;
}
} // namespace
