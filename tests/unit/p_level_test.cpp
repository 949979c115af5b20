// Level set-up and the start of a map on the sample data set: every map loads with its things
// and plays team games, map changes give network identifiers back exactly once, a failed load
// leaves no level, and the rules, scripts and data changes that a new game applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "child_checks.h"
#include "d_items.h"
#include "d_main.h"
#include "d_player.h"
#include "data_directory.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "i_error.h"
#include "i_system.h"
#include "info.h"
#include "level_fixtures.h"
#include "m_argv.h"
#include "map_builder.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "registry_fixtures.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "sv_teams.h"
#include "test_support.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace
{
const char* const SAMPLE_MAPS[] = {"MAP01", "MAP02", "MAP03", "MAP04"};

// A map the level table does not know, and a copy of it whose first line names a vertex that
// does not exist.
const char* const EXTRA_MAP = "TESTMAP";
// Continues the numbering after SAMPLE_MAPS, so adding the extra file replaces none of the maps
// that the other tests play.
const char* const BROKEN_MAP = "MAP05";
std::string RoomDescription(const std::string& name)
{
    // One square room with a player start and a deathmatch start, written as text for the map
    // builder; the same body serves both extra maps, so they differ only in name and in the damage
    // done below.
    return "map " + name +
           "\n" LF_DEFAULT_LOOKS
           "sector room rect=0,0,256,256\nthing player1 128,128\nthing deathmatch 64,64\n";
}

WadImage ExtraMaps()
{
    WadImage image;
    MB_AddMap(image, RoomDescription(EXTRA_MAP));
    std::vector<WadLump> broken = MB_BuildMap(RoomDescription(BROKEN_MAP));
    // Offset 0 of the line lump is the first line's start vertex, a 16-bit index. The map is built
    // intact first and damaged afterwards; 30000 is far beyond the few corners of one room, and
    // stays positive if read as signed.
    Poke16(broken[ML_LINEDEFS].data, 0, 30000);
    // The lumps are appended as one unbroken run in the order they were built, because a map's
    // lumps are found by their position after its name.
    image.lumps.insert(image.lumps.end(), broken.begin(), broken.end());
    return image;
}

// The resource file, the sample data set under its standard name, and the extra maps, built
// once and read by every child, which loads them through the data-file start-up path so the
// game is identified and the level titles are set.
class SampleLevelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Dir = new TempDir;
        WW_WriteFile(DD_ReadDirectory(TOVRIK_DATA_DIR "/resource", WadKind::Pwad),
                     Dir->File("tovrik.wad"));
        WW_WriteFile(LF_SampleImage(), Dir->File("freevark.wad"));
        // Written beside the data set but not loaded by default: a test names it in InChild's file
        // list or asks for it by console command.
        WW_WriteFile(ExtraMaps(), Dir->File("extra.wad"));
    }
    static void TearDownTestSuite()
    {
        delete Dir;
        Dir = nullptr;
    }

    // In a forked child: the data set loaded as start-up loads it, then the body.
    static void InChild(const std::function<void()>& body, std::vector<std::string> files = {})
    {
        // Arguments, console variables, tables and level state are globals changed by the body.
        // The change stays in the forked process, so no test sees what another left behind.
        ExpectChildPasses(
            [&]
            {
                // A directory set in the environment of the machine running the tests could
                // otherwise supply other data files.
                unsetenv("VARKWADDIR");
                // The fixture never creates this directory, so a search of the start or program
                // directory finds nothing and -waddir remains the source. It must be set before
                // D_LoadDataFiles.
                StartDir = ProgramDir = Dir->File("nowhere");
                Args.SetArgs({"tovsrv", "-waddir", Dir->Path()});
                Z_InitZone();
                D_InitItems();
                D_LoadDataFiles(files);
                body();
            });
    }

    static TempDir* Dir;
};
TempDir* SampleLevelTest::Dir = nullptr;

// Scheduled and started by one game tic, as the main loop does.
void PlayMap(const char* name)
{
    G_ScheduleMap(name);
    // The load happens inside this tic, not in G_ScheduleMap, so load errors are thrown from here
    // and out of PlayMap. The same tic also runs the world, which is why the level time is already
    // 1 on return.
    G_RunTic();
}

