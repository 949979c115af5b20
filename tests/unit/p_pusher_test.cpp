// Pushers on built maps: wind and current by where a player is against the floor and the water
// of a transferred floor, point sources that pull or push players in sight within their reach,
// and the level-start pass that makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "c_cvars.h"
#include "dsectoreffect.h"
#include "info.h"
#include "p_levelspec.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_pusher.h"
#include "p_setup.h"
#include "p_tick.h"
#include "special_fixtures.h"

namespace
{
// A windy room tagged 1, a pool tagged 2 whose water (room surface) stands 32 high, and a hall
// tagged 3 for point sources, with a solid block in it. Rooms with pushers carry the push bit
// (classic generalized bit 0x200).
const char* const ROOMS =
    "map MAP01\n" LF_DEFAULT_LOOKS "sector windy rect=0,0,512,512 tag=1 special=512\n"
    "sector pool rect=512,0,1024,512 tag=2 special=512\n"
    "sector surface rect=0,768,256,1024 floor=32\n"
    "sector hall rect=1024,0,2048,512 tag=3 special=512\n"
    "sector block rect=1300,50,1350,150 ceiling=0\n"
    "sector calm rect=0,1280,256,1536 tag=4\n";
enum
{
    WINDY,
    POOL,
    SURFACE,
    HALL,
    BLOCK,
    CALM,
};
// Magnitude 10 toward byte angle 0: (10 x the cosine of 0, just below one) >> 16.
constexpr int32_t EAST_10 = 9;

class PusherTest : public SpecialTest
{
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        Load(ROOMS);
        ASSERT_TRUE(Sector(WINDY)->special & PUSH_MASK);
        ASSERT_FALSE(Sector(CALM)->special & PUSH_MASK);
        Sector(POOL)->heightsec = Sector(SURFACE);
    }

    // The one player's body, put at (x, y), z units over the floor, its view as a standing
    // player's, and at rest.
    AActor* Body(int x, int y, int z = 0)
    {
        if (m_Player == nullptr) m_Player = &AddPlayer(x, y);
        AActor* body = m_Player->mo.get();
        P_UnsetThingPosition(body);
        body->x = MU(x);
        body->y = MU(y);
        P_SetThingPosition(body);
        body->floorz = body->subsector->sector->floorheight;
        body->z = body->floorz + MU(z);
        m_Player->viewz = body->z + VIEWHEIGHT;
        body->momx = body->momy = 0;
        return body;
    }

    // A pusher made for one think; the next case makes its own.
    static DPusher* Make(DPusher::EPusher type, int magnitude, int angle, AActor* source,
                         int32_t affectee)
    {
        P_ForEachThinkerOf<DPusher>([](DPusher& p) { p.Destroy(); });
        return new DPusher(type, nullptr, magnitude, angle, source, affectee);
    }

    static void Think(DPusher* pusher, AActor* body)
    {
        body->momx = body->momy = 0;
        pusher->RunThink();
    }

    player_t* m_Player = nullptr;
};

TEST_F(PusherTest, ForcesComeFromTheLineOrTheMagnitudeAndByteAngle)
{
    line_t* line = LineAt(0, 0, 512, 0);
    const auto* byLine = new DPusher(DPusher::p_wind, line, 99, 99, nullptr, WINDY);
    EXPECT_EQ(byLine->m_Xmag, line->dx >> FRACBITS);
    EXPECT_EQ(byLine->m_Ymag, 0);
    EXPECT_EQ(byLine->m_Magnitude, 512);
    const auto* north = new DPusher(DPusher::p_wind, nullptr, 10, 64, nullptr, WINDY);
    EXPECT_EQ(north->m_Ymag, EAST_10);
    EXPECT_LE(std::abs(north->m_Xmag), 1);
    // Byte angles wrap: -64 is 192, south.
    const auto* south = new DPusher(DPusher::p_current, nullptr, 10, -64, nullptr, WINDY);
    EXPECT_EQ(south->m_Ymag, -10);
    // The largest magnitude neither wraps its force nor its reach.
    AActor* source = new AActor(MU(1200), MU(100), ONFLOORZ, MT_PULL);
    const auto* strong = new DPusher(DPusher::p_push, nullptr, 32767, 0, source, HALL);
    EXPECT_EQ(strong->m_Xmag, 32766);
    EXPECT_EQ(strong->m_Radius, int64_t{32767} << 17);
    EXPECT_EQ(strong->m_X, MU(1200));
    EXPECT_EQ(strong->m_Source.get(), source);
}

