// Capture the flag: the flags of the teams, where they are and who carries them.
#include "sv_ctf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "d_player.h"
#include "g_game.h"
#include "g_respawn.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_spawn.h"
#include "s_sound.h"
#include "sv_journal.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "sv_sound.h"
#include "sv_teams.h"
#include "version.h"

REGISTER_VERSION(sv_ctf_cpp);

cvar_t ctf_manualreturn("ctf_manualreturn", "0", CVF_ARCHIVE);
cvar_t ctf_flagtimeout("ctf_flagtimeout", "600", CVF_ARCHIVE);

namespace
{
// The start lists begin with room for 16 and double as a map fills them; a spawn tries as
// many random picks as the blue list has room for.
constexpr size_t FIRST_START_CAPACITY = 16;

struct FlagRecord
{
    szp<AActor> actor; // standing at home or dropped; empty while carried
    int32_t carrier = 0;
    uint64_t pickup_time = 0; // SV_GameMilliTime when taken
    fixed_t home_x = 0, home_y = 0, home_z = 0;
    int32_t timeout = 0; // tics left before a dropped flag returns
    int32_t state = FLAG_HOME;
};

// Points for the player involved, and what the flag's own team and the others hear.
struct EventRule
{
    int32_t points;
    const char* ownTeamSound;
    const char* otherTeamSound;
};

bool Active = false;
FlagRecord Flags[NUMTEAMS];

bool IsTeam(int team)
{
    return team >= 0 && team < NUMTEAMS;
}

const EventRule& RuleOf(int event)
{
    static const EventRule RULES[] = {
        {3, "ctf/e-flaggrab", "ctf/f-flaggrab"},
        {5, "ctf/e-flagreturn", "ctf/f-flagreturn"},
        {25, "ctf/e-flagscore", "ctf/f-flagscore"},
        {0, "ctf/e-flagdrop", "ctf/f-flagdrop"},
    };
    return RULES[event - CTF_TAKEN];
}

// A setting as a whole number of the int range; a value out of that range is held at its end.
int32_t WholeSetting(const cvar_t& var)
{
    return static_cast<int32_t>(std::clamp<double>(var.value, INT32_MIN, INT32_MAX));
}

size_t TeamSpotPicks()
{
    size_t capacity = FIRST_START_CAPACITY;
    while (blueteamstarts.size() > capacity)
        capacity *= 2;
    return capacity;
}

std::vector<mapthing2_t>* StartsOfTeam(int team)
{
    switch (team)
    {
    case 0:
        return &blueteamstarts;
    case 1:
        return &redteamstarts;
    case 2:
        return &goldteamstarts;
    default:
        return nullptr;
    }
}

// Minutes, seconds and hundredths since the flag was taken.
std::string HeldFor(const FlagRecord& flag)
{
    const uint64_t now = SV_GameMilliTime();
    const uint64_t held = now > flag.pickup_time ? now - flag.pickup_time : 0;
    char text[32];
    snprintf(text, sizeof text, "%d:%.2d.%.2d", static_cast<int>(held / 60000),
             static_cast<int>(held / 1000 % 60), static_cast<int>(held / 10 % 100));
    return text;
}

void Announce(int team, int event, player_t* player)
{
    const bool valid = player != nullptr && SV_IsValidPlayer(*player);
    const EventRule& rule = RuleOf(event);
    if (valid) player->points += rule.points;
    CTFFields fields;
    fields.event = event;
    fields.team = team;
    fields.player = valid ? player->number : 0;
    fields.points = valid ? player->points : 0;
    std::copy(std::begin(teamscore), std::end(teamscore), std::begin(fields.teamscore));
    for (player_t& other : players)
        if (P_IsInGame(other)) SVC_WriteCTF(other.client.reliable, fields);
    for (int listeners = 0; listeners < NUMTEAMS; ++listeners)
        SV_SoundToTeam(CHAN_VOICE, listeners == team ? rule.ownTeamSound : rule.otherTeamSound,
                       ATTN_NONE, listeners);
}

void PlaceFlag(int team, int32_t type, fixed_t x, fixed_t y, fixed_t z, int32_t state)
{
    AActor* flag = new AActor(x, y, z, type + team);
    SV_SpawnMobj(flag);
    FlagRecord& record = Flags[team];
    record.actor = flag->self;
    record.state = state;
    record.carrier = 0;
}

void SpawnHomeFlag(int team)
{
    const FlagRecord& record = Flags[team];
    PlaceFlag(team, MT_BLUEFLAG, record.home_x, record.home_y, record.home_z, FLAG_HOME);
}

void SpawnDroppedFlag(int team, fixed_t x, fixed_t y, fixed_t z)
{
    PlaceFlag(team, MT_BLUEFLAGDROPPED, x, y, z, FLAG_DROPPED);
    // Negative times return the flag at the next tic.
    Flags[team].timeout = std::max(0, WholeSetting(ctf_flagtimeout));
}

// The player no longer holds the team's flag.
void LetGo(int team)
{
    FlagRecord& record = Flags[team];
    player_t& carrier = G_PlayerByNumber(record.carrier);
    if (SV_IsValidPlayer(carrier)) carrier.flags[team] = false;
    record.carrier = 0;
}

void Take(player_t& player, int team)
{
    FlagRecord& record = Flags[team];
    player.flags[team] = true;
    record.carrier = player.number;
    record.state = FLAG_CARRIED;
    record.pickup_time = SV_GameMilliTime();
    Announce(team, CTF_TAKEN, &player);
    SV_PrintToAll(PRINT_NORMAL, "%s has taken the %s flag\n", SV_PlayerName(player).c_str(),
                  SV_TeamName(team));
}

// The flag stays dropped, its time-out running, while its own team carries it home.
void Recover(player_t& player, int team)
{
    FlagRecord& record = Flags[team];
    Announce(team, CTF_TAKEN, &player);
    player.flags[team] = true;
    record.carrier = player.number;
    record.pickup_time = SV_GameMilliTime();
    SV_PrintToAll(PRINT_NORMAL, "%s is recovering the %s flag\n", SV_PlayerName(player).c_str(),
                  SV_TeamName(team));
}

void ReturnByPlayer(player_t& player, int team)
{
    Announce(team, CTF_RETURNED, &player);
    LetGo(team);
    SpawnHomeFlag(team);
    SV_PrintToAll(PRINT_NORMAL, "%s has returned the %s flag\n", SV_PlayerName(player).c_str(),
                  SV_TeamName(team));
}

// The limit is a positive number of captures; a limit of 0 or less ends no level.
bool ReachedScoreLimit(int team)
{
    const int32_t limit = WholeSetting(scorelimit);
    return limit > 0 && teamscore[team] >= limit;
}

void Capture(player_t& player, int team)
{
    const int scoring = player.userinfo.team;
    ++teamscore[scoring];
    Announce(team, CTF_CAPTURED, &player);
    SV_PrintToAll(PRINT_NORMAL, "%s has captured the %s flag (held for %s)\n",
                  SV_PlayerName(player).c_str(), SV_TeamName(team), HeldFor(Flags[team]).c_str());
    player.flags[team] = false;
    Flags[team].carrier = 0;
    SpawnHomeFlag(team);
    // A second flag captured at the same touch counts, but the level ends once.
    if (GameState != GS_LEVEL || !ReachedScoreLimit(scoring)) return;
    SV_PrintToAll(PRINT_NORMAL, "%s team wins!\n", SV_TeamName(scoring));
    G_ExitLevel();
}

void TimeOut(int team)
{
    FlagRecord& record = Flags[team];
    if (AActor* flag = record.actor.get()) flag->Destroy();
    LetGo(team);
    Announce(team, CTF_RETURNED, nullptr);
    SV_PrintToAll(PRINT_NORMAL, "%s flag timed out\n", SV_TeamName(team));
    SpawnHomeFlag(team);
}

// A team mate carrying the dropped flag brings it home by reaching the spot it stands on.
bool BroughtHome(int team)
{
    const FlagRecord& record = Flags[team];
    const player_t& carrier = G_PlayerByNumber(record.carrier);
    const AActor* body = SV_IsValidPlayer(carrier) ? carrier.mo.get() : nullptr;
    if (body == nullptr) return false;
    const int64_t reach = int64_t{body->radius} + mobjinfo[MT_BLUEFLAG + team].radius;
    return std::abs(int64_t{body->x} - record.home_x) < reach &&
           std::abs(int64_t{body->y} - record.home_y) < reach;
}

void TickDroppedFlag(int team)
{
    FlagRecord& record = Flags[team];
    if (record.carrier != 0 && BroughtHome(team))
        ReturnByPlayer(G_PlayerByNumber(record.carrier), team);
    else if (record.timeout <= 0)
        TimeOut(team);
    else
        --record.timeout;
}
} // namespace

