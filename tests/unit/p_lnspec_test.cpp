// Key locks: which keys open which lock, with either key of a colour serving under bit 0x80,
// and no player opening nothing but an unlocked lock; who may activate which line by crossing,
// using or shooting it, whether the special stays, and what the clients are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "d_player.h"
#include "info.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "special_fixtures.h"

namespace
{
// One lock tried with one set of keys. The list does not own its elements; they live as long as
// the rows because the table is at namespace scope, so do not build rows to be copied out of a
// function.
struct LockCase
{
    const char* name;
    int lock;
    // Key numbers, used as indexes into the player's cards.
    std::initializer_list<int> held;
    bool opens;
};

// Without 0x80 a lock wants the exact key: lock 8 refuses the red skull. With it either key of the
// colour serves, so 8 | 0x80 takes that skull, and 101 | 0x80 needs three keys, one per colour,
// where plain 101 needs all six.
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
        // A fresh, zeroed player for each row, so keys from earlier rows cannot open a later lock.
        player_t player{};
        for (const int card : c.held)
            player.cards[card] = true;
        EXPECT_EQ(P_CheckKeys(&player, c.lock), c.opens);
    }
}

// Lock 55 is the telling case: it opens for a player without keys but not for a null player, so
// the missing player has to be ruled out before an unknown lock is waved through.
TEST(LockTest, WithoutAPlayerOnlyTheUnlockedLockOpens)
{
    EXPECT_TRUE(P_CheckKeys(nullptr, 7));
    EXPECT_FALSE(P_CheckKeys(nullptr, 8));
    EXPECT_FALSE(P_CheckKeys(nullptr, 55));
}
// -- Activation

// A hall with the line under test across it at x 512, a teleport destination in a room of its
// own and a target sector whose light shows that the light special ran.
const char* const ACTIVATION_MAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector hall rect=0,0,512,256\n"
                                   "sector beyond rect=512,0,1024,256\n"
                                   "sector arrival rect=1536,0,1792,256\n"
                                   "sector target rect=2048,0,2304,256 light=100 tag=3\n";
// The place of the target room in the map text above, counted from 0; it must follow any sector
// added before it.
constexpr int TARGET_SECTOR = 3;
constexpr int DESTINATION_TID = 7;
// The middle of the arrival room, far from the activator's start at x 480, so the x position alone
// tells whether a teleport happened.
constexpr int DESTINATION_X = 1664, DESTINATION_Y = 128;
constexpr int32_t T_ZOMBIEMAN = 1, T_IMPBALL = 31;

enum SpecialKind
{
    LIGHT_ON,         // 112: the target's light to 200
    TELEPORT,         // 70 to the destination
    TELEPORT_NOWHERE, // 70 to an identifier no destination has: fails
};

// The order matters: Activator uses these values as indexes into its table of actor types.
enum ActorKind
{
    PLAYER,
    MONSTER,
    ROCKET,
    IMP_BALL,
};

// The order matters here too: the value is compared with the last byte of the trigger message, so
// crossing is 0, using 1 and shooting 2.
enum Activation
{
    CROSS,
    USE,
    SHOOT,
};

// One actor, one set of line flags and one way of activating, with the outcome seen on the map, on
// the line and by another client.
struct ActivationCase
{
    const char* name;
    ActorKind actor;
    uint16_t flags;
    // The side the line is activated from, 0 for the front and 1 for the back. Shooting takes no
    // side.
    int side;
    Activation how;
    SpecialKind special;
    // Whether the special had its effect, and whether the line lost it. A repeatable line runs
    // without being cleared; a failed special does neither.
    bool ran, cleared;
    // How many trigger and switch messages reach the watching player. A successful crossing sends
    // a trigger alone, a successful use or shot sends one of each.
    int triggers, switches;
    bool useTaken; // what P_UseSpecialLine returns
};

