// What the tests of line specials share: players in the game whose bodies a script walks over
// lines and uses lines with, the switch list of the sample graphics, and the messages their
// records were sent.
#include "special_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "c_cvars.h"
#include "d_main.h"
#include "g_game.h"
#include "i_net.h"
#include "p_attack.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_switch.h"
#include "sv_main.h"

namespace
{
// Puts players and monsters into a loaded level and drives them through the engine's own move, use
// and message code, so that a special is set off as it would be in play. SetUp prepares the game
// state, Load then builds the level with its switch list, and only after that can bodies be added
// or lines looked up. The helpers work on the engine's globals, which is why TearDown puts
// settings, game state and tic back.
constexpr size_t MAX_PLAYERS = 8;
constexpr int STEP = 4;
} // namespace

angle_t Degrees(int degrees)
{
    // The product is formed in 64 bits because it exceeds 32: 90 gives 0x40000000. A full 360
    // gives 2 to the 32nd, which wraps to 0, and -90 wraps to 0xC0000000.
    return angle_t(int64_t{degrees} * 0x100000000LL / 360);
}

void SpecialTest::SetUp()
{
    MoverTest::SetUp();
    // Bodies keep pointers to their player records and tests keep references, so the storage must
    // not be reallocated as players join.
    players.reserve(MAX_PLAYERS);
    GameState = GS_LEVEL;
}

void SpecialTest::TearDown()
{
    // Undone newest first, so a setting changed twice ends at its first value: 0 set to 5 and then
    // 10 has saved 0 and 5, and gets 5, then 0.
    for (auto it = m_SavedRules.rbegin(); it != m_SavedRules.rend(); ++it)
    {
        it->first->ForceSet(it->second.c_str());
        C_SetLatchedCvars();
    }
    GameState = GS_STARTUP;
    GameTic = 0;
    MoverTest::TearDown();
}

void SpecialTest::Load(const std::string& description)
{
    MoverTest::Load(description);
    P_InitSwitchList();
}

void SpecialTest::SetRule(cvar_t& var, const char* value)
{
    m_SavedRules.emplace_back(&var, var.string);
    var.ForceSet(value);
    C_SetLatchedCvars();
}

player_t& SpecialTest::AddPlayer(int x, int y, int angle)
{
    EXPECT_LT(players.size(), MAX_PLAYERS) << "the records must not move";
    player_t& player = players[size_t(SV_AllocateClient())];
    player.playerstate = PST_LIVE;
    player.health = 100;
    player.viewheight = VIEWHEIGHT;
    AActor* body = Stand(x, y);
    body->angle = Degrees(angle);
    // Body and record refer to each other and must agree on health, so both sides are filled in
    // here.
    body->player = &player;
    body->health = player.health;
    player.mo = body->self;
    player.camera = body->self;
    return player;
}

AActor* SpecialTest::AddMonster(int x, int y, int32_t type)
{
    return new AActor(MU(x), MU(y), ONFLOORZ, type);
}

bool SpecialTest::WalkTo(AActor* body, int x, int y)
{
    const fixed_t toX = MU(x), toY = MU(y);
    while (body->x != toX || body->y != toY)
    {
        // Each axis is limited on its own, so a walk from 0,0 to 10,4 goes through 4,4 and 8,4.
        const fixed_t dx = std::clamp(toX - body->x, -MU(STEP), MU(STEP));
        const fixed_t dy = std::clamp(toY - body->y, -MU(STEP), MU(STEP));
        // These hide the parameters of the same name: from here on x and y are this step's target
        // in fixed point, not the destination in map units.
        const fixed_t x = body->x + dx, y = body->y + dy;
        if (!P_TryMove(body, x, y)) return false;
        // A special took it elsewhere.
        if (body->x != x || body->y != y) return true;
    }
    return true;
}

void SpecialTest::Use(player_t& player)
{
    P_UseLines(&player);
}

Messages SpecialTest::TakeReliable(player_t& player)
{
    // The messages are read before the buffer is cleared, as the other order would lose them.
    Messages messages = CS_Reliable(player);
    SZ_Clear(player.client.reliable);
    return messages;
}

Messages SpecialTest::TakeUnreliable(player_t& player)
{
    Messages messages = CS_Unreliable(player);
    SZ_Clear(player.client.unreliable);
    return messages;
}

void SpecialTest::GiveSpecial(line_t* line, int special, const std::vector<int16_t>& args)
{
    line->special = uint8_t(special);
    for (size_t i = 0; i < 5; ++i)
        line->args[i] = i < args.size() ? args[i] : 0;
}

line_t* SpecialTest::LineAt(int x1, int y1, int x2, int y2)
{
    for (int32_t i = 0; i < numlines; ++i)
    {
        const line_t& line = lines[i];
        // The ends are compared in both directions, so a caller need not know which way the line
        // was built.
        const bool forward = line.v1->x == MU(x1) && line.v1->y == MU(y1) && line.v2->x == MU(x2) &&
                             line.v2->y == MU(y2);
        const bool backward = line.v1->x == MU(x2) && line.v1->y == MU(y2) &&
                              line.v2->x == MU(x1) && line.v2->y == MU(y1);
        if (forward || backward) return &lines[i];
    }
    ADD_FAILURE() << "no line from " << x1 << "," << y1 << " to " << x2 << "," << y2;
    return nullptr;
}

int SpecialTest::Number(const line_t* line)
{
    return int(line - lines);
}

void TaggedRoomsTest::SetUp()
{
    SpecialTest::SetUp();
    Load("map MAP01\n" LF_DEFAULT_LOOKS "sector a rect=0,0,256,256 tag=1\n"
         "sector b rect=256,0,512,256 tag=1\n"
         "sector c rect=512,0,768,256 floor=16 tag=2\n"
         "sector water rect=0,512,256,768 floor=-64 ceiling=32\n"
         "line 64,0 128,0\n");
    // Looked up only after Load, since the pointers lead into the line array of the level just
    // built.
    m_Short = LineAt(64, 0, 128, 0);
    m_Long = LineAt(256, 512, 256, 768);
}
