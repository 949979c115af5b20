// The small administrative commands of the process shell: ending the process, reporting
// versions and statistics, and the operator's quick map changes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "c_dispatch.h"
#include "c_output.h"
#include "d_main.h"
#include "dstrings.h"
#include "g_level.h"
#include "stats.h"
#include "sv_main.h"
#include "version.h"
#include "w_wad.h"

REGISTER_VERSION(c_cmds_cpp);

// Process exit runs the exit handlers: configuration saved, thinkers and clients gone.
BEGIN_COMMAND(quit)
{
    exit(0);
}

BEGIN_COMMAND(rquit)
{
    SV_ReconnectAllClients();
    exit(0);
}

BEGIN_COMMAND(gameversion)
{
    C_Print(PRINT_NORMAL, "%d.%d : Feb 20 2007\n", 0, 64);
}

BEGIN_COMMAND(version)
{
    if (argc < 2)
    {
        C_Print(PRINT_NORMAL, "%s - dedicated game server\n", ServerVersionText().c_str());
        return;
    }
    const std::string* text = VersionText(argv[1]);
    if (text != nullptr)
        C_Print(PRINT_NORMAL, "%s", text->c_str());
    else
        C_Print(PRINT_NORMAL, "no such file: %s", argv[1]);
}

BEGIN_COMMAND(stat)
{
    if (argc == 2)
    {
        StatPrintNamed(argv[1]);
        return;
    }
    C_Print(PRINT_NORMAL, "Usage: stat <statistics>\n");
    StatList();
}

// Two digits: the map number on commercial data, else the episode and the map.
BEGIN_COMMAND(kxclev)
{
    if (argc < 2 || strlen(argv[1]) != 2) return;
    const int first = argv[1][0] - '0';
    const int second = argv[1][1] - '0';
    const std::string name = GameMode == GAME_COMMERCIAL ? G_MapNameFor(1, 10 * first + second)
                                                         : G_MapNameFor(first, second);
    if (!D_MapExists(name)) return;
    C_Print(PRINT_NORMAL, "%s\n", GStrings(STSTR_CLEV));
    FreshStart = true;
    G_ScheduleMap(name.c_str());
}

// Like map, but players keep what they carry.
BEGIN_COMMAND(changemap)
{
    if (argc < 2) return;
    const std::string name = G_MapNameFromWords(argc, argv);
    if (name.empty())
    {
        C_Print(PRINT_NORMAL, "Map %s not found\n", argv[1]);
        return;
    }
    G_ScheduleMap(name.c_str());
}
