// Client slots: intake of datagrams, connection and disconnection of clients.
#include "sv_main.h"

#include "c_cvars.h"
#include "version.h"

REGISTER_VERSION(sv_main_cpp);

namespace
{
void ClampSkill(cvar_t& var)
{
    if (var.value < 1)
        var.Set("1");
    else if (var.value > 5)
        var.Set("5");
}
} // namespace

cvar_t timelimit("timelimit", "0", CVF_ARCHIVE | CVF_SERVERINFO);
cvar_t skill("skill", "5", CVF_ARCHIVE | CVF_SERVERINFO | CVF_LATCH, ClampSkill);

// Placeholders until clients can connect: there is no socket to read and no client to tell.
void SV_ReceivePackets() {}
void SV_DisconnectAllClients() {}
void SV_ReconnectAllClients() {}
