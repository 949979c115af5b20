// The string table: the game's messages, pickup and obituary texts, level titles, story texts
// and start-up texts, by index for the code and by name for text patches.
#include "dstrings.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <strings.h>

#include "gi.h"
#include "version.h"

// Keeps two parallel arrays under one index: constant built-in rows, and current texts that can be
// changed. D_InitStringTable copies the built-in texts across and has to run before unpatched
// entries are read; replacements may come before or after it, because a replaced entry is marked
// and the copy skips it. Reads by index give the current text, while both searches look only at
// the built-in rows and return an index that D_ReplaceString accepts. An index outside the table
// yields an empty text or is ignored, so a failed search can be passed straight on.
REGISTER_VERSION(dstrings_cpp);

namespace
{
// One constant row of the table. Its position is its index, so a row that is moved changes the
// meaning of that index for all callers. Both pointers refer to string literals, which live as
// long as the program, so they can be handed out without copying.
struct BuiltinString
{
    // The key for searches by name, compared without regard to letter case. It stays the same when
    // the text is replaced, so several patches can address the same entry one after another.
    const char* name;
    // The default text, which is also the key for searches by built-in text. Patches change the
    // copy in Current and leave this one alone, so the default is still there to search for
    // afterwards.
    const char* text;
};

// The changeable half of an entry, stored at the same index as its built-in row. The flag is kept
// beside the text because the text alone cannot show whether it was patched: a patch may set
// exactly the words that the built-in row already has.
struct CurrentString
{
    // Moves from 0 to 1 in D_ReplaceString and is not set back in this file, so a patched entry
    // keeps its text through any number of calls to D_InitStringTable.
    int32_t replaced = 0; // set by patches; such an entry survives re-initialisation
    // Owns its characters, so a replacement may be longer or shorter than the built-in text and
    // the buffer it came from need not outlive the call. It is empty until D_InitStringTable or
    // D_ReplaceString fills it.
    std::string text;
};

// Episodic titles start with their map name and numbered ones with "level n: ": the level
// table takes the title from after that prefix. Obituaries follow the victim's name; those
// for deaths by another player hold "%s" for the attacker.
constexpr BuiltinString Builtin[] = {
    {"NULL", ""},
    {"D_DEVSTR", "Developer mode is on.\n"},
    {"PRESSKEY", "press any key."},
    {"PRESSYN", "press y or n."},
    {"QUITMSG", "Leaving so soon? The arena will miss you."},
    {"LOADNET", "Saved games cannot be loaded during a network game.\n\npress a key."},
    {"QLOADNET", "Quick-loading is not available in a network game.\n\npress a key."},
    {"QSAVESPOT", "Pick a quick-save slot first.\n\npress a key."},
    {"SAVEDEAD", "There is nothing worth saving while you are dead.\n\npress a key."},
    {"QSPROMPT", "Overwrite the quick-save\n\n'%s'?\n\npress y or n."},
    {"QLPROMPT", "Load the quick-save\n\n'%s'?\n\npress y or n."},
    {"NEWGAME", "A new game cannot be started during a network game.\n\npress a key."},
    {"NIGHTMARE", "This skill forgives nothing.\nAre you certain?\n\npress y or n."},
    {"SWSTRING", "Only the first episode comes with the shareware data.\nThe full data set "
                 "has the rest.\n\npress a key."},
    {"MSGOFF", "Messages hidden"},
    {"MSGON", "Messages shown"},
    {"NETEND", "Only the host can end a network game.\n\npress a key."},
    {"ENDGAME", "End the current game?\n\npress y or n."},
    {"DOSY", "(press y to return to the desktop)"},
    {"EMPTYSTRING", "empty slot"},
    {"GOTARMOR", "Picked up the basic armor."},
    {"GOTMEGA", "Picked up the mega armor!"},
    {"GOTHTHBONUS", "Picked up a health bonus."},
    {"GOTARMBONUS", "Picked up an armor bonus."},
    {"GOTSTIM", "Picked up a stimpack."},
    {"GOTMEDINEED", "Picked up a medikit, and just in time!"},
    {"GOTMEDIKIT", "Picked up a medikit."},
    {"GOTSUPER", "Found a soul sphere!"},
    {"GOTBLUECARD", "Found the blue keycard."},
    {"GOTYELWCARD", "Found the yellow keycard."},
    {"GOTREDCARD", "Found the red keycard."},
    {"GOTBLUESKUL", "Found the blue skull key."},
    {"GOTYELWSKUL", "Found the yellow skull key."},
    {"GOTREDSKUL", "Found the red skull key."},
    {"GOTINVUL", "Nothing can hurt you for a while!"},
    {"GOTBERSERK", "Berserk! Your fists feel like hammers."},
    {"GOTINVIS", "You fade from sight."},
    {"GOTSUIT", "Radiation suit on."},
    {"GOTMAP", "Found a map of the area."},
    {"GOTVISOR", "Light amplification visor on."},
    {"GOTMSPHERE", "Found a mega sphere!"},
    {"GOTCLIP", "Picked up a clip of bullets."},
    {"GOTCLIPBOX", "Picked up a box of bullets."},
    {"GOTROCKET", "Picked up a rocket."},
    {"GOTROCKBOX", "Picked up a crate of rockets."},
    {"GOTCELL", "Picked up an energy cell."},
    {"GOTCELLBOX", "Picked up an energy cell pack."},
    {"GOTSHELLS", "Picked up a handful of shells."},
    {"GOTSHELLBOX", "Picked up a box of shells."},
    {"GOTBACKPACK", "Found a backpack stuffed with ammunition!"},
    {"GOTBFG9000", "Found the BFG9000! Handle with care."},
    {"GOTCHAINGUN", "Found a chaingun."},
    {"GOTCHAINSAW", "Found a chainsaw. Time to make some noise."},
    {"GOTLAUNCHER", "Found a rocket launcher."},
    {"GOTPLASMA", "Found a plasma gun."},
    {"GOTSHOTGUN", "Found a shotgun."},
    {"GOTSHOTGUN2", "Found the super shotgun!"},
    {"PD_BLUEO", "This needs a blue key to work"},
    {"PD_REDO", "This needs a red key to work"},
    {"PD_YELLOWO", "This needs a yellow key to work"},
    {"PD_BLUEK", "You need a blue key to open this door"},
    {"PD_REDK", "You need a red key to open this door"},
    {"PD_YELLOWK", "You need a yellow key to open this door"},
    {"GGSAVED", "game saved."},
    {"HUSTR_MSGU", "[Message not sent]"},
    {"HUSTR_E1M1", "E1M1: The Outer Yard"},
    {"HUSTR_E1M2", "E1M2: Pump Station"},
    {"HUSTR_E1M3", "E1M3: Cold Storage"},
    {"HUSTR_E1M4", "E1M4: The Signal Mast"},
    {"HUSTR_E1M5", "E1M5: Filtration Works"},
    {"HUSTR_E1M6", "E1M6: Ore Crusher"},
    {"HUSTR_E1M7", "E1M7: Dispatch Office"},
    {"HUSTR_E1M8", "E1M8: The Sunken Vault"},
    {"HUSTR_E1M9", "E1M9: Maintenance Ducts"},
    {"HUSTR_E2M1", "E2M1: Quarantine Gate"},
    {"HUSTR_E2M2", "E2M2: Cargo Lifts"},
    {"HUSTR_E2M3", "E2M3: The Glass Archive"},
    {"HUSTR_E2M4", "E2M4: Reactor Walk"},
    {"HUSTR_E2M5", "E2M5: Survey Wing"},
    {"HUSTR_E2M6", "E2M6: Ashen Chapel"},
    {"HUSTR_E2M7", "E2M7: The Kennels"},
    {"HUSTR_E2M8", "E2M8: The Iron Bridge"},
    {"HUSTR_E2M9", "E2M9: The Hollow Store"},
    {"HUSTR_E3M1", "E3M1: Cinder Steps"},
    {"HUSTR_E3M2", "E3M2: Bone Market"},
    {"HUSTR_E3M3", "E3M3: The Weeping Halls"},
    {"HUSTR_E3M4", "E3M4: Furnace of Oaths"},
    {"HUSTR_E3M5", "E3M5: Black Cloister"},
    {"HUSTR_E3M6", "E3M6: The Gallows Field"},
    {"HUSTR_E3M7", "E3M7: Salt Marsh Keep"},
    {"HUSTR_E3M8", "E3M8: The Last Bastion"},
    {"HUSTR_E3M9", "E3M9: The Rookery"},
    {"HUSTR_E4M1", "E4M1: Broken Causeway"},
    {"HUSTR_E4M2", "E4M2: Drowned Temple"},
    {"HUSTR_E4M3", "E4M3: The Ember Road"},
    {"HUSTR_E4M4", "E4M4: Hall of Lanterns"},
    {"HUSTR_E4M5", "E4M5: Scarred Basin"},
    {"HUSTR_E4M6", "E4M6: The Thorn Garden"},
    {"HUSTR_E4M7", "E4M7: Foundry of Rust"},
    {"HUSTR_E4M8", "E4M8: The Red Throne"},
    {"HUSTR_E4M9", "E4M9: Forgotten Well"},
    {"HUSTR_1", "level 1: Loading Dock"},
    {"HUSTR_2", "level 2: Service Corridors"},
    {"HUSTR_3", "level 3: Gatehouse"},
    {"HUSTR_4", "level 4: The Flooded Mill"},
    {"HUSTR_5", "level 5: Signal Hill"},
    {"HUSTR_6", "level 6: The Tannery"},
    {"HUSTR_7", "level 7: Twin Silos"},
    {"HUSTR_8", "level 8: Lantern Row"},
    {"HUSTR_9", "level 9: The Quarry"},
    {"HUSTR_10", "level 10: Overflow"},
    {"HUSTR_11", "level 11: Switchback"},
    {"HUSTR_12", "level 12: Brickworks"},
    {"HUSTR_13", "level 13: Old Town"},
    {"HUSTR_14", "level 14: The Viaduct"},
    {"HUSTR_15", "level 15: Market Square"},
    {"HUSTR_16", "level 16: The Long Street"},
    {"HUSTR_17", "level 17: Canal District"},
    {"HUSTR_18", "level 18: The Clocktower"},
    {"HUSTR_19", "level 19: Rooftops"},
    {"HUSTR_20", "level 20: The Cistern"},
    {"HUSTR_21", "level 21: Ashfall"},
    {"HUSTR_22", "level 22: The Sinkhole"},
    {"HUSTR_23", "level 23: Cinder Road"},
    {"HUSTR_24", "level 24: The Seam"},
    {"HUSTR_25", "level 25: Bleak Hollow"},
    {"HUSTR_26", "level 26: The Ossuary"},
    {"HUSTR_27", "level 27: Black Orchard"},
    {"HUSTR_28", "level 28: Smoke Pillars"},
    {"HUSTR_29", "level 29: The Far Shore"},
    {"HUSTR_30", "level 30: The Maw"},
    {"HUSTR_31", "level 31: Sealed Room"},
    {"HUSTR_32", "level 32: The Deep Cellar"},
    {"QHUSTR_1", "level 1: Sandbar Outpost"},
    {"QHUSTR_2", "level 2: Windmill Ridge"},
    {"QHUSTR_3", "level 3: The Dry Aqueduct"},
    {"QHUSTR_4", "level 4: Copper Mine"},
    {"QHUSTR_5", "level 5: Salt Flats"},
    {"QHUSTR_6", "level 6: The Pumphouse"},
    {"QHUSTR_7", "level 7: Ghost Rail"},
    {"QHUSTR_8", "level 8: Mesa Station"},
    {"QHUSTR_9", "level 9: The Dust Bowl"},
    {"QHUSTR_10", "level 10: Red Canyon"},
    {"QHUSTR_11", "level 11: Water Tower"},
    {"QHUSTR_12", "level 12: The Smelter"},
    {"QHUSTR_13", "level 13: Signal Fire"},
    {"QHUSTR_14", "level 14: The Sump"},
    {"QHUSTR_15", "level 15: Scrap Yard"},
    {"QHUSTR_16", "level 16: Rattlesnake Pass"},
    {"QHUSTR_17", "level 17: Bottle Works"},
    {"QHUSTR_18", "level 18: The Lookout"},
    {"QHUSTR_19", "level 19: Boiler House"},
    {"QHUSTR_20", "level 20: The Drift"},
    {"QHUSTR_21", "level 21: Tar Pits"},
    {"QHUSTR_22", "level 22: Glass Desert"},
    {"QHUSTR_23", "level 23: The Oasis"},
    {"QHUSTR_24", "level 24: Dune Temple"},
    {"QHUSTR_25", "level 25: Heat Haze"},
    {"QHUSTR_26", "level 26: Sandstorm"},
    {"QHUSTR_27", "level 27: The Buried City"},
    {"QHUSTR_28", "level 28: Obsidian Fields"},
    {"QHUSTR_29", "level 29: The Dry Well"},
    {"QHUSTR_30", "level 30: The Sun Gate"},
    {"QHUSTR_31", "level 31: Hidden Spring"},
    {"QHUSTR_32", "level 32: The Mirage"},
    {"BHUSTR_1", "level 1: Frozen Dock"},
    {"BHUSTR_2", "level 2: The Ice House"},
    {"BHUSTR_3", "level 3: Pine Lodge"},
    {"BHUSTR_4", "level 4: The Frost Works"},
    {"BHUSTR_5", "level 5: Glacier Camp"},
    {"BHUSTR_6", "level 6: Snowblind"},
    {"BHUSTR_7", "level 7: The Cold Forge"},
    {"BHUSTR_8", "level 8: Whiteout"},
    {"BHUSTR_9", "level 9: Crevasse"},
    {"BHUSTR_10", "level 10: The Ice Caves"},
    {"BHUSTR_11", "level 11: Aurora Station"},
    {"BHUSTR_12", "level 12: Hoarfrost"},
    {"BHUSTR_13", "level 13: The Frozen Lake"},
    {"BHUSTR_14", "level 14: Sleet Tower"},
    {"BHUSTR_15", "level 15: Permafrost"},
    {"BHUSTR_16", "level 16: The Ice Bridge"},
    {"BHUSTR_17", "level 17: Driftwood Shore"},
    {"BHUSTR_18", "level 18: Blizzard Hall"},
    {"BHUSTR_19", "level 19: The Thaw"},
    {"BHUSTR_20", "level 20: Cold Harbour"},
    {"BHUSTR_21", "level 21: Icefall"},
    {"BHUSTR_22", "level 22: The Winter Keep"},
    {"BHUSTR_23", "level 23: Rime Gallery"},
    {"BHUSTR_24", "level 24: Frostbite"},
    {"BHUSTR_25", "level 25: The Long Night"},
    {"BHUSTR_26", "level 26: Polar Relay"},
    {"BHUSTR_27", "level 27: Snowmelt"},
    {"BHUSTR_28", "level 28: The Ice Throne"},
    {"BHUSTR_29", "level 29: Hailstorm"},
    {"BHUSTR_30", "level 30: The Frozen Heart"},
    {"BHUSTR_31", "level 31: Hidden Thaw"},
    {"BHUSTR_32", "level 32: The Last Fire"},
    {"HUSTR_TALKTOSELF1", "You mutter to yourself"},
    {"HUSTR_TALKTOSELF2", "Who are you talking to?"},
    {"HUSTR_TALKTOSELF3", "Only the echo answers"},
    {"HUSTR_TALKTOSELF4", "You keep muttering"},
    {"HUSTR_TALKTOSELF5", "Nobody is listening"},
    {"HUSTR_MESSAGESENT", "[Message sent]"},
    {"AMSTR_FOLLOWON", "Map follows you"},
    {"AMSTR_FOLLOWOFF", "Map stays put"},
    {"AMSTR_GRIDON", "Map grid shown"},
    {"AMSTR_GRIDOFF", "Map grid hidden"},
    {"AMSTR_MARKEDSPOT", "Spot marked"},
    {"AMSTR_MARKSCLEARED", "All marks removed"},
    {"STSTR_MUS", "Music changed"},
    {"STSTR_NOMUS", "No such music"},
    {"STSTR_DQDON", "God mode on"},
    {"STSTR_DQDOFF", "God mode off"},
    {"STSTR_KFAADDED", "Keys, weapons and ammunition given"},
    {"STSTR_FAADDED", "Weapons and ammunition given"},
    {"STSTR_NCON", "Walking through walls"},
    {"STSTR_NCOFF", "Walls are solid again"},
    {"STSTR_BEHOLD", "Pick a power-up by its letter: v s i r a l"},
    {"STSTR_BEHOLDX", "Power-up toggled"},
    {"STSTR_CHOPPERS", "A chainsaw, just for you. Go easy on it."},
    {"STSTR_CLEV", "Switching to another level..."},
    {"E1TEXT", "The vault is behind you now, its keepers\n"
               "burnt out and still. For a moment the\n"
               "station is quiet.\n"
               "\n"
               "Then the floor tilts. The vault was never\n"
               "a vault: it was a lift, and it has carried\n"
               "you far below the colony, to a place where\n"
               "the air smells of struck matches.\n"
               "\n"
               "You count your shells and step out."},
    {"E2TEXT", "The bridge gives way and you fall through\n"
               "smoke into a country no survey ever\n"
               "charted. The sky is the colour of a bruise\n"
               "and the ground is warm to the touch.\n"
               "\n"
               "Whatever broke into the colony came from\n"
               "here. If the way in can be closed, the\n"
               "means to close it lies somewhere ahead."},
    {"E3TEXT", "The bastion falls silent. Its master lies\n"
               "broken on the flagstones, and the red sky\n"
               "begins to pale.\n"
               "\n"
               "A gate opens in the wall behind the throne.\n"
               "Through it you can see the colony's landing\n"
               "field, grey and ordinary and very far off.\n"
               "You walk towards it and do not look back."},
    {"E4TEXT", "The throne is empty and its keeper is ash.\n"
               "The rift folds in on itself like a closing\n"
               "hand, and the last creatures left on this\n"
               "side of it scatter into the hills.\n"
               "\n"
               "The colony will need rebuilding. For now\n"
               "you sit on the steps of the outer yard and\n"
               "watch the sun come up."},
    {"C1TEXT", "You have cut a path through the outer\n"
               "districts, but the city is far larger than\n"
               "the maps let on, and every street leads\n"
               "further in.\n"
               "\n"
               "Somewhere in the middle of it is the source\n"
               "of the noise that never stops. Keep moving."},
    {"C2TEXT", "The mill and the quarry are behind you.\n"
               "From the top of the brickworks you can see\n"
               "the old town burning, and the shapes that\n"
               "move between the fires.\n"
               "\n"
               "There is no way round. You go down."},
    {"C3TEXT", "The cistern drains away and you see what it\n"
               "was hiding: a wound in the ground, glowing\n"
               "from within, wide enough to swallow a whole\n"
               "city block.\n"
               "\n"
               "The creatures are not coming from the city.\n"
               "They are coming from underneath it."},
    {"C4TEXT", "The maw shudders, shrieks and folds in upon\n"
               "itself. The ground closes over it with a\n"
               "sound like a door slamming shut.\n"
               "\n"
               "The city is quiet. It will be a long time\n"
               "before anyone lives here again, but one day\n"
               "they will be able to. That will have to do."},
    {"C5TEXT", "Behind the false wall lies a room that was\n"
               "sealed long before the trouble began.\n"
               "Someone left supplies in here, and someone\n"
               "left guards."},
    {"C6TEXT", "A stairway winds down beneath the sealed\n"
               "room. It is very old and very cold, and\n"
               "something at the bottom of it is awake."},
    {"Q1TEXT", "The wind drops as the ridge falls behind.\n"
               "Ahead the old rail line runs out across\n"
               "the flats, and every station along it has\n"
               "gone dark."},
    {"Q2TEXT", "The smelter is cold at last. From its\n"
               "chimney you can see the canyon, and the\n"
               "red light flickering at the far end of it."},
    {"Q3TEXT", "Beneath the tar pits the rock is hollow.\n"
               "The things you have been fighting were not\n"
               "born in the desert: they were dug up from\n"
               "under it."},
    {"Q4TEXT", "The sun gate burns white and goes out.\n"
               "Sand pours in to fill the hole where it\n"
               "stood, and the desert is only a desert\n"
               "again."},
    {"Q5TEXT", "A trickle of clean water leads you to a\n"
               "cave no map shows. It is green inside, and\n"
               "it is not empty."},
    {"Q6TEXT", "The spring runs out into shimmering air.\n"
               "The cave walls waver like heat over a road,\n"
               "and nothing here is quite where it seems."},
    {"B1TEXT", "The dock lies quiet under fresh snow.\n"
               "Inland, the lights of the survey camps blink\n"
               "on and off, as if something were walking\n"
               "past them."},
    {"B2TEXT", "The forge is dark and the ice caves lie\n"
               "open. Your breath freezes on your visor,\n"
               "and far below something is singing."},
    {"B3TEXT", "The thaw has laid bare a shaft bored straight\n"
               "down through the glacier. The singing is\n"
               "louder now, and it knows your name."},
    {"B4TEXT", "The frozen heart cracks and is still. The\n"
               "singing stops. Across the ice, for the first\n"
               "time in weeks, you hear only the wind."},
    {"B5TEXT", "Under the ice sheet runs a river that should\n"
               "have frozen solid long ago. It is warm, and\n"
               "something has been swimming in it."},
    {"B6TEXT", "The river ends at a fire burning on bare\n"
               "rock, tended by no one you can see. You warm\n"
               "your hands and reload."},
    {"CC_ZOMBIE", "Risen Guard"},
    {"CC_SHOTGUN", "Risen Sergeant"},
    {"CC_HEAVY", "Risen Gunner"},
    {"CC_IMP", "Fire Imp"},
    {"CC_DEMON", "Brute"},
    {"CC_LOST", "Flaming Skull"},
    {"CC_CACO", "Floating Eye"},
    {"CC_HELL", "Horned Knight"},
    {"CC_BARON", "Horned Lord"},
    {"CC_ARACH", "Walker Drone"},
    {"CC_PAIN", "Skull Carrier"},
    {"CC_REVEN", "Bone Soldier"},
    {"CC_MANCU", "Flame Hulk"},
    {"CC_ARCH", "Pyre Priest"},
    {"CC_SPIDER", "Brain Walker"},
    {"CC_CYBER", "Iron Colossus"},
    {"CC_HERO", "The Survivor"},
    {"PD_BLUEC", "You need a blue card to open this door"},
    {"PD_REDC", "You need a red card to open this door"},
    {"PD_YELLOWC", "You need a yellow card to open this door"},
    {"PD_BLUES", "You need a blue skull to open this door"},
    {"PD_REDS", "You need a red skull to open this door"},
    {"PD_YELLOWS", "You need a yellow skull to open this door"},
    {"PD_ANY", "Any key will open this door"},
    {"PD_ALL3", "You need all three keys to open this door"},
    {"PD_ALL6", "You need all six keys to open this door"},
    {"OB_SUICIDE", "gave up"},
    {"OB_FALLING", "fell too far"},
    {"OB_CRUSH", "was flattened"},
    {"OB_EXIT", "tried to leave"},
    {"OB_WATER", "forgot to breathe"},
    {"OB_SLIME", "dissolved in the ooze"},
    {"OB_LAVA", "went for a swim in the lava"},
    {"OB_BARREL", "stood too close to a barrel"},
    {"OB_SPLASH", "was caught in a blast"},
    {"OB_R_SPLASH", "was caught in %p own blast"},
    {"OB_ROCKET", "stepped in front of %p own rocket"},
    {"OB_KILLEDSELF", "did %hself in"},
    {"OB_STEALTHBABY", "never saw the walker drone coming"},
    {"OB_STEALTHVILE", "never saw the pyre priest coming"},
    {"OB_STEALTHBARON", "never saw the horned lord coming"},
    {"OB_STEALTHCACO", "never saw the floating eye coming"},
    {"OB_STEALTHCHAINGUY", "never saw the risen gunner coming"},
    {"OB_STEALTHDEMON", "never saw the brute coming"},
    {"OB_STEALTHKNIGHT", "never saw the horned knight coming"},
    {"OB_STEALTHIMP", "never saw the fire imp coming"},
    {"OB_STEALTHFATSO", "never saw the flame hulk coming"},
    {"OB_STEALTHUNDEAD", "never saw the bone soldier coming"},
    {"OB_STEALTHSHOTGUY", "never saw the risen sergeant coming"},
    {"OB_STEALTHZOMBIE", "never saw the risen guard coming"},
    {"OB_UNDEADHIT", "was knocked flat by a bone soldier"},
    {"OB_IMPHIT", "was clawed by a fire imp"},
    {"OB_CACOHIT", "got too close to a floating eye"},
    {"OB_DEMONHIT", "was chewed up by a brute"},
    {"OB_SPECTREHIT", "was chewed up by a brute nobody could see"},
    {"OB_BARONHIT", "was torn apart by a horned lord"},
    {"OB_KNIGHTHIT", "was gutted by a horned knight"},
    {"OB_ZOMBIE", "was gunned down by a risen guard"},
    {"OB_SHOTGUY", "took a load of buckshot from a risen sergeant"},
    {"OB_VILE", "was set ablaze by a pyre priest"},
    {"OB_UNDEAD", "could not outrun a bone soldier's rocket"},
    {"OB_FATSO", "was roasted by a flame hulk"},
    {"OB_CHAINGUY", "was riddled by a risen gunner"},
    {"OB_SKULL", "was rammed by a flaming skull"},
    {"OB_IMP", "was scorched by a fire imp"},
    {"OB_CACO", "was zapped by a floating eye"},
    {"OB_BARON", "was hit by a horned lord's fireball"},
    {"OB_KNIGHT", "was hit by a horned knight's fireball"},
    {"OB_SPIDER", "was cut down by a brain walker"},
    {"OB_BABY", "was fried by a walker drone"},
    {"OB_CYBORG", "was blown apart by an iron colossus"},
    {"OB_GRAUSS", "was shot by a guard in grey"},
    {"OB_MPFIST", "was beaten senseless by %s"},
    {"OB_MPCHAINSAW", "was carved up by %s"},
    {"OB_MPPISTOL", "was picked off by %s"},
    {"OB_MPSHOTGUN", "ate a shotgun blast from %s"},
    {"OB_MPSSHOTGUN", "was torn in half by %s's super shotgun"},
    {"OB_MPCHAINGUN", "was cut to ribbons by %s"},
    {"OB_MPROCKET", "caught a rocket from %s"},
    {"OB_MPR_SPLASH", "was caught in the blast of %s's rocket"},
    {"OB_MPPLASMARIFLE", "was melted by %s"},
    {"OB_MPBFG_BOOM", "was vaporised by %s"},
    {"OB_MPBFG_SPLASH", "was caught in the spray of %s's BFG"},
    {"OB_MPTELEFRAG", "was telefragged by %s"},
    {"OB_DEFAULT", "died"},
    {"OB_FRIENDLY1", "shot a teammate"},
    {"OB_FRIENDLY2", "should check %p aim"},
    {"OB_FRIENDLY3", "forgot which side %g is on"},
    {"OB_FRIENDLY4", "just lost a friend"},
    {"OB_RAILGUN", "was skewered by %s's rail"},
    {"SAVEGAMENAME", "tovrsav"},
    {"STARTUP1", ""},
    {"STARTUP2", ""},
    {"STARTUP3", ""},
    {"STARTUP4", ""},
    {"STARTUP5", ""},
    {"V1_INTBG1", "INTFLAT1"},
    {"V1_INTBG2", "INTFLAT2"},
    {"V1_INTBG3", "INTFLAT3"},
    {"V1_INTBG4", "INTFLAT4"},
    {"V2_INTBG1", "INTFLAT5"},
    {"V2_INTBG2", "INTFLAT6"},
    {"V2_INTBG3", "INTFLAT7"},
    {"V2_INTBG4", "INTFLAT8"},
    {"V2_INTBG5", "INTFLAT9"},
    {"V2_INTBG6", "INTFLT10"},
    {"V2_INTBG7", "INTFLT11"},
};
// Stops the build when a row is added or removed without the matching index, which would otherwise
// leave the loops over NUMSTRINGS reading past the rows or missing the last ones. It checks the
// count only: two swapped rows still pass, and each would then answer to the other's index, so the
// order of rows must be kept by hand.
static_assert(std::size(Builtin) == NUMSTRINGS, "one entry per index");

// The texts in use, one for each row of Builtin. The array has static storage and a fixed size, so
// entries do not move, but the characters inside an entry can move whenever its text is assigned.
CurrentString Current[NUMSTRINGS];

// The one range check shared by the functions that take an index from outside. Valid values run
// from 0 to NUMSTRINGS - 1, so both NUMSTRINGS itself and the -1 of a failed search are turned
// away.
bool InTable(int index)
{
    // The index is signed, so the lower bound has to be tested as well: without it, -1 would pass
    // the upper test and address memory before the first row.
    return index >= 0 && index < NUMSTRINGS;
}

// The first entry whose field equals wanted (letter case ignored), or -1.
int FindBuiltin(const char* BuiltinString::*field, const char* wanted)
{
    // strcasecmp needs two real strings, so a null pointer is answered here as not found. Both
    // public searches rely on this test and make none of their own.
    if (wanted == nullptr) return -1;
    // Reads the chosen member through the pointer to member, so one loop serves names and texts
    // alike. The whole string has to match, not just its start: "gotstim" finds GOTSTIM, while
    // "GOTS" finds nothing although several names begin with it. Rows are tried in index order, so
    // when two rows hold equal strings the lower index wins and the later one cannot be reached by
    // this search.
    for (int i = 0; i < NUMSTRINGS; ++i)
        if (strcasecmp(Builtin[i].*field, wanted) == 0) return i;
    // Index 0 is a real row, so failure needs a value outside the table. Callers that test the
    // result must compare it with -1 or check for a negative number, not treat 0 as a miss.
    return -1;
}
} // namespace

