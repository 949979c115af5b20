// Start-up and the main loop: the fixed start-up order, then one pass after another of
// network intake, console input and the game tics the 35 Hz clock has made due.
#include "d_main.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <lzo/lzo1x.h>

#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "cmdlib.h"
#include "d_items.h"
#include "d_modwerks.h"
#include "dobject.h"
#include "dstrings.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "i_error.h"
#include "i_net.h"
#include "i_signal.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "m_misc.h"
#include "m_random.h"
#include "p_level.h"
#include "p_setup.h"
#include "p_spec.h"
#include "r_data.h"
#include "r_things.h"
#include "s_sound.h"
#include "sv_bans.h"
#include "sv_journal.h"
#include "sv_main.h"
#include "sv_master.h"
#include "sv_operations.h"
#include "sv_rconecho.h"
#include "sv_replay.h"
#include "sv_snapshot.h"
#include "version.h"
#include "w_wad.h"
#include "z_zone.h"

REGISTER_VERSION(d_main_cpp);

int GameTic = 0;
char StartMap[9] = "E1M1";
TicClock LoopClock = {I_TicTime, I_WaitPastTic, I_MillisToNextTic};
uint64_t LastRunTic = 0;

namespace
{
bool DevParm = false;

// Map names are at most 8 characters.
void CopyMapName(char (&to)[9], const char* name)
{
    snprintf(to, sizeof to, "%.8s", name);
}

void SetStartMap(const std::string& name)
{
    CopyMapName(StartMap, name.c_str());
}

// The first map of the identified data set.
void SetFirstMapOfDataSet()
{
    SetStartMap((gameinfo.flags & GI_MAPxx) ? "MAP01" : "E1M1");
}

void SetCvarValue(const char* name, double value)
{
    if (cvar_t* var = C_FindCvar(name)) var->SetValue(value);
}

void InitLzo()
{
    if (lzo_init() != LZO_E_OK) I_RaiseFatal("Could not initialize LZO routines");
}

void PrintStartupStrings()
{
    for (int i = STARTUP1; i <= STARTUP5; ++i)
        if (*GStrings(i) != '\0') C_Print(PRINT_NORMAL, "%s\n", GStrings(i));
}

void ReadSkillOption()
{
    const char* skill = Args.CheckValue("-skill");
    if (skill != nullptr && *skill != '\0') SetCvarValue("skill", skill[0] - '0');
}

// The words of "-warp" and "+map"; they can only be read as a map name once the data set is
// known, because only the data says whether its maps are numbered.
struct StartMapRequest
{
    bool warp = false;
    std::vector<std::string> warpWords; // at most two, none of them an option
    std::string name;                   // from "+map", empty when not given
};

// A word after "-warp" that is not the next option.
bool IsWarpWord(const char* word)
{
    return word != nullptr && word[0] != '-' && word[0] != '+';
}

StartMapRequest ReadStartMapOptions()
{
    StartMapRequest request;
    if (const int warp = Args.CheckParm("-warp"))
    {
        request.warp = true;
        for (int i = warp + 1; i <= warp + 2 && IsWarpWord(Args.GetArg(i)); ++i)
            request.warpWords.emplace_back(Args.GetArg(i));
    }
    if (const int map = Args.CheckParm("+map"))
    {
        // Renamed so the command-line pass does not also run it as the `map` command.
        std::vector<std::string> args = Args.All();
        args[static_cast<size_t>(map)][0] = '-';
        Args.SetArgs(std::move(args));
        if (const char* name = Args.GetArg(map + 1)) request.name = std::string(name).substr(0, 8);
    }
    return request;
}

// The map the request names on the loaded data; "" when it names none.
std::string RequestedMapName(const StartMapRequest& request)
{
    if (!request.name.empty()) return request.name;
    if (!request.warp) return "";
    const std::vector<std::string>& words = request.warpWords;
    const bool numbered = (gameinfo.flags & GI_MAPxx) != 0;
    if (numbered && !words.empty()) return G_MapNameFor(1, atoi(words[0].c_str()));
    if (!numbered && words.size() == 2) return G_MapNameFor(words[0][0] - '0', words[1][0] - '0');
    C_Print(PRINT_NORMAL, "Ignoring -warp: expected %s\n",
            numbered ? "a map number" : "an episode and a map number");
    return "";
}

// Operators expect the map they asked for; one the data does not have is reported.
void ApplyStartMapRequest(const StartMapRequest& request)
{
    const std::string requested = RequestedMapName(request);
    if (requested.empty()) return;
    if (D_MapExists(requested))
        SetStartMap(requested);
    else
        C_Print(PRINT_NORMAL, "Start map %s not found; starting with %s\n", requested.c_str(),
                StartMap);
}

// Minutes from 0 up; anything else leaves the time limit alone.
void ReadTimerOption()
{
    const char* minutes = Args.CheckValue("-timer");
    if (minutes == nullptr) return;
    char* end = nullptr;
    const double m = strtod(minutes, &end);
    if (end == minutes || *end != '\0' || !std::isfinite(m) || m < 0)
    {
        C_Print(PRINT_NORMAL, "Ignoring -timer %s: expected minutes, 0 or more\n", minutes);
        return;
    }
    C_Print(PRINT_NORMAL, "Levels will end after %g minute%s.\n", m, m > 1 ? "s" : "");
    SetCvarValue("timelimit", m);
}

void ReadTimerOptions()
{
    ReadTimerOption();
    if (Args.CheckParm("-avg"))
    {
        C_Print(PRINT_NORMAL, "Tournament rules: Levels will end after 20 minutes\n");
        SetCvarValue("timelimit", 20);
    }
}

std::vector<std::string> DataFileList()
{
    std::vector<std::string> files;
    if (const char* iwad = Args.CheckValue("-iwad"))
        files.push_back(AddDefaultExtension(ToForwardSlashes(iwad), ".wad"));
    const DArgs added = Args.GatherFiles("-file", ".wad", true);
    for (const std::string& file : added.All())
        files.push_back(AddDefaultExtension(file, ".wad"));
    return files;
}

} // namespace

