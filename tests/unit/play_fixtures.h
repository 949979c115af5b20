// A small world for the tests of damage, death and pickups: a room on a built map with player
// records whose bodies stand in it, the rules they play by and patched texts, all put back as
// they were after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "d_player.h"
#include "level_fixtures.h"

class AActor;
class cvar_t;

// A room 1024 units square with a strip along its east side whose floor is the exit-damage
// special; the strip starts at PF_EXIT_X.
constexpr int PF_EXIT_X = 896;

class PlayTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets a game rule for this test only, as a level load would take it.
    void Set(cvar_t& var, const char* value);
    // Replaces a text of the string table for this test only.
    void PatchText(int index, const char* text);

    // A record with that name and team, reborn with the starting inventory into a body at
    // (x, y) facing east; records keep their place, so references to them stay good.
    static player_t& AddPlayer(const char* name, int x, int y, int team = TEAM_NONE);
    // A new actor standing on the floor at (x, y), told to no client yet.
    static AActor* Spawn(int32_t type, int x, int y);
    // The actor type placed by that editor number.
    static int32_t TypeOf(int editornum);
    // Every record learns every actor it may see, as the visibility pass would tell it.
    static void IntroduceAll();
    // Forgets what the records were told so far.
    static void ClearStreams();

private:
    TempDir m_Dir;
    std::vector<std::pair<cvar_t*, std::string>> m_SavedRules;
    std::vector<std::pair<int, std::string>> m_SavedTexts;
};