constexpr uint16_t REPEAT = ML_REPEAT;
// Failure differs by method: a crossing that fails still sends its trigger, a failed use sends
// nothing but reports the use as taken, and a failed shot sends nothing. A refused use returns
// false. The teleport works from the front only, while the light works from either side.
const ActivationCase ACTIVATION_CASES[] = {
    {"a player crosses a cross line", PLAYER, ML_ACT_CROSS, 0, CROSS, LIGHT_ON, true, true, 1, 0,
     false},
    {"a repeatable cross line keeps its special", PLAYER, ML_ACT_CROSS | REPEAT, 0, CROSS, LIGHT_ON,
     true, false, 1, 0, false},
    {"a use line is not crossed", PLAYER, ML_ACT_USE, 0, CROSS, LIGHT_ON, false, false, 0, 0,
     false},
    {"no players on this cross line", PLAYER, ML_ACT_CROSS | ML_ACT_NOPLAYER, 0, CROSS, LIGHT_ON,
     false, false, 0, 0, false},
    {"a monster needs the monster bit", MONSTER, ML_ACT_CROSS, 0, CROSS, LIGHT_ON, false, false, 0,
     0, false},
    {"a monster with the monster bit", MONSTER, ML_ACT_CROSS | ML_ACT_MONSTER, 0, CROSS, LIGHT_ON,
     true, true, 1, 0, false},
    {"monsters only", MONSTER, ML_ACT_CROSS | ML_ACT_MONSTER | ML_ACT_NOPLAYER, 0, CROSS, LIGHT_ON,
     true, true, 1, 0, false},
    {"a rocket never crosses", ROCKET, ML_ACT_CROSS | ML_ACT_MONSTER, 0, CROSS, LIGHT_ON, false,
     false, 0, 0, false},
    {"an imp's fireball never crosses", IMP_BALL, ML_ACT_CROSS | ML_ACT_MONSTER, 0, CROSS, LIGHT_ON,
     false, false, 0, 0, false},
    {"a light line works from the back", PLAYER, ML_ACT_CROSS, 1, CROSS, LIGHT_ON, true, true, 1, 0,
     false},
    {"a teleport line works from the front", PLAYER, ML_ACT_CROSS, 0, CROSS, TELEPORT, true, true,
     1, 0, false},
    {"a teleport line does nothing from the back", PLAYER, ML_ACT_CROSS, 1, CROSS, TELEPORT, false,
     false, 0, 0, false},
    {"a failed crossing stays armed and is told anyway", PLAYER, ML_ACT_CROSS, 0, CROSS,
     TELEPORT_NOWHERE, false, false, 1, 0, false},
    {"a player uses a switch", PLAYER, ML_ACT_USE, 0, USE, LIGHT_ON, true, true, 1, 1, true},
    {"a repeatable switch", PLAYER, ML_ACT_USE | REPEAT, 1, USE, LIGHT_ON, true, false, 1, 1, true},
    {"a cross line passes the use on", PLAYER, ML_ACT_CROSS, 0, USE, LIGHT_ON, false, false, 0, 0,
     false},
    {"a failed use is consumed and stays armed", PLAYER, ML_ACT_USE, 0, USE, TELEPORT_NOWHERE,
     false, false, 0, 0, true},
    {"a monster cannot use a player's switch", MONSTER, ML_ACT_USE, 0, USE, LIGHT_ON, false, false,
     0, 0, false},
    {"a monster uses a monster switch", MONSTER, ML_ACT_USE | ML_ACT_MONSTER, 0, USE, LIGHT_ON,
     true, true, 1, 1, true},
    {"a secret line is no monster's", MONSTER, ML_ACT_USE | ML_ACT_MONSTER | ML_SECRET, 0, USE,
     LIGHT_ON, false, false, 0, 0, false},
    {"a secret line is a player's", PLAYER, ML_ACT_USE | ML_SECRET, 0, USE, LIGHT_ON, true, true, 1,
     1, true},
    {"a player shoots an impact line", PLAYER, ML_ACT_IMPACT, 0, SHOOT, LIGHT_ON, true, true, 1, 1,
     false},
    {"a use line is not shot", PLAYER, ML_ACT_USE, 0, SHOOT, LIGHT_ON, false, false, 0, 0, false},
    {"a monster needs the monster bit to shoot", MONSTER, ML_ACT_IMPACT, 0, SHOOT, LIGHT_ON, false,
     false, 0, 0, false},
    {"a monster shoots a monster line", MONSTER, ML_ACT_IMPACT | ML_ACT_MONSTER, 0, SHOOT, LIGHT_ON,
     true, true, 1, 1, false},
    {"a missile never shoots a line", ROCKET, ML_ACT_IMPACT | ML_ACT_MONSTER, 0, SHOOT, LIGHT_ON,
     false, false, 0, 0, false},
    {"a failed shot stays armed, untold", PLAYER, ML_ACT_IMPACT, 0, SHOOT, TELEPORT_NOWHERE, false,
     false, 0, 0, false},
};

