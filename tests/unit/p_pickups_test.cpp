// Pickups on a built map: every kind of item against what the player holds, the skill, the
// game and weaponstay, whether the item goes and what the clients are told; reach, unknown
// items, hostile weapon tables, and items coming back 1050 tics after they were taken.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client_streams.h"
#include "d_modwerks.h"
#include "d_player.h"
#include "dobject.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "p_pickups.h"
#include "p_spawn.h"
#include "play_fixtures.h"
#include "sv_main.h"
#include "test_support.h"

namespace
{
constexpr fixed_t U = FRACUNIT;
// Whole map units, as AddPlayer and Spawn take them; an actor's own coordinates are these times U.
constexpr int X = 300, Y = 300;

// One bit for each weapon number, so that a set of weapons fits one field and compares in one
// step.
constexpr uint16_t Owns(int weapon)
{
    return uint16_t(1u << weapon);
}
constexpr uint16_t START_WEAPONS = Owns(wp_fist) | Owns(wp_pistol);
constexpr int32_t NOCHANGE = wp_nochange;

// What a player holds that pickups change; every field starts as a reborn player's.
struct Holding
{
    // Rows name only the fields that differ from these defaults. A player with nothing special
    // therefore is {} and still has 100 health, 50 bullets, the fist and the pistol.
    int32_t health = 100;
    int32_t armortype = 0, armorpoints = 0;
    // The order is bullets, shells, cells, rockets, which is how the four numbers in the tables
    // below are to be read.
    std::array<int32_t, NUMAMMO> ammo = {50, 0, 0, 0};
    std::array<int32_t, NUMAMMO> maxammo = {200, 50, 300, 50};
    uint16_t weapons = START_WEAPONS;
    int32_t readyweapon = wp_pistol, pendingweapon = NOCHANGE;
    uint8_t cards = 0; // bit by key
    // A running power holds its remaining tics; berserk and the computer map are expected at 1.
    std::array<int32_t, NUMPOWERS> powers = {};
    bool backpack = false;
    bool operator==(const Holding&) const = default;
};

// Writes each field of the holding, defaults included, so that nothing is left over from the
// player's spawn. Held is its inverse, and a new field must be added to both as well as to
// PrintTo.
void Give(player_t& player, const Holding& holding)
{
    player.health = holding.health;
    // Health is stored in the player and again in the body, and the two must agree before a pickup
    // is tried. A player without a body gets only the first.
    if (AActor* body = player.mo.get()) body->health = holding.health;
    player.armortype = holding.armortype;
    player.armorpoints = holding.armorpoints;
    std::copy(holding.ammo.begin(), holding.ammo.end(), player.ammo);
    std::copy(holding.maxammo.begin(), holding.maxammo.end(), player.maxammo);
    for (int weapon = 0; weapon < NUMWEAPONS; ++weapon)
        player.weaponowned[weapon] = (holding.weapons & Owns(weapon)) != 0;
    player.readyweapon = holding.readyweapon;
    player.pendingweapon = holding.pendingweapon;
    for (int card = 0; card < NUMCARDS; ++card)
        player.cards[card] = (holding.cards >> card) & 1;
    std::copy(holding.powers.begin(), holding.powers.end(), player.powers);
    player.backpack = holding.backpack;
    // Cleared so that a flash found after the touch can only come from the pickup.
    player.bonuscount = 0;
}

Holding Held(const player_t& player)
{
    Holding holding;
    holding.health = player.health;
    holding.armortype = player.armortype;
    holding.armorpoints = player.armorpoints;
    std::copy(std::begin(player.ammo), std::end(player.ammo), holding.ammo.begin());
    std::copy(std::begin(player.maxammo), std::end(player.maxammo), holding.maxammo.begin());
    // The default holding already owns the fist and the pistol; without this reset a player who
    // had lost them would still seem to have them.
    holding.weapons = 0;
    for (int weapon = 0; weapon < NUMWEAPONS; ++weapon)
        if (player.weaponowned[weapon]) holding.weapons |= Owns(weapon);
    holding.readyweapon = player.readyweapon;
    holding.pendingweapon = player.pendingweapon;
    holding.cards = 0;
    for (int card = 0; card < NUMCARDS; ++card)
        if (player.cards[card]) holding.cards |= uint8_t(1u << card);
    std::copy(std::begin(player.powers), std::end(player.powers), holding.powers.begin());
    holding.backpack = player.backpack;
    return holding;
}

// GoogleTest finds this function by the argument's type and uses it when a comparison fails, which
// needs it in the same namespace as Holding. Without it a failure would show raw bytes.
void PrintTo(const Holding& h, std::ostream* out)
{
    *out << "health " << h.health << " armour " << h.armortype << "/" << h.armorpoints << " ammo";
    for (int i = 0; i < NUMAMMO; ++i)
        *out << " " << h.ammo[i] << "/" << h.maxammo[i];
    *out << " weapons " << h.weapons << " ready " << h.readyweapon << " pending " << h.pendingweapon
         << " cards " << int(h.cards) << " powers";
    for (const int32_t power : h.powers)
        *out << " " << power;
    *out << " backpack " << h.backpack;
}

// All powers are off but one, which suits the rows since none needs two at once.
constexpr std::array<int32_t, NUMPOWERS> Power(int power, int32_t value)
{
    std::array<int32_t, NUMPOWERS> powers = {};
    powers[size_t(power)] = value;
    return powers;
}

// A reborn player who owns one more weapon, with that ammunition, the weapon coming up.
constexpr Holding Armed(int weapon, std::array<int32_t, NUMAMMO> ammo)
{
    // The pistol stays the ready weapon, because a change is only pending until the old weapon has
    // been lowered.
    return {
        .ammo = ammo, .weapons = uint16_t(START_WEAPONS | Owns(weapon)), .pendingweapon = weapon};
}
// The same weapon already owned, and no change of weapon.
constexpr Holding Owning(int weapon, std::array<int32_t, NUMAMMO> ammo)
{
    // Leaving pendingweapon at its default is the point: it states that the pickup must not switch
    // weapons.
    return {.ammo = ammo, .weapons = uint16_t(START_WEAPONS | Owns(weapon))};
}
constexpr uint8_t Card(int card)
{
    return uint8_t(1u << card);
}

// Taken: the item goes and the pickup flashes. Kept: it flashes and the item stays for the
// others. Left: nothing at all happens.
enum class Outcome
{
    // Only this outcome destroys the item, tells the clients and can add to the level's count of
    // found items.
    Taken,
    Kept,
    Left,
};

// The values are strings because they are handed to Set as a console variable's text. The defaults
// are the deathmatch rules with weapons that stay.
struct Rules
{
    const char* skill = "3";
    const char* deathmatch = "1";
    const char* weaponstay = "1";
};
// The last preset is filled by position, in the order skill, deathmatch, weaponstay; reordering
// the fields of Rules would silently change it.
constexpr Rules DEATHMATCH{}, COOPERATIVE{.deathmatch = "0"}, NO_WEAPONSTAY{.weaponstay = "0"},
    EASIEST{.skill = "1"}, HARDEST{.skill = "5"}, HARDEST_NO_WEAPONSTAY{"5", "1", "0"};

struct PickupCase
{
    const char* what;
    // The number a map uses for the thing; TypeOf turns it into the actor type to spawn.
    int editornum;
    // What the player holds before the touch and must hold after it. For an item that is left the
    // two are equal.
    Holding before, after;
    Outcome outcome = Outcome::Taken;
    Rules rules = DEATHMATCH;
    // Sets MF_DROPPED on the item, which halves a clip and lets a weapon be taken even under
    // weaponstay.
    bool dropped = false;
};

using enum Outcome;
// Ammunition is counted in clips: 10 bullets, 4 shells, 20 cells or 1 rocket. A weapon gives two
// clips, or five if it stays in deathmatch, so a shotgun gives 8 or 20 shells; dropped, it gives
// one clip. Skills 1 and 5 double the amount: a dropped clip on skill 5 is 5 times 2, taking 50 to
// 60, and a BFG gives 2 times 20 times 2, or 80 cells. The sum is then cut to the maximum, so 190
// and a box end at 200. Armour is compared by points, not by class, which is why 200 green points
// refuse blue.
const PickupCase PICKUP_CASES[] = {
    {"green armour on none", 2018, {}, {.armortype = 1, .armorpoints = 100}},
    {"green armour is no better than green",
     2018,
     {.armortype = 1, .armorpoints = 100},
     {.armortype = 1, .armorpoints = 100},
     Left},
    {"blue armour over green",
     2019,
     {.armortype = 1, .armorpoints = 100},
     {.armortype = 2, .armorpoints = 200}},
    {"blue armour is no better than 200 green points",
     2019,
     {.armortype = 1, .armorpoints = 200},
     {.armortype = 1, .armorpoints = 200},
     Left},
    {"a health bonus goes past 100", 2014, {}, {.health = 101}},
    {"a health bonus is taken at 200", 2014, {.health = 200}, {.health = 200}},
    {"an armour bonus on none is green", 2015, {}, {.armortype = 1, .armorpoints = 1}},
    {"an armour bonus keeps blue, up to 200",
     2015,
     {.armortype = 2, .armorpoints = 200},
     {.armortype = 2, .armorpoints = 200}},
    {"a soul sphere up to 200", 2013, {.health = 150}, {.health = 200}},
    {"a mega sphere", 83, {.health = 20}, {.health = 200, .armortype = 2, .armorpoints = 200}},
    {"a stimpack up to 100", 2011, {.health = 95}, {.health = 100}},
    {"a medikit", 2012, {.health = 50}, {.health = 75}},
    {"a medikit at full health is left", 2012, {}, {}, Left},
    {"a key card stays for the others", 5, {}, {.cards = Card(it_bluecard)}, Kept, COOPERATIVE},
    {"a key already held gives nothing",
     5,
     {.cards = Card(it_bluecard)},
     {.cards = Card(it_bluecard)},
     Left,
     COOPERATIVE},
    {"a skull key", 38, {}, {.cards = Card(it_redskull)}, Kept, COOPERATIVE},
    {"invulnerability", 2022, {}, {.powers = Power(pw_invulnerability, INVULNTICS)}},
    {"invulnerability starts again",
     2022,
     {.powers = Power(pw_invulnerability, 5)},
     {.powers = Power(pw_invulnerability, INVULNTICS)}},
    {"berserk heals and takes up the fist",
     2023,
     {.health = 50},
     {.health = 100, .pendingweapon = wp_fist, .powers = Power(pw_strength, 1)}},
    {"berserk with the fist in hand",
     2023,
     {.readyweapon = wp_fist},
     {.readyweapon = wp_fist, .powers = Power(pw_strength, 1)}},
    {"invisibility", 2024, {}, {.powers = Power(pw_invisibility, INVISTICS)}},
    {"a radiation suit", 2025, {}, {.powers = Power(pw_ironfeet, IRONTICS)}},
    {"a computer map", 2026, {}, {.powers = Power(pw_allmap, 1)}},
    {"a computer map already held is left",
     2026,
     {.powers = Power(pw_allmap, 1)},
     {.powers = Power(pw_allmap, 1)},
     Left},
    {"light amplification", 2045, {}, {.powers = Power(pw_infrared, INFRATICS)}},
    {"a clip", 2007, {}, {.ammo = {60, 0, 0, 0}}},
    {"a dropped clip is half a clip", 2007, {}, {.ammo = {55, 0, 0, 0}}, Taken, DEATHMATCH, true},
    {"the hardest skill doubles it", 2007, {}, {.ammo = {60, 0, 0, 0}}, Taken, HARDEST, true},
    {"the easiest skill doubles a clip", 2007, {}, {.ammo = {70, 0, 0, 0}}, Taken, EASIEST},
    {"a clip at the maximum is left",
     2007,
     {.ammo = {200, 0, 0, 0}},
     {.ammo = {200, 0, 0, 0}},
     Left},
    {"a box of bullets stops at the maximum",
     2048,
     {.ammo = {190, 0, 0, 0}},
     {.ammo = {200, 0, 0, 0}}},
    {"the first bullets take the pistol up from the fist",
     2007,
     {.ammo = {0, 0, 0, 0}, .readyweapon = wp_fist},
     {.ammo = {10, 0, 0, 0}, .readyweapon = wp_fist, .pendingweapon = wp_pistol}},
    {"or the chaingun when it is owned",
     2007,
     {.ammo = {0, 0, 0, 0}, .weapons = START_WEAPONS | Owns(wp_chaingun), .readyweapon = wp_fist},
     {.ammo = {10, 0, 0, 0},
      .weapons = START_WEAPONS | Owns(wp_chaingun),
      .readyweapon = wp_fist,
      .pendingweapon = wp_chaingun}},
    {"the first shells take up an owned shotgun", 2008, Owning(wp_shotgun, {50, 0, 0, 0}),
     Armed(wp_shotgun, {50, 4, 0, 0})},
    {"more shells change nothing in hand", 2049, Owning(wp_shotgun, {50, 4, 0, 0}),
     Owning(wp_shotgun, {50, 24, 0, 0})},
    {"the first cells take up an owned plasma gun", 2047, Owning(wp_plasma, {50, 0, 0, 0}),
     Armed(wp_plasma, {50, 0, 20, 0})},
    {"a cell pack", 17, {}, {.ammo = {50, 0, 100, 0}}},
    {"rockets take the launcher up from the fist only", 2010, Owning(wp_missile, {50, 0, 0, 0}),
     Owning(wp_missile, {50, 0, 0, 1})},
    {"a box of rockets", 2046, {}, {.ammo = {50, 0, 0, 5}}},
    {"a backpack doubles the maxima and gives a clip of each",
     8,
     {},
     {.ammo = {60, 4, 20, 1}, .maxammo = {400, 100, 600, 100}, .backpack = true}},
    {"a second backpack only gives",
     8,
     {.maxammo = {400, 100, 600, 100}, .backpack = true},
     {.ammo = {60, 4, 20, 1}, .maxammo = {400, 100, 600, 100}, .backpack = true}},
    {"weaponstay: a placed shotgun stays and gives five clips in deathmatch",
     2001,
     {},
     Armed(wp_shotgun, {50, 20, 0, 0}),
     Kept},
    {"weaponstay: two clips in cooperative play",
     2001,
     {},
     Armed(wp_shotgun, {50, 8, 0, 0}),
     Kept,
     COOPERATIVE},
    {"weaponstay: an owned shotgun gives nothing", 2001, Owning(wp_shotgun, {50, 0, 0, 0}),
     Owning(wp_shotgun, {50, 0, 0, 0}), Left},
    {"weaponstay: a dropped shotgun is taken with one clip",
     2001,
     {},
     Armed(wp_shotgun, {50, 4, 0, 0}),
     Taken,
     DEATHMATCH,
     true},
    {"a shotgun is taken with two clips",
     2001,
     {},
     Armed(wp_shotgun, {50, 8, 0, 0}),
     Taken,
     NO_WEAPONSTAY},
    {"an owned shotgun gives its shells", 2001, Owning(wp_shotgun, {50, 4, 0, 0}),
     Owning(wp_shotgun, {50, 12, 0, 0}), Taken, NO_WEAPONSTAY},
    {"an owned shotgun with full shells is left", 2001, Owning(wp_shotgun, {50, 50, 0, 0}),
     Owning(wp_shotgun, {50, 50, 0, 0}), Left, NO_WEAPONSTAY},
    {"a chainsaw uses no ammunition",
     2005,
     {},
     Armed(wp_chainsaw, {50, 0, 0, 0}),
     Taken,
     NO_WEAPONSTAY},
    {"an owned chainsaw is left", 2005, Owning(wp_chainsaw, {50, 0, 0, 0}),
     Owning(wp_chainsaw, {50, 0, 0, 0}), Left, NO_WEAPONSTAY},
    {"a chaingun dropped by a gunner",
     2002,
     {},
     Armed(wp_chaingun, {60, 0, 0, 0}),
     Taken,
     DEATHMATCH,
     true},
    {"a rocket launcher", 2003, {}, Armed(wp_missile, {50, 0, 0, 2}), Taken, NO_WEAPONSTAY},
    {"a plasma gun", 2004, {}, Armed(wp_plasma, {50, 0, 40, 0}), Taken, NO_WEAPONSTAY},
    {"a BFG on the hardest skill",
     2006,
     {},
     Armed(wp_bfg, {50, 0, 80, 0}),
     Taken,
     HARDEST_NO_WEAPONSTAY},
    {"a super shotgun", 82, {}, Armed(wp_supershotgun, {50, 8, 0, 0}), Taken, NO_WEAPONSTAY},
};

class PickupTest : public PlayTest
{
protected:
    // Alice, with what she holds, and Bob, who only watches; the item lies at Alice's feet and
    // both know it.
    AActor* Lay(int editornum, const Holding& holding, bool dropped = false)
    {
        // The world is emptied in two steps: destroying only marks the actors, and DeleteDestroyed
        // then frees them. Any item or player pointer from an earlier Lay is invalid from here on.
        DThinker::DestroyAllThinkers();
        DObject::DeleteDestroyed();
        players.clear();
        m_Alice = &AddPlayer("Alice", X, Y);
        AddPlayer("Bob", X + 200, Y);
        // Has to follow AddPlayer, whose reborn values it overwrites.
        Give(*m_Alice, holding);
        AActor* item = Spawn(TypeOf(editornum), X, Y);
        if (dropped) item->flags |= MF_DROPPED;
        // Makes both clients know the item before the touch, since a removal is only sent to those
        // who do. The streams are cleared afterwards, so that what they hold later was caused by
        // the touch.
        IntroduceAll();
        ClearStreams();
        // The count belongs to the level and would otherwise carry over from one case to the next.
        LevelState.found_items = 0;
        return item;
    }