// Fills the current texts from the built-in ones and hands the quit message to the game
// information. It can be called again: entries without a replacement get their built-in text once
// more, and replaced ones are left as they are. Because it assigns to the strings, pointers
// obtained earlier from GStrings should be fetched again after a call.
void D_InitStringTable()
{
    // Skipping marked entries is what lets patches be applied before this call. If GOTSTIM was
    // replaced first, its flag is 1 and the new text stays, while GOTMEDIKIT with flag 0 receives
    // its built-in text. Without the test, every call would undo all replacements made so far.
    for (int i = 0; i < NUMSTRINGS; ++i)
        if (Current[i].replaced == 0) Current[i].text = Builtin[i].text;
    // This has to follow the loop, since before it an unpatched quit message would still be empty
    // on the first call. The text is taken from Current rather than Builtin, so a replacement made
    // before this call is the one passed on. The pointer belongs to the string in Current and
    // stays good only until that string is next changed.
    GI_SetFirstQuitMessage(Current[QUITMSG].text.c_str());
}

// Returns the text in use for an index, which is the replacement if there is one. The result is
// never null. It points into the stored string rather than to a copy, so it must not be freed, and
// it should be used or copied before that entry is replaced or the table is initialised again.
const char* GStrings(int index)
{
    // The fallback is a string literal, so a caller that prints or measures the result needs no
    // test of its own for a bad index such as -1.
    return InTable(index) ? Current[index].text.c_str() : "";
}