std::vector<AActor*> LiveActors()
{
    // Plain pointers into the running level, valid until an actor is removed or the map changes;
    // callers use the list at once. Its size is what P_NetIDsInUse must equal.
    std::vector<AActor*> actors;
    // The list also holds thinkers that are not actors, so the kind check has to come before the
    // cast. It accepts classes derived from AActor too.
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
        if (thinker->IsKindOf(&AActor::StaticType)) actors.push_back(static_cast<AActor*>(thinker));
    return actors;
}

bool IsTeleportLine(const line_t& line)
{
    return line.special == 70 || line.special == 71;
}

// Every teleport's target tag names one destination, which stands in a sector of that tag.
int CheckTeleportDestinations()
{
    // Returned so that a caller can insist on finding some; on a map without teleports the loop
    // checks nothing and would pass silently.
    int teleports = 0;
    for (int32_t i = 0; i < numlines; ++i)
    {
        if (!IsTeleportLine(lines[i])) continue;
        ++teleports;
        // One number serves twice: a line whose first argument is 7 needs an actor with tid 7,
        // standing in a sector tagged 7.
        const int tag = lines[i].args[0];
        const AActor* destination = AActor::FindByTID(nullptr, tag);
        if (destination == nullptr)
        {
            ADD_FAILURE() << "no destination with tid " << tag;
            continue;
        }
        EXPECT_TRUE(destination->type == MT_TELEPORTMAN || destination->type == MT_TELEPORTMAN2);
        EXPECT_EQ(destination->subsector->sector->tag, tag);
        // Passing the actor just found continues the search after it, where the null above began a
        // new one. A second destination with the tid, or the same one linked twice, would be
        // returned here.
        EXPECT_EQ(AActor::FindByTID(destination, tag), nullptr)
            << "every line to it names the same destination, hashed once";
    }
    return teleports;
}

void ExpectNoLevel()
{
    EXPECT_NE(GameState, GS_LEVEL);
    // Counts left over from either the old level or the half-loaded one would let later loops walk
    // arrays that no longer belong to a level.
    for (const int32_t count :
         {numvertexes, numsectors, numsides, numlines, numsegs, numsubsectors, numnodes})
        EXPECT_EQ(count, 0);
    EXPECT_EQ(DThinker::FirstThinker, nullptr);
    EXPECT_EQ(P_NetIDsInUse(), 0u);
}

TEST_F(SampleLevelTest, EverySampleMapLoadsWithItsThings)
{
    InChild(
        []
        {
            for (const char* name : SAMPLE_MAPS)
            {
                SCOPED_TRACE(name);
                // Made before the map starts, since the title line is printed during the load, and
                // made anew for each map so that earlier output cannot satisfy the check.
                const ConsoleCapture console;
                PlayMap(name);
                EXPECT_EQ(GameState, GS_LEVEL);
                EXPECT_STREQ(LevelState.mapname, name);
                EXPECT_TRUE(console.Contains(std::string("--- ") + name + ": \"" +
                                             LevelState.levelname + "\" ---\n"))
                    << console.Text();
                // "Unnamed" is the title given to a map without a row in the level table, so this
                // shows that the row was found.
                EXPECT_STRNE(LevelState.levelname, "Unnamed");
                EXPECT_GT(numsectors, 0);
                const size_t actors = LiveActors().size();
                EXPECT_GT(actors, 0u);
                EXPECT_EQ(P_NetIDsInUse(), actors);
                EXPECT_EQ(LevelState.time, 1) << "the loading tic runs the world once";
                const int teleports = CheckTeleportDestinations();
                if (std::string(name) == "MAP02")
                {
                    EXPECT_GT(teleports, 0);
                }
            }
        });
}

TEST_F(SampleLevelTest, TheWorldRunsOneTicPerGameTic)
{
    InChild(
        []
        {
            PlayMap("MAP01");
            // PlayMap has already run tic 1, so the first pass must bring the time to 2 and the
            // last to 5.
            for (int tic = 2; tic <= 5; ++tic)
            {
                G_RunTic();
                EXPECT_EQ(LevelState.time, tic);
            }
        });
}

