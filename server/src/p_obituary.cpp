// Obituaries: the line the server's console prints when a player dies, chosen by how he died
// and who is to blame, with the names and pronouns filled in by code.
#include "p_obituary.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "c_output.h"
#include "d_player.h"
#include "dstrings.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "sv_main.h"
#include "version.h"

REGISTER_VERSION(p_obituary_cpp);

namespace
{
constexpr int NO_KEY = -1;

struct KeyOf
{
    int32_t what; // a means of death or an actor type
    int key;      // a string-table index
};

constexpr KeyOf ENVIRONMENT_KEYS[] = {
    {MOD_WATER, OB_WATER},   {MOD_SLIME, OB_SLIME},     {MOD_LAVA, OB_LAVA},
    {MOD_CRUSH, OB_CRUSH},   {MOD_FALLING, OB_FALLING}, {MOD_SUICIDE, OB_SUICIDE},
    {MOD_BARREL, OB_BARREL}, {MOD_EXIT, OB_EXIT},       {MOD_SPLASH, OB_SPLASH},
};

constexpr KeyOf WEAPON_KEYS[] = {
    {MOD_FIST, OB_MPFIST},
    {MOD_PISTOL, OB_MPPISTOL},
    {MOD_SHOTGUN, OB_MPSHOTGUN},
    {MOD_CHAINGUN, OB_MPCHAINGUN},
    {MOD_ROCKET, OB_MPROCKET},
    {MOD_R_SPLASH, OB_MPR_SPLASH},
    {MOD_PLASMARIFLE, OB_MPPLASMARIFLE},
    {MOD_BFG_BOOM, OB_MPBFG_BOOM},
    {MOD_BFG_SPLASH, OB_MPBFG_SPLASH},
    {MOD_CHAINSAW, OB_MPCHAINSAW},
    {MOD_SSHOTGUN, OB_MPSSHOTGUN},
    {MOD_TELEFRAG, OB_MPTELEFRAG},
};

constexpr KeyOf OWN_KEYS[] = {{MOD_ROCKET, OB_ROCKET}, {MOD_R_SPLASH, OB_R_SPLASH}};

// By the monster's type: its blows, and its other attacks.
constexpr KeyOf MELEE_KEYS[] = {{5, OB_UNDEADHIT},   {11, OB_IMPHIT},  {12, OB_DEMONHIT},
                                {13, OB_SPECTREHIT}, {14, OB_CACOHIT}, {15, OB_BARONHIT},
                                {17, OB_KNIGHTHIT}};
constexpr KeyOf MONSTER_KEYS[] = {
    {1, OB_ZOMBIE},    {2, OB_SHOTGUY}, {3, OB_VILE},  {5, OB_UNDEAD},  {8, OB_FATSO},
    {10, OB_CHAINGUY}, {11, OB_IMP},    {14, OB_CACO}, {15, OB_BARON},  {17, OB_KNIGHT},
    {18, OB_SKULL},    {19, OB_SPIDER}, {20, OB_BABY}, {21, OB_CYBORG}, {23, OB_GRAUSS},
};

// A friendly-fire obituary is one of four, by a draw of the play generator.
constexpr int FRIENDLY_KEYS[] = {OB_FRIENDLY1, OB_FRIENDLY2, OB_FRIENDLY3, OB_FRIENDLY4};
constexpr int FRIENDLY_DRAW_SHIFT = 6;

template <size_t N> int FindKey(const KeyOf (&table)[N], int32_t what)
{
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [what](const KeyOf& row) { return row.what == what; });
    return found != std::end(table) ? found->key : NO_KEY;
}

// Subject, object and possessive pronouns, by gender: male, female, neuter.
constexpr const char* PRONOUNS[3][3] = {
    {"he", "him", "his"}, {"she", "her", "her"}, {"it", "it", "its"}};
constexpr int MAX_GENDER = 2;

int PronounColumn(char code)
{
    switch (code)
    {
    case 'g':
        return 0;
    case 'h':
        return 1;
    case 'p':
        return 2;
    default:
        return -1;
    }
}

