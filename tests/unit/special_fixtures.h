// What the tests of line specials share: players in the game whose bodies a script walks over
// lines and uses lines with, the switch list of the sample graphics, and the messages their
// records were sent.
#pragma once

#include <string>

#include "client_streams.h"
#include "d_player.h"
#include "mover_fixtures.h"
#include "tables.h"

class SpecialTest : public MoverTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the map, its tag chains and the switch list.
    void Load(const std::string& description);

    // A player in the game whose body stands at (x, y) facing angle (degrees). At most 8.
    static player_t& AddPlayer(int x, int y, int angle = 0);
    // A monster of that type (a zombieman unless told) standing at (x, y).
    static AActor* AddMonster(int x, int y, int32_t type = 1);
    // Walks the body toward (x, y) in steps of at most 4 units through the collision code, as
    // its movement would, until it arrives or a special takes it elsewhere; false when a step
    // fails.
    static bool WalkTo(AActor* body, int x, int y);
    // The use key of the player, facing the way its body faces.
    static void Use(player_t& player);
    // What the record was sent since the last look, which empties its streams.
    static Messages TakeReliable(player_t& player);
    static Messages TakeUnreliable(player_t& player);

    // The line running from (x1, y1) to (x2, y2); fails the test when there is none.
    static line_t* LineAt(int x1, int y1, int x2, int y2);
    static int Number(const line_t* line);

    // Settings changed through these are put back when the test ends.
    void SetRule(cvar_t& var, const char* value);

private:
    std::vector<std::pair<cvar_t*, std::string>> m_SavedRules;
};

// Degrees as a binary angle.
angle_t Degrees(int degrees);
