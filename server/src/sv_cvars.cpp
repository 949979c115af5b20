// The server's console variables: the settings operators and launchers see, with their
// defaults, flags and the messages their changes print.
#include "sv_cvars.h"

#include <string>

#include "c_output.h"
#include "d_player.h"
#include "g_game.h"
#include "sv_main.h"
#include "version.h"

REGISTER_VERSION(sv_cvars_cpp);

namespace
{
constexpr uint32_t SHOWN = CVF_ARCHIVE | CVF_SERVERINFO;
constexpr uint32_t SHOWN_LATCHED = CVF_ARCHIVE | CVF_SERVERINFO | CVF_LATCH;

void ClampSkill(cvar_t& var)
{
    if (var.value < 1)
        var.Set("1");
    else if (var.value > 5)
        var.Set("5");
}

// The limit is latched: it takes effect, and drops the newest records over it, at the next
// level load.
void ClampPlayerLimit(cvar_t& var)
{
    if (var.value < 0)
        var.Set("0");
    else if (var.value > MAX_PLAYER_LIMIT)
        var.Set(std::to_string(MAX_PLAYER_LIMIT).c_str());
    else
        SV_ApplyPlayerLimit();
}

// The connection handshake carries no password, so an operator must not think one closes the
// server.
void AnnounceJoinPassword(cvar_t& var)
{
    if (var.string.empty()) return;
    C_Print(PRINT_NORMAL, "join password set\n");
    C_Print(PRINT_NORMAL, "The connection protocol carries no password: it is not checked\n");
}

void AnnounceSpectatePassword(cvar_t& var)
{
    if (var.string.empty()) return;
    C_Print(PRINT_NORMAL, "spectate password set\n");
    C_Print(PRINT_NORMAL, "The connection protocol carries no password: it is not checked\n");
}

// Callbacks also run once when they are enabled at start-up: an empty password that was never
// set is not reported as cleared.
bool RconPasswordSet = false;

void CheckRconPassword(cvar_t& var)
{
    if (var.string.empty())
    {
        if (RconPasswordSet) C_Print(PRINT_NORMAL, "rcon password cleared\n");
        RconPasswordSet = false;
        return;
    }
    if (var.string.size() >= RCON_PASSWORD_MIN)
    {
        C_Print(PRINT_NORMAL, "rcon password set\n");
        RconPasswordSet = true;
        return;
    }
    C_Print(PRINT_NORMAL, "rcon password must be at least 5 characters\n");
    // Emptied without the callback, so the refusal is the only message.
    var.callback = nullptr;
    var.Set("");
    var.callback = CheckRconPassword;
    RconPasswordSet = false;
}

// Settings the clients see go to every client as soon as they change in a level.
void SendServerSettings(cvar_t& /*var*/)
{
    if (GameState != GS_LEVEL) return;
    for (player_t& player : players)
        SV_SendServerSettings(player);
}
[[maybe_unused]] const bool NotifierSet = (C_SetServerInfoNotifier(SendServerSettings), true);
} // namespace

cvar_t hostname("hostname", "Unnamed", SHOWN);
cvar_t email("email", "", SHOWN);
cvar_t waddownload("waddownload", "1", SHOWN);
cvar_t emptyreset("emptyreset", "0", SHOWN);
cvar_t clientcount("clientcount", "0", CVF_WRITEPROTECT);
cvar_t maxplayers("maxplayers", "16", SHOWN_LATCHED, ClampPlayerLimit);
cvar_t sv_cheats("sv_cheats", "0", SHOWN_LATCHED);
cvar_t deathmatch("deathmatch", "1", SHOWN_LATCHED);
cvar_t fraglimit("fraglimit", "0", SHOWN);
cvar_t timelimit("timelimit", "0", SHOWN);
cvar_t maxcorpses("maxcorpses", "200", SHOWN_LATCHED);
cvar_t skill("skill", "5", SHOWN_LATCHED, ClampSkill);
cvar_t itemsrespawn("itemsrespawn", "0", SHOWN_LATCHED);
cvar_t monstersrespawn("monstersrespawn", "0", SHOWN);
cvar_t fastmonsters("fastmonsters", "0", SHOWN);
cvar_t cleanmaps("cleanmaps", "1", SHOWN);
cvar_t nomonsters("nomonsters", "1", SHOWN_LATCHED);
cvar_t allowexit("allowexit", "0", SHOWN);
cvar_t fragexitswitch("fragexitswitch", "0", SHOWN);
cvar_t allowjump("allowjump", "0", SHOWN);
cvar_t freelook("freelook", "0", SHOWN);
cvar_t infiniteammo("infiniteammo", "0", SHOWN);
cvar_t usectf("usectf", "0", SHOWN_LATCHED);
cvar_t scorelimit("scorelimit", "10", SHOWN);
cvar_t friendlyfire("friendlyfire", "1", SHOWN);
cvar_t teamplay("teamplay", "0", SHOWN_LATCHED);
cvar_t blueteam("blueteam", "1", SHOWN);
cvar_t redteam("redteam", "1", SHOWN);
cvar_t goldteam("goldteam", "0", SHOWN);
cvar_t password("password", "", CVF_ARCHIVE, AnnounceJoinPassword);
cvar_t spectate_password("spectate_password", "", CVF_ARCHIVE, AnnounceSpectatePassword);
cvar_t rcon_password("rcon_password", "", CVF_ARCHIVE, CheckRconPassword);
