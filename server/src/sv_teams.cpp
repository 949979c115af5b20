// Teams, spectators and player administration: which teams play, keeping players on them,
// players' own requests to change team, watch or give up their body, and the operator's
// commands about players.
#include "sv_teams.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c_dispatch.h"
#include "c_output.h"
#include "cmdlib.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_level.h"
#include "i_error.h"
#include "i_net.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "r_things.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "sv_world.h"
#include "version.h"

REGISTER_VERSION(sv_teams_cpp);

namespace
{
// A spectator may rejoin only after more than this many tics of watching.
constexpr int32_t SPECTATE_TICS = 70;
// A body may be given up only more than this many tics after it spawned.
constexpr int32_t SUICIDE_TICS = 350;
constexpr int SUICIDE_DAMAGE = 10000;
constexpr int TEAM_CHANGE_DAMAGE = 1000;
// The console has no player of its own: this number is never given to a record.
constexpr int CONSOLE_PLAYER = 0;

bool TeamEnabled[NUMTEAMS];

bool IsTeam(int team)
{
    return team >= 0 && team < NUMTEAMS;
}

int32_t TeamColor(int team)
{
    static const int32_t COLORS[NUMTEAMS] = {0x0000FF, 0xFF0000, 0x00204E};
    return IsTeam(team) ? COLORS[team] : 0;
}

const char* TeamSkinName(int team)
{
    static const char* const SKINS[NUMTEAMS] = {"BlueTeam", "RedTeam", "GoldTeam"};
    return IsTeam(team) ? SKINS[team] : "";
}

// Level time runs from 0 again on every level, so watching that began ahead of the level's time
// began on an earlier level and has lasted long enough.
bool WatchedLongEnough(const player_t& player)
{
    if (player.respawn_time > LevelState.time) return true;
    return int64_t{LevelState.time} - player.respawn_time > SPECTATE_TICS;
}

// Out-of-range numbers become the nearest int, which no record has.
int PlayerNumberArgument(const char* text)
{
    const long number = strtol(text, nullptr, 10);
    if (number < INT_MIN) return INT_MIN;
    if (number > INT_MAX) return INT_MAX;
    return static_cast<int>(number);
}

void KillBody(player_t& player)
{
    if (AActor* mo = player.mo.get())
        P_DamageMobj(mo, nullptr, nullptr, SUICIDE_DAMAGE, MOD_SUICIDE);
}

void PrintPlayerInfo(const player_t& player)
{
    const userinfo_t& info = player.userinfo;
    C_Print(PRINT_NORMAL, "---------------[player info]----------- \n");
    C_Print(PRINT_NORMAL, " userinfo.netname - %s \n", SV_ConsoleName(player).c_str());
    C_Print(PRINT_NORMAL, " userinfo.team    - %d \n", info.team);
    C_Print(PRINT_NORMAL, " userinfo.aimdist - %d \n", info.aimdist);
    C_Print(PRINT_NORMAL, " userinfo.color   - %d \n", info.color);
    C_Print(PRINT_NORMAL, " userinfo.skin    - %s \n", R_SkinName(info.skin));
    C_Print(PRINT_NORMAL, " userinfo.gender  - %d \n", info.gender);
    C_Print(PRINT_NORMAL, "--------------------------------------- \n");
}
} // namespace

const char* SV_TeamName(int team)
{
    static const char* const NAMES[NUMTEAMS] = {"BLUE", "RED", "GOLD"};
    return IsTeam(team) ? NAMES[team] : "NONE";
}

bool SV_TeamEnabled(int team)
{
    return IsTeam(team) && TeamEnabled[team];
}

void SV_SetTeamEnabled(int team, bool enabled)
{
    if (IsTeam(team)) TeamEnabled[team] = enabled;
}

bool SV_TeamsInPlay()
{
    return teamplay.value != 0 || SV_CTFActive();
}

void SV_UpdateTeamFlags()
{
    if (SV_CTFActive())
    {
        SV_CTFSpawnHomeFlags();
        return;
    }
    if (teamplay.value == 0) return;
    TeamEnabled[0] = blueteam.value != 0;
    TeamEnabled[1] = redteam.value != 0;
    TeamEnabled[2] = goldteam.value != 0;
}

int SV_FirstEnabledTeam()
{
    for (int team = 0; team < NUMTEAMS; ++team)
        if (TeamEnabled[team]) return team;
    I_RaiseRecoverable("Teamplay is set and no teams are enabled!\n");
}

void SV_ValidateTeam(player_t& player)
{
    if (!SV_TeamEnabled(player.userinfo.team)) SV_ForceTeam(player, SV_FirstEnabledTeam());
    player.userinfo.color = TeamColor(player.userinfo.team);
}

