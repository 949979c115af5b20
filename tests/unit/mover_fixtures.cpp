// What the tests of sector movers share: a built map loaded with its tag chains, actors placed
// on it, and tics run as the main loop runs them, with traces of a sector's planes.
#include "mover_fixtures.h"

#include "damage_calls.h"
#include "dobject.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spec.h"

// Runs a small generated map through the thinker loop so that a test can follow floors and
// ceilings tic by tic. Load turns a text description such as MF_PAD into the global level; the
// traces and TicsUntil then advance it through Tic, so they share one clock and one thinker list.
// SetUp and TearDown clear that global world around a test and record damage requests in between.
const char* const MF_PAD =
    "map MAP01\n"
    "default floorflat=FLOORGRY ceilflat=CEILGREY wall=WALLBRIK\n"
    "sector pad rect=256,256,512,512 floor=32 ceiling=160 light=160 tag=1\n"
    "sector south rect=256,0,512,256 floor=0 ceiling=128 light=200 wall=PULSE1 "
    "floorflat=FLOORRED special=5\n"
    "sector north rect=256,512,512,768 floor=64 ceiling=200 light=120\n"
    "sector east rect=512,256,768,512 floor=48 ceiling=176 light=144 floorflat=FLOORBLU "
    "special=7\n"
    "sector west rect=0,256,256,512 floor=32 ceiling=96 light=180\n"
    "sector lonely rect=1024,1024,1280,1280 tag=2\n"
    "line 256,512 512,512 front=pad backupper=STEPEDGE\n";

void MoverTest::SetUp()
{
    LF_ClearWorld();
    DC_StartRecording();
}

void MoverTest::TearDown()
{
    DC_StopRecording();
    LF_ClearWorld();
}

void MoverTest::Load(const std::string& description)
{
    LF_LoadMaps(m_Dir, {description});
    P_LoadLevelData("MAP01");
    P_BuildTagChains();
    LevelState.time = 0;
}

sector_t* MoverTest::Sector(int index) const
{
    EXPECT_LT(index, numsectors);
    return &sectors[index];
}

int MoverTest::Index(const sector_t* sector)
{
    // The subtraction has a meaning only for a pointer into the current sectors array.
    return int(sector - sectors);
}

AActor* MoverTest::Stand(int x, int y)
{
    auto* actor = new AActor(MU(x), MU(y), ONFLOORZ, MT_PLAYER);
    actor->flags |= MF_SOLID | MF_SHOOTABLE;
    return actor;
}

void MoverTest::ClearThinkers()
{
    DThinker::DestroyAllThinkers();
    // Destroying and sweeping are separate steps, as in Tic, and the sweep has to come second.
    DObject::DeleteDestroyed();
}

void MoverTest::Tic()
{
    DThinker::RunThinkers();
    ++LevelState.time;
    DObject::DeleteDestroyed();
}

void MoverTest::Tics(int count)
{
    for (int i = 0; i < count; ++i)
        Tic();
}

std::vector<double> MoverTest::Trace(const sector_t* sector, fixed_t sector_t::*plane, int tics)
{
    std::vector<double> heights;
    for (int i = 0; i < tics; ++i)
    {
        // The tic runs before the reading, so the starting height is not in the result: 3 tics
        // give 3 heights.
        Tic();
        heights.push_back(Units(sector->*plane));
    }
    return heights;
}

std::vector<double> MoverTest::FloorTrace(const sector_t* sector, int tics)
{
    return Trace(sector, &sector_t::floorheight, tics);
}

std::vector<double> MoverTest::CeilingTrace(const sector_t* sector, int tics)
{
    return Trace(sector, &sector_t::ceilingheight, tics);
}

int MoverTest::TicsUntil(const std::function<bool()>& condition, int limit)
{
    for (int tics = 0; tics <= limit; ++tics)
    {
        // Testing before the tic gives 0 for a condition that already holds; a limit of 2 tests it
        // after 0, 1 and 2 tics.
        if (condition()) return tics;
        Tic();
    }
    return -1;
}