TEST_F(SampleLevelTest, MapChangesGiveEveryNetworkIdentifierBackOnce)
{
    InChild(
        []
        {
            // Monsters are wanted here, so that MAP04 holds many identifiers to give back.
            C_FindCvar("nomonsters")->Set("0");
            // The order covers a change from a full map to another, the way back, and a map
            // followed by itself. An identifier that was not returned would leave the count in use
            // above the number of live actors.
            for (const char* name : {"MAP04", "MAP01", "MAP04", "MAP04", "MAP02"})
            {
                SCOPED_TRACE(name);
                EXPECT_NO_THROW(PlayMap(name));
                const size_t actors = LiveActors().size();
                EXPECT_EQ(P_NetIDsInUse(), actors);
                if (std::string(name) == "MAP04")
                {
                    EXPECT_GT(actors, 200u);
                }
            }
        });
}

TEST_F(SampleLevelTest, AFailedLoadLeavesNoLevel)
{
    InChild(
        []
        {
            // A full level is running first, so the check after the failure covers the old level's
            // actors and identifiers as well as those of the broken map.
            PlayMap("MAP04");
            G_ScheduleMap(BROKEN_MAP);
            EXPECT_THROW(G_RunTic(), CRecoverableError);
            ExpectNoLevel();
            // The failure must also leave the game able to start a good map in the same process.
            PlayMap("MAP01");
            EXPECT_EQ(GameState, GS_LEVEL);
            EXPECT_EQ(P_NetIDsInUse(), LiveActors().size());
        },
        {"extra.wad"});
}

TEST_F(SampleLevelTest, AScheduledNameThatIsNoMapIsNotFound)
{
    InChild(
        []
        {
            PlayMap("MAP01");
            // The first name belongs to no lump, while PLAYPAL is the usual name of the palette
            // lump: a lump's name alone does not make it a map.
            for (const char* name : {"NOSUCH", "PLAYPAL"})
            {
                G_ScheduleMap(name);
                try
                {
                    G_RunTic();
                    ADD_FAILURE() << "no error for " << name;
                }
                catch (const CRecoverableError& error)
                {
                    EXPECT_EQ(error.GetMessage(), std::string("Could not find map ") + name + "\n");
                }
            }
        });
}

TEST_F(SampleLevelTest, AMapWithoutALevelRowIsUnnamed)
{
    InChild(
        []
        {
            // Fills the level state from a real row first, so the defaults checked below must have
            // replaced the values of MAP02 and cannot be mere initial values.
            PlayMap("MAP02");
            const ConsoleCapture console;
            PlayMap(EXTRA_MAP);
            EXPECT_TRUE(console.Contains("--- TESTMAP: \"Unnamed\" ---\n")) << console.Text();
            EXPECT_STREQ(LevelState.levelname, "Unnamed");
            EXPECT_STREQ(LevelState.skypic, "SKY1");
            EXPECT_EQ(LevelState.levelnum, 1);
            EXPECT_EQ(LevelState.cluster, 0);
            EXPECT_STREQ(LevelState.nextmap, "");
            EXPECT_STREQ(LevelState.music, "");
        },
        {"extra.wad"});
}

