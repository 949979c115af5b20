// Key locks: which keys open which lock, with either key of a colour serving under bit 0x80,
// and no player opening nothing but an unlocked lock.
#include <gtest/gtest.h>

#include <initializer_list>

#include "d_player.h"
#include "p_lnspec.h"

namespace
{
struct LockCase
{
    const char* name;
    int lock;
    std::initializer_list<int> held;
    bool opens;
};

const LockCase LOCK_CASES[] = {
    {"no key needed", 7, {}, true},
    {"no key needed, either bit", 7 | 0x80, {}, true},
    {"red card held", 8, {it_redcard}, true},
    {"red card, only the skull held", 8, {it_redskull}, false},
    {"red card, either serves", 8 | 0x80, {it_redskull}, true},
    {"blue card", 9, {it_bluecard}, true},
    {"yellow card, a blue one held", 10, {it_bluecard}, false},
    {"red skull", 11, {it_redskull}, true},
    {"blue skull, either serves", 12 | 0x80, {it_bluecard}, true},
    {"yellow skull", 13, {it_yellowskull}, true},
    {"yellow skull, only the card held", 13, {it_yellowcard}, false},
    {"any key", 100, {it_yellowskull}, true},
    {"any key, none held", 100, {}, false},
    {"all six, five held",
     101,
     {it_redcard, it_bluecard, it_yellowcard, it_redskull, it_blueskull},
     false},
    {"all six",
     101,
     {it_redcard, it_bluecard, it_yellowcard, it_redskull, it_blueskull, it_yellowskull},
     true},
    {"all three colours", 101 | 0x80, {it_redskull, it_bluecard, it_yellowcard}, true},
    {"all three colours, two held", 101 | 0x80, {it_redskull, it_bluecard}, false},
    {"an unknown lock needs nothing", 55, {}, true},
};

TEST(LockTest, KeysOpenTheirLocks)
{
    for (const LockCase& c : LOCK_CASES)
    {
        SCOPED_TRACE(c.name);
        player_t player{};
        for (const int card : c.held)
            player.cards[card] = true;
        EXPECT_EQ(P_CheckKeys(&player, c.lock), c.opens);
    }
}

TEST(LockTest, WithoutAPlayerOnlyTheUnlockedLockOpens)
{
    EXPECT_TRUE(P_CheckKeys(nullptr, 7));
    EXPECT_FALSE(P_CheckKeys(nullptr, 8));
    EXPECT_FALSE(P_CheckKeys(nullptr, 55));
}
} // namespace
