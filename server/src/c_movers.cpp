// The developer command that starts a named sector mover on the sectors of a tag, so movers
// can be tried on any map without the line that would start them.
#include <cstring>
#include <string>

#include "c_dispatch.h"
#include "c_output.h"
#include "cmdlib.h"
#include "g_game.h"
#include "p_ceiling.h"
#include "p_doors.h"
#include "p_floor.h"
#include "p_pillar.h"
#include "p_plats.h"
#include "version.h"

// Defines the console command startmover, which looks a kind up by name in a constant table and
// calls that entry's function with the sector tag given. The command checks its input in stages,
// and each failed check prints its own message and returns before anything in the level is
// touched. The bool from the table function only selects the closing message.
REGISTER_VERSION(c_movers_cpp);

namespace
{
constexpr fixed_t SLOW = FRACUNIT;
constexpr fixed_t LIFT_SPEED = 4 * FRACUNIT;
constexpr int32_t LIFT_WAIT = 105;
constexpr fixed_t STAIR_SIZE = 8 * FRACUNIT;
constexpr fixed_t STAIR_SPEED = FRACUNIT / 4;
constexpr fixed_t DONUT_SPEED = FRACUNIT / 2;

struct NamedMover
{
    const char* name;
    bool (*start)(int tag);
};

// Both the lookup and the usage text walk this table, so a new kind needs only an entry here. The
// lambdas must stay without captures, or they no longer convert to the plain function pointer in
// start.
const NamedMover MOVERS[] = {
    {"door", [](int tag)
     { return EV_DoDoor(DDoor::doorRaise, nullptr, nullptr, tag, VDOORSPEED, VDOORWAIT, 0); }},
    {"opendoor",
     [](int tag) { return EV_DoDoor(DDoor::doorOpen, nullptr, nullptr, tag, VDOORSPEED, 0, 0); }},
    {"closedoor",
     [](int tag) { return EV_DoDoor(DDoor::doorClose, nullptr, nullptr, tag, VDOORSPEED, 0, 0); }},
    {"lift",
     [](int tag) {
         return EV_DoPlat(tag, nullptr, DPlat::platDownWaitUpStay, 0, LIFT_SPEED, LIFT_WAIT, 0, 0);
     }},
    {"perpetual",
     [](int tag) {
         return EV_DoPlat(tag, nullptr, DPlat::platPerpetualRaise, 0, LIFT_SPEED, LIFT_WAIT, 0, 0);
     }},
    {"stoplift",
     [](int tag)
     {
         // The result of the stop call is not consulted, so the command reports success for this
         // kind whatever the tag matched.
         EV_StopPlat(tag);
         return true;
     }},
    {"floorup", [](int tag)
     { return EV_DoFloor(DFloor::floorRaiseToNearest, nullptr, tag, SLOW, 0, false, 0); }},
    {"floordown", [](int tag)
     { return EV_DoFloor(DFloor::floorLowerToLowest, nullptr, tag, SLOW, 0, false, 0); }},
    {"crusher",
     [](int tag) {
         return EV_DoCeiling(DCeiling::ceilCrushAndRaise, nullptr, tag, SLOW, SLOW, 0, true, 0, 0);
     }},
    {"stopcrusher", [](int tag) { return EV_CeilingCrushStop(tag); }},
    {"stairs",
     [](int tag) { return EV_BuildStairs(tag, 0, nullptr, STAIR_SIZE, STAIR_SPEED, 0, 0, 0, 0); }},
    {"pillar", [](int tag) { return EV_DoPillar(DPillar::pillarBuild, tag, SLOW, 0, 0, false); }},
    {"elevator",
     [](int tag) { return EV_DoElevator(nullptr, DElevator::elevateUp, SLOW, 0, tag); }},
    {"donut", [](int tag) { return EV_DoDonut(tag, DONUT_SPEED, DONUT_SPEED); }},
};

// The match is exact and case-sensitive: "door" is found, "Door" gives null. The pointer refers to
// the static table, so it stays valid.
const NamedMover* FindMover(const char* name)
{
    for (const NamedMover& mover : MOVERS)
        if (strcmp(mover.name, name) == 0) return &mover;
    return nullptr;
}

void PrintUsage()
{
    std::string kinds;
    for (const NamedMover& mover : MOVERS)
        kinds += std::string(" ") + mover.name;
    C_Print(PRINT_NORMAL, "Usage: startmover <kind> <tag>; kinds:%s\n", kinds.c_str());
}
} // namespace

BEGIN_COMMAND(startmover)
{
    if (developer.value == 0)
    {
        C_Print(PRINT_NORMAL, "startmover is a developer command: set developer 1 first\n");
        return;
    }
    // Any other word count leaves mover null, and the || below then stops before argv[2] is read.
    const NamedMover* mover = argc == 3 ? FindMover(argv[1]) : nullptr;
    if (mover == nullptr || !IsNumeric(argv[2]))
    {
        PrintUsage();
        return;
    }
    // Kept as a long until the range check has passed, so the later cast to int cannot lose
    // anything; 40000, for example, is refused because it exceeds 32767.
    const long tag = ParseNumber(argv[2]);
    if (tag == 0 || tag < INT16_MIN || tag > INT16_MAX)
    {
        C_Print(PRINT_NORMAL, "startmover: the tag must be a sector tag other than 0\n");
        return;
    }
    if (GameState != GS_LEVEL)
    {
        C_Print(PRINT_NORMAL, "startmover: no level is running\n");
        return;
    }
    if (mover->start(int(tag)))
        C_Print(PRINT_NORMAL, "startmover: %s on tag %ld\n", mover->name, tag);
    else
        C_Print(PRINT_NORMAL, "startmover: no sector of tag %ld took a %s\n", tag, mover->name);
}