    // Looked up on each call, because the player can come to have another body or none.
    AActor* Body() const { return m_Alice->mo.get(); }

    // Works on a destroyed item because its memory stays until DeleteDestroyed runs; it must not
    // be called after that.
    static bool Removed(const AActor* item) { return (item->ObjectFlags & OF_Destroyed) != 0; }

    player_t* m_Alice = nullptr;
};
} // namespace

TEST_F(PickupTest, EveryItemGivesWhatItShouldAndGoesWhenTaken)
{
    for (const PickupCase& c : PICKUP_CASES)
    {
        SCOPED_TRACE(c.what);
        // The rules are set before the item is laid, so that spawning and touching happen under
        // the same ones.
        Set(skill, c.rules.skill);
        Set(deathmatch, c.rules.deathmatch);
        Set(weaponstay, c.rules.weaponstay);
        AActor* item = Lay(c.editornum, c.before, c.dropped);
        const bool taken = c.outcome == Outcome::Taken;
        // Read before the touch, while the item is sure to be live and to hold its number.
        const uint32_t netid = item->netid;
        const bool counted = (item->flags & MF_COUNTITEM) != 0;
        P_TouchSpecialThing(item, Body());
        EXPECT_EQ(Held(*m_Alice), c.after);
        // Held reads the player's health only, so the copy in the body needs a check of its own.
        EXPECT_EQ(Body()->health, c.after.health);
        // Invisibility also shows on the body as MF_SHADOW; the flag must be there exactly when
        // the power is.
        EXPECT_EQ((Body()->flags & MF_SHADOW) != 0, c.after.powers[pw_invisibility] != 0);
        // An item that stays for the others still flashes for the one who used it.
        EXPECT_EQ(m_Alice->bonuscount, c.outcome == Outcome::Left ? 0 : BONUSADD);
        EXPECT_EQ(Removed(item), taken);
        // An item counts when it has MF_COUNTITEM and is really gone.
        EXPECT_EQ(LevelState.found_items, taken && counted ? 1 : 0);
        // Whoever knew a taken item is told it went; nobody is told anything else.
        const std::vector<TcRemoveActor> told =
            taken ? std::vector<TcRemoveActor>{{uint16_t(netid)}} : std::vector<TcRemoveActor>{};
        // Bob's stream must match Alice's, although he did not touch the item.
        for (const player_t& player : players)
            EXPECT_EQ(CS_Reliable(player), Messages(told.begin(), told.end()));
    }
}

