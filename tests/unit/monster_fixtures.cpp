// What the tests of monster behaviour share: built maps with players and monsters on them, a
// monster's next random draws chosen from the fixed table, and walking directions shut off by
// small solid blockers.
#include "monster_fixtures.h"

#include <cmath>

#include "info.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_mobj.h"
#include "sv_cvars.h"
#include "sv_main.h"

namespace
{
// Beyond a zombie's reach of 20 + 1 units from its centre now, within it after one step.
constexpr double STRAIGHT_BLOCK_DISTANCE = 28;
constexpr double DIAGONAL_BLOCK_DISTANCE = 26;
} // namespace

bool Above200(int draw)
{
    return draw > 200;
}
bool AtMost200(int draw)
{
    return draw <= 200;
}
bool Odd(int draw)
{
    return (draw & 1) != 0;
}
bool Even(int draw)
{
    return (draw & 1) == 0;
}

void MonsterTest::SetUp()
{
    SpecialTest::SetUp();
    // Nightmare rules are tested where they are meant.
    SetRule(skill, "4");
    SetRule(fastmonsters, "0");
}

AActor* MonsterTest::AddMonster(int x, int y, int32_t type, int angle)
{
    AActor* monster = SpecialTest::AddMonster(x, y, type);
    monster->angle = Degrees(angle);
    return monster;
}

player_t& MonsterTest::AddSpectator()
{
    player_t& player = players[size_t(SV_AllocateClient())];
    player.playerstate = PST_SPECTATE;
    return player;
}

void MonsterTest::NextDraws(AActor* actor, const std::vector<std::function<bool(int)>>& conditions)
{
    for (int start = 0; start < 256; ++start)
    {
        bool fits = true;
        for (size_t i = 0; i < conditions.size() && fits; ++i)
            fits = conditions[i](rndtable[(start + 1 + int(i)) & 255]);
        if (!fits) continue;
        actor->rndindex = uint8_t(start);
        return;
    }
    ADD_FAILURE() << "no run of draws fits";
}

void MonsterTest::NextDraw(AActor* actor, int value)
{
    NextDraws(actor, {[value](int draw) { return draw == value; }});
}

AActor* MonsterTest::BlockStep(const AActor* monster, int direction)
{
    const bool diagonal = (direction & 1) != 0;
    const double distance =
        diagonal ? DIAGONAL_BLOCK_DISTANCE * std::sqrt(2.0) : STRAIGHT_BLOCK_DISTANCE;
    const double angle = direction * M_PI / 4;
    const fixed_t x = monster->x + fixed_t(std::lround(distance * std::cos(angle) * FRACUNIT));
    const fixed_t y = monster->y + fixed_t(std::lround(distance * std::sin(angle) * FRACUNIT));
    auto* blocker = new AActor(x, y, ONFLOORZ, MT_PLAYER);
    blocker->radius = FRACUNIT;
    blocker->flags = MF_SOLID;
    return blocker;
}
