// What the tests of sector movers share: a built map loaded with its tag chains, actors placed
// on it, and tics run as the main loop runs them, with traces of a sector's planes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dthinker.h"
#include "level_fixtures.h"
#include "m_fixed.h"
#include "r_defs.h"

class AActor;

// Map units as fixed point.
constexpr fixed_t MU(int units)
{
    return units * FRACUNIT;
}

// A pad with four neighbours of different floors, ceilings, lights, flats and specials, and a
// lonely sector with none. The south room's walls are 64 units high, the others' 128; the line
// north of the pad shows a 32-unit upper texture on the far side.
extern const char* const MF_PAD;
enum PadSector
{
    PAD_SECTOR,
    SOUTH,
    NORTH,
    EAST,
    WEST,
    LONELY,
};
constexpr int PAD_TAG = 1, LONELY_TAG = 2;

class MoverTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the described map as MAP01, with its tag chains, at level time 0.
    void Load(const std::string& description);

    // The sector of that number: sectors are numbered in the order the description paints them.
    sector_t* Sector(int index) const;
    static int Index(const sector_t* sector);

    // A shootable, solid actor of a player's size standing on the floor at (x, y).
    static AActor* Stand(int x, int y);
    // One world tic: every thinker, the level time, then the end-of-frame sweep.
    static void Tic();
    static void Tics(int count);
    // Runs the tics and gives the plane's height in units after each.
    static std::vector<double> FloorTrace(const sector_t* sector, int tics);
    static std::vector<double> CeilingTrace(const sector_t* sector, int tics);
    // Removes every thinker, movers and actors alike.
    static void ClearThinkers();
    // The live thinkers of class T.
    template <class T> static int CountOf()
    {
        int count = 0;
        for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr;
             thinker = thinker->Next)
            count += thinker->IsKindOf(&T::StaticType) ? 1 : 0;
        return count;
    }
    // Runs tics until the condition holds, at most limit; the number run, or -1.
    static int TicsUntil(const std::function<bool()>& condition, int limit);
    static double Units(fixed_t value) { return double(value) / FRACUNIT; }

private:
    static std::vector<double> Trace(const sector_t* sector, fixed_t sector_t::*plane, int tics);

    TempDir m_Dir;
};
