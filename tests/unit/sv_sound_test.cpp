// Sounds for clients: the listener's volume and heard position at distances round the hearing
// limits, the jitter's draws, and which records each sender reaches with which values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "client_streams.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_level.h"
#include "level_fixtures.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "s_sound.h"
#include "sv_main.h"
#include "sv_sound.h"
#include "test_support.h"

namespace
{
constexpr fixed_t Units(int units)
{
    // The product must fit a signed 32-bit fixed_t, so whole units may run up to 32767: 30000 *
    // 65536 = 1966080000 still fits, while 32768 would overflow.
    return units * FRACUNIT;
}

// The four draws of one placement, replayed from the same seed: x gains the first and loses
// the second, y likewise with the third and fourth.
struct Draws
{
    int values[4];
    int after; // the next draw, to see that exactly four were taken

    Draws(unsigned seed, int spread)
    {
        // Building a Draws reseeds the shared generator and leaves it five draws further on, so a
        // test has to call srand with the same seed again before the code it checks. The spread
        // divides the draws and must not be zero.
        srand(seed);
        for (int& value : values)
            value = rand() % spread;
        after = rand();
    }
    // The difference of two draws lies between -(spread - 1) and spread - 1 whole units: spread 6
    // shifts by at most 5 either way, and spread 1 leaves the coordinate unchanged.
    fixed_t JitteredX(fixed_t x) const { return x + (values[0] - values[1]) * FRACUNIT; }
    fixed_t JitteredY(fixed_t y) const { return y + (values[2] - values[3]) * FRACUNIT; }
};

// One room, wide enough for far listeners; every test starts with no records, no actors and the
// sounds below.
class SoundVolumeTest : public ::testing::Test
{
protected:
    // GoogleTest runs this once for SoundVolumeTest and again for SoundSenderTest, which inherits
    // it. The tests of a suite share the loaded map, so what a test changes beyond it has to be
    // undone in TearDown.
    static void SetUpTestSuite()
    {
        s_Dir = std::make_unique<TempDir>();
        LF_LoadMaps(*s_Dir, {"map MAP01\n" LF_DEFAULT_LOOKS
                             "sector room rect=-16000,-16000,16000,16000\n"});
        P_LoadLevelData("MAP01");
    }
    // Sector nodes live in the zone, which the next suite resets: none may stay listed.
    static void TearDownTestSuite()
    {
        DThinker::DestroyAllThinkers();
        P_ClearSecNodes();
        s_Dir.reset();
    }

    void SetUp() override
    {
        m_SavedMaxplayers = maxplayers.string;
        maxplayers.ForceSet("16");
        C_SetLatchedCvars();
        players.clear();
        LevelState = {};
        S_ClearSounds();
        // Sounds are numbered from 0 in the order they are added, so misc/ding is 0 and misc/dong
        // is 1, the number the sender tests expect in the messages. Clearing the table first keeps
        // that numbering.
        S_AddSound("misc/ding", -1);
        S_AddSound("misc/dong", -1);
        S_HashSounds();
    }

    void TearDown() override
    {
        players.clear();
        DThinker::DestroyAllThinkers();
        S_ClearSounds();
        LevelState = {};
        maxplayers.ForceSet(m_SavedMaxplayers.c_str());
        C_SetLatchedCvars();
    }

    static player_t& AddRecord(uint8_t state, int team)
    {
        player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
        player.playerstate = state;
        player.userinfo.team = team;
        player.client.version = PROTOCOL_VERSION;
        return player;
    }