// When every pick is taken the team's first start is used: the first blue start would put a
// red or gold player among the blues, or past the end of an empty blue list.
mapthing2_t* SV_SelectTeamSpot(player_t& player, int count)
{
    std::vector<mapthing2_t>* starts = StartsOfTeam(player.userinfo.team);
    if (starts == nullptr || count <= 0 || static_cast<size_t>(count) > starts->size())
        return nullptr;
    for (size_t pick = 0, picks = TeamSpotPicks(); pick < picks; ++pick)
    {
        mapthing2_t& spot = (*starts)[static_cast<size_t>(M_Random() % count)];
        if (G_StartSpotFree(player, spot)) return &spot;
    }
    return &starts->front();
}

bool SV_CTFActive()
{
    return Active;
}

// Teams enabled by the last map's flags would otherwise stay enabled on a map without them,
// with no flag and no starts for their players.
void SV_CTFDisable()
{
    Active = false;
    for (int team = 0; team < NUMTEAMS; ++team)
    {
        Flags[team] = FlagRecord{};
        SV_SetTeamEnabled(team, false);
    }
}

// The team plays whether or not capture the flag becomes active.
void SV_CTFEnableTeam(int team, const mapthing2_t& socket)
{
    if (!IsTeam(team)) return;
    if (usectf.value != 0)
    {
        std::fill(std::begin(teamscore), std::end(teamscore), 0);
        Active = true;
    }
    SV_SetTeamEnabled(team, true);
    if (!Active) return;
    FlagRecord& record = Flags[team];
    record.home_x = socket.x * FRACUNIT;
    record.home_y = socket.y * FRACUNIT;
    record.home_z = socket.z * FRACUNIT;
}

