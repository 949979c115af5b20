// Weapons end to end: a scripted player on a built map fires each weapon (the others put into
// his two slots by a text patch of the map's file) while a second client watches the sounds,
// puffs, blood and missiles it is sent; the ammunition left arrives with the next map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game_session.h"
#include "map_builder.h"
#include "wad_writer.h"

namespace
{
// The shooter's start faces a zombie 500 units east; an imp, hardy enough to outlast the melee
// volleys, stands 50 units north of him; a second zombie stands off the line east, where only
// the BFG's spray reaches it once the first is dead; the west wall is 200 units behind him. The
// watcher stands aside, out of every line of fire.
const char* const WEAPON_MAP = "map MAP01\n"
                               "default floorflat=FLOORGRY ceilflat=CEILGREY wall=WALLGREY\n"
                               "sector hall rect=0,0,1024,768 ceiling=256\n"
                               "thing player1 200,400 angle=0\n"
                               "thing player2 200,120 angle=0\n"
                               "thing 3004 700,400 angle=180\n"
                               "thing 3001 200,450 angle=270\n"
                               "thing 3004 600,600 angle=180\n";

constexpr int16_t EAST = 0, NORTH = 0x4000, WEST = int16_t(0x8000);
constexpr uint8_t BT_ATTACK = 1, BT_CHANGE = 4;
constexpr int WEAPON_SHIFT = 3;
constexpr int16_t TYPE_PUFF = 37, TYPE_BLOOD = 38, TYPE_ROCKET = 33, TYPE_PLASMA = 34,
                  TYPE_BFG = 35, TYPE_EXTRABFG = 42;
constexpr uint8_t FIST = 0, PISTOL = 1;
// A switch lowers one weapon and raises the next, 16 thinks each.
constexpr int SWITCH_MOVES = 40;
// The slowest firing, the super shotgun's reload, takes 52 thinks.
constexpr int SETTLE_MOVES = 70;
// Sounds travel in the unreliable stream, which the rate holds back during a join's full
// update: the watcher settles for a second first.
constexpr size_t A_SECOND = 40;

// The sound numbers the server gives: the resource file's definitions in order of first
// definition.
std::map<std::string, int> SoundNumbers()
{
    std::ifstream in(std::string(TOVRIK_DATA_DIR) + "/resource/SNDINFO.txt");
    std::map<std::string, int> numbers;
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string name, lump;
        if (!(words >> name >> lump) || name[0] == ';') continue;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        numbers.emplace(name, int(numbers.size()));
    }
    return numbers;
}

// A weapon's own table row: its ammunition type and its states.
struct WeaponRow
{
    int ammo;
    int up, down, ready, attack, flash;
};
// With the bullets the player starts with as their ammunition; the chainsaw needs none.
constexpr WeaponRow SHOTGUN{0, 20, 19, 18, 21, 30}, SUPER_SHOTGUN{0, 34, 33, 32, 35, 47},
    CHAINGUN{0, 51, 50, 49, 52, 55}, ROCKET_LAUNCHER{0, 59, 58, 57, 60, 63},
    PLASMA_RIFLE{0, 76, 75, 74, 77, 79}, BFG{0, 83, 82, 81, 84, 88}, CHAINSAW{5, 70, 69, 67, 71, 0};

// A text patch that puts weapons' rows into weapon slots, and more sections after them.
std::string PatchText(const std::vector<std::pair<int, WeaponRow>>& slots, const std::string& more)
{
    std::string text = PATCH_HEADER;
    for (const auto& [slot, row] : slots)
        text += "Weapon " + std::to_string(slot) + "\nAmmo type = " + std::to_string(row.ammo) +
                "\nDeselect frame = " + std::to_string(row.up) +
                "\nSelect frame = " + std::to_string(row.down) +
                "\nBobbing frame = " + std::to_string(row.ready) +
                "\nShooting frame = " + std::to_string(row.attack) +
                "\nFiring frame = " + std::to_string(row.flash) + "\n\n";
    return text + more;
}

// One press: the weapon in the slot is taken up, the button held for some thinks, and the
// firing left to finish.
struct Volley
{
    const char* what;
    uint8_t slot;
    int16_t yaw;
    int held;
    std::vector<std::string> heard;    // by the watcher, in order
    std::map<int16_t, size_t> spawned; // actor types the watcher is introduced to, and how many
    bool atLeast = false;              // the counts are the least expected
};

struct WeaponRun
{
    const char* what;
    std::string patch; // empty: the built-in tables
    std::vector<std::string> settings;
    std::vector<Volley> volleys;
    int16_t bulletsLeft;
    uint8_t weaponInHand;
};

