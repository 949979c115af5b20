// The server's own tic and the limits it keeps: the frag limit's level end and the number of
// bodies left lying on the map.
#include "sv_limits.h"

#include <cstring>
#include <string>

#include "c_output.h"
#include "d_main.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_game.h"
#include "p_mobj.h"
#include "sv_ctf.h"
#include "sv_download.h"
#include "sv_main.h"
#include "sv_teams.h"
#include "version.h"

REGISTER_VERSION(sv_limits_cpp);

namespace
{
int LevelEndCountdown = 0;
int LevelEndWinner = -1;

// Team scores stay at the limit through the intermission, and a limit of 0 would be reached by
// every team at once: only a running level with a positive limit can be won.
void CheckTeamFragLimit()
{
    const int limit = static_cast<int>(fraglimit.value);
    if (limit <= 0 || GameState != GS_LEVEL) return;
    for (int team = 0; team < NUMTEAMS; ++team)
    {
        if (teamscore[team] < limit) continue;
        SV_PrintToAll(PRINT_NORMAL, "Fraglimit hit. %s team wins!\n", SV_TeamName(team));
        G_ExitLevel();
        return;
    }
}

void AnnounceWinner()
{
    SV_PrintToAll(PRINT_NORMAL, "Fraglimit hit.  Game won by %s!\n",
                  SV_PlayerName(G_PlayerByNumber(LevelEndWinner)).c_str());
    G_ExitLevel();
}

// A player body (a player's own or one left behind), else null.
AActor* AsBody(DThinker* thinker)
{
    if (!thinker->IsKindOf(&AActor::StaticType)) return nullptr;
    AActor* actor = static_cast<AActor*>(thinker);
    return actor->type == MT_PLAYER ? actor : nullptr;
}

// Bodies left behind, and bodies still played that are dead.
int CountCorpses()
{
    int count = 0;
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        const AActor* body = AsBody(thinker);
        if (body != nullptr && (body->player == nullptr || body->health <= 0)) ++count;
    }
    return count;
}
} // namespace

void SV_ServerTic()
{
    if (SV_CTFActive()) SV_CTFTicker();
    SV_CheckFragLimit();
    SV_SendDownloads();
}

void SV_StartLevelEndCountdown(int winner)
{
    LevelEndCountdown = LEVEL_END_DELAY;
    LevelEndWinner = winner;
}

void SV_ClearLevelEndCountdown()
{
    LevelEndCountdown = 0;
    LevelEndWinner = -1;
}

void SV_CheckFragLimit()
{
    const bool endsNow = LevelEndCountdown == 1;
    if (LevelEndCountdown != 0) --LevelEndCountdown;
    if (teamplay.value != 0)
        CheckTeamFragLimit();
    else if (endsNow && fragexitswitch.value == 0)
        AnnounceWinner();
}

void SV_LimitCorpses()
{
    if (GameTic % CORPSE_CHECK_PERIOD != 0 || maxcorpses.value <= 0) return;
    int count = CountCorpses();
    // Destroy unlinks at once but keeps the thinker's own links, so the walk goes on from it.
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr && count > maxcorpses.value;
         thinker = thinker->Next)
    {
        AActor* body = AsBody(thinker);
        if (body == nullptr || body->player != nullptr) continue;
        body->Destroy();
        --count;
    }
}