void SV_CTFSpawnHomeFlags()
{
    for (int team = 0; team < NUMTEAMS; ++team)
        if (SV_TeamEnabled(team)) SpawnHomeFlag(team);
}

void SV_CTFTicker()
{
    for (int team = 0; team < NUMTEAMS; ++team)
        if (Flags[team].state == FLAG_DROPPED) TickDroppedFlag(team);
}

void SV_CTFFullState(player_t& player)
{
    CTFFields fields;
    fields.event = CTF_FULLSTATE;
    for (int team = 0; team < NUMTEAMS; ++team)
        fields.flags[team] = {Flags[team].state, Flags[team].carrier};
    SVC_WriteCTF(player.client.reliable, fields);
}

bool SV_FlagTouch(player_t& player, int team)
{
    if (!Active || !IsTeam(team)) return false;
    if (team != player.userinfo.team)
    {
        Take(player, team);
        return true;
    }
    if (Flags[team].state != FLAG_HOME)
    {
        if (ctf_manualreturn.value != 0)
            Recover(player, team);
        else
            ReturnByPlayer(player, team);
        return true;
    }
    for (int other = 0; other < NUMTEAMS; ++other)
        if (other != team && player.flags[other]) Capture(player, other);
    return false;
}

void SV_FlagDrop(player_t& player)
{
    const AActor* body = player.mo.get();
    for (int team = 0; team < NUMTEAMS; ++team)
    {
        if (!player.flags[team]) continue;
        Announce(team, CTF_DROPPED, &player);
        SV_PrintToAll(PRINT_NORMAL, "%s has dropped the %s flag (held for %s)\n",
                      SV_PlayerName(player).c_str(), SV_TeamName(team),
                      HeldFor(Flags[team]).c_str());
        player.flags[team] = false;
        FlagRecord& record = Flags[team];
        record.carrier = 0;
        // A player without a body lets go of the flag at its home.
        if (body != nullptr)
            SpawnDroppedFlag(team, body->x, body->y, body->z);
        else
            SpawnDroppedFlag(team, record.home_x, record.home_y, record.home_z);
    }
}

BEGIN_COMMAND(ctf)
{
    C_Print(PRINT_NORMAL, "%s", SV_CTFActive() ? "Yes.\n" : "No.\n");
}
