// The string table: index constants against entry names, lookups for patches, what
// re-initialisation keeps, the quit message, and the shape of texts other code takes apart.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dstrings.h"
#include "gi.h"

namespace
{
// Restores the texts a test replaces; the replaced marks stay, as they would in the server.
class StringTableTest : public ::testing::Test
{
protected:
    // Brings every entry that is not marked as replaced back to its built-in text before the case
    // starts.
    void SetUp() override { D_InitStringTable(); }
    // The saved texts go back in the order they were taken, so a test should replace an index no
    // more than once. The table is initialised again afterwards because the first quit message is
    // a copy made only then; without that step it would keep the replaced text.
    void TearDown() override
    {
        for (const auto& [index, text] : m_Saved)
            D_ReplaceString(index, text.c_str());
        D_InitStringTable();
    }
    void Replace(int index, const char* text)
    {
        // The old text is copied into a std::string before the replacement, so it does not depend
        // on storage that D_ReplaceString may change.
        m_Saved.emplace_back(index, GStrings(index));
        D_ReplaceString(index, text);
    }

private:
    std::vector<std::pair<int, std::string>> m_Saved;
};

TEST(StringIndexTest, ConstantsNameTheirEntries)
{
    // The first and last entry of every block: a missing or extra constant shifts a boundary.
    const std::pair<int, const char*> cases[] = {
        {STR_NULL, "NULL"},
        {D_DEVSTR, "D_DEVSTR"},
        {QUITMSG, "QUITMSG"},
        {EMPTYSTRING, "EMPTYSTRING"},
        {GOTARMOR, "GOTARMOR"},
        {GOTSHOTGUN2, "GOTSHOTGUN2"},
        {PD_BLUEO, "PD_BLUEO"},
        {PD_YELLOWK, "PD_YELLOWK"},
        {GGSAVED, "GGSAVED"},
        {HUSTR_MSGU, "HUSTR_MSGU"},
        {HUSTR_E1M1, "HUSTR_E1M1"},
        {HUSTR_E4M9, "HUSTR_E4M9"},
        {HUSTR_1, "HUSTR_1"},
        {HUSTR_32, "HUSTR_32"},
        {QHUSTR_1, "QHUSTR_1"},
        {QHUSTR_32, "QHUSTR_32"},
        {BHUSTR_1, "BHUSTR_1"},
        {BHUSTR_32, "BHUSTR_32"},
        {HUSTR_TALKTOSELF1, "HUSTR_TALKTOSELF1"},
        {HUSTR_MESSAGESENT, "HUSTR_MESSAGESENT"},
        {AMSTR_FOLLOWON, "AMSTR_FOLLOWON"},
        {AMSTR_MARKSCLEARED, "AMSTR_MARKSCLEARED"},
        {STSTR_MUS, "STSTR_MUS"},
        {STSTR_CLEV, "STSTR_CLEV"},
        {E1TEXT, "E1TEXT"},
        {C1TEXT, "C1TEXT"},
        {Q1TEXT, "Q1TEXT"},
        {B6TEXT, "B6TEXT"},
        {CC_ZOMBIE, "CC_ZOMBIE"},
        {CC_HERO, "CC_HERO"},
        {PD_BLUEC, "PD_BLUEC"},
        {PD_ALL6, "PD_ALL6"},
        {OB_SUICIDE, "OB_SUICIDE"},
        {OB_STEALTHZOMBIE, "OB_STEALTHZOMBIE"},
        {OB_UNDEADHIT, "OB_UNDEADHIT"},
        {OB_GRAUSS, "OB_GRAUSS"},
        {OB_MPFIST, "OB_MPFIST"},
        {OB_RAILGUN, "OB_RAILGUN"},
        {SAVEGAMENAME, "SAVEGAMENAME"},
        {STARTUP1, "STARTUP1"},
        {STARTUP5, "STARTUP5"},
        {V1_INTBG1, "V1_INTBG1"},
        {V2_INTBG7, "V2_INTBG7"},
    };
    for (const auto& [index, name] : cases)
        EXPECT_STREQ(D_StringName(index), name) << index;
    // The loop above would still pass if a constant and its name were inserted together, since
    // both would shift alike. These two numbers catch that case.
    EXPECT_EQ(NUMSTRINGS, 350);
    EXPECT_EQ(STARTUP1, 334);
}

// The round trip also proves that names are unique, even when case is ignored: if two entries
// shared a name, the lookup could return only one index and the other entry would fail.
TEST(StringIndexTest, EveryNameLeadsBackToItsOwnIndexInAnyCase)
{
    for (int i = 0; i < NUMSTRINGS; ++i)
    {
        std::string lower = D_StringName(i);
        // tolower is undefined for negative values other than EOF, so the character passes through
        // unsigned char first.
        for (char& c : lower)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(D_FindStringByName(D_StringName(i)), i);
        EXPECT_EQ(D_FindStringByName(lower.c_str()), i);
    }
    EXPECT_EQ(D_FindStringByName("NO_SUCH_STRING"), -1);
    // An empty or null name gives -1, not the index of some entry with no text.
    EXPECT_EQ(D_FindStringByName(""), -1);
    EXPECT_EQ(D_FindStringByName(nullptr), -1);
}

// The three indexes are the one just below the table, the first one past its end and one far
// beyond. Both readers return an empty string, never null, so a caller can print the result
// without checking it.
TEST_F(StringTableTest, IndexesOutsideTheTableAreHarmless)
{
    for (int index : {-1, static_cast<int>(NUMSTRINGS), 100000})
    {
        EXPECT_STREQ(GStrings(index), "");
        EXPECT_STREQ(D_StringName(index), "");
        D_ReplaceString(index, "ignored");
    }
}

TEST_F(StringTableTest, ReplacedEntryKeepsItsTextThroughReinitialisation)
{
    const std::string builtin = GStrings(GOTSHOTGUN);
    // The neighbour is not replaced, so it shows that initialising again leaves ordinary entries
    // with their usual text.
    const std::string neighbour = GStrings(GOTSHOTGUN2);
    Replace(GOTSHOTGUN, "A boomstick!");
    D_InitStringTable();
    EXPECT_STREQ(GStrings(GOTSHOTGUN), "A boomstick!");
    EXPECT_EQ(GStrings(GOTSHOTGUN2), neighbour);
    // Text chunks of patches match the built-in text, whatever the entry holds now.
    std::string shouted = builtin;
    for (char& c : shouted)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // The search text is in capitals, so this shows two things at once: case is ignored, and the
    // comparison uses the built-in text although the entry now reads differently.
    EXPECT_EQ(D_FindStringByBuiltinText(shouted.c_str()), GOTSHOTGUN);
    EXPECT_EQ(D_FindStringByBuiltinText("A boomstick!"), -1);
    EXPECT_EQ(D_FindStringByBuiltinText(nullptr), -1);
}

TEST_F(StringTableTest, FirstQuitMessageFollowsQuitmsg)
{
    // A reference, not a copy, so later changes made by D_InitStringTable are visible through it.
    const QuitMessageList& list = *gameinfo.quitmessages;
    // Without this check, two empty strings would satisfy the comparison on the next line.
    EXPECT_FALSE(list[0].empty());
    EXPECT_EQ(list[0], GStrings(QUITMSG));
    Replace(QUITMSG, "Off you go, then.");
    EXPECT_NE(list[0], "Off you go, then.") << "only initialisation copies it";
    D_InitStringTable();
    EXPECT_EQ(list[0], "Off you go, then.");
    // Only the first message is tied to QUITMSG; the rest of the list must not pick up the
    // replacement.
    for (int i = 1; i < NUM_QUITMESSAGES; ++i)
        EXPECT_NE(list[i], "Off you go, then.") << i;
}

// The level table takes each title from after "<digit>:" (episodic) or "<number>:" (numbered).
TEST_F(StringTableTest, LevelTitlesCarryTheNumberedPrefix)
{
    struct Block
    {
        int first;
        int count;
        int numberingCycle; // the number restarts after this many entries
    };
    // The episodic block holds four episodes of nine maps, so entry 9 gives 9 % 9 + 1 = 1 and must
    // contain "1:" again. The other blocks never restart: their entry 31 must contain "32:".
    const Block blocks[] = {
        {HUSTR_E1M1, 36, 9},
        {HUSTR_1, 32, 32},
        {QHUSTR_1, 32, 32},
        {BHUSTR_1, 32, 32},
    };
    for (const Block& block : blocks)
        for (int k = 0; k < block.count; ++k)
        {
            const std::string text = GStrings(block.first + k);
            const std::string prefix = std::to_string(k % block.numberingCycle + 1) + ":";
            const size_t at = text.find(prefix);
            SCOPED_TRACE(text);
            // This has to stop the test, because adding the prefix length to npos below would wrap
            // round to a small position and search the wrong part of the text.
            ASSERT_NE(at, std::string::npos);
            // Spaces after the colon are skipped; at least one other character must follow, or the
            // level would have a blank title.
            const size_t title = text.find_first_not_of(' ', at + prefix.size());
            EXPECT_NE(title, std::string::npos);
        }
}

// Obituaries are expanded by code: only pronoun marks, and one attacker mark where another
// player did the deed.
TEST_F(StringTableTest, ObituariesHoldOnlyTheMarksTheirPrinterFills)
{
    for (int i = OB_SUICIDE; i <= OB_RAILGUN; ++i)
    {
        const std::string name = D_StringName(i);
        // rfind with position 0 is a test for a prefix. The railgun entry is also a kill by
        // another player but lacks the OB_MP prefix, so it is named separately.
        const bool byPlayer = name.rfind("OB_MP", 0) == 0 || name == "OB_RAILGUN";
        const char* text = GStrings(i);
        int attackerMarks = 0;
        // Stepping by two skips the percent sign together with its letter, so the letter is never
        // looked at as a new mark.
        for (const char* p = strchr(text, '%'); p != nullptr; p = strchr(p + 2, '%'))
        {
            // The check for the terminator comes first because strchr also finds the closing zero
            // of "ghps" and would accept a lone percent sign at the end. Stopping here also keeps
            // p + 2 from running past the text. A doubled percent sign fails as well.
            ASSERT_TRUE(p[1] != '\0' && strchr("ghps", p[1]) != nullptr) << name;
            if (p[1] == 's') ++attackerMarks;
        }
        // One %s where another player is to blame and none elsewhere, so the printer never lacks a
        // name to fill in or has one left over.
        EXPECT_EQ(attackerMarks, byPlayer ? 1 : 0) << name;
        EXPECT_NE(*text, '\0') << name;
    }
}
} // namespace