void SV_ForceTeam(player_t& player, int team)
{
    SVC_WriteForceTeam(player.client.reliable, team);
    player.userinfo.team = team;
    C_Print(PRINT_NORMAL, "Forcing %s to %s team\n", SV_ConsoleName(player).c_str(),
            SV_TeamName(team));
}

void SV_ChangeTeam(player_t& player, int team)
{
    if (!SV_TeamEnabled(team)) return;
    const int previous = player.userinfo.team;
    player.userinfo.team = team;
    SV_PrintToAll(PRINT_NORMAL, "%s has joined the %s team.\n", SV_PlayerName(player).c_str(),
                  SV_TeamName(team));
    player.userinfo.skin = R_FindSkin(TeamSkinName(team));
    // The others see the new team now, not at the player's next user information.
    SV_SendPlayerInfoToAll(player);
    AActor* mo = player.mo.get();
    if (SV_TeamsInPlay() && mo != nullptr && team != previous)
        P_DamageMobj(mo, nullptr, nullptr, TEAM_CHANGE_DAMAGE, MOD_UNKNOWN);
}

void SV_Spectate(player_t& player, int flag)
{
    if (flag != 0)
    {
        if (P_IsInGame(player)) SV_KillOwnBody(player);
        player.playerstate = PST_SPECTATE;
        player.respawn_time = LevelState.time;
        return;
    }
    if (player.playerstate == PST_SPECTATE && WatchedLongEnough(player))
        player.playerstate = PST_REBORN;
}

// The dead player keeps looking through its body until it is reborn, which leaves the body
// behind as every corpse is; giving it up at once would leave the player nothing to think with.
void SV_Suicide(player_t& player)
{
    // A dead player's respawn time lies ahead, so the dead cannot give up their body again.
    if (int64_t{player.respawn_time} + SUICIDE_TICS < LevelState.time) KillBody(player);
}

void SV_KillOwnBody(player_t& player)
{
    KillBody(player);
    P_LeaveBodyBehind(player);
}

player_t* SV_AdministeredPlayer(const char* numberText)
{
    const int number = PlayerNumberArgument(numberText);
    player_t& player = G_PlayerByNumber(number);
    if (!SV_IsValidPlayer(player))
        C_Print(PRINT_NORMAL, "bad client number: %d\n", number);
    else if (player.playerstate == PST_DISCONNECT)
        C_Print(PRINT_NORMAL, "client %d not in game\n", number);
    else
        return &player;
    return nullptr;
}

void SV_KickPlayer(player_t& player, const std::string& reason)
{
    SV_PrintToAll(PRINT_NORMAL, "%s was kicked\n", SV_PlayerName(player).c_str());
    if (!reason.empty())
    {
        // Where the player came from is for the operator, for a ban perhaps.
        C_Print(PRINT_NORMAL, "Kicked %s (%s): %s\n", SV_ConsoleName(player).c_str(),
                NET_AddressToString(player.client.address),
                C_EscapeControlCharacters(reason).c_str());
        SVC_WritePrint(player.client.reliable, PRINT_NORMAL, reason.c_str());
    }
    SV_ForceDisconnect(player);
}

BEGIN_COMMAND(kick)
{
    if (argc < 2) return;
    if (player_t* player = SV_AdministeredPlayer(argv[1]))
        SV_KickPlayer(*player, JoinWords(2, argc, argv));
}

BEGIN_COMMAND(who)
{
    if (players.empty())
    {
        C_Print(PRINT_NORMAL, "There are no players on the server\n");
        return;
    }
    for (size_t i = players.size(); i-- > 0;)
    {
        const player_t& player = players[i];
        C_Print(PRINT_NORMAL, "(%02d): %s - %s - frags:%d ping:%d\n", player.number,
                SV_ConsoleName(player).c_str(), NET_AddressToString(player.client.address),
                player.fragcount, player.ping);
    }
}

BEGIN_COMMAND(playerinfo)
{
    if (argc > 1)
    {
        const player_t& player = G_PlayerByNumber(PlayerNumberArgument(argv[1]));
        if (!SV_IsValidPlayer(player) || !P_IsInGame(player))
            C_Print(PRINT_NORMAL, "Bad player number\n");
        else
            PrintPlayerInfo(player);
        return;
    }
    const player_t& own = G_PlayerByNumber(CONSOLE_PLAYER);
    if (!SV_IsValidPlayer(own))
        C_Print(PRINT_NORMAL, "Not a valid player\n");
    else
        PrintPlayerInfo(own);
}

BEGIN_COMMAND(monsterinfo)
{
    std::string line;
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
        if (thinker->IsKindOf(&AActor::StaticType))
            line += std::to_string(static_cast<AActor*>(thinker)->type) + ' ';
    C_Print(PRINT_NORMAL, "%s\n", line.c_str());
}
