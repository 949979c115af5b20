// A small world for the tests of damage, death and pickups: a room on a built map with player
// records whose bodies stand in it, the rules they play by and patched texts, all put back as
// they were after each test.
#include "play_fixtures.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "c_cvars.h"
#include "d_main.h"
#include "d_player.h"
#include "dstrings.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "i_net.h"
#include "info.h"
#include "p_mobj.h"
#include "p_spawn.h"
#include "r_things.h"
#include "sv_main.h"

namespace
{
// Classic sector special 11, the exit damage, as the loader reads it.
const char* const PLAY_MAP = "map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,1024,1024\n"
                             "sector exit rect=896,0,1024,1024 special=11\n";

constexpr int32_t LEVEL_TIME = 100;

// Values every test starts from; a test changes them with Set.
const std::pair<cvar_t*, const char*> DEFAULT_RULES[] = {
    {&maxplayers, "16"}, {&deathmatch, "1"},   {&teamplay, "0"},       {&friendlyfire, "1"},
    {&skill, "3"},       {&fraglimit, "0"},    {&fragexitswitch, "0"}, {&allowexit, "0"},
    {&weaponstay, "1"},  {&itemsrespawn, "0"},
};
} // namespace

void PlayTest::SetUp()
{
    for (const auto& [var, value] : DEFAULT_RULES)
        Set(*var, value);
    LF_StartMap(m_Dir, PLAY_MAP);
    // Weapons are given only when their frames are there.
    R_InitSprites(sprnames);
    D_InitStringTable();
    players.clear();
    players.reserve(MAX_PLAYER_LIMIT);
    LevelState = {};
    LevelState.time = LEVEL_TIME;
    GameState = GS_LEVEL;
    GameTic = 1;
    std::fill(std::begin(teamscore), std::end(teamscore), 0);
    SV_ClearLevelEndCountdown();
    P_ClearItemRespawnQueue();
}

void PlayTest::TearDown()
{
    LF_ClearWorld();
    for (auto it = m_SavedTexts.rbegin(); it != m_SavedTexts.rend(); ++it)
        D_ReplaceString(it->first, it->second.c_str());
    for (auto it = m_SavedRules.rbegin(); it != m_SavedRules.rend(); ++it)
    {
        it->first->ForceSet(it->second.c_str());
        C_SetLatchedCvars();
    }
    std::fill(std::begin(teamscore), std::end(teamscore), 0);
    SV_ClearLevelEndCountdown();
    P_ClearItemRespawnQueue();
    LevelState = {};
    GameState = GS_STARTUP;
}

void PlayTest::Set(cvar_t& var, const char* value)
{
    const bool saved = std::any_of(m_SavedRules.begin(), m_SavedRules.end(),
                                   [&](const auto& rule) { return rule.first == &var; });
    if (!saved) m_SavedRules.emplace_back(&var, var.string);
    var.ForceSet(value);
    C_SetLatchedCvars();
}

void PlayTest::PatchText(int index, const char* text)
{
    m_SavedTexts.emplace_back(index, GStrings(index));
    D_ReplaceString(index, text);
}

player_t& PlayTest::AddPlayer(const char* name, int x, int y, int team)
{
    const int index = SV_AllocateClient();
    EXPECT_GE(index, 0);
    player_t& player = players[static_cast<size_t>(index)];
    strncpy(player.userinfo.netname, name, sizeof player.userinfo.netname - 1);
    player.userinfo.team = team;
    player.playerstate = PST_REBORN;
    mapthing2_t start{};
    start.x = static_cast<int16_t>(x);
    start.y = static_cast<int16_t>(y);
    start.type = 1;
    P_SpawnPlayer(player, start);
    return player;
}

AActor* PlayTest::Spawn(int32_t type, int x, int y)
{
    return new AActor(x * FRACUNIT, y * FRACUNIT, ONFLOORZ, type);
}

int32_t PlayTest::TypeOf(int editornum)
{
    for (int32_t type = 0; type < NUMMOBJTYPES; ++type)
        if (mobjinfo[type].editornum == editornum) return type;
    ADD_FAILURE() << "no type for editor number " << editornum;
    return 0;
}

void PlayTest::IntroduceAll()
{
    for (player_t& player : players)
        for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr;
             thinker = thinker->Next)
            if (thinker->IsKindOf(&AActor::StaticType))
                SV_CheckActorVisibility(player, static_cast<AActor*>(thinker));
}

void PlayTest::ClearStreams()
{
    for (player_t& player : players)
    {
        SZ_Clear(player.client.reliable);
        SZ_Clear(player.client.unreliable);
    }
}