    // A body the player plays and looks through.
    static AActor* GiveBody(player_t& player, fixed_t x, fixed_t y)
    {
        // The new actor belongs to the thinker list and is freed through DestroyAllThinkers in
        // TearDown, not by the test. Body and camera are set separately because the volume is
        // worked out from the camera, and a test may take that away while the body stays.
        auto* body = new AActor(x, y, ONFLOORZ, MT_PLAYER);
        body->player = &player;
        player.mo = body->self;
        player.camera = body->self;
        return body;
    }

private:
    static std::unique_ptr<TempDir> s_Dir;
    std::string m_SavedMaxplayers;
};

std::unique_ptr<TempDir> SoundVolumeTest::s_Dir;

TEST_F(SoundVolumeTest, AListenerWithoutACameraHearsNothingAndTheSoundStaysWhereItIs)
{
    player_t& listener = AddRecord(PST_SPECTATE, TEAM_NONE);
    fixed_t x = Units(123);
    fixed_t y = Units(-45);
    // The first value of the seed is noted and the seed set again, so the last check gets the same
    // value only if SV_SoundVolume took nothing from the generator.
    srand(3);
    const int first = rand();
    srand(3);
    EXPECT_EQ(SV_SoundVolume(listener, x, y), 0);
    EXPECT_EQ(x, Units(123));
    EXPECT_EQ(y, Units(-45));
    EXPECT_EQ(rand(), first) << "no draws";
}

// The approximate distance: the longer leg and half the shorter, in map units.
TEST_F(SoundVolumeTest, DistancesAreTheLongerLegPlusHalfTheShorter)
{
    // Legs of 300 and 400 give 400 + 150 = 550. The half unit shows that fractions survive, and
    // the last row that the legs are not subtracted in 32 bits: INT32_MAX + 30000 * 65536 =
    // 4113563647.
    const struct
    {
        fixed_t listenerx, listenery, x, y;
        float distance;
    } cases[] = {
        {0, 0, 0, 0, 0.0f},
        {0, 0, Units(300), Units(400), 550.0f},
        {Units(100), Units(100), Units(-300), Units(100), 400.0f},
        {0, 0, FRACUNIT / 2, 0, 0.5f},
        // The difference needs 33 bits: 2 x 4113563647 - 2056781823 in fixed point.
        {Units(-30000), Units(-30000), INT32_MAX, INT32_MAX, 6170345471.0f / FRACUNIT},
    };
    for (const auto& c : cases)
    {
        // The distance depends on the actor's position alone, so no player record is needed, and a
        // listener may stand outside the room.
        const AActor* listener = new AActor(c.listenerx, c.listenery, ONFLOORZ, MT_PLAYER);
        EXPECT_FLOAT_EQ(SV_SoundDistance(*listener, c.x, c.y), c.distance)
            << c.x / FRACUNIT << "," << c.y / FRACUNIT;
    }
}

TEST_F(SoundVolumeTest, VolumeFallsWithDistanceAndIsCutOffUnlessTheLevelSaysNot)
{
    // The volumes fit 255 times the share of the clipping distance still left, cut towards zero:
    // half the distance gives 127.5 and so 127, 0.99 of it gives 2.55 and so 2. With the level
    // flag the value may go below zero and is kept in one byte: at 1.5 times the distance, -127.5
    // becomes -127 and then 129.
    const struct
    {
        float distance;
        uint32_t levelflags;
        int volume;
    } cases[] = {
        {0.0f, 0, 255},
        {0.5f, 0, 255}, // too close to the listener to change a float's 1
        {550.0f, 0, 254},
        {SOUND_CLIPPING_DIST / 2, 0, 127},
        {SOUND_CLIPPING_DIST * 0.99f, 0, 2},
        {SOUND_CLIPPING_DIST, 0, 0},
        {SOUND_CLIPPING_DIST * 2, 0, 0},
        {SOUND_CLIPPING_DIST, LEVEL_NOSOUNDCLIPPING, 0},
        {SOUND_CLIPPING_DIST * 1.5f, LEVEL_NOSOUNDCLIPPING, 129}, // -127 modulo 256
        {SOUND_CLIPPING_DIST * 2, LEVEL_NOSOUNDCLIPPING, 1},      // -255 modulo 256
        {550.0f, LEVEL_NOSOUNDCLIPPING, 254},
    };
    for (const auto& c : cases)
    {
        LevelState.flags = c.levelflags;
        EXPECT_EQ(SV_VolumeAtDistance(c.distance), c.volume)
            << c.distance << " flags " << c.levelflags;
    }
}

TEST_F(SoundVolumeTest, FarSoundsAreUnplacedAndOthersJitterMoreTheFartherTheyAre)
{
    const fixed_t x = Units(40);
    const fixed_t y = Units(-70);
    // The spread is the formula's value cut to a whole number. 8868² = 78641424 stays just under
    // the divisor and gives 1; 8869² = 78659161 passes it and gives 2. Near the margin
    // neighbouring floats are 4 apart, which is why the next distance after 58982400 is 58982404.
    const struct
    {
        float distance;
        int spread; // 0: unplaced
    } cases[] = {
        {550.0f, 1},   // 550² / 78643200 + 1 < 2: four draws of 0
        {20000.0f, 6}, // 20000² / 78643200 + 1 = 6.09
        {8868.0f, 1},  // just below the first step
        {8869.0f, 2},  // just above it
        // At the margin: still placed. In float arithmetic the + 1 is lost at this size.
        {58982400.0f, 44236800},
        {58982404.0f, 0}, // the next float past it
        {SOUND_CLIPPING_DIST, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        // The expected draws are taken before the seed is set again, since the constructor uses up
        // the generator. An unplaced case has no spread of its own and borrows 1 to avoid a
        // remainder by zero.
        const Draws draws(11, c.spread == 0 ? 1 : c.spread);
        srand(11);
        fixed_t heardx = x;
        fixed_t heardy = y;
        SV_PlaceHeardSound(c.distance, heardx, heardy);
        if (c.spread == 0)
        {
            EXPECT_EQ(heardx, SOUND_UNPLACED);
            EXPECT_EQ(heardy, SOUND_UNPLACED);
            EXPECT_EQ(rand() % 1, draws.values[0]) << "no draws";
            continue;
        }
        EXPECT_EQ(heardx, draws.JitteredX(x));
        EXPECT_EQ(heardy, draws.JitteredY(y));
        // Spread 1 turns the four draws into zeros but still uses them up, so the fifth value has
        // to match there as well.
        EXPECT_EQ(rand(), draws.after) << "exactly four draws";
    }
}

TEST_F(SoundVolumeTest, ASoundAtTheListenerIsNeitherMovedNorDrawnFor)
{
    srand(5);
    const int first = rand();
    srand(5);
    fixed_t x = Units(9);
    fixed_t y = Units(9);
    // Distance zero is a case apart from a near sound with spread 1: both leave the position as it
    // was, but the near sound takes four draws and this one none.
    SV_PlaceHeardSound(0.0f, x, y);
    EXPECT_EQ(x, Units(9));
    EXPECT_EQ(y, Units(9));
    EXPECT_EQ(rand(), first);
}

// The whole computation through a listener's camera, near and far.
TEST_F(SoundVolumeTest, TheListenersCameraDecidesVolumeAndHeardPosition)
{
    player_t& listener = AddRecord(PST_LIVE, TEAM_NONE);
    GiveBody(listener, Units(100), Units(100));
    // The listener stands at (100, 100). The second sound has legs of 300 and 400, hence distance
    // 550 and spread 1; the third lies 20000 away along x, hence spread 6.
    const struct
    {
        fixed_t x, y;
        int volume;
        // Zero here means left in place without a draw, not unplaced as in the table of the
        // distance test.
        int spread;
    } cases[] = {
        {Units(100), Units(100), 255, 0},
        {Units(400), Units(500), 254, 1},
        {Units(20100), Units(100), 254, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x / FRACUNIT);
        const Draws draws(21, c.spread == 0 ? 1 : c.spread);
        srand(21);
        // SV_SoundVolume writes the heard position back into its arguments, so it gets copies and
        // the expected place is still worked out from the case.
        fixed_t x = c.x;
        fixed_t y = c.y;
        EXPECT_EQ(SV_SoundVolume(listener, x, y), c.volume);
        EXPECT_EQ(x, c.spread == 0 ? c.x : draws.JitteredX(c.x));
        EXPECT_EQ(y, c.spread == 0 ? c.y : draws.JitteredY(c.y));
    }
}

// Records: a live player near the sound, one of another team farther off, a downloading
// client without a camera, and a live player whose camera is gone.
class SoundSenderTest : public SoundVolumeTest
{
protected:
    void SetUp() override
    {
        SoundVolumeTest::SetUp();
        // The order matters: the tests address these records by index 0 to 3, and the expected
        // lists are written in the same order.
        AddRecord(PST_LIVE, 0);
        AddRecord(PST_LIVE, 1);
        AddRecord(PST_DOWNLOAD, 0);
        AddRecord(PST_LIVE, 0);
        GiveBody(players[0], Units(-10000), Units(64));
        GiveBody(players[1], Units(10000), Units(64));
        GiveBody(players[3], Units(-10000), Units(64));
        // This player stands right at the source, so the silence the tests expect for it can come
        // from the missing camera and not from distance.
        players[3].camera.reset();
        // The source shares its place with the first player's body but has a network identifier of
        // its own, so a message tells whether it was sent for the source or for the body.
        m_Source = new AActor(Units(-10000), Units(64), ONFLOORZ, MT_PLAYER);
    }

    AActor* m_Source = nullptr;
};

// Both kinds of sound message are brought into this one form, so that a whole stream can be
// compared with a list. A point sound has no actor and carries netid 0.
struct Heard
{
    bool point; // svc_pointsound, else svc_actorsound
    uint16_t netid;
    int32_t x, y;
    uint8_t channel, sound, attenuation, volume;
    bool operator==(const Heard&) const = default;
};

// GoogleTest prints a failed comparison through this operator. The byte fields are widened to int,
// as a stream would otherwise write them as characters.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << (h.point ? "point " : "actor ") << h.netid << " (" << h.x << "," << h.y << ") ch "
               << int(h.channel) << " sfx " << int(h.sound) << " attn " << int(h.attenuation)
               << " vol " << int(h.volume);
}

// Decodes the unreliable stream in the order sent and fails the test on a message of another type.
// The stream is left as it is, so the caller clears it between cases.
std::vector<Heard> HeardBy(const player_t& player)
{
    std::vector<Heard> heard;
    for (const TcServerMessage& message : CS_Unreliable(player))
    {
        if (const auto* a = std::get_if<TcActorSound>(&message))
            heard.push_back(
                {false, a->netid, a->x, a->y, a->channel, a->sound, a->attenuation, a->volume});
        else if (const auto* p = std::get_if<TcPointSound>(&message))
            heard.push_back({true, 0, p->x, p->y, p->channel, p->sound, p->attenuation, p->volume});
        else
            ADD_FAILURE() << "unexpected message in the unreliable stream";
    }
    return heard;
}

TEST_F(SoundSenderTest, EachSenderReachesItsReceiversWithTheirOwnVolume)
{
    // Sound 1 on channel 2 with attenuation 1; jitter for the far listener is drawn anew from
    // seed 1 in every call, so its position can be replayed.
    const uint16_t source = static_cast<uint16_t>(m_Source->netid);
    const uint16_t own0 = static_cast<uint16_t>(players[0].mo->netid);
    const int32_t sx = Units(-10000);
    const int32_t sy = Units(64);
    const Draws far(1, 6);
    const Heard nearActor = {false, source, sx, sy, 2, 1, 1, 255};
    const Heard farActor = {false, source, far.JitteredX(sx), far.JitteredY(sy), 2, 1, 1, 254};
    // A listener without a camera is still sent the sound at its true position, but at volume 0.
    const Heard deafActor = {false, source, sx, sy, 2, 1, 1, 0};
    const Heard noActor = {false, 0, 0, 0, 2, 1, 1, 0};
    const Heard nearPoint = {true, 0, sx, sy, 2, 1, 1, 255};
    const Heard farPoint = {true, 0, far.JitteredX(sx), far.JitteredY(sy), 2, 1, 1, 254};
    // Team sounds are tied to the receiver's own body at full volume with position 0, so no
    // distance or camera enters into them. The player who lost its camera therefore hears them
    // like the others.
    const Heard team0 = {false, own0, 0, 0, 2, 1, 1, 255};
    const Heard team0lost = {false, static_cast<uint16_t>(players[3].mo->netid), 0, 0, 2, 1, 1,
                             255};

    const struct
    {
        const char* title;
        std::function<void()> send;
        // An empty list means that nothing was sent, which differs from a message at volume 0.
        // Record 2 is on team 0 but still downloading, so the team sound passes it by.
        std::vector<std::vector<Heard>> heard; // per record
    } cases[] = {
        {"at an actor: everybody",
         [&] { SV_Sound(m_Source, 2, "misc/dong", 1); },
         {{nearActor}, {farActor}, {deafActor}, {deafActor}}},
        {"without an actor: everybody, unplaced and silent",
         [&] { SV_Sound(nullptr, 2, "misc/dong", 1); },
         {{noActor}, {noActor}, {noActor}, {noActor}}},
        {"avoiding a player: everybody else",
         [&] { SV_SoundAvoidPlayer(players[0], m_Source, 2, "misc/dong", 1); },
         {{}, {farActor}, {deafActor}, {deafActor}}},
        {"to a player: that player only",
         [&] { SV_SoundToPlayer(players[1], m_Source, 2, "misc/dong", 1); },
         {{}, {farActor}, {}, {}}},
        {"to a player without an actor",
         [&] { SV_SoundToPlayer(players[2], nullptr, 2, "misc/dong", 1); },
         {{}, {}, {noActor}, {}}},
        {"at a point: players in the game who hear it",
         [&] { SV_SoundAtPoint(sx, sy, 2, "misc/dong", 1); },
         {{nearPoint}, {farPoint}, {}, {}}},
        {"to a team: its players in the game, on their own bodies",
         [&] { SV_SoundToTeam(2, "misc/dong", 1, 0); },
         {{team0}, {}, {}, {team0lost}}},
        {"to a team nobody plays in",
         [&] { SV_SoundToTeam(2, "misc/dong", 1, 2); },
         {{}, {}, {}, {}}},
        {"an unknown name: nobody",
         [&] { SV_Sound(m_Source, 2, "misc/none", 1); },
         {{}, {}, {}, {}}},
        {"an unknown name at a point: nobody",
         [&] { SV_SoundAtPoint(sx, sy, 2, "misc/none", 1); },
         {{}, {}, {}, {}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        for (player_t& player : players)
            SZ_Clear(player.client.unreliable);
        // The far listener must get the first four draws after this seed. It does, because record
        // 0 is at distance zero and the records without a camera draw nothing.
        srand(1);
        c.send();
        for (size_t i = 0; i < players.size(); ++i)
            EXPECT_EQ(HeardBy(players[i]), c.heard[i]) << "record " << i;
    }
}

TEST_F(SoundSenderTest, SoundsPastTheOneByteRangeAreReportedAndNotSent)
{
    S_ClearSounds();
    // The bound is included on purpose: numbers 0 to 255 can be sent, and misc/s256 is the first
    // one past them.
    for (int i = 0; i <= NUM_SENDABLE_SOUNDS; ++i)
        S_AddSound(("misc/s" + std::to_string(i)).c_str(), -1);
    S_HashSounds();
    // The calls are chosen so that record 0 is among the receivers of each, since the check on the
    // last sendable sound looks at that record.
    const std::function<void(const char*)> senders[] = {
        [&](const char* name) { SV_Sound(m_Source, 0, name, 1); },
        [&](const char* name) { SV_SoundAvoidPlayer(players[1], m_Source, 0, name, 1); },
        [&](const char* name) { SV_SoundToPlayer(players[0], m_Source, 0, name, 1); },
        [&](const char* name) { SV_SoundAtPoint(0, 0, 0, name, 1); },
        [&](const char* name) { SV_SoundToTeam(0, name, 1, 0); },
    };
    for (const auto& send : senders)
    {
        ConsoleCapture console;
        send("misc/s256");
        EXPECT_EQ(console.Text(), "SV_StartSound: range error. Sfx_id = 256\n");
        for (const player_t& player : players)
            EXPECT_EQ(player.client.unreliable.length, 0u);
        send("misc/s255");
        EXPECT_EQ(CS_Only<TcActorSound>(CS_Unreliable(players[0])).size() +
                      CS_Only<TcPointSound>(CS_Unreliable(players[0])).size(),
                  1u)
            << "the last sendable number goes out";
        // The text is unchanged since the refused sound, so sending misc/s255 added no report of
        // its own.
        EXPECT_EQ(console.Text(), "SV_StartSound: range error. Sfx_id = 256\n");
        for (player_t& player : players)
            SZ_Clear(player.client.unreliable);
    }
}
} // namespace
