// The exit-handler stack, run from the process-exit hook.
#include "i_exit.h"

#include <cstdio>

#include "c_output.h"
#include "i_error.h"
#include "version.h"

REGISTER_VERSION(i_exit_cpp);

namespace
{
ExitHandler Handlers[MAX_TERMS];
int HandlerCount = 0;

void ReportHandlerError(const char* message)
{
    if (C_IsDying())
        fprintf(stderr, "Error during exit: %s\n", message);
    else
        C_Print(PRINT_NORMAL, "Error during exit: %s\n", message);
}
} // namespace

void I_AddExitHandler(ExitHandler handler)
{
    if (HandlerCount >= MAX_TERMS)
        I_RaiseFatal("Too many exit functions registered.\nIncrease MAX_TERMS in i_main");
    Handlers[HandlerCount++] = handler;
}

void I_RunExitHandlers()
{
    while (HandlerCount > 0)
    {
        // Removed before it runs, so a handler that ends the process runs only once.
        const ExitHandler handler = Handlers[--HandlerCount];
        try
        {
            handler();
        }
        catch (const CVarkError& error)
        {
            ReportHandlerError(error.GetMessage().c_str());
        }
        catch (const std::exception& error)
        {
            ReportHandlerError(error.what());
        }
        catch (...)
        {
            ReportHandlerError("unknown exception");
        }
    }
}