const WeaponRun RUNS[] = {
    {"fist and pistol",
     "",
     {},
     {{"pistol into the wall", PISTOL, WEST, 1, {"weapons/pistol"}, {{TYPE_PUFF, 1}}},
      {"pistol into the zombie", PISTOL, EAST, 1, {"weapons/pistol"}, {{TYPE_BLOOD, 1}}},
      {"fist into the imp beside", FIST, NORTH, 8, {}, {{TYPE_BLOOD, 1}}}},
     48,
     FIST},
    {"three bullets, then the fist",
     PatchText({}, "Misc\nInitial Bullets = 3\n"),
     {},
     {{"pistol held down",
       PISTOL,
       WEST,
       150,
       {"weapons/pistol", "weapons/pistol", "weapons/pistol"},
       {{TYPE_PUFF, 3}}}},
     0,
     FIST},
    {"three bullets that last for ever",
     PatchText({}, "Misc\nInitial Bullets = 3\n"),
     {"+set", "infiniteammo", "1"},
     {{"pistol held down",
       PISTOL,
       WEST,
       50,
       {"weapons/pistol", "weapons/pistol", "weapons/pistol", "weapons/pistol"},
       {{TYPE_PUFF, 4}}}},
     3,
     PISTOL},
    {"shotgun and super shotgun",
     PatchText({{PISTOL, SHOTGUN}, {FIST, SUPER_SHOTGUN}}, ""),
     {},
     {{"shotgun", PISTOL, WEST, 1, {"weapons/shotgf"}, {{TYPE_PUFF, 7}}},
      {"super shotgun",
       FIST,
       WEST,
       1,
       {"weapons/sshotf", "weapons/sshoto", "weapons/sshotl", "weapons/sshotc"},
       {{TYPE_PUFF, 20}}}},
     47,
     FIST},
    {"chaingun and rocket launcher",
     PatchText({{PISTOL, CHAINGUN}, {FIST, ROCKET_LAUNCHER}}, ""),
     {},
     {{"chaingun", PISTOL, WEST, 1, {"weapons/chngun", "weapons/chngun"}, {{TYPE_PUFF, 2}}},
      {"rocket launcher", FIST, EAST, 1, {}, {{TYPE_ROCKET, 1}}}},
     47,
     FIST},
    {"plasma rifle and BFG",
     PatchText({{PISTOL, PLASMA_RIFLE}, {FIST, BFG}}, ""),
     {},
     {{"plasma rifle", PISTOL, EAST, 1, {}, {{TYPE_PLASMA, 1}}},
      {"BFG: the ball, then its spray on the zombie",
       FIST,
       EAST,
       1,
       {"weapons/bfgf"},
       {{TYPE_BFG, 1}, {TYPE_EXTRABFG, 1}},
       true}},
     9,
     FIST},
    {"chainsaw",
     PatchText({{FIST, CHAINSAW}}, ""),
     {},
     {{"chainsaw into the air", FIST, WEST, 4, {"weapons/sawfull", "weapons/sawfull"}, {}},
      {"chainsaw into the imp beside",
       FIST,
       NORTH,
       4,
       {"weapons/sawhit", "weapons/sawhit"},
       {{TYPE_BLOOD, 2}}}},
     50,
     FIST},
};

// The shooter's commands: every one is a think of his player on the server.
class Trigger
{
public:
    explicit Trigger(TestClient& client) : m_Client(client) {}

    void Send(uint8_t buttons, int16_t yaw, int count)
    {
        TcMoveCommand move;
        move.buttons = buttons;
        move.yaw = yaw;
        for (int i = 0; i < count; ++i)
        {
            m_Client.WriteMove(++m_Tic, m_Previous, move);
            m_Client.Send();
            m_Previous = move;
        }
        m_Client.Poll(0);
    }

    void Fire(const Volley& volley)
    {
        Send(BT_CHANGE | uint8_t(volley.slot << WEAPON_SHIFT), volley.yaw, 1);
        Send(0, volley.yaw, SWITCH_MOVES);
        Send(BT_ATTACK, volley.yaw, volley.held);
        Send(0, volley.yaw, SETTLE_MOVES);
    }

private:
    TestClient& m_Client;
    int32_t m_Tic = 0;
    TcMoveCommand m_Previous;
};

uint16_t BodyOf(const TestClient& watcher, int player)
{
    const TcPlayerView* view = watcher.World().Player(uint8_t(player));
    return view != nullptr ? view->netid : 0;
}

// The weapon sounds the watcher was sent from the shooter's body, by name.
std::vector<std::string> Heard(const TestClient& watcher, uint16_t body,
                               const std::map<std::string, int>& numbers)
{
    std::map<int, std::string> names;
    for (const auto& [name, number] : numbers)
        names.emplace(number, name);
    std::vector<std::string> heard;
    for (const TcServerMessage& message : watcher.Messages())
        if (const auto* sound = std::get_if<TcActorSound>(&message);
            sound && sound->netid == body && sound->channel == 1)
            heard.push_back(names[sound->sound]);
    return heard;
}

