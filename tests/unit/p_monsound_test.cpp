// The numbered sound variants of monsters: which name is requested for which draw, the draw
// made only for numbered names, and the plain name when the chosen variant is unknown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "m_random.h"
#include "mover_fixtures.h"
#include "p_mobj.h"
#include "p_monsound.h"
#include "s_sound.h"

namespace
{
std::vector<std::string> Requested;

void Record(AActor* /*origin*/, int /*channel*/, const char* name)
{
    Requested.emplace_back(name);
}

// The index before the first table entry whose value gives that variant (value % 3).
uint8_t IndexDrawing(int variant)
{
    for (int i = 0; i < 256; ++i)
        if (rndtable[i] % 3 == variant) return uint8_t(i - 1);
    ADD_FAILURE() << "no entry gives variant " << variant;
    return 0;
}

class VariedSoundTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        Load("map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,256,256\n");
        m_Actor = Stand(128, 128);
        S_ClearSounds();
        for (const char* name : {"imp/sight1", "imp/sight2", "imp/sight3", "zombie/death1"})
            S_AddSound(name, -1);
        S_HashSounds();
        S_SoundObserver = Record;
        Requested.clear();
    }
    void TearDown() override
    {
        S_SoundObserver = nullptr;
        S_ClearSounds();
        MoverTest::TearDown();
    }

    AActor* m_Actor = nullptr;
};

TEST_F(VariedSoundTest, ANumberedNameBecomesTheVariantOfTheDrawOrStaysPlainWhenUnknown)
{
    struct Case
    {
        const char* name;
        int variant;
        const char* requested;
    } cases[] = {
        {"imp/sight1", 0, "imp/sight1"},
        {"imp/sight1", 1, "imp/sight2"},
        {"imp/sight1", 2, "imp/sight3"},
        {"zombie/death1", 2, "zombie/death1"}, // no third variant is known
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " with variant " + std::to_string(c.variant));
        Requested.clear();
        const uint8_t index = IndexDrawing(c.variant);
        m_Actor->rndindex = index;
        P_VariedSound(m_Actor, c.name);
        EXPECT_EQ(Requested, std::vector<std::string>{c.requested});
        EXPECT_EQ(m_Actor->rndindex, uint8_t(index + 1)) << "one draw of the actor's own";
    }
}

TEST_F(VariedSoundTest, ANameNotEndingInOneIsRequestedAsItIsWithoutADraw)
{
    for (const char* name : {"imp/active", "imp/sight2", ""})
    {
        SCOPED_TRACE(name);
        Requested.clear();
        m_Actor->rndindex = 40;
        P_VariedSound(m_Actor, name);
        EXPECT_EQ(Requested, std::vector<std::string>{name});
        EXPECT_EQ(m_Actor->rndindex, 40);
    }
}
} // namespace
