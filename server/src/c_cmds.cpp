// The small administrative commands of the process shell: ending the process and reporting
// versions and statistics.
#include <cstdlib>
#include <string>

#include "c_dispatch.h"
#include "c_output.h"
#include "stats.h"
#include "sv_main.h"
#include "version.h"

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
        C_Print(PRINT_NORMAL, "Tovrik 0.2 r%u - dedicated game server\n", HighestRevision());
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
