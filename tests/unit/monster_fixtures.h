// What the tests of monster behaviour share: built maps with players and monsters on them, a
// monster's next random draws chosen from the fixed table, and walking directions shut off by
// small solid blockers.
#pragma once

#include <functional>
#include <vector>

#include "special_fixtures.h"

class AActor;

class MonsterTest : public SpecialTest
{
protected:
    void SetUp() override;

    // A monster standing at (x, y) facing angle (degrees).
    static AActor* AddMonster(int x, int y, int32_t type, int angle = 0);
    // A record that is not in the game: a spectator without a body.
    static player_t& AddSpectator();

    // Sets the actor's own sequence so that its next draws satisfy the conditions in order;
    // fails the test when the table holds no such run.
    static void NextDraws(AActor* actor, const std::vector<std::function<bool(int)>>& conditions);
    // The next draw is exactly value.
    static void NextDraw(AActor* actor, int value);

    // A tiny solid thing where a step of the monster along the direction would end, and clear
    // of where it stands now, so only that step is refused.
    static AActor* BlockStep(const AActor* monster, int direction);
};

// Conditions on a draw.
bool Above200(int draw);
bool AtMost200(int draw);
bool Odd(int draw);
bool Even(int draw);
