// What the fuzz targets that run the server share: a fake clock, a quiet console, the sample
// data set loaded, a level with clients in it, the tic, and the console commands no input may
// reach because they end the process or touch files and the network.
#include "fuzz_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "d_items.h"
#include "d_main.h"
#include "d_player.h"
#include "dobject.h"
#include "dstrings.h"
#include "g_game.h"
#include "g_level.h"
#include "i_error.h"
#include "i_system.h"
#include "m_argv.h"
#include "sv_bans.h"
#include "sv_main.h"
#include "sv_teams.h"

namespace
{
// One tic of the 35 Hz clock, rounded down.
constexpr uint32_t TIC_MS = 28;
// A body spawned this long before the level's start may be given up at once.
constexpr int32_t LONG_AGO = -1000;
constexpr const char* OUTSIDE_COMMANDS[] = {"quit", "rquit",  "exec",     "logfile",
                                            "wad",  "addmap", "addmaster"};

uint32_t FakeMs = 0;
uint32_t ReadFakeMs()
{
    return FakeMs;
}

void Discard(const char*) {}

class Disabled : public DConsoleCommand
{
public:
    explicit Disabled(const char* name) : DConsoleCommand(name) {}
    void Run() override {}
};

void SetSetting(cvar_t& var, const char* text)
{
    var.ForceSet(text);
    C_SetLatchedCvars();
}

// The name of the alias an archive line "alias "name" "text"" defines, still quoted.
std::string QuotedAliasName(const std::string& line)
{
    const size_t open = line.find('"');
    if (open == std::string::npos) return "";
    for (size_t i = open + 1; i < line.size(); ++i)
    {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            return line.substr(open, i - open + 1);
    }
    return "";
}

std::vector<std::string> AliasLines()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr) abort();
    C_ArchiveAliases(stream);
    fclose(stream);
    std::vector<std::string> lines;
    for (const char* line = text; *line != '\0';)
    {
        const char* end = strchr(line, '\n');
        lines.emplace_back(line, end != nullptr ? end : line + strlen(line));
        line = end != nullptr ? end + 1 : line + strlen(line);
    }
    free(text);
    return lines;
}

void RemoveMadeVariables()
{
    std::vector<cvar_t*> made;
    for (cvar_t* var = C_FirstCvar(); var != nullptr; var = var->next)
        if (var->flags & CVF_HEAP) made.push_back(var);
    for (cvar_t* var : made)
        delete var;
}

} // namespace

void FZ_SetUpServer()
{
    C_SetRemoteConsoleCopy(Discard);
    I_SetMilliCounter(ReadFakeMs);
    SetSetting(maxplayers, "16");
    emptyreset.ForceSet("0");
    waddownload.ForceSet("1");
    rcon_password.ForceSet("fuzzpass");
    // Bans live in memory only: no input writes a file.
    sv_banfile.ForceSet("");
    D_InitStringTable();
    D_InitItems();
    C_LockWriteProtected();
}

bool FZ_LoadSampleData()
{
    // As a server started without data options: the files beside the program.
    ProgramDir = I_ProgramDirectory();
    try
    {
        D_LoadDataFiles({});
    }
    catch (const CVarkError& error)
    {
        fprintf(stderr, "%s\n", error.GetMessage().c_str());
        return false;
    }
    return true;
}

void FZ_DisableOutsideCommands()
{
    for (const char* name : OUTSIDE_COMMANDS)
        new Disabled(name);
}

void FZ_ForgetConsoleState()
{
    for (const std::string& line : AliasLines())
        C_RunText(("alias " + QuotedAliasName(line)).c_str(), false);
    RemoveMadeVariables();
}

void FZ_RunTic()
{
    DObject::BeginFrame();
    G_RunTic();
    DObject::DeleteDestroyed();
    ++GameTic;
    FakeMs += TIC_MS;
}

void FZ_AdvanceMilliseconds(uint32_t milliseconds)
{
    FakeMs += milliseconds;
}

player_t* FZ_AddClient(const NetAddress& address, int team, const char* name)
{
    const int index = SV_AllocateClient();
    if (index < 0) return nullptr;
    player_t& player = players[static_cast<size_t>(index)];
    player.client.address = address;
    player.client.version = PROTOCOL_VERSION;
    player.client.connect_digest = "0123456789ABCDEF0123456789ABCDEF";
    player.client.last_heard_tic = GameTic;
    player.client.rate = 8000;
    player.playerstate = PST_REBORN;
    player.userinfo.team = team;
    snprintf(player.userinfo.netname, sizeof player.userinfo.netname, "%s", name);
    return &player;
}

player_t* FZ_FindClient(const NetAddress& address)
{
    for (player_t& player : players)
        if (NET_CompareAddress(player.client.address, address) &&
            player.playerstate != PST_DISCONNECT)
            return &player;
    return nullptr;
}

void FZ_StartGame(const char* map, bool deathmatchOn, bool teamplayOn, const NetAddress* clients,
                  size_t count)
{
    SV_DisconnectAllClients();
    SetSetting(deathmatch, deathmatchOn ? "1" : "0");
    SetSetting(teamplay, teamplayOn ? "1" : "0");
    G_ScheduleMap(map);
    FZ_RunTic();
    for (size_t i = 0; i < count; ++i)
    {
        const std::string name = "fuzz" + std::to_string(i);
        FZ_AddClient(clients[i], teamplayOn ? int(i % 2) : TEAM_NONE, name.c_str());
    }
    FZ_RunTic();
    for (player_t& player : players)
        player.respawn_time = LONG_AGO;
}

FuzzClientSocket::FuzzClientSocket(const char* host, uint16_t serverPort)
    : m_Socket(host), m_ServerPort(serverPort)
{
    if (!NET_StringToAddress(host, m_Address)) abort();
    NET_SetAddressPort(m_Address, m_Socket.Port());
}

void FuzzClientSocket::Send(const std::vector<uint8_t>& datagram) const
{
    m_Socket.SendTo(m_ServerPort, datagram);
}

int32_t FuzzClientSocket::Drain()
{
    for (std::optional<Bytes> datagram = m_Socket.Receive(0); datagram;
         datagram = m_Socket.Receive(0))
        if (datagram->size() >= 4)
            m_LastSequence =
                static_cast<int32_t>((*datagram)[0] | (*datagram)[1] << 8 | (*datagram)[2] << 16 |
                                     static_cast<uint32_t>((*datagram)[3]) << 24);
    return m_LastSequence;
}

uint16_t FZ_OpenServerSocket()
{
    // The port of a socket just closed is free, as far as anyone can tell.
    const uint16_t freePort = TestSocket().Port();
    Args.SetArgs({"tovsrv", "-port", std::to_string(freePort)});
    SV_InitNetwork();
    return static_cast<uint16_t>(atoi(port.cstring()));
}
