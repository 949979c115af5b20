// The process entry: the argument list, the exit-handler stack, the zone and the console,
// then start-up and the main loop; a fatal error ends here with exit status -1.
#include <cstdio>
#include <cstdlib>

#include "c_console.h"
#include "d_main.h"
#include "dthinker.h"
#include "g_level.h"
#include "i_error.h"
#include "i_exit.h"
#include "i_net.h"
#include "i_signal.h"
#include "i_system.h"
#include "m_argv.h"
#include "sv_main.h"
#include "version.h"
#include "z_zone.h"

REGISTER_VERSION(i_main_cpp);

namespace
{
// Timer resolution needs no request on Linux: 1 ms sleeps are accurate.
void I_ShutdownSystem()
{
    G_ClearLevelStates();
    SV_DisconnectAllClients();
    NET_CloseSocket();
    I_RestoreTerminal();
}

void StartProcess(int argc, char** argv)
{
    Args.SetArgs(argc, argv);
    atexit(I_RunExitHandlers);
    Z_InitZone();
    I_AddExitHandler(I_ShutdownSystem);
    I_AddExitHandler(DThinker::ShutdownAll);
    ProgramDir = I_ProgramDirectory();
    StartDir = I_WorkingDirectory();
    C_InitConsoleBuffer(640, 200);
    I_InstallSignalHandlers();
    D_ServerMain();
}
} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    try
    {
        StartProcess(argc, argv);
    }
    catch (const CVarkError& error)
    {
        fprintf(stderr, "%s\n", error.GetMessage().c_str());
        exit(-1);
    }
    catch (...)
    {
        I_RunExitHandlers();
        throw;
    }
    return 0;
}