bool IsWeaponEffect(int16_t type)
{
    for (const int16_t effect :
         {TYPE_PUFF, TYPE_BLOOD, TYPE_ROCKET, TYPE_PLASMA, TYPE_BFG, TYPE_EXTRABFG})
        if (type == effect) return true;
    return false;
}

std::map<int16_t, size_t> Spawned(const TestClient& watcher)
{
    std::map<int16_t, size_t> spawned;
    for (const TcServerMessage& message : watcher.Messages())
        if (const auto* spawn = std::get_if<TcSpawnActor>(&message);
            spawn && IsWeaponEffect(spawn->actortype))
            ++spawned[spawn->actortype];
    return spawned;
}

bool SpawnedAsExpected(const TestClient& watcher, const Volley& volley)
{
    const std::map<int16_t, size_t> spawned = Spawned(watcher);
    if (!volley.atLeast) return spawned == volley.spawned;
    for (const auto& [type, count] : volley.spawned)
    {
        const auto found = spawned.find(type);
        if (found == spawned.end() || found->second < count) return false;
    }
    return spawned.size() == volley.spawned.size();
}

class WeaponsTest : public GameSessionTest, public ::testing::WithParamInterface<WeaponRun>
{
protected:
    // The monsters stay where they stand, so every volley finds them there.
    std::string WriteData(const std::string& patch)
    {
        WadImage image;
        MB_AddMap(image, WEAPON_MAP);
        WW_AddTextLump(image, "MODWERKS",
                       (patch.empty() ? std::string(PATCH_HEADER) : patch) + StillMonstersPatch());
        const std::string path = Path("weapons.wad");
        WW_WriteFile(image, path);
        return path;
    }
};

void PrintTo(const WeaponRun& run, std::ostream* out)
{
    *out << run.what;
}
} // namespace

TEST_P(WeaponsTest, ShotsAreSeenAndHeardByOthersAndUseTheirAmmunition)
{
    const WeaponRun& run = GetParam();
    const std::map<std::string, int> numbers = SoundNumbers();
    ASSERT_FALSE(numbers.empty());
    std::vector<std::string> args = {"-file", WriteData(run.patch), "+set", "deathmatch", "0",
                                     "+set",  "nomonsters",         "0"};
    args.insert(args.end(), run.settings.begin(), run.settings.end());
    ASSERT_NO_FATAL_FAILURE(StartServer(args));
    std::unique_ptr<TestClient> shooter = Join("shooter");
    std::unique_ptr<TestClient> watcher = Join("watcher");
    ASSERT_TRUE(shooter && watcher);
    const int number = PlayerNumber(*shooter);
    ASSERT_TRUE(watcher->WaitFor([&](const TestClient& c) { return BodyOf(c, number) != 0; },
                                 SESSION_WAIT_MS));
    ASSERT_TRUE(WaitForDatagrams(*watcher, A_SECOND));
    const uint16_t body = BodyOf(*watcher, number);

    Trigger trigger(*shooter);
    // The pistol of the start comes up first.
    trigger.Send(0, EAST, SWITCH_MOVES);
    for (const Volley& volley : run.volleys)
    {
        SCOPED_TRACE(volley.what);
        watcher->ClearReceived();
        trigger.Fire(volley);
        const bool arrived = watcher->WaitFor(
            [&](const TestClient& c)
            { return Heard(c, body, numbers) == volley.heard && SpawnedAsExpected(c, volley); },
            SESSION_WAIT_MS);
        EXPECT_TRUE(arrived);
        EXPECT_EQ(Heard(*watcher, body, numbers), volley.heard);
        EXPECT_TRUE(SpawnedAsExpected(*watcher, volley)) << Spawned(*watcher).size();
        EXPECT_TRUE(watcher->Errors().empty()) << watcher->Errors().front();
    }

    // Going on to the next map of a cooperative game keeps what the players carry and tells each
    // one what he has left.
    shooter->ClearReceived();
    Console("addmap MAP01\nmaplist_next");
    const TcPlayerInventory* inventory =
        shooter->WaitForMessage<TcPlayerInventory>(SESSION_WAIT_MS);
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->ammo[0], run.bulletsLeft);
    EXPECT_EQ(inventory->readyweapon, run.weaponInHand);
}

INSTANTIATE_TEST_SUITE_P(Weapons, WeaponsTest, ::testing::ValuesIn(RUNS),
                         [](const ::testing::TestParamInfo<WeaponRun>& info)
                         {
                             std::string name;
                             for (const char c : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
