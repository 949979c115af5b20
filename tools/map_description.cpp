// The parser of map descriptions: statements, key=value words, points, numbers and the names
// that stand for special, thing type and flag numbers.
#include "map_description.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include "i_error.h"
#include "version.h"

// Reads a map description line by line into plain lists of sectors, lines and things. MD_Parse
// drops comments, splits each line into words and passes them to the function for its keyword,
// which adds to one shared Parser. The key=value words go into a KeyValues object: the readers
// take out the keys they know, and Finish, called after them, rejects what is left. Order matters:
// the map statement comes first, defaults reach only later sectors, and front= can name only a
// sector already read. The first error throws, so no partial map is returned.
REGISTER_VERSION(map_description_cpp);

namespace
{
struct NamedValue
{
    const char* name;
    int value;
};

// Classic line specials; the comments give the trigger and what the special acts on.
const NamedValue SpecialNames[] = {
    {"door", 1},        // used, repeatable: opens the sector behind the line
    {"lift", 62},       // switch, repeatable: lowers the tagged sectors
    {"liftwalk", 88},   // crossed, repeatable, monsters too: lowers the tagged sectors
    {"stairs", 7},      // switch, once: builds stairs from the tagged sectors
    {"teleport", 97},   // crossed from the front, repeatable: to the destination in the tag
    {"exit", 11},       // switch: ends the level
    {"exitwalk", 52},   // crossed: ends the level
    {"secretexit", 51}, // switch: ends the level to the secret level
    {"switchdoor", 63}, // switch, repeatable: opens the tagged doors
};

const NamedValue ThingNames[] = {
    {"player1", 1},      {"player2", 2},       {"player3", 3},      {"player4", 4},
    {"deathmatch", 11},  {"teleportdest", 14}, {"bluestart", 5080}, {"redstart", 5081},
    {"goldstart", 5082}, {"blueflag", 5130},   {"redflag", 5131},   {"goldflag", 5132},
};

// Each value is a bit of its own, so names can be joined in any order and a repeated name changes
// nothing.
const NamedValue LineFlagNames[] = {
    {"blocking", 0x001},      {"blockmonsters", 0x002}, {"twosided", 0x004},
    {"upperunpegged", 0x008}, {"lowerunpegged", 0x010}, {"secret", 0x020},
    {"soundblock", 0x040},    {"hidden", 0x080},        {"mapped", 0x100},
};

const NamedValue ThingFlagNames[] = {
    {"easy", 0x01},        {"normal", 0x02},       {"hard", 0x04},   {"ambush", 0x08},
    {"multiplayer", 0x10}, {"nodeathmatch", 0x20}, {"nocoop", 0x40},
};

// Both ends are allowed values.
struct Range
{
    int low;
    int high;
};

constexpr Range Int16Range{-32768, 32767};
constexpr Range UnsignedRange{0, 32767};

// Everything the parser reports carries the description's line number.
[[noreturn]] void Fail(int line, const std::string& message)
{
    throw CRecoverableError("map description line " + std::to_string(line) + ": " + message);
}

// Accepts the text only if all of it is one decimal number: "-12" gives -12, while "12x" and an
// empty text give nothing. Callers decide whether that is an error.
std::optional<int> ParseInteger(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    // strtol reads up to a terminating zero, which a view into the middle of the description does
    // not have.
    const std::string copy(text);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long value = strtol(copy.c_str(), &end, 10);
    // errno catches numbers too big for long; the comparisons catch those that fit a 64-bit long
    // but not an int.
    if (*end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return int(value);
}

int CheckedNumber(int line, std::string_view key, std::string_view text, Range range)
{
    const std::optional<int> value = ParseInteger(text);
    if (!value || *value < range.low || *value > range.high)
        Fail(line, std::string(key) + " must be a number from " + std::to_string(range.low) +
                       " to " + std::to_string(range.high) + ", not \"" + std::string(text) + "\"");
    return *value;
}

// Names must match exactly, case included, so "Door" is not found.
template <size_t N> std::optional<int> LookUp(const NamedValue (&table)[N], std::string_view name)
{
    for (const NamedValue& entry : table)
        if (name == entry.name) return entry.value;
    return std::nullopt;
}

// A number, or one of the table's names.
template <size_t N>
int NumberOrName(int line, std::string_view key, std::string_view text, Range range,
                 const NamedValue (&table)[N])
{
    // Names are tried first. A misspelt name therefore ends in CheckedNumber and is reported as a
    // bad number.
    if (const std::optional<int> named = LookUp(table, text)) return *named;
    return CheckedNumber(line, key, text, range);
}

// A number, or names joined with '|'.
template <size_t N>
int FlagSet(int line, std::string_view key, std::string_view text, const NamedValue (&table)[N])
{
    // A number must be the whole value and cannot be mixed with names: "4|secret" goes on to the
    // loop and fails there on the unknown flag "4".
    if (ParseInteger(text)) return CheckedNumber(line, key, text, {0, 0xFFFF});
    int flags = 0;
    size_t start = 0;
    // The test is <= so that the piece after a final '|' is looked at too: "secret|" fails on an
    // empty name. For "secret|mapped" the pieces start at 0 and 7, start then becomes 14, past the
    // size of 13, and the result is 0x20 + 0x100 = 0x120.
    while (start <= text.size())
    {
        const size_t bar = std::min(text.find('|', start), text.size());
        const std::string_view name = text.substr(start, bar - start);
        const std::optional<int> bit = LookUp(table, name);
        if (!bit) Fail(line, "unknown flag \"" + std::string(name) + "\" in " + std::string(key));
        flags |= *bit;
        start = bar + 1;
    }
    return flags;
}

// Walks the commas as FlagSet walks the bars, so "1,,2" and "1,2," fail on their empty piece. The
// list has at least one number; callers check the count they need.
std::vector<int> NumberList(int line, std::string_view key, std::string_view text)
{
    std::vector<int> numbers;
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t comma = std::min(text.find(',', start), text.size());
        numbers.push_back(CheckedNumber(line, key, text.substr(start, comma - start), Int16Range));
        start = comma + 1;
    }
    return numbers;
}

MapPoint Point(int line, std::string_view text)
{
    // The range check in NumberList keeps both coordinates within 16 bits, which the exact
    // arithmetic of the geometry step depends on.
    const std::vector<int> numbers = NumberList(line, "point", text);
    if (numbers.size() != 2)
        Fail(line, "a point is written X,Y, not \"" + std::string(text) + "\"");
    return {numbers[0], numbers[1]};
}

// Upper-cases the name, so "step1" and "STEP1" mean the same. An empty name is refused here, which
// lets other code use an empty string to mean "not given".
std::string TextureName(int line, std::string_view key, std::string_view text)
{
    if (text.empty() || text.size() > 8)
        Fail(line, std::string(key) + " must be a name of 1 to 8 characters");
    std::string upper(text);
    // toupper is undefined for negative values other than EOF, which a plain char can hold.
    for (char& c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The key=value words of one statement; Finish reports the keys nobody took.
class KeyValues
{
public:
    // Words before first belong to the statement itself, such as a name or points. The stored
    // values are views into the description text, which must outlive this object.
    KeyValues(int line, const std::vector<std::string_view>& words, size_t first) : m_Line(line)
    {
        for (size_t i = first; i < words.size(); ++i)
        {
            // Only the first '=' splits the word. "=5" has no key and fails; "tag=" passes with an
            // empty value, which the reader of that key then refuses.
            const size_t equals = words[i].find('=');
            if (equals == std::string_view::npos || equals == 0)
                Fail(line, "expected KEY=VALUE, not \"" + std::string(words[i]) + "\"");
            const std::string key(words[i].substr(0, equals));
            // emplace leaves an existing entry alone and reports false, which is how a repeated
            // key is noticed.
            if (!m_Values.emplace(key, words[i].substr(equals + 1)).second)
                Fail(line, "key " + key + " given twice");
        }
    }

    // Hands out a value once and removes its entry, so that what remains at Finish is unknown to
    // the statement. The view stays valid after the erase because it points into the description,
    // not into the map.
    std::optional<std::string_view> Take(const std::string& key)
    {
        const auto found = m_Values.find(key);
        if (found == m_Values.end()) return std::nullopt;
        const std::string_view value = found->second;
        m_Values.erase(found);
        return value;
    }

    // A missing key leaves the field as it was; this is how a sector keeps the values copied from
    // the defaults.
    void Number(const std::string& key, int& field, Range range = Int16Range)
    {
        if (const auto value = Take(key)) field = CheckedNumber(m_Line, key, *value, range);
    }

    void Texture(const std::string& key, std::string& field)
    {
        if (const auto value = Take(key)) field = TextureName(m_Line, key, *value);
    }

    // Without the key the field stays unset, so the geometry step can tell "use the sector's wall"
    // from a given name.
    void Texture(const std::string& key, std::optional<std::string>& field)
    {
        if (const auto value = Take(key)) field = TextureName(m_Line, key, *value);
    }

    // Must come after all the keys of the statement have been taken, or a valid key would be
    // reported as unknown.
    void Finish() const
    {
        if (!m_Values.empty()) Fail(m_Line, "unknown key " + m_Values.begin()->first);
    }

private:
    int m_Line;
    std::map<std::string, std::string_view> m_Values;
};

// What one statement leaves for the next. The sector names are kept to refuse duplicates and to
// check front=.
struct Parser
{
    MapDescription map;
    SectorDescription defaults;
    std::map<std::string, size_t> sectorsByName;
};

// Shared by default and sector statements, so a key added here works in both.
void ReadSectorLooks(KeyValues& keys, SectorDescription& sector)
{
    keys.Number("floor", sector.floor);
    keys.Number("ceiling", sector.ceiling);
    keys.Number("light", sector.light);
    keys.Texture("floorflat", sector.floorFlat);
    keys.Texture("ceilflat", sector.ceilingFlat);
    keys.Texture("wall", sector.wall);
}

std::vector<MapPoint> Outline(int line, KeyValues& keys)
{
    const auto rect = keys.Take("rect");
    const auto poly = keys.Take("poly");
    // The two are equal when both keys are given or neither is.
    if (rect.has_value() == poly.has_value())
        Fail(line, "a sector needs exactly one of rect= and poly=");
    const std::vector<int> numbers = NumberList(line, rect ? "rect" : "poly", rect ? *rect : *poly);
    if (rect)
    {
        if (numbers.size() != 4) Fail(line, "rect= takes X1,Y1,X2,Y2");
        const int x1 = numbers[0], y1 = numbers[1], x2 = numbers[2], y2 = numbers[3];
        // The corners go round the rectangle: 0,0,64,32 gives (0,0), (64,0), (64,32), (0,32).
        // Swapped corners may reverse the direction, which the geometry step corrects.
        return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    }
    if (numbers.size() < 6 || numbers.size() % 2 != 0)
        Fail(line, "poly= takes at least three points X,Y");
    std::vector<MapPoint> outline;
    for (size_t i = 0; i < numbers.size(); i += 2)
        outline.push_back({numbers[i], numbers[i + 1]});
    return outline;
}

void ReadSectorLineAttributes(int line, KeyValues& keys, SectorDescription& sector)
{
    const auto special = keys.Take("linespecial");
    const auto tag = keys.Take("linetag");
    const auto flags = keys.Take("lineflags");
    // What counts is that a key was given, not its value: linetag=0 alone still makes the sector
    // claim the lines around it.
    sector.hasLineAttributes = special || tag || flags;
    if (special)
        sector.lineSpecial =
            NumberOrName(line, "linespecial", *special, UnsignedRange, SpecialNames);
    if (tag) sector.lineTag = CheckedNumber(line, "linetag", *tag, Int16Range);
    if (flags) sector.lineFlags = FlagSet(line, "lineflags", *flags, LineFlagNames);
}

void ParseDefault(Parser& parser, int line, const std::vector<std::string_view>& words)
{
    KeyValues keys(line, words, 1);
    // Changes just the keys it names and keeps the rest from earlier default statements. Sectors
    // already read hold their own copy and do not change.
    ReadSectorLooks(keys, parser.defaults);
    keys.Finish();
}

void RequireTexture(int line, const std::string& value, const char* key)
{
    if (value.empty())
        Fail(line, std::string("no ") + key + " given here nor in a default statement");
}

void ParseSector(Parser& parser, int line, const std::vector<std::string_view>& words)
{
    // A word with '=' here means the name was left out, as in "sector rect=0,0,64,64".
    if (words.size() < 2 || words[1].find('=') != std::string_view::npos)
        Fail(line, "a sector needs a name");
    SectorDescription sector = parser.defaults;
    sector.name = std::string(words[1]);
    sector.sourceLine = line;
    // The sector is not in the list yet, so the list's present size is the index it will get.
    if (!parser.sectorsByName.emplace(sector.name, parser.map.sectors.size()).second)
        Fail(line, "sector " + sector.name + " defined twice");
    KeyValues keys(line, words, 2);
    sector.outline = Outline(line, keys);
    ReadSectorLooks(keys, sector);
    keys.Number("special", sector.special);
    keys.Number("tag", sector.tag);
    ReadSectorLineAttributes(line, keys, sector);
    keys.Finish();
    // Checked after the sector's own keys are read, since a name may come from either place.
    RequireTexture(line, sector.floorFlat, "floorflat");
    RequireTexture(line, sector.ceilingFlat, "ceilflat");
    RequireTexture(line, sector.wall, "wall");
    parser.map.sectors.push_back(std::move(sector));
}

void ParseLine(Parser& parser, int line, const std::vector<std::string_view>& words)
{
    if (words.size() < 3) Fail(line, "a line needs two points X1,Y1 X2,Y2");
    LineDescription description;
    description.sourceLine = line;
    description.from = Point(line, words[1]);
    description.to = Point(line, words[2]);
    // Equal points would give a segment without direction, and the geometry step uses the
    // direction to tell front from back.
    if (description.from == description.to) Fail(line, "a line needs two different points");
    KeyValues keys(line, words, 3);
    // special and tag stay unset when not given, so that special=0 can clear what a surrounding
    // sector gives the line, while leaving the key out keeps it.
    if (const auto special = keys.Take("special"))
        description.special = NumberOrName(line, "special", *special, UnsignedRange, SpecialNames);
    if (const auto tag = keys.Take("tag"))
        description.tag = CheckedNumber(line, "tag", *tag, Int16Range);
    if (const auto flags = keys.Take("flags"))
        description.flags = FlagSet(line, "flags", *flags, LineFlagNames);
    if (const auto front = keys.Take("front"))
    {
        description.front = std::string(*front);
        // Checking the name now means the later search by name in the geometry step will find a
        // sector.
        if (!parser.sectorsByName.count(description.front))
            Fail(line, "front= names sector " + description.front + ", which is not defined above");
    }
    keys.Texture("upper", description.frontSide.upper);
    keys.Texture("lower", description.frontSide.lower);
    keys.Texture("mid", description.frontSide.middle);
    keys.Texture("backupper", description.backSide.upper);
    keys.Texture("backlower", description.backSide.lower);
    keys.Texture("backmid", description.backSide.middle);
    keys.Number("xoff", description.xOffset);
    keys.Number("yoff", description.yOffset);
    keys.Finish();
    parser.map.lines.push_back(std::move(description));
}

void ParseThing(Parser& parser, int line, const std::vector<std::string_view>& words)
{
    if (words.size() < 3) Fail(line, "a thing needs a type and a point X,Y");
    ThingDescription thing;
    thing.sourceLine = line;
    thing.type = NumberOrName(line, "type", words[1], Int16Range, ThingNames);
    thing.at = Point(line, words[2]);
    KeyValues keys(line, words, 3);
    keys.Number("angle", thing.angle);
    // Given flags replace the default of 7 rather than add to it: flags=hard leaves 4, so the easy
    // and normal bits are off.
    if (const auto flags = keys.Take("flags"))
        thing.flags = FlagSet(line, "flags", *flags, ThingFlagNames);
    keys.Finish();
    parser.map.things.push_back(thing);
}

void ParseMap(Parser& parser, int line, const std::vector<std::string_view>& words)
{
    // An empty name means that no map statement has been read, which is reliable because
    // TextureName refuses empty names.
    if (!parser.map.name.empty()) Fail(line, "only one map statement per description");
    if (words.size() != 2) Fail(line, "map takes one name");
    parser.map.name = TextureName(line, "the map name", words[1]);
}

// Splits at runs of blanks, so no word is empty. A carriage return counts as a blank, so lines
// ending in CR LF read the same.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t start = i;
        while (i < text.size() && !isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

void ParseStatement(Parser& parser, int line, const std::vector<std::string_view>& words)
{
    // Needs at least one word; MD_Parse skips lines that have none.
    const std::string_view keyword = words[0];
    if (keyword != "map" && parser.map.name.empty())
        Fail(line, "the description must begin with map NAME");
    if (keyword == "map")
        ParseMap(parser, line, words);
    else if (keyword == "default")
        ParseDefault(parser, line, words);
    else if (keyword == "sector")
        ParseSector(parser, line, words);
    else if (keyword == "line")
        ParseLine(parser, line, words);
    else if (keyword == "thing")
        ParseThing(parser, line, words);
    else
        Fail(line, "unknown statement " + std::string(keyword));
}
} // namespace

// The parsed map holds its own strings, so the text may go away once this returns.
MapDescription MD_Parse(std::string_view text)
{
    Parser parser;
    int line = 0;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = std::min(text.find('\n', start), text.size());
        // Blank and comment lines count too, so the numbers in messages match the text.
        ++line;
        std::string_view statement = text.substr(start, end - start);
        // A '#' cuts the line wherever it stands, even inside a word.
        statement = statement.substr(0, std::min(statement.find('#'), statement.size()));
        const std::vector<std::string_view> words = Words(statement);
        if (!words.empty()) ParseStatement(parser, line, words);
        start = end + 1;
    }
    if (parser.map.name.empty()) throw CRecoverableError("map description has no map statement");
    if (parser.map.sectors.empty())
        throw CRecoverableError("map " + parser.map.name + " has no sectors");
    // A member of a local object is not moved on return by itself; without std::move the whole map
    // would be copied.
    return std::move(parser.map);
}