void D_RunTic()
{
    const uint64_t started = SV_TicStarted();
    SV_JournalTicStarted();
    C_Ticker();
    G_RunTic();
    SV_MasterTicker();
    ++GameTic;
    SV_JournalTicEnded();
    SV_TicEnded(started);
}

void D_ServerMain()
{
    M_ClearRandom();
    GameState = GS_STARTUP;
    InitLzo();
    LoopClock = {I_TicTime, I_WaitPastTic, I_MillisToNextTic};
    SV_ReplayPrepare();
    M_LoadConfig();
    M_ExpandResponseFiles();
    SV_JournalStartupInputsRead();
    C_RunCommandLine(true);
    SV_InitNetwork();
    C_SetRemoteConsoleCopy(SV_CopyToRemoteConsoles);
    C_EnableCvarCallbacks();
    D_InitStringTable();
    PrintStartupStrings();

    DevParm = Args.CheckParm("-devparm") != 0;
    SetFirstMapOfDataSet();
    ReadSkillOption();
    const StartMapRequest startMapRequest = ReadStartMapOptions();
    if (DevParm) C_Print(PRINT_NORMAL, "%s", GStrings(D_DEVSTR));
    ReadTimerOptions();

    D_InitItems();
    C_LockWriteProtected();
    SV_LoadBans();
    C_Print(PRINT_NORMAL, "========== Tovrik Server Initialized ==========\n");

    D_LoadDataFiles(DataFileList());
    ApplyStartMapRequest(startMapRequest);
    C_RunCommandLine(false);

    // A cooperative game starts at the level's next map, so both name the start map.
    CopyMapName(LevelState.mapname, StartMap);
    CopyMapName(LevelState.nextmap, StartMap);
    G_GoToNextMap();
    SV_JournalStartupDone();
    if (SV_ReplayRequested()) SV_RunReplay();
    SV_StartOperations();
    D_ServerLoop();
}

// A pass runs one due tic, and the next pass follows at once while more are due: a server that
// has fallen behind still reads its clients, its console and its signals between any two tics.
// (With every due tic in one pass, a server slower than its clock makes each pass longer than the
// last, and soon reads nothing for minutes.)
void SV_RunFrame()
{
    SV_ReceivePackets();
    if (LoopClock.currentTic() > LastRunTic)
    {
        const std::string line = I_ReadConsoleLine();
        if (!line.empty())
        {
            SV_JournalConsoleLine(line);
            C_RunText(line.c_str(), false);
        }
        DObject::BeginFrame();
        D_RunTic();
        DObject::DeleteDestroyed();
        SV_JournalPassEnded();
        ++LastRunTic;
        SV_OperationsFrame();
    }
    // Sleep until a datagram arrives or the next tic is due, whichever comes first.
    if (LoopClock.currentTic() <= LastRunTic)
        NET_WaitForPacket(static_cast<unsigned>(LoopClock.millisToNextTic()));
}

void D_RecoverFromError(const CRecoverableError& error)
{
    C_Print(PRINT_NORMAL, "ERROR: %s\n", error.GetMessage().c_str());
    C_Print(PRINT_NORMAL, "sleeping for 10 seconds before map reload...");
    SV_DisconnectAllClients();
    // A tic at a time, so a quit signal ends the pause at once; the loop then quits.
    const uint64_t pausedAt = LoopClock.currentTic();
    for (uint64_t now = pausedAt; now <= pausedAt + RECOVERY_PAUSE_TICS;
         now = LoopClock.waitPastTic(now))
        if (I_QuitSignal()) return;
    G_GoToNextMap();
}

void D_RunGuardedFrame()
{
    try
    {
        SV_RunFrame();
    }
    catch (const CRecoverableError& error)
    {
        D_RecoverFromError(error);
    }
}

void D_ServerLoop()
{
    for (;;)
    {
        if (const int signal = I_QuitSignal())
        {
            C_Print(PRINT_NORMAL, "Caught signal %d, quitting\n", signal);
            exit(0);
        }
        D_RunGuardedFrame();
    }
}

namespace
{
// Nothing of the previous data set outlives its files: clients reconnect, the world goes.
void ResetWorld()
{
    SV_ReconnectAllClients();
    G_ExitLevel();
    // The map's arrays live in the zone, so they go before it is reset.
    P_UnloadLevel();
    W_CloseFiles();
    Z_InitZone();
    GameState = GS_STARTUP;
}

void RebuildDataTables()
{
    D_InitStringTable();
    D_LoadTextPatches();
    G_SetLevelStrings();
    S_ParseSndInfo();
    R_Init();
    P_Init();
    R_InitSprites(sprnames);
}
} // namespace

std::vector<int> D_LoadDataFiles(const std::vector<std::string>& files)
{
    ResetWorld();
    const std::vector<int> missing = D_OpenDataFiles(files);
    SetFirstMapOfDataSet();
    RebuildDataTables();
    return missing;
}

bool D_MapExists(const std::string& name)
{
    return name.size() <= MAP_NAME_LENGTH && P_IsMapName(name.c_str());
}