TEST_F(PickupTest, OnlyALivingPlayersBodyWithinReachTakesAnItem)
{
    const struct
    {
        const char* what;
        // One of the two offsets is zero in each row; together they give the item's height
        // relative to the feet. Reach runs from 8 units below to 56 above, both ends included.
        int below; // units the item lies under the feet
        int above; // units the item lies over the feet
        bool dead;
        bool player;
        bool taken;
    } cases[] = {
        {"at the feet", 0, 0, false, true, true},
        {"8 units below", 8, 0, false, true, true},
        {"9 units below is out of reach", 9, 0, false, true, false},
        {"at the top of the head", 0, 56, false, true, true},
        {"above the head", 0, 57, false, true, false},
        {"a dead player takes nothing", 0, 0, true, true, false},
        {"a body nobody plays takes nothing", 0, 0, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // At 50 health a stimpack is always of use, so an item that stays was refused for the
        // reason the row names.
        AActor* item = Lay(2011, {.health = 50});
        // A row with 9 below moves the item by -9 units, one past the limit.
        item->z += (c.above - c.below) * U;
        // Only the body is dead here; the player's own health remains 50, so the refusal has to
        // come from the body's.
        if (c.dead) Body()->health = 0;
        // Kept before the player leaves the body, since Body() would no longer lead to it
        // afterwards.
        AActor* toucher = Body();
        if (!c.player) P_LeaveBodyBehind(*m_Alice);
        P_TouchSpecialThing(item, toucher);
        EXPECT_EQ(Removed(item), c.taken);
    }
    // Null for both actors must simply return; reaching the end of the test is the check.
    P_TouchSpecialThing(nullptr, nullptr);
}

// A patched item the table does not know is reported once for its sprite and left lying; it
// raises nothing that would stop the level.
TEST_F(PickupTest, AnItemOfAnUnknownKindIsReportedOnceAndLeft)
{
    const struct
    {
        const char* what;
        int32_t sprite;
        // The rows depend on their order: the one at 5000 uses up the single report for sprites
        // outside the table, so -7 prints nothing.
        const char* report;
    } cases[] = {
        {"a monster's sprite", 0, "P_SpecialThing: Unknown gettable thing 0\n"},
        {"a sprite outside the table", 5000, "P_SpecialThing: Unknown gettable thing 5000\n"},
        {"another outside the table shares the report", -7, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AActor* item = Lay(2011, {.health = 50});
        // Items are recognised by their sprite and not by their type, so changing it is enough to
        // make a stimpack unknown.
        item->sprite = c.sprite;
        ConsoleCapture console;
        EXPECT_EQ(RecoverableMessage([&] { P_TouchSpecialThing(item, Body()); }), "(no error)");
        // The second touch must add no text, which the comparison of the whole capture below
        // checks.
        EXPECT_EQ(RecoverableMessage([&] { P_TouchSpecialThing(item, Body()); }), "(no error)");
        EXPECT_EQ(console.Text(), c.report);
        EXPECT_FALSE(Removed(item));
        EXPECT_EQ(m_Alice->health, 50);
    }
}

TEST_F(PickupTest, HostileWeaponTablesNeitherGiveMissingGraphicsNorStopTheLevel)
{
    // With weapons that stay, the shotgun would not be removed and would give 20 shells, and the
    // expected values below would not hold.
    Set(weaponstay, "0");
    // These tables are global and the other tests use them, so both entries are copied here and
    // written back after the loop.
    const weaponinfo_t saved = weaponinfo[wp_shotgun];
    const state_t savedReady = states[saved.readystate];
    const struct
    {
        const char* what;
        // NUMSTATES is the first number past the end of the state table.
        int32_t readystate;
        // The fullbright bit is not part of the frame number, so FF_FULLBRIGHT alone is frame 0,
        // which exists, and the weapon is given.
        int32_t frame; // of the ready state
        // Type 7 is beyond the four kinds of ammunition; the weapon is still given, just with
        // nothing to fire.
        int32_t ammo;
        bool taken;
        int32_t shells;
    } cases[] = {
        {"a ready state outside the table", NUMSTATES, 0, am_shell, false, 0},
        {"a ready frame its sprite lacks", saved.readystate, 28, am_shell, false, 0},
        {"a bright ready frame is still that frame", saved.readystate, FF_FULLBRIGHT, am_shell,
         true, 8},
        {"an ammunition type outside the table gives none", saved.readystate, 0, 7, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        weaponinfo[wp_shotgun].readystate = c.readystate;
        weaponinfo[wp_shotgun].ammo = c.ammo;
        // Indexed through the saved copy, because the live entry's ready state may by now lie
        // outside the table.
        states[saved.readystate].frame = c.frame;
        AActor* item = Lay(2001, {});
        EXPECT_EQ(RecoverableMessage([&] { P_TouchSpecialThing(item, Body()); }), "(no error)");
        EXPECT_EQ(Removed(item), c.taken);
        // A refused weapon must be neither owned nor removed, so both checks follow the same flag.
        EXPECT_EQ(m_Alice->weaponowned[wp_shotgun] != 0, c.taken);
        EXPECT_EQ(m_Alice->ammo[am_shell], c.shells);
    }
    weaponinfo[wp_shotgun] = saved;
    states[saved.readystate] = savedReady;
    // Called directly, a bad type raises an error that names it; the weapon pickup above has to
    // avoid this call or it would stop the level.
    EXPECT_EQ(RecoverableMessage([&] { P_GiveAmmo(*m_Alice, 7, 1); }), "P_GiveAmmo: bad type 7");
    // A weapon without ammunition is an ordinary case, so this type returns false and raises
    // nothing.
    EXPECT_FALSE(P_GiveAmmo(*m_Alice, am_noammo, 1));
}

// The item, its spot queued as it went, comes back with an item fog for whoever is there.
TEST_F(PickupTest, ATakenItemComesBack1050TicsLaterWhenItemsRespawn)
{
    const struct
    {
        const char* what;
        const char* itemsrespawn;
        int editornum;
        bool dropped;
        bool returns;
    } cases[] = {
        {"a medikit", "1", 2012, false, true},
        {"not without itemsrespawn", "0", 2012, false, false},
        {"a dropped clip never", "1", 2007, true, false},
        {"an invulnerability sphere never", "1", 2022, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Set(itemsrespawn, c.itemsrespawn);
        // Spots queued by an earlier case would otherwise come back during this one and spoil the
        // counts.
        P_ClearItemRespawnQueue();
        // Low health and no bullets make sure that the medikit, the clip and the sphere are each
        // taken, as only a taken item can return.
        AActor* item = Lay(c.editornum, {.health = 50, .ammo = {0, 0, 0, 0}}, c.dropped);
        // Saved now because the item is freed before the type is needed.
        const int32_t type = item->type;
        // The queued spot is this record, in whole map units and with the editor number, so it is
        // filled in as a map's own thing would have it.
        item->spawnpoint.x = X;
        item->spawnpoint.y = Y;
        item->spawnpoint.type = int16_t(c.editornum);
        const int32_t taken = LevelState.time;
        P_TouchSpecialThing(item, Body());
        // The rest of the case means nothing if the item was not taken, so the test ends here in
        // that event.
        ASSERT_TRUE(Removed(item));
        DObject::DeleteDestroyed();
        // Runs the respawn check for the 1050 tics from the pickup to 1049 after it, in which
        // nothing may return. The loop leaves the time at exactly 1050 after, and the single call
        // below is the first that may bring the item back.
        for (LevelState.time = taken; LevelState.time < taken + 1050; ++LevelState.time)
            P_RespawnSpecials();
        EXPECT_TRUE(LF_ActorsOfType(type).empty());
        P_RespawnSpecials();
        const std::vector<AActor*> back = LF_ActorsOfType(type);
        // Must stop on a mismatch, because the first element is used below.
        ASSERT_EQ(back.size(), c.returns ? 1u : 0u);
        EXPECT_EQ(LF_ActorsOfType(MT_IFOG).size(), c.returns ? 1u : 0u);
        if (!c.returns) continue;
        EXPECT_EQ(back[0]->x, X * U);
        EXPECT_EQ(back[0]->y, Y * U);
        ClearStreams();
        // The streams are emptied first, so that this pass reports just what became visible
        // through the return.
        SV_RunVisibilityPass();
        std::vector<int16_t> introduced;
        for (const TcSpawnActor& spawn : CS_Only<TcSpawnActor>(CS_Reliable(*m_Alice)))
            introduced.push_back(spawn.actortype);
        // The order matters as well: the fog is introduced before the item.
        EXPECT_EQ(introduced, (std::vector<int16_t>{int16_t(MT_IFOG), int16_t(type)}));
    }
}

// A text patch's Misc section sets the health and armour the spheres, bonuses and armour give,
// and which armour class counts as green when damage is absorbed.
TEST_F(PickupTest, PatchedMiscValuesRuleWhatSpheresAndArmourGive)
{
    const std::string header = "Patch File for Modwerks v3.0\nVark version = 19\n"
                               "Patch format = 6\n\nMisc\n";
    // The patch writes to this global, which the other tests read.
    const miscinfo_t saved = miscinfo;
    // The values differ from the usual ones, so a number still fixed in the code would show.
    // Points follow from the class at 100 each: class 3 gives 300 and class 4 gives 400. The soul
    // sphere's maximum also limits the health bonus, while the maximum armour of 250 limits the
    // armour bonus and not the armour itself.
    D_ApplyPatchText(header + "Max Soulsphere = 150\nSoulsphere Health = 30\n"
                              "Megasphere Health = 120\nGreen Armor Class = 3\n"
                              "Blue Armor Class = 4\nMax Armor = 250\n",
                     "misc.mwk", false);
    const struct
    {
        const char* what;
        int editornum;
        Holding before, after;
    } cases[] = {
        {"a soul sphere gives its health", 2013, {}, {.health = 130}},
        {"up to its maximum", 2013, {.health = 140}, {.health = 150}},
        {"a health bonus stops there too", 2014, {.health = 150}, {.health = 150}},
        {"a mega sphere's health and blue armour",
         83,
         {},
         {.health = 120, .armortype = 4, .armorpoints = 400}},
        {"green armour of class 3", 2018, {}, {.armortype = 3, .armorpoints = 300}},
        {"an armour bonus up to the maximum armour",
         2015,
         {.armortype = 3, .armorpoints = 250},
         {.armortype = 3, .armorpoints = 250}},
        {"an armour bonus on none is of the green class",
         2015,
         {},
         {.armortype = 3, .armorpoints = 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AActor* item = Lay(c.editornum, c.before);
        // Every row here is a change or a value already at its limit, so the resulting holding
        // tells whether the patched number was used.
        P_TouchSpecialThing(item, Body());
        EXPECT_EQ(Held(*m_Alice), c.after);
    }
    // Class 3 is green now: it takes a third.
    Lay(2018, {.armortype = 3, .armorpoints = 300});
    // The armour takes 30 / 3 = 10, leaving 290 points, and the other 20 come off the 100 health.
    P_DamageMobj(Body(), nullptr, nullptr, 30, MOD_UNKNOWN);
    EXPECT_EQ(m_Alice->armorpoints, 290);
    EXPECT_EQ(m_Alice->health, 80);
    // The item table's armour classes follow the patch; they go back with the values.
    D_ApplyPatchText(header + "Green Armor Class = 1\nBlue Armor Class = 2\n", "misc.mwk", false);
    // Comes after the second patch, because that patch writes to miscinfo too; the copy then
    // brings back all of its values.
    miscinfo = saved;
}
