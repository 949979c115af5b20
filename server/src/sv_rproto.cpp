// Client message intake: the messages a connected client sends, parsed from its datagrams, and
// the user information a client announces when it connects and whenever it changes.
#include "sv_rproto.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "c_dispatch.h"
#include "c_output.h"
#include "cmdlib.h"
#include "d_main.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_game.h"
#include "i_net.h"
#include "i_system.h"
#include "md5.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "p_user.h"
#include "r_things.h"
#include "sv_bans.h"
#include "sv_connectionless.h"
#include "sv_journal.h"
#include "sv_main.h"
#include "sv_master.h"
#include "sv_messages.h"
#include "sv_packet.h"
#include "sv_teams.h"
#include "version.h"
#include "w_wad.h"

REGISTER_VERSION(sv_rproto_cpp);

namespace
{
constexpr int32_t MAX_AIMDIST = 5000;
constexpr int32_t MAX_GENDER = 2;
constexpr int TEAM_CHANGE_DAMAGE = 1000;
constexpr uint32_t STATUS_PADDING = 3;

uint64_t DecodeErrors = 0;

// The fields of one move command, read whole before any of them is applied.
struct MoveCommand
{
    uint8_t buttons;
    int16_t yaw;
    int16_t pitch;
    int16_t forwardmove;
    int16_t sidemove;
    uint8_t impulse;
};

void CopyNetname(userinfo_t& info, const char* name)
{
    const size_t length = std::min(strlen(name), sizeof info.netname - 1);
    memcpy(info.netname, name, length);
    info.netname[length] = '\0';
}

// The fields of a user information message, or nothing when the message ends too soon.
std::optional<userinfo_t> ReadUserInfoFields(const userinfo_t& current)
{
    userinfo_t info = current;
    CopyNetname(info, MSG_ReadString());
    info.team = MSG_ReadByte();
    // A negative gender would index the pronoun tables.
    info.gender = std::clamp(MSG_ReadLong(), 0, MAX_GENDER);
    info.color = MSG_ReadLong();
    info.skin = R_FindSkin(MSG_ReadString());
    info.aimdist = std::clamp(MSG_ReadLong(), 0, MAX_AIMDIST);
    if (MsgBadRead) return std::nullopt;
    return info;
}

void ApplyUserInfo(player_t& player, const userinfo_t& info)
{
    const int previousTeam = player.userinfo.team;
    player.userinfo = info;
    if (SV_TeamsInPlay())
    {
        SV_ValidateTeam(player);
        AActor* mo = player.mo.get();
        if (mo != nullptr && player.userinfo.team != previousTeam)
            P_DamageMobj(mo, nullptr, nullptr, TEAM_CHANGE_DAMAGE, MOD_UNKNOWN);
    }
    SV_SendPlayerInfoToAll(player);
}

bool HasLeft(const player_t& player)
{
    return player.playerstate == PST_DISCONNECT;
}

void Disconnect(player_t& player)
{
    if (!HasLeft(player)) SV_ForceDisconnect(player);
}

void TellClient(player_t& player, int level, const char* text)
{
    SVC_WritePrint(player.client.reliable, level, text);
}

// Takes one message from the budget of the current second; false when it is spent, and the
// sender hears so once per second.
bool SpendBudget(player_t& player, MessageBudget& budget, int32_t limit, const char* notice)
{
    if (int64_t{GameTic} - budget.second_start_tic >= TICS_PER_SECOND ||
        GameTic < budget.second_start_tic)
        budget = MessageBudget{GameTic, 0, false};
    if (budget.used < limit)
    {
        ++budget.used;
        return true;
    }
    if (!budget.noticed) TellClient(player, PRINT_NORMAL, notice);
    budget.noticed = true;
    return false;
}

void ParseChat(player_t& player)
{
    const int mode = MSG_ReadByte();
    const char* text = MSG_ReadString();
    const size_t length = strlen(text);
    if (MsgBadRead || length == 0 || length > MAX_CHAT_LENGTH) return;
    if (!SpendBudget(player, player.client.chat_budget, CHAT_LINES_PER_SECOND,
                     "Too many chat messages: some were dropped.\n"))
        return;
    if (mode == 0)
        SV_PrintToAll(PRINT_CHAT, "%s: %s\n", player.userinfo.netname, text);
    else
        SV_PrintToTeam(PRINT_TEAMCHAT, player.number, "%s> %s\n", player.userinfo.netname, text);
}

MoveCommand ReadMoveCommand()
{
    MoveCommand command;
    command.buttons = static_cast<uint8_t>(MSG_ReadByte());
    command.yaw = static_cast<int16_t>(MSG_ReadShort());
    command.pitch = static_cast<int16_t>(MSG_ReadShort());
    command.forwardmove = static_cast<int16_t>(MSG_ReadShort());
    command.sidemove = static_cast<int16_t>(MSG_ReadShort());
    command.impulse = static_cast<uint8_t>(MSG_ReadByte());
    return command;
}

bool IsCheating(const MoveCommand& command)
{
    return std::abs(int{command.forwardmove}) > MAX_MOVE_SPEED ||
           std::abs(int{command.sidemove}) > MAX_MOVE_SPEED;
}

// A command's angles are the upper 16 bits of the body's.
angle_t FullAngle(int16_t upper)
{
    return static_cast<angle_t>(static_cast<uint32_t>(static_cast<uint16_t>(upper)) << 16);
}

void TurnBody(player_t& player, AActor& mo, const MoveCommand& command)
{
    if (player.playerstate == PST_DEAD) return;
    mo.angle = FullAngle(command.yaw);
    mo.pitch = freelook.value != 0 ? FullAngle(command.pitch) : 0;
}

// Each received command moves the player at once, unless the tic moves every player.
void ThinkNow(player_t& player)
{
    if (sv_speedhackfix.value != 0 || GameState != GS_LEVEL) return;
    P_PlayerThink(player);
    if (AActor* mo = player.mo.get()) mo->RunThink();
}

// False when the command was a cheat and the player is gone.
bool ApplyMoveCommand(player_t& player, const MoveCommand& command, bool turn)
{
    AActor* mo = player.mo.get();
    if (mo == nullptr) return true;
    player.cmd.buttons = command.buttons;
    if (turn) TurnBody(player, *mo, command);
    player.cmd.forwardmove = command.forwardmove;
    player.cmd.sidemove = command.sidemove;
    if (IsCheating(command))
    {
        SV_PrintToAll(PRINT_NORMAL, "%s tried to cheat!\n", player.userinfo.netname);
        Disconnect(player);
        return false;
    }
    player.cmd.impulse = command.impulse;
    ThinkNow(player);
    return true;
}

void ParseMove(player_t& player)
{
    client_t& client = player.client;
    const int32_t tic = MSG_ReadLong();
    const MoveCommand lost = ReadMoveCommand();
    const MoveCommand current = ReadMoveCommand();
    // Only a newer tic moves the player, so copies of one command move it once.
    if (MsgBadRead || player.mo.get() == nullptr || tic <= client.last_client_tic) return;
    const bool playing = GameState != GS_INTERMISSION;
    const bool oneWasLost =
        client.last_client_tic != 0 && int64_t{tic} - client.last_client_tic > 1;
    if (oneWasLost && playing && !ApplyMoveCommand(player, lost, true)) return;
    if (!ApplyMoveCommand(player, current, playing)) return;
    client.last_client_tic = tic;
    client.last_move_tic = GameTic;
}

void ParseUserInfo(player_t& player)
{
    const std::optional<userinfo_t> info = ReadUserInfoFields(player.userinfo);
    if (!info) return;
    if (!SpendBudget(player, player.client.userinfo_budget, USERINFO_CHANGES_PER_SECOND,
                     "Too many user information changes: some were dropped.\n"))
        return;
    ApplyUserInfo(player, *info);
}

// The echoed clock is its low 32 bits, so the difference is taken modulo 2^32.
void ParsePong(player_t& player)
{
    const uint32_t echoed = static_cast<uint32_t>(MSG_ReadLong());
    if (MsgBadRead) return;
    const int32_t ping = static_cast<int32_t>(static_cast<uint32_t>(SV_GameMilliTime()) - echoed);
    player.ping = ping < 0 || ping > MAX_PING ? MAX_PING : ping;
}

void ParseRate(player_t& player)
{
    const int32_t rate = MSG_ReadLong();
    if (MsgBadRead) return;
    player.client.rate = SV_ClampRate(rate);
}

void ParseAck(player_t& player)
{
    const int32_t sequence = MSG_ReadLong();
    if (MsgBadRead) return;
    SV_AcknowledgePacket(player, sequence);
}

void ParseRcon(player_t& player)
{
    const std::string text = MSG_ReadString();
    if (player.client.rcon_authorised) C_RunText(text.c_str(), false);
}

std::string ExpectedRconHash(const client_t& client)
{
    return MD5_HexOfText(rcon_password.string + client.connect_digest);
}

void RefuseRconLogin(player_t& player)
{
    client_t& client = player.client;
    TellClient(player, PRINT_NORMAL, "Bad password\n");
    C_Print(PRINT_NORMAL, "rcon login failed from %s\n", NET_AddressToString(client.address));
    if (++client.failed_rcon_logins < MAX_FAILED_RCON_LOGINS) return;
    // A new connection would bring new attempts: the address is kept out for a while.
    SV_BanForFailedLogins(client.address);
    Disconnect(player);
}

void ParseRconLogin(player_t& player)
{
    const std::string received = MSG_ReadString();
    client_t& client = player.client;
    if (rcon_password.string.empty() || !SV_HashesMatch(ExpectedRconHash(client), received))
    {
        RefuseRconLogin(player);
        return;
    }
    client.rcon_authorised = true;
    C_Print(PRINT_NORMAL, "rcon login from %s", NET_AddressToString(client.address));
}

void ParseTeam(player_t& player)
{
    const int team = MSG_ReadByte();
    if (MsgBadRead) return;
    if (!SpendBudget(player, player.client.team_budget, TEAM_CHANGES_PER_SECOND,
                     "Too many team changes: some were dropped.\n"))
        return;
    SV_ChangeTeam(player, team);
}

void ParseSpectate(player_t& player)
{
    const int flag = MSG_ReadByte();
    if (MsgBadRead) return;
    SV_Spectate(player, flag);
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The first loaded file of that name with that digest, or with any digest when none is asked.
std::optional<size_t> FindLoadedFile(const std::string& name, const std::string& digest)
{
    const size_t count = std::min({WadFiles.size(), WadDigests.size(), WadNames.size()});
    for (size_t i = 0; i < count; ++i)
        if (WadNames[i] == name && (digest.empty() || WadDigests[i] == digest)) return i;
    return std::nullopt;
}

// An offset from 0 to the file's size; a file that cannot be examined has no valid offset.
bool OffsetInFile(const std::string& path, int32_t offset)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    return offset >= 0 && offset <= info.st_size;
}

void RefuseDownload(player_t& player, const char* text)
{
    TellClient(player, PRINT_NORMAL, text);
    Disconnect(player);
}

void StartDownload(player_t& player, const std::string& path, const std::string& name,
                   int32_t offset)
{
    client_t& client = player.client;
    if (player.playerstate != PST_DOWNLOAD || client.download_path != path)
        C_Print(PRINT_NORMAL, "> client %d is downloading %s\n", player.number, name.c_str());
    client.download_path = path;
    client.download_offset = offset;
    player.playerstate = PST_DOWNLOAD;
}

void ParseDownload(player_t& player)
{
    if (waddownload.value == 0)
    {
        RefuseDownload(player, "Server: Downloading is disabled\n");
        return;
    }
    if (P_IsInGame(player)) SV_KillOwnBody(player);
    // Both strings come through the same buffer: the name is copied before the digest is read.
    const std::string name = MSG_ReadString();
    const std::string digest = UpperCase(MSG_ReadString());
    const int32_t offset = MSG_ReadLong();
    if (MsgBadRead) return;
    const std::optional<size_t> file = FindLoadedFile(name, digest);
    if (!file || !OffsetInFile(WadFiles[*file], offset))
    {
        RefuseDownload(player, "Server: Bad wad request\n");
        return;
    }
    StartDownload(player, WadFiles[*file], WadNames[*file], offset);
}

void ParseCheatFlags(player_t& player)
{
    const int flags = MSG_ReadByte();
    if (MsgBadRead || sv_cheats.value == 0) return;
    player.cheats = flags;
}

void SkipRest()
{
    MSG_ReadChunk(MSG_BytesLeft());
}

// A connect request from a connected client's address reads as this; the reply is charged to
// the address like any other status reply.
void ParseStatus(player_t& player)
{
    MSG_ReadChunk(STATUS_PADDING);
    if (MsgBadRead) return;
    SV_AnswerStatusQuery(player.client.address, std::nullopt);
}

// False for a type no client sends.
bool DispatchMessage(player_t& player, int type)
{
    switch (type)
    {
    case clc_leave:
        SV_RemoveClient(player);
        return true;
    case clc_chat:
        ParseChat(player);
        return true;
    case clc_move:
        ParseMove(player);
        return true;
    case clc_userinfo:
        ParseUserInfo(player);
        return true;
    case clc_pong:
        ParsePong(player);
        return true;
    case clc_rate:
        ParseRate(player);
        return true;
    case clc_ack:
        ParseAck(player);
        return true;
    case clc_rcon:
        ParseRcon(player);
        return true;
    case clc_rconlogin:
        ParseRconLogin(player);
        return true;
    case clc_team:
        ParseTeam(player);
        return true;
    case clc_spectate:
        ParseSpectate(player);
        return true;
    case clc_download:
        ParseDownload(player);
        return true;
    case clc_suicide:
        SV_Suicide(player);
        return true;
    case clc_cheatflags:
        ParseCheatFlags(player);
        return true;
    case clc_skiprest:
        SkipRest();
        return true;
    case clc_status:
        ParseStatus(player);
        return true;
    default:
        return false;
    }
}

// The record with that number while it is still connected, else nothing.
player_t* ConnectedPlayer(int number)
{
    player_t& player = G_PlayerByNumber(number);
    return SV_IsValidPlayer(player) && !HasLeft(player) ? &player : nullptr;
}

// False when the loop must stop: the player left or was disconnected. A remote command may
// have changed the array, so the record is looked up again after every message.
bool ParseOneMessage(player_t& sender, int type)
{
    const int number = sender.number;
    if (!DispatchMessage(sender, type))
    {
        ++DecodeErrors;
        C_Print(PRINT_NORMAL, "SV_ParseCommands: Unknown client message %d.\n", type);
        Disconnect(sender);
        return false;
    }
    player_t* player = ConnectedPlayer(number);
    if (player == nullptr) return false;
    if (MsgBadRead)
    {
        ++DecodeErrors;
        C_Print(PRINT_NORMAL, "SV_ReadClientMessage: badread (%d)\n", type);
        Disconnect(*player);
        return false;
    }
    return true;
}
} // namespace