TEST_F(PusherTest, WindAndCurrentPushByWhereThePlayerIs)
{
    enum Strength
    {
        NONE,
        HALF,
        FULL,
    };
    struct Case
    {
        const char* name;
        DPusher::EPusher type;
        int room;
        int z;         // over the floor
        int viewBelow; // units the view is lowered by, to put it under the water
        Strength strength;
    };
    const Case cases[] = {
        {"wind in the air", DPusher::p_wind, WINDY, 8, 0, FULL},
        {"wind on the ground", DPusher::p_wind, WINDY, 0, 0, HALF},
        {"wind above the water", DPusher::p_wind, POOL, 33, 0, FULL},
        {"wind on one wading", DPusher::p_wind, POOL, 0, 0, HALF},
        {"none with the view under water", DPusher::p_wind, POOL, 0, 20, NONE},
        {"current on the floor", DPusher::p_current, WINDY, 0, 0, FULL},
        {"none in the air", DPusher::p_current, WINDY, 1, 0, NONE},
        {"current under the water", DPusher::p_current, POOL, 32, 0, FULL},
        {"none above it", DPusher::p_current, POOL, 33, 0, NONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AActor* body = Body(c.room == WINDY ? 256 : 768, 256, c.z);
        body->player->viewz -= MU(c.viewBelow);
        Think(Make(c.type, 10, 0, nullptr, c.room), body);
        const int32_t force = c.strength == FULL ? EAST_10 : c.strength == HALF ? EAST_10 >> 1 : 0;
        EXPECT_EQ(body->momx, force * 512);
        EXPECT_EQ(body->momy, 0);
    }
}

TEST_F(PusherTest, OnlyWalkingPlayersInAPushingSectorArePushedWhilePushersAreOn)
{
    AActor* body = Body(256, 256);
    AActor* monster = AddMonster(128, 128);
    DPusher* pusher = Make(DPusher::p_current, 10, 0, nullptr, WINDY);
    Think(pusher, body);
    EXPECT_EQ(body->momx, EAST_10 * 512);
    EXPECT_EQ(monster->momx, 0) << "monsters are not pushed";
    body->flags |= MF_NOGRAVITY;
    Think(pusher, body);
    EXPECT_EQ(body->momx, 0) << "flying";
    body->flags &= ~MF_NOGRAVITY;
    SetRule(var_pushers, "0");
    Think(pusher, body);
    EXPECT_EQ(body->momx, 0) << "pushers off";
    SetRule(var_pushers, "1");
    Sector(WINDY)->special &= ~PUSH_MASK;
    Think(pusher, body);
    EXPECT_EQ(body->momx, 0) << "the sector lost its push bit";
}

TEST_F(PusherTest, PointSourcesPullAndPushPlayersInSightWithinTheirReach)
{
    struct Case
    {
        const char* name;
        int32_t type;
        int magnitude;
        int dx, dy; // the player from the source at (1200, 100)
        fixed_t momx, momy;
    };
    const Case cases[] = {
        {"pulled while standing on it", MT_PULL, 50, 0, 0, 12799, 0},
        {"pulled in from the east", MT_PULL, 50, 40, 0, -7680, 0},
        {"pushed out to the north", MT_PUSH, 50, 0, 40, 0, 7679},
        {"out of reach at 100 units", MT_PULL, 50, 100, 0, 0, 0},
        {"reached several blocks away", MT_PUSH, 200, 0, 300, 0, 12799},
        {"hidden behind the block", MT_PULL, 200, 200, 0, 0, 0},
        // 250 units away by the estimate: (200 - 125) x 256 toward the source.
        {"in sight past it", MT_PULL, 200, 100, 200, -8587, -17173},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AActor* source = new AActor(MU(1200), MU(100), ONFLOORZ, c.type);
        AActor* body = Body(1200 + c.dx, 100 + c.dy);
        Think(Make(DPusher::p_push, c.magnitude, 0, source, HALL), body);
        // The angle toward the source is an approximation.
        EXPECT_NEAR(body->momx, c.momx, 32);
        EXPECT_NEAR(body->momy, c.momy, 32);
        source->Destroy();
    }
    // The source may go; the pusher then does nothing, and keeps where the source stood.
    AActor* source = new AActor(MU(1200), MU(100), ONFLOORZ, MT_PULL);
    AActor* body = Body(1240, 100);
    DPusher* pusher = Make(DPusher::p_push, 50, 0, source, HALL);
    source->y += MU(100);
    Think(pusher, body);
    EXPECT_NEAR(body->momx, -7680, 8) << "pulled toward where the source stood";
    source->Destroy();
    Think(pusher, body);
    EXPECT_EQ(body->momx, 0);
}

TEST_F(PusherTest, TheLevelStartMakesPushersForTheTaggedSectorsAndTheirSources)
{
    AActor* pull = new AActor(MU(1100), MU(100), ONFLOORZ, MT_PULL);
    // A second, newer source in the hall, which the oldest one goes before.
    new AActor(MU(1900), MU(400), ONFLOORZ, MT_PUSH);
    AActor* named = new AActor(MU(700), MU(400), ONFLOORZ, MT_PUSH);
    named->tid = 9;
    named->AddToHash();
    line_t* wind = LineAt(0, 0, 512, 0);
    line_t* current = LineAt(512, 0, 1024, 0);
    line_t* points = LineAt(1024, 0, 2048, 0);
    line_t* byId = LineAt(0, 512, 0, 0);
    GiveSpecial(wind, 218, {1, 30, 64, 0});
    GiveSpecial(current, 220, {2, 0, 0, 1});
    GiveSpecial(points, 227, {3, 0, 25, 0});
    GiveSpecial(byId, 227, {0, 9, 40, 0});
    P_SpawnSpecials();
    struct Made
    {
        DPusher::EPusher type;
        int32_t xmag, ymag, magnitude, affectee;
        const AActor* source;
        bool operator==(const Made&) const = default;
    };
    std::vector<Made> made;
    P_ForEachThinkerOf<DPusher>(
        [&](DPusher& p) {
            made.push_back(
                {p.m_Type, p.m_Xmag, p.m_Ymag, p.m_Magnitude, p.m_Affectee, p.m_Source.get()});
        });
    const int32_t currentX = current->dx >> FRACBITS;
    const std::vector<Made> expected = {
        {DPusher::p_push, 39, 0, 40, POOL, named},
        // The oldest source standing in the tagged hall.
        {DPusher::p_push, 24, 0, 25, HALL, pull},
        {DPusher::p_wind, -1, 29, 30, WINDY, nullptr},
        {DPusher::p_current, currentX, 0, 512, POOL, nullptr},
    };
    // In line order, which the builder chose; compared by what each pusher acts on.
    const auto byTarget = [](const Made& a, const Made& b)
    { return std::pair(a.type, a.affectee) < std::pair(b.type, b.affectee); };
    std::sort(made.begin(), made.end(), byTarget);
    ASSERT_EQ(made.size(), expected.size());
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_TRUE(made[i] == expected[i]) << i;
    for (const line_t* line : {wind, current, points, byId})
        EXPECT_NE(line->special, 0) << "pusher specials stay";
    // No tag and no identifier find no source.
    ClearThinkers();
    GiveSpecial(wind, 0, {});
    GiveSpecial(current, 0, {});
    GiveSpecial(byId, 0, {});
    GiveSpecial(points, 227, {0, 0, 25, 0});
    P_SpawnSpecials();
    int count = 0;
    P_ForEachThinkerOf<DPusher>([&](DPusher&) { ++count; });
    EXPECT_EQ(count, 0);
}
} // namespace
