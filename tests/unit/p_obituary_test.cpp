// Obituaries: the console line for every means of death, by the world, oneself, monsters and
// other players, friendly fire in cooperative play, pronouns by gender, and patched texts and
// names full of '%' that must come out as written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "d_player.h"
#include "dstrings.h"
#include "info.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "p_obituary.h"
#include "play_fixtures.h"
#include "sv_cvars.h"
#include "test_support.h"

namespace
{
// Who is to blame: the world, Alice herself (her body or her rocket), Bob, or a monster.
enum class Blame
{
    // No inflictor and no attacker are passed for the world.
    World,
    OwnBody,
    // The attacker is her body but the inflictor is a separate rocket, which is what sets this
    // apart from OwnBody.
    OwnRocket,
    Bob,
    Monster,
};

struct ObituaryCase
{
    // Names the row in the failure trace and takes no part in the check.
    const char* what;
    Blame blame;
    int mod;
    int32_t monster; // the attacker's type when a monster is to blame
    // The whole console output is compared, name and newline included, so a second message would
    // fail the row too.
    const char* line;
};

// Rows are grouped by how the text is picked. Environmental means win even when Bob is the
// attacker, so MOD_CRUSH with Bob still reads "was flattened". For a monster the means only
// separates a blow, MOD_HIT, from the rest: type 11 scorches with MOD_UNKNOWN and claws with
// MOD_HIT. A type without a text for that kind of attack, such as 12 at range or 1 at close
// quarters, falls back to "died".
const ObituaryCase OBITUARY_CASES[] = {
    {"drowned", Blame::World, MOD_WATER, 0, "Alice forgot to breathe.\n"},
    {"slime", Blame::World, MOD_SLIME, 0, "Alice dissolved in the ooze.\n"},
    {"lava", Blame::World, MOD_LAVA, 0, "Alice went for a swim in the lava.\n"},
    {"crushed", Blame::World, MOD_CRUSH, 0, "Alice was flattened.\n"},
    {"fallen", Blame::World, MOD_FALLING, 0, "Alice fell too far.\n"},
    {"given up", Blame::World, MOD_SUICIDE, 0, "Alice gave up.\n"},
    {"a barrel", Blame::World, MOD_BARREL, 0, "Alice stood too close to a barrel.\n"},
    {"the exit", Blame::World, MOD_EXIT, 0, "Alice tried to leave.\n"},
    {"a blast", Blame::World, MOD_SPLASH, 0, "Alice was caught in a blast.\n"},
    {"the world by other means", Blame::World, MOD_PISTOL, 0, "Alice died.\n"},
    {"the environment wins over a killer", Blame::Bob, MOD_CRUSH, 0, "Alice was flattened.\n"},
    {"her own body", Blame::OwnBody, MOD_ROCKET, 0, "Alice did herself in.\n"},
    {"her own rocket", Blame::OwnRocket, MOD_ROCKET, 0,
     "Alice stepped in front of her own rocket.\n"},
    {"her own rocket's blast", Blame::OwnRocket, MOD_R_SPLASH, 0,
     "Alice was caught in her own blast.\n"},
    {"her own plasma", Blame::OwnRocket, MOD_PLASMARIFLE, 0, "Alice did herself in.\n"},
    {"fist", Blame::Bob, MOD_FIST, 0, "Alice was beaten senseless by Bob\n"},
    {"pistol", Blame::Bob, MOD_PISTOL, 0, "Alice was picked off by Bob\n"},
    {"shotgun", Blame::Bob, MOD_SHOTGUN, 0, "Alice ate a shotgun blast from Bob\n"},
    {"chaingun", Blame::Bob, MOD_CHAINGUN, 0, "Alice was cut to ribbons by Bob\n"},
    {"rocket", Blame::Bob, MOD_ROCKET, 0, "Alice caught a rocket from Bob\n"},
    {"rocket blast", Blame::Bob, MOD_R_SPLASH, 0,
     "Alice was caught in the blast of Bob's rocket\n"},
    {"plasma", Blame::Bob, MOD_PLASMARIFLE, 0, "Alice was melted by Bob\n"},
    {"energy ball", Blame::Bob, MOD_BFG_BOOM, 0, "Alice was vaporised by Bob\n"},
    {"energy spray", Blame::Bob, MOD_BFG_SPLASH, 0, "Alice was caught in the spray of Bob's BFG\n"},
    {"chainsaw", Blame::Bob, MOD_CHAINSAW, 0, "Alice was carved up by Bob\n"},
    {"super shotgun", Blame::Bob, MOD_SSHOTGUN, 0,
     "Alice was torn in half by Bob's super shotgun\n"},
    {"telefrag", Blame::Bob, MOD_TELEFRAG, 0, "Alice was telefragged by Bob\n"},
    {"a player by no known means", Blame::Bob, MOD_UNKNOWN, 0, "Alice died.\n"},
    {"a player's blow", Blame::Bob, MOD_HIT, 0, "Alice died.\n"},
    {"risen guard", Blame::Monster, MOD_UNKNOWN, 1, "Alice was gunned down by a risen guard.\n"},
    {"risen sergeant", Blame::Monster, MOD_UNKNOWN, 2,
     "Alice took a load of buckshot from a risen sergeant.\n"},
    {"pyre priest", Blame::Monster, MOD_UNKNOWN, 3, "Alice was set ablaze by a pyre priest.\n"},
    {"bone soldier", Blame::Monster, MOD_UNKNOWN, 5,
     "Alice could not outrun a bone soldier's rocket.\n"},
    {"flame hulk", Blame::Monster, MOD_UNKNOWN, 8, "Alice was roasted by a flame hulk.\n"},
    {"risen gunner", Blame::Monster, MOD_UNKNOWN, 10, "Alice was riddled by a risen gunner.\n"},
    {"fire imp", Blame::Monster, MOD_UNKNOWN, 11, "Alice was scorched by a fire imp.\n"},
    {"floating eye", Blame::Monster, MOD_UNKNOWN, 14, "Alice was zapped by a floating eye.\n"},
    {"horned lord", Blame::Monster, MOD_UNKNOWN, 15,
     "Alice was hit by a horned lord's fireball.\n"},
    {"horned knight", Blame::Monster, MOD_UNKNOWN, 17,
     "Alice was hit by a horned knight's fireball.\n"},
    {"flaming skull", Blame::Monster, MOD_UNKNOWN, 18, "Alice was rammed by a flaming skull.\n"},
    {"brain walker", Blame::Monster, MOD_UNKNOWN, 19, "Alice was cut down by a brain walker.\n"},
    {"walker drone", Blame::Monster, MOD_UNKNOWN, 20, "Alice was fried by a walker drone.\n"},
    {"iron colossus", Blame::Monster, MOD_UNKNOWN, 21,
     "Alice was blown apart by an iron colossus.\n"},
    {"guard in grey", Blame::Monster, MOD_UNKNOWN, 23, "Alice was shot by a guard in grey.\n"},
    {"a monster with no text", Blame::Monster, MOD_UNKNOWN, 12, "Alice died.\n"},
    {"bone soldier's blow", Blame::Monster, MOD_HIT, 5,
     "Alice was knocked flat by a bone soldier.\n"},
    {"fire imp's claw", Blame::Monster, MOD_HIT, 11, "Alice was clawed by a fire imp.\n"},
    {"brute's bite", Blame::Monster, MOD_HIT, 12, "Alice was chewed up by a brute.\n"},
    {"unseen brute's bite", Blame::Monster, MOD_HIT, 13,
     "Alice was chewed up by a brute nobody could see.\n"},
    {"floating eye's bite", Blame::Monster, MOD_HIT, 14,
     "Alice got too close to a floating eye.\n"},
    {"horned lord's claw", Blame::Monster, MOD_HIT, 15, "Alice was torn apart by a horned lord.\n"},
    {"horned knight's claw", Blame::Monster, MOD_HIT, 17, "Alice was gutted by a horned knight.\n"},
    {"a blow with no text", Blame::Monster, MOD_HIT, 1, "Alice died.\n"},
};

class ObituaryTest : public PlayTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the players are added to the world it prepares.
        PlayTest::SetUp();
        m_Alice = &AddPlayer("Alice", 300, 300);
        m_Bob = &AddPlayer("Bob", 500, 300);
        // Gender 1 selects "she" and "her", which the table's lines about her own rocket rely on.
        m_Alice->userinfo.gender = 1;
    }

    // Alice dies by the means, blamed on who the case says; what the console printed.
    std::string Obituary(Blame blame, int mod, int32_t monster = 0)
    {
        // The obituary is asked for directly and Alice is not actually killed, so her body serves
        // for one case after another within a test.
        AActor* alice = m_Alice->mo.get();
        AActor* inflictor = nullptr;
        AActor* attacker = nullptr;
        switch (blame)
        {
        case Blame::World:
            break;
        case Blame::OwnBody:
            inflictor = attacker = alice;
            break;
        case Blame::OwnRocket:
            // Only the inflictor is the rocket; the blame still falls on her through the attacker.
            inflictor = Spawn(MT_ROCKET, 340, 300);
            attacker = alice;
            break;
        case Blame::Bob:
            inflictor = attacker = m_Bob->mo.get();
            break;
        case Blame::Monster:
            // The monster argument is read only in this branch, so its default of 0 does not
            // matter for the other kinds of blame.
            inflictor = attacker = Spawn(monster, 700, 700);
            break;
        }
        // ClientObituary takes the means from this global, not from an argument. It is set afresh
        // on each call because a friendly kill leaves an extra flag in it.
        MeansOfDeath = mod;
        // Capturing starts after the spawning, so that the text returned is what the obituary
        // itself printed.
        ConsoleCapture console;
        ClientObituary(alice, inflictor, attacker);
        return console.Text();
    }

    // Both pointers refer to the player records handed out by AddPlayer and own nothing.
    player_t* m_Alice = nullptr;
    player_t* m_Bob = nullptr;
};
} // namespace