void SV_ParseCommands(player_t& player)
{
    const int number = player.number;
    for (player_t* sender = ConnectedPlayer(number); sender != nullptr && MSG_BytesLeft() > 0;
         sender = ConnectedPlayer(number))
        if (!ParseOneMessage(*sender, MSG_ReadByte())) return;
}

uint64_t SV_DecodeErrors()
{
    return DecodeErrors;
}

bool SV_ReadUserInfo(player_t& player)
{
    const std::optional<userinfo_t> info = ReadUserInfoFields(player.userinfo);
    if (!info) return false;
    ApplyUserInfo(player, *info);
    return true;
}

int32_t SV_ClampRate(int32_t rate)
{
    return std::clamp(rate, MIN_CLIENT_RATE, MAX_CLIENT_RATE);
}

bool SV_HashesMatch(std::string_view expected, std::string_view received)
{
    // Every byte of the expected hash is looked at, whatever the received one holds.
    unsigned difference = expected.size() != received.size() ? 1u : 0u;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const unsigned char theirs = i < received.size() ? received[i] : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ theirs;
    }
    return difference == 0;
}

BEGIN_COMMAND(say)
{
    if (argc < 2) return;
    SV_PrintToAll(PRINT_CHAT, "[console]: %s\n", JoinWords(1, argc, argv).c_str());
}
