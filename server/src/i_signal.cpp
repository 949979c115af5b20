// Operator signals: SIGINT and SIGTERM ask the main loop for an orderly quit; a second one
// ends the process at once.
#include "i_signal.h"

#include <csignal>

#include "c_console.h"
#include "version.h"

REGISTER_VERSION(i_signal_cpp);

namespace
{
volatile sig_atomic_t QuitSignal = 0;

void OnQuitSignal(int signal)
{
    if (QuitSignal != 0)
    {
        I_RestoreTerminal();
        ::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    QuitSignal = signal;
}
} // namespace

void I_InstallSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the network wait returns at once, so the quit is not delayed.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int I_QuitSignal()
{
    return QuitSignal;
}

void I_BlockQuitSignals()
{
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
}