TEST_F(ObituaryTest, EveryMeansOfDeathHasItsLine)
{
    for (const ObituaryCase& c : OBITUARY_CASES)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Obituary(c.blame, c.mod, c.monster), c.line);
    }
}

// Bob is the subject of the line about his own shot, and loses two frags for it.
TEST_F(ObituaryTest, InCooperativePlayEveryPlayerKillIsFriendlyFire)
{
    // With deathmatch off, a kill by another player counts as one by a teammate.
    Set(deathmatch, "0");
    // Gender 2 makes the pronouns "it" and "its", which shows that they follow Bob here and not
    // Alice, whose gender is 1.
    m_Bob->userinfo.gender = 2;
    const struct
    {
        // The four texts share the range of a byte in bands of 64, so 64 stands for any draw from
        // 64 to 127.
        int draw; // the next play draw is at least this
        const char* line;
    } cases[] = {
        {0, "Bob shot a teammate\n"},
        {64, "Bob should check its aim\n"},
        {128, "Bob forgot which side it is on\n"},
        {192, "Bob just lost a friend\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        int index = 0;
        // Looks for a table entry in the wanted band and stops one place before it, because a draw
        // steps the index first and then reads. The cast wraps the position at 256, as the index
        // itself does. The loop relies on the table having an entry in each band and would not end
        // otherwise.
        while (rndtable[uint8_t(index + 1)] < c.draw || rndtable[uint8_t(index + 1)] >= c.draw + 64)
            ++index;
        prndindex = uint8_t(index);
        // Reset for each case, so that the loss of two always shows as 1 going to -1.
        m_Bob->fragcount = 1;
        EXPECT_EQ(Obituary(Blame::Bob, MOD_PISTOL), c.line);
        EXPECT_EQ(m_Bob->fragcount, -1);
        // The flag is added to the means and does not replace it, so code that reads the means
        // later can still tell the weapon.
        EXPECT_EQ(MeansOfDeath, MOD_PISTOL | MOD_FRIENDLY_FIRE);
    }
    // The world's deaths keep their own texts.
    EXPECT_EQ(Obituary(Blame::World, MOD_SLIME), "Alice dissolved in the ooze.\n");
}

TEST_F(ObituaryTest, PronounsFollowTheSubjectsGenderClampedToTheThree)
{
    const struct
    {
        // Values below 0 count as 0 and values above 2 count as 2, so -3 gives "his" and 9 gives
        // "its".
        int32_t gender;
        const char* line;
    } cases[] = {
        {0, "Alice was caught in his own blast.\n"},  {1, "Alice was caught in her own blast.\n"},
        {2, "Alice was caught in its own blast.\n"},  {9, "Alice was caught in its own blast.\n"},
        {-3, "Alice was caught in his own blast.\n"},
    };
    for (const auto& c : cases)
    {
        m_Alice->userinfo.gender = c.gender;
        EXPECT_EQ(Obituary(Blame::OwnRocket, MOD_R_SPLASH), c.line) << c.gender;
    }
}

// No text is a format: '%' sequences other than the pronouns, and the attacker's "%s" in a
// killer's line, are filled in by code and every other character stands as written.
TEST_F(ObituaryTest, PatchedTextsAndNamesFullOfPercentSignsComeOutAsWritten)
{
    const struct
    {
        const char* what;
        // The string table entry that is replaced; each row patches a different one, so rows do
        // not disturb each other although no patch is undone.
        int key;
        const char* text;
        Blame blame;
        int mod;
        // In the doubled percent row, "%%g" first becomes "%she" through Alice's pronoun; then
        // "%s" is read as the killer's name, leaving "Bobhe". In the same way "%%%h" becomes
        // "%%her", and the double percent shrinks to one. World texts skip that second step, so
        // their "%s" stays, and they get a full stop at the end where killers' texts do not.
        const char* line;
    } cases[] = {
        {"a world text is printed as it is", OB_SUICIDE, "%s %d %n %x %g%", Blame::World,
         MOD_SUICIDE, "Alice %s %d %n %x she%.\n"},
        {"a killer's text takes his name for every %s", OB_MPPISTOL, "%s%n%x%%%d %s%", Blame::Bob,
         MOD_PISTOL, "Alice Bob%n%x%%d Bob%\n"},
        // The pronoun comes first; what it leaves after a '%' is then filled in like any text.
        {"a doubled percent before a pronoun code", OB_MPFIST, "%%g and %%%h", Blame::Bob, MOD_FIST,
         "Alice Bobhe and %her\n"},
        {"a text of a lone percent", OB_MPSHOTGUN, "%", Blame::Bob, MOD_SHOTGUN, "Alice %\n"},
        {"an empty text", OB_DEFAULT, "", Blame::World, MOD_UNKNOWN, "Alice .\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The patch must be in place before the obituary is made, as the text is looked up at that
        // moment.
        PatchText(c.key, c.text);
        EXPECT_EQ(Obituary(c.blame, c.mod), c.line);
    }

    // Now the names carry the percent signs. They are put in last and not scanned again: the "%s"
    // inside Bob's name must not turn into another copy of it.
    strcpy(m_Alice->userinfo.netname, "%s%n");
    strcpy(m_Bob->userinfo.netname, "%d%s");
    // The chaingun and lava texts are used because none of the rows above patched them.
    EXPECT_EQ(Obituary(Blame::Bob, MOD_CHAINGUN), "%s%n was cut to ribbons by %d%s\n");
    EXPECT_EQ(Obituary(Blame::World, MOD_LAVA), "%s%n went for a swim in the lava.\n");
}