// The fast-monster rule applies its table changes once per switch, and undoes them exactly.
TEST_F(SampleLevelTest, FastMonstersHalveAndRestoreStatesAndMissileSpeeds)
{
    // The rows run in order in one process, each starting from the tables the last one left. The
    // third keeps the rule on, so a state of 8 tics must stay at 4 and not drop to 2. In the
    // fifth, skill 5 turns on both rules with the two variables at 0.
    const struct
    {
        const char* skill;
        const char* fastmonsters;
        const char* monstersrespawn;
        bool fast;
        bool respawn;
    } steps[] = {
        {"3", "0", "0", false, false}, {"3", "1", "0", true, false}, {"3", "1", "1", true, true},
        {"3", "0", "0", false, false}, {"5", "0", "0", true, true},  {"4", "0", "0", false, false},
    };
    InChild(
        [&steps]
        {
            // Copied before the first map starts, while the table is unchanged. Halving drops the
            // remainder, so doubling could not restore an odd count: 5 becomes 2, and twice 2 is
            // 4.
            std::vector<int32_t> tics;
            for (int s = 477; s <= 489; ++s)
                tics.push_back(states[s].tics);
            for (const auto& step : steps)
            {
                SCOPED_TRACE(std::string("skill ") + step.skill + " fast " + step.fastmonsters);
                C_FindCvar("skill")->Set(step.skill);
                C_FindCvar("fastmonsters")->Set(step.fastmonsters);
                C_FindCvar("monstersrespawn")->Set(step.monstersrespawn);
                PlayMap("MAP01");
                for (int s = 477; s <= 489; ++s)
                    EXPECT_EQ(states[s].tics, step.fast ? tics[s - 477] / 2 : tics[s - 477]) << s;
                // The fast speed is a fixed value and not a common factor: 15 and 10 both become
                // 20, so the normal speeds have to be put back individually.
                EXPECT_EQ(mobjinfo[16].speed, (step.fast ? 20 : 15) * FRACUNIT);
                for (int type : {31, 32})
                    EXPECT_EQ(mobjinfo[type].speed, (step.fast ? 20 : 10) * FRACUNIT) << type;
                EXPECT_EQ(respawnmonsters, step.respawn);
            }
        });
}

// ---- Starting a map: rules, scripts and data changes ----

TEST_F(SampleLevelTest, TheStartScriptMaySetVariablesButNotChangeMaps)
{
    InChild(
        []
        {
            // The quotes keep the semicolon inside the variable's text, so both commands are
            // stored and run when the map starts, not now.
            C_RunText("startmapscript \"map MAP03; timelimit 5\"", false);
            const ConsoleCapture console;
            PlayMap("MAP02");
            EXPECT_TRUE(console.Contains("Not a cvar command \"map\"\n")) << console.Text();
            // The time limit stands after the refused command, so this shows that the refusal does
            // not stop the rest of the script.
            EXPECT_EQ(timelimit.value, 5);
            EXPECT_EQ(GameAction, ga_nothing);
            EXPECT_STREQ(LevelState.mapname, "MAP02");
            EXPECT_STREQ(C_FindCvar("curmap")->cstring(), "MAP02");
        });
}

TEST_F(SampleLevelTest, ASwitchBetweenCooperativeAndDeathmatchWaitsForTheMapAndStartsFresh)
{
    const struct
    {
        const char* before;
        const char* after;
        bool fresh;
    } cases[] = {{"1", "0", true}, {"0", "1", true}, {"1", "2", false}, {"0", "0", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.before) + " to " + c.after);
        // A child for each case, so that neither the latched value nor FreshStart carries over
        // into the next.
        InChild(
            [&c]
            {
                // Forced and then applied at once, so the first map already runs under the
                // starting mode. Going from 1 to 2 changes the value but stays within deathmatch,
                // hence no fresh start.
                deathmatch.ForceSet(c.before);
                C_SetLatchedCvars();
                PlayMap("MAP01");
                // Cleared after the first map, so a true value at the end can come only from the
                // change of mode.
                FreshStart = false;
                deathmatch.Set(c.after);
                EXPECT_EQ(deathmatch.string, c.before) << "latched until the next map";
                PlayMap("MAP01");
                EXPECT_EQ(deathmatch.string, c.after);
                EXPECT_EQ(FreshStart, c.fresh);
            });
    }
}