// "%g", "%h" and "%p" become the pronouns; any other '%' stays, and the character after it is
// read as any other, so a '%' at the end of a text stays as it is.
std::string ExpandGender(const char* text, int gender)
{
    const char* const* pronouns = PRONOUNS[std::clamp(gender, 0, MAX_GENDER)];
    std::string expanded;
    for (const char* c = text; *c != '\0'; ++c)
    {
        const int column = *c == '%' ? PronounColumn(c[1]) : -1;
        if (column < 0)
        {
            expanded += *c;
            continue;
        }
        expanded += pronouns[column];
        ++c;
    }
    return expanded;
}

// The text as printing it as a format with the attacker's name would show it, built by code:
// "%s" takes the name, "%%" is one '%', and every other character stands as it is.
std::string FillInName(const std::string& text, const std::string& name)
{
    std::string filled;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && next == 's')
            filled += name;
        else if (text[i] == '%' && next == '%')
            filled += '%';
        else
        {
            filled += text[i];
            continue;
        }
        ++i;
    }
    return filled;
}

bool SamePlayer(const AActor* actor, const player_t* player)
{
    return actor != nullptr && actor->player == player;
}

// Deaths that need no player to blame: the world's, one's own, a monster's.
int KeyWithoutKiller(const AActor& victim, const AActor* attacker, int mod)
{
    const int key = FindKey(ENVIRONMENT_KEYS, mod);
    if (key != NO_KEY || attacker == nullptr) return key;
    if (SamePlayer(attacker, victim.player))
    {
        const int own = FindKey(OWN_KEYS, mod);
        return own != NO_KEY ? own : OB_KILLEDSELF;
    }
    if (attacker->player != nullptr) return NO_KEY;
    if (mod == MOD_HIT) return FindKey(MELEE_KEYS, attacker->type);
    return FindKey(MONSTER_KEYS, attacker->type);
}

void PrintDeath(const player_t& victim, int key)
{
    const std::string text = ExpandGender(GStrings(key), victim.userinfo.gender);
    C_Print(PRINT_HIGH, "%s %s.\n", SV_ConsoleName(victim).c_str(), text.c_str());
}

// A kill by another player; false when the means of death has no text for it.
bool PrintKill(player_t& victim, player_t& killer, int mod)
{
    const player_t* subject = &victim;
    int key;
    if (MeansOfDeath & MOD_FRIENDLY_FIRE)
    {
        const int draw = P_Random();
        killer.fragcount -= 2;
        key = FRIENDLY_KEYS[draw >> FRIENDLY_DRAW_SHIFT];
        subject = &killer;
    }
    else
        key = FindKey(WEAPON_KEYS, mod);
    if (key == NO_KEY) return false;
    const std::string text =
        FillInName(ExpandGender(GStrings(key), subject->userinfo.gender), SV_ConsoleName(killer));
    C_Print(PRINT_HIGH, "%s %s\n", SV_ConsoleName(*subject).c_str(), text.c_str());
    return true;
}
} // namespace

void ClientObituary(AActor* victim, AActor* inflictor, AActor* attacker)
{
    if (victim == nullptr || victim->player == nullptr) return;
    player_t& dead = *victim->player;
    if (SamePlayer(inflictor, &dead)) MeansOfDeath = MOD_UNKNOWN;
    // Every kill in cooperative play is one of a team mate.
    if (deathmatch.value == 0) MeansOfDeath |= MOD_FRIENDLY_FIRE;
    const int mod = MeansOfDeath & ~MOD_FRIENDLY_FIRE;
    const int key = KeyWithoutKiller(*victim, attacker, mod);
    if (key != NO_KEY)
    {
        PrintDeath(dead, key);
        return;
    }
    if (attacker != nullptr && attacker->player != nullptr &&
        PrintKill(dead, *attacker->player, mod))
        return;
    PrintDeath(dead, OB_DEFAULT);
}