// Holds one line and two players for all rows. The player acts, and the watcher is there so that
// messages are read as another client gets them.
class ActivationTest : public SpecialTest
{
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        Load(ACTIVATION_MAP);
        m_Line = LineAt(512, 0, 512, 256);
        ASSERT_NE(m_Line, nullptr);
        m_Watcher = &AddPlayer(64, 64);
        // The player stands 32 units in front of the line at x 512.
        m_Player = &AddPlayer(480, 128);
    }

    // Restores all that an earlier row may have changed: a line that ran has lost its special, and
    // the target may still be lit. The two-sided flag is added to every row because the line joins
    // two rooms.
    void Arm(const ActivationCase& c)
    {
        m_Line->flags = uint16_t(ML_TWOSIDED | c.flags);
        m_Line->special = c.special == LIGHT_ON ? 112 : 70;
        // The first argument is the sector tag 3 for the light and the destination's identifier
        // for the teleport. The failing teleport asks for 7 + 1 = 8, which no actor carries.
        const int16_t target = c.special == LIGHT_ON   ? 3
                               : c.special == TELEPORT ? DESTINATION_TID
                                                       : DESTINATION_TID + 1;
        const int16_t args[5] = {target, 200, 0, 0, 0};
        std::copy(std::begin(args), std::end(args), m_Line->args);
        Sector(TARGET_SECTOR)->lightlevel = 100;
    }

    // The player's body, back before the line, or a new actor there.
    AActor* Activator(ActorKind kind)
    {
        // Indexed by ActorKind. The first entry keeps the indexes in step and is not read, since
        // the player's own body is used instead of a spawned one.
        constexpr int32_t TYPES[] = {MT_PLAYER, T_ZOMBIEMAN, MT_ROCKET, T_IMPBALL};
        if (kind != PLAYER) return AddMonster(480, 128, TYPES[kind]);
        AActor* body = m_Player->mo.get();
        // A teleport row leaves the body in the arrival room, so it has to be brought back for the
        // next player row.
        P_MoveThing(body, MU(480), MU(128), 0);
        return body;
    }

    line_t* m_Line = nullptr;
    player_t* m_Watcher = nullptr;
    player_t* m_Player = nullptr;
};

// Each row arms the line, places the actor, activates once and then compares the effect, the line,
// the return value and the messages sent.
TEST_F(ActivationTest, WhoMayActivateWhichLineHow)
{
    auto* destination = new AActor(MU(DESTINATION_X), MU(DESTINATION_Y), 0, MT_TELEPORTMAN);
    destination->tid = DESTINATION_TID;
    // The identifier has to be set first, because the actor is filed in the hash under it and
    // teleports look it up there.
    destination->AddToHash();
    for (const ActivationCase& c : ACTIVATION_CASES)
    {
        SCOPED_TRACE(c.name);
        Arm(c);
        AActor* thing = Activator(c.actor);
        // Drops what is already queued, including messages about the actor just placed, so the
        // counts below belong to this activation alone.
        TakeReliable(*m_Watcher);
        bool taken = false;
        switch (c.how)
        {
        case CROSS:
            P_CrossSpecialLine(Number(m_Line), c.side, thing);
            break;
        case USE:
            taken = P_UseSpecialLine(thing, m_Line, c.side);
            break;
        case SHOOT:
            P_ShootSpecialLine(thing, m_Line);
            break;
        }
        const bool teleported = thing->x == MU(DESTINATION_X);
        const bool lit = Sector(TARGET_SECTOR)->lightlevel == 200;
        // Each special has its own visible effect: the light at exactly 200, or the activator
        // standing at the destination.
        EXPECT_EQ(c.special == LIGHT_ON ? lit : teleported, c.ran);
        EXPECT_EQ(m_Line->special == 0, c.cleared);
        EXPECT_EQ(taken, c.useTaken);
        const Messages sent = TakeReliable(*m_Watcher);
        const std::vector<TcLineTrigger> triggers = CS_Only<TcLineTrigger>(sent);
        // A wrong count ends the test here, before the first message is read from a list that may
        // be empty.
        ASSERT_EQ(int(triggers.size()), c.triggers);
        if (c.triggers == 1)
        {
            // The message names the line, the activator, the side and the method. A shot is
            // expected with side 0.
            EXPECT_EQ(triggers[0],
                      (TcLineTrigger{Number(m_Line), uint16_t(thing->netid),
                                     uint8_t(c.how == SHOOT ? 0 : c.side), uint8_t(c.how)}));
        }
        const std::vector<TcSwitchState> switches = CS_Only<TcSwitchState>(sent);
        ASSERT_EQ(int(switches.size()), c.switches);
        if (c.switches == 1)
        {
            EXPECT_EQ(switches[0], (TcSwitchState{Number(m_Line), 1, 0, 0}))
                << "no switch texture on the line, so no button";
        }
        // Spawned actors go away, so that the next one does not share their spot. This comes last
        // because the checks above still read the actor, and the player's body stays because later
        // rows use it again.
        if (c.actor != PLAYER) thing->Destroy();
    }
}
} // namespace