// Under team play with every team enabled, each player is reborn on a start of its own team.
TEST_F(SampleLevelTest, TeamPlayPutsEveryTeamOnItsOwnStartsOnEverySampleMap)
{
    InChild(
        []
        {
            for (cvar_t* var : {&teamplay, &goldteam})
                var->ForceSet("1");
            C_SetLatchedCvars();
            // Indexed by team number, so the order must match it: 0 blue, 1 red, 2 gold.
            const std::vector<mapthing2_t>* starts[] = {&blueteamstarts, &redteamstarts,
                                                        &goldteamstarts};
            for (const char* name : SAMPLE_MAPS)
            {
                SCOPED_TRACE(name);
                // Emptied before the load, so the check below meets just the three players added
                // for this map.
                players.clear();
                PlayMap(name);
                for (int team = 0; team < 3; ++team)
                {
                    const int index = SV_AllocateClient();
                    ASSERT_GE(index, 0);
                    players[size_t(index)].userinfo.team = team;
                    // The state is only a request; the bodies appear in the tic that follows,
                    // which places the three players together.
                    players[size_t(index)].playerstate = PST_REBORN;
                }
                G_RunTic();
                for (const player_t& player : players)
                {
                    const AActor* body = player.mo.get();
                    ASSERT_NE(body, nullptr);
                    const std::vector<mapthing2_t>& own = *starts[player.userinfo.team];
                    EXPECT_TRUE(std::any_of(own.begin(), own.end(),
                                            [body](const mapthing2_t& start) {
                                                // Starts are in whole map units and positions in
                                                // fixed point, so a start at 64 matches a body at 64
                                                // * FRACUNIT. The comparison is exact because a
                                                // player just reborn has not moved yet.
                                                return start.x * FRACUNIT == body->x &&
                                                       start.y * FRACUNIT == body->y;
                                            }))
                        << "team " << player.userinfo.team;
                }
            }
        });
}

// The flag map's flags start the game with both flags at home; the other maps have none.
TEST_F(SampleLevelTest, CaptureTheFlagIsPlayedWhereTheMapHasFlags)
{
    InChild(
        []
        {
            usectf.ForceSet("1");
            C_SetLatchedCvars();
            for (const char* name : SAMPLE_MAPS)
            {
                SCOPED_TRACE(name);
                PlayMap(name);
                const bool flags = std::string(name) == "MAP03";
                EXPECT_EQ(SV_CTFActive(), flags);
                for (int team = 0; team < 3; ++team)
                {
                    // On the flag map blue and red are enabled and gold is not; on the others no
                    // team is, although the variable is set.
                    EXPECT_EQ(SV_TeamEnabled(team), flags && team != 2) << team;
                    // Relies on the flag types following one another in team order, beginning with
                    // blue.
                    const std::vector<AActor*> standing = LF_ActorsOfType(MT_BLUEFLAG + team);
                    ASSERT_EQ(standing.size(), SV_TeamEnabled(team) ? 1u : 0u) << team;
                }
            }
        });
}

TEST_F(SampleLevelTest, ADataChangeWaitsForTheNextTicAndStartsItsFirstMap)
{
    InChild(
        []
        {
            // A map other than the first, so that ending on MAP01 proves a new start and not a
            // reload of the map that was running.
            PlayMap("MAP03");
            C_RunText("wad extra.wad", false);
            EXPECT_STREQ(LevelState.mapname, "MAP03") << "nothing changes before the tic";
            EXPECT_EQ(GameState, GS_LEVEL);
            EXPECT_TRUE(FreshStart);
            G_RunTic();
            EXPECT_EQ(GameState, GS_LEVEL);
            EXPECT_STREQ(LevelState.mapname, "MAP01");
            EXPECT_TRUE(D_MapExists(EXTRA_MAP)) << "the new data is loaded";
            EXPECT_TRUE(FreshStart);
            EXPECT_EQ(P_NetIDsInUse(), LiveActors().size());
        });
}

TEST_F(SampleLevelTest, ARotationEntryWithAFileLoadsItBeforeItsMap)
{
    InChild(
        []
        {
            PlayMap("MAP01");
            C_RunText("addmap MAP02 extra.wad; maplist_next", false);
            // TESTMAP exists only in the extra file, which this child did not load at the start,
            // so its presence tells whether the entry's file has been read.
            EXPECT_FALSE(D_MapExists(EXTRA_MAP)) << "nothing changes before the tic";
            G_RunTic();
            EXPECT_STREQ(LevelState.mapname, "MAP02");
            EXPECT_TRUE(D_MapExists(EXTRA_MAP));
        });
}
} // namespace
