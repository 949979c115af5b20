// What the tests of line specials share: players in the game whose bodies a script walks over
// lines and uses lines with, the switch list of the sample graphics, and the messages their
// records were sent.
#pragma once

#include <string>
#include <vector>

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

    // Gives the line the special and arguments (the rest 0).
    static void GiveSpecial(line_t* line, int special, const std::vector<int16_t>& args);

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

// Rooms for the specials a level start reads from lines: a and b tagged 1, c tagged 2 with a
// floor of 16, and a room whose heights others may take (floor -64, ceiling 32). Room a's
// south wall has a 64-unit piece of its own.
class TaggedRoomsTest : public SpecialTest
{
protected:
    enum Room
    {
        ROOM_A,
        ROOM_B,
        ROOM_C,
        WATER,
    };

    void SetUp() override;

    line_t* m_Short = nullptr; // 64 units, in room a's south wall
    line_t* m_Long = nullptr;  // 256 units, the water room's east wall
};
