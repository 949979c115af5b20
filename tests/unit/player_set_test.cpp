// Sets of player numbers: membership across the word boundaries, removal, and the walk in
// number order that the removal messages follow.
#include <gtest/gtest.h>

#include <vector>

#include "player_set.h"

namespace
{
std::vector<int> Walk(const PlayerNumberSet& set)
{
    std::vector<int> numbers;
    for (const uint8_t number : set)
        numbers.push_back(number);
    return numbers;
}

TEST(PlayerNumberSet, HoldsEveryNumberFrom0To255AndWalksThemInOrder)
{
    PlayerNumberSet set{255, 64, 0, 63, 128, 1};
    EXPECT_EQ(Walk(set), (std::vector<int>{0, 1, 63, 64, 128, 255}));
    for (const int number : {0, 1, 63, 64, 128, 255})
        EXPECT_TRUE(set.contains(static_cast<uint8_t>(number))) << number;
    for (const int number : {2, 62, 65, 127, 129, 254})
        EXPECT_FALSE(set.contains(static_cast<uint8_t>(number))) << number;

    set.insert(64);
    set.erase(63);
    set.erase(200);
    EXPECT_EQ(Walk(set), (std::vector<int>{0, 1, 64, 128, 255})) << "no duplicates, no strays";
    for (const int number : {0, 1, 64, 128, 255})
        set.erase(static_cast<uint8_t>(number));
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(Walk(set), std::vector<int>{});
}
} // namespace