// Turns an index back into the name that patches use, the reverse of D_FindStringByName. The
// result comes from the constant rows, so unlike the pointer from GStrings it remains valid for
// the whole run, whatever is replaced.
const char* D_StringName(int index)
{
    // A bad index gives an empty name instead of null, in the same way as GStrings, so the result
    // can go directly into a message.
    return InTable(index) ? Builtin[index].name : "";
}

// Finds the index for a name given by a patch, or -1 when the name is null or unknown. Names are
// unaffected by replacements, so the answer is the same before and after patching, and even before
// D_InitStringTable has run.
int D_FindStringByName(const char* name)
{
    // Selects the name member for the shared search. The result can go to D_ReplaceString
    // unchecked, because -1 is ignored there; a caller that wants to report an unknown name has to
    // test for it.
    return FindBuiltin(&BuiltinString::name, name);
}

// Serves patches that identify an entry by its original words instead of its name. The comparison
// uses the built-in text even if the entry has been replaced, so a second patch quoting the
// original words still finds it, whereas quoting the words of the first patch does not.
int D_FindStringByBuiltinText(const char* text)
{
    // Line breaks and punctuation count in the match, and only letter case is ignored. The
    // built-in D_DEVSTR text ends in a line break, so "Developer mode is on." without one is not
    // found; the caller must have turned written escapes into real characters first.
    return FindBuiltin(&BuiltinString::text, text);
}

// Sets a new text and marks the entry so that D_InitStringTable leaves it alone. The change is
// visible to the next GStrings call at once. Replacing an entry twice is allowed and the last text
// wins, so the order in which patches are applied matters.
void D_ReplaceString(int index, const char* text)
{
    // Both tests come before any write, so a rejected call leaves the text and the flag as they
    // were. Assigning a null pointer to a std::string is undefined behaviour, which is why null is
    // refused here, while an empty text is accepted as a real replacement.
    if (!InTable(index) || text == nullptr) return;
    // Copies the characters up to the terminating NUL, so the caller may free or reuse its buffer
    // afterwards. The text is stored as given, including marks such as %s or %p, which are left
    // for whoever formats the message.
    Current[index].text = text;
    // Set even when the new text equals the built-in one, so the flag records that a patch touched
    // the entry and not that its words differ.
    Current[index].replaced = 1;
}
