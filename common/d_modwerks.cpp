// Text patches: changes to the content tables read from "MODWERKS" lumps and from the files
// named by "-mwk" and "-mwx".
#include "d_modwerks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <strings.h>

#include "c_cvars.h"
#include "c_output.h"
#include "cmdlib.h"
#include "d_items.h"
#include "dstrings.h"
#include "info.h"
#include "m_argv.h"
#include "m_files.h"
#include "version.h"
#include "w_wad.h"

// Text is turned into changes to the game's in-memory tables in one pass. PatchReader cuts it into
// header and key lines; a header picks a handler from SECTIONS, and the handler consumes its own
// keys and returns the line that ended them, which ApplyText then treats as the next header. Bad
// numbers and unknown names are reported or passed over and reading goes on, while an End line
// stops the patch. The copies of the unpatched tables must be taken before the first change, so
// both public apply functions begin with StoreBuiltinCopies. Patches add up: a later one works on
// what earlier ones left.
REGISTER_VERSION(d_modwerks_cpp);

// Names a patch file to fall back on; D_LoadTextPatches reads it when neither patch option was
// given.
cvar_t def_patch("def_patch", "", 0);
// Keeps its values from one patch to the next, so RunMisc must not assume that a field was set by
// the section it is reading.
miscinfo_t miscinfo;

namespace
{
// Null until D_SetPatchLevelRows is called; until then music replacement and par times find no
// level.
PatchLevelRows LevelRows = nullptr;

// The Sprite and Pointer sections refer to the tables as they were before any patch.
bool HaveBuiltinCopies = false;
// Holds the pointers, not the letters. That is enough because a rename points sprnames at another
// buffer and leaves the old text alone.
const char* BuiltinSprites[NUMSPRITES];
// Indexed by state number, like states itself.
actionnum_t BuiltinActions[NUMSTATES];
// Sprite names set by Text chunks; sprnames points into it.
char PatchedSpriteNames[NUMSPRITES][5];

// Compared with exact letter case and at the very first character of the text; anything else is
// read as a patch without a header.
constexpr std::string_view SIGNATURE = "Patch File for Modwerks v";
constexpr int SUPPORTED_FORMAT = 6;
// Also used as the comparison length for map names in FindLevelRow.
constexpr int MUSIC_NAME_LENGTH = 8;
constexpr int FRAME_LETTERS = 29; // 'A' to ']'

void StoreBuiltinCopies()
{
    // A second copy, taken after a patch had run, would record patched names and actions as the
    // built-in ones.
    if (HaveBuiltinCopies) return;
    HaveBuiltinCopies = true;
    std::copy(sprnames, sprnames + NUMSPRITES, BuiltinSprites);
    for (int i = 0; i < NUMSTATES; ++i)
        BuiltinActions[i] = states[i].action;
}

// Control characters count as blank too, so trimming also takes the '\r' off lines that end in
// "\r\n".
bool IsBlank(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

// The result is a view into the same characters, so it lives no longer than the text it was cut
// from.
std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // Views have no terminating NUL, so the comparison is bounded by the length; checking the
    // sizes first keeps it inside both views and stops a prefix from counting as equal.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The decimal number at the start of text, as atoi reads it, but saturating: patch numbers
// come from outside. Sets length to the characters used, 0 when there is no number.
int64_t ParseLeadingNumber(std::string_view text, size_t* length = nullptr)
{
    // The count includes leading blanks and the sign: " -12abc" gives -12 and a length of 4.
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    const size_t digits = pos;
    // Low enough that one more step cannot overflow: LIMIT * 10 + 9 still fits in an int64_t, and
    // so does the negated result.
    constexpr int64_t LIMIT = std::numeric_limits<int64_t>::max() / 10 - 10;
    int64_t value = 0;
    // Digits past the limit are still consumed, so the reported length covers the whole number
    // even when its value has been capped.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = std::min(LIMIT, value * 10 + (text[pos] - '0'));
    // A sign or blanks without a digit are not a number, so "-" reports 0 and not 1.
    if (length) *length = pos > digits ? pos : 0;
    return negative ? -value : value;
}

// Clamps where a plain cast would wrap: 3000000000 becomes 2147483647 and not a negative number.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Text without a leading number reads as 0, and text after the number is ignored, so "12 (old)" is
// 12.
int32_t ParseValue(std::string_view text)
{
    return ClampToInt32(ParseLeadingNumber(text));
}

// Blanks in front are skipped but not counted in the result. A caller that uses the word's size to
// step past it must therefore pass text that is already trimmed on the left.
std::string_view FirstWord(std::string_view text)
{
    text = TrimLeft(text);
    const auto end = std::find_if(text.begin(), text.end(), IsBlank);
    return text.substr(0, size_t(end - text.begin()));
}

// ---- Line reader

enum class LineKind
{
    // Stands for the end of the text and also for a key line that lacks its key or its value.
    End,
    Key,    // first: the key, second: the value
    Header, // first: the section name, second: its argument
};

// Both views point into the reader's text, so a line must not outlive that text.
struct PatchLine
{
    LineKind kind = LineKind::End;
    std::string_view first;
    std::string_view second;
};

// One position serves lines and raw characters alike. This lets RunText and ContinuedValue read on
// from exactly where the last line ended.
class PatchReader
{
public:
    explicit PatchReader(std::string_view text) : m_Text(text) {}

    // Skips comments and blank lines and hands out trimmed, classified lines; at the end of the
    // text each further call gives End again.
    PatchLine Next()
    {
        while (const std::optional<std::string_view> raw = RawLine())
        {
            // Tested before trimming, so '#' marks a comment in the first column alone; with a
            // blank in front, the line is read as a normal one.
            if (!raw->empty() && raw->front() == '#') continue;
            const std::string_view line = TrimRight(TrimLeft(*raw));
            if (!line.empty()) return Classify(line);
        }
        return {};
    }

    // The next line as it stands, without its '\n'; nothing at the end of the text.
    std::optional<std::string_view> RawLine()
    {
        if (m_Pos >= m_Text.size()) return std::nullopt;
        // A last line without '\n' makes find return npos, which is cut to the text's size here so
        // that the addition below cannot wrap.
        const size_t end = std::min(m_Text.find('\n', m_Pos), m_Text.size());
        const std::string_view line = m_Text.substr(m_Pos, end - m_Pos);
        // Steps over the '\n', but not past the end when the last line had none.
        m_Pos = std::min(end + 1, m_Text.size());
        return line;
    }

    // count characters of the text, carriage returns not counted; nothing when it ends first.
    std::optional<std::string> Characters(int64_t count)
    {
        std::string out;
        // Counting what was kept and not what was read makes patches with "\r\n" line ends agree
        // with their stated lengths: asking for 5 from "ab\r\ncd" gives "ab\ncd". A count of 0
        // gives an empty string, which differs from nothing.
        while (int64_t(out.size()) < count)
        {
            if (m_Pos >= m_Text.size()) return std::nullopt;
            const char c = m_Text[m_Pos++];
            if (c != '\r') out += c;
        }
        return out;
    }

private:
    static PatchLine Classify(std::string_view line)
    {
        // The first '=' splits the line, so a value may itself contain '='.
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos)
        {
            const std::string_view key = TrimRight(line.substr(0, equals));
            const std::string_view value = TrimLeft(line.substr(equals + 1));
            // A line such as "Speed =" becomes End, and since ApplyText goes on only with headers,
            // the patch stops there.
            if (key.empty() || value.empty()) return {};
            return {LineKind::Key, key, value};
        }
        const std::string_view name = FirstWord(line);
        // "Thing 12 (Imp)" gives "Thing" and "12 (Imp)". Cutting by the name's size works because
        // Next has already trimmed the line.
        return {LineKind::Header, name, TrimLeft(line.substr(name.size()))};
    }

    std::string_view m_Text;
    size_t m_Pos = 0;
};

// Runs handle(key, value) on every key line; returns the line that ends the section.
template <class Handler> PatchLine ForEachKey(PatchReader& reader, Handler&& handle)
{
    // The line that stops the loop has been consumed from the reader, so it must be passed back to
    // ApplyText or its section would be lost.
    PatchLine line = reader.Next();
    for (; line.kind == LineKind::Key; line = reader.Next())
        handle(line.first, line.second);
    return line;
}

// Used for sections that are refused or unknown: their keys have to be consumed to bring the
// reader to the next header.
PatchLine SkipKeys(PatchReader& reader)
{
    return ForEachKey(reader, [](std::string_view, std::string_view) {});
}

// ---- Sections

struct PatchContext
{
    // Set for text that came from a lump; RunInclude then limits which names the patch may
    // include.
    bool fromDataFile = false;
    // Set for the text of an include, which may not include again. This also stops a patch that
    // includes itself.
    bool inInclude = false;
    // Makes RunText read its chunks without applying them.
    bool noText = false;
    // An index into the tables of VersionIndex and SpriteOffsetBase, not a version number: 3
    // stands for version 19. ReadHeader sets it before the first section runs.
    int versionIndex = 3;
};

// What a handler gets. The name is the spelling in SECTIONS, not the patch's own; the number is
// the argument's leading number, or 0 when it has none. Handlers such as RunText and RunInclude
// read the argument itself.
struct SectionCall
{
    PatchReader& reader;
    PatchContext& context;
    const char* name;
    int number;
    std::string_view argument;
};

// Declared early because an include calls back into it. The context goes by value, so the version
// an included patch names does not alter that of the patch around it.
void ApplyText(std::string_view text, const char* name, PatchContext context);

// What a numbered value indexes, so it can be checked before it is stored.
enum class Range
{
    Any,
    State,
    Sprite,
    Frame,
    AmmoType,
};

bool InRange(Range range, int32_t value)
{
    switch (range)
    {
    case Range::Any:
        return true;
    case Range::State:
        return value >= 0 && value < NUMSTATES;
    case Range::Sprite:
        return value >= 0 && value < NUMSPRITES;
    case Range::Frame:
        // Checks the value as a whole and then the letter index under the mask, which must be 0 to
        // 28; the full-bright bit may be set or not.
        return value >= 0 && value <= (FF_FRAMEMASK | FF_FULLBRIGHT) &&
               (value & FF_FRAMEMASK) < FRAME_LETTERS;
    case Range::AmmoType:
        // The no-ammo value lies apart from the ammo indices and is let through on its own, so a
        // patch can make a weapon use none.
        return (value >= 0 && value < NUMAMMO) || value == am_noammo;
    }
    return false;
}

// Ties a patch key to a member and to the check its value must pass, so a new numeric key needs
// just a new table row. The member must be an int32_t.
template <class Record> struct Field
{
    const char* key;
    int32_t Record::*member;
    Range range;
};

void PrintUnknownKey(std::string_view key, const SectionCall& call)
{
    // The key is a view without a terminating NUL, so it is copied to a string before it goes to
    // %s.
    C_Print(PRINT_NORMAL, "Unknown key %s encountered in %s %d.\n", std::string(key).c_str(),
            call.name, call.number);
}

// Sets record's field named key; false when no field has that name.
template <class Record, size_t N>
bool SetField(Record& record, const Field<Record> (&fields)[N], std::string_view key,
              std::string_view value)
{
    for (const Field<Record>& field : fields)
    {
        if (!EqualNoCase(key, field.key)) continue;
        const int32_t number = ParseValue(value);
        // A value that fails leaves the old one in place. The key still counts as found, so the
        // caller does not report it as unknown as well.
        if (InRange(field.range, number))
            record.*field.member = number;
        else
            C_Print(PRINT_NORMAL, "%s %d out of range.\n", field.key, number);
        return true;
    }
    return false;
}

// Covers sections whose keys are all plain numbers; RunThing, which has flags and sounds too,
// calls SetField itself.
template <class Record, size_t N>
PatchLine SetFields(SectionCall& call, Record& record, const Field<Record> (&fields)[N])
{
    return ForEachKey(call.reader,
                      [&](std::string_view key, std::string_view value)
                      {
                          if (!SetField(record, fields, key, value)) PrintUnknownKey(key, call);
                      });
}

// Whether the section's number lies in first..last; prints the out-of-range line if not.
bool InSection(const SectionCall& call, int first, int last, const char* lineEnd = ".")
{
    // Callers skip the section when this fails, so the number is checked before it indexes a
    // table.
    if (call.number >= first && call.number <= last) return true;
    C_Print(PRINT_NORMAL, "%s %d out of range%s\n", call.name, call.number, lineEnd);
    return false;
}

// -- Thing

constexpr Field<mobjinfo_t> THING_FIELDS[] = {
    {"ID #", &mobjinfo_t::editornum, Range::Any},
    {"Initial frame", &mobjinfo_t::spawnstate, Range::State},
    {"Hit points", &mobjinfo_t::spawnhealth, Range::Any},
    {"First moving frame", &mobjinfo_t::seestate, Range::State},
    {"Reaction time", &mobjinfo_t::reactiontime, Range::Any},
    {"Injury frame", &mobjinfo_t::painstate, Range::State},
    {"Pain chance", &mobjinfo_t::painchance, Range::Any},
    {"Close attack frame", &mobjinfo_t::meleestate, Range::State},
    {"Far attack frame", &mobjinfo_t::missilestate, Range::State},
    {"Death frame", &mobjinfo_t::deathstate, Range::State},
    {"Exploding frame", &mobjinfo_t::xdeathstate, Range::State},
    {"Speed", &mobjinfo_t::speed, Range::Any},
    {"Width", &mobjinfo_t::radius, Range::Any},
    {"Height", &mobjinfo_t::height, Range::Any},
    {"Mass", &mobjinfo_t::mass, Range::Any},
    {"Missile damage", &mobjinfo_t::damage, Range::Any},
    {"Respawn frame", &mobjinfo_t::raisestate, Range::State},
    {"Translucency", &mobjinfo_t::translucency, Range::Any},
};

// Kept apart from Field because the record stores a sound's name while the patch gives a number,
// which SetThingSound looks up.
struct SoundField
{
    const char* key;
    const char* mobjinfo_t::*member;
};

constexpr SoundField SOUND_FIELDS[] = {
    {"Alert sound", &mobjinfo_t::seesound},     {"Attack sound", &mobjinfo_t::attacksound},
    {"Pain sound", &mobjinfo_t::painsound},     {"Death sound", &mobjinfo_t::deathsound},
    {"Action sound", &mobjinfo_t::activesound},
};

// A mask and not a bit number, since a name may stand for several bits: TRANSLUC75 is the 25 and
// 50 flags together. Several names may also share one mask, such as UNUSED1 and TRANSLATION2.
struct FlagName
{
    const char* name;
    uint32_t bits;
};

constexpr FlagName FLAG_NAMES[] = {
    {"SPECIAL", MF_SPECIAL},
    {"SOLID", MF_SOLID},
    {"SHOOTABLE", MF_SHOOTABLE},
    {"NOSECTOR", MF_NOSECTOR},
    {"NOBLOCKMAP", MF_NOBLOCKMAP},
    {"AMBUSH", MF_AMBUSH},
    {"JUSTHIT", MF_JUSTHIT},
    {"JUSTATTACKED", MF_JUSTATTACKED},
    {"SPAWNCEILING", MF_SPAWNCEILING},
    {"NOGRAVITY", MF_NOGRAVITY},
    {"DROPOFF", MF_DROPOFF},
    {"PICKUP", MF_PICKUP},
    {"NOCLIP", MF_NOCLIP},
    {"FLOAT", MF_FLOAT},
    {"TELEPORT", MF_TELEPORT},
    {"MISSILE", MF_MISSILE},
    {"DROPPED", MF_DROPPED},
    {"SHADOW", MF_SHADOW},
    {"NOBLOOD", MF_NOBLOOD},
    {"CORPSE", MF_CORPSE},
    {"INFLOAT", MF_INFLOAT},
    {"COUNTKILL", MF_COUNTKILL},
    {"COUNTITEM", MF_COUNTITEM},
    {"SKULLFLY", MF_SKULLFLY},
    {"NOTDMATCH", MF_NOTDMATCH},
    {"TRANSLATION1", MF_TRANSLATION},
    {"TRANSLATION", MF_TRANSLATION},
    {"TRANSLATION2", MF_TRANSLATION2},
    {"UNUSED1", MF_TRANSLATION2},
    {"STEALTH", MF_STEALTH},
    {"UNUSED2", MF_STEALTH},
    {"TRANSLUC25", MF_TRANSLUC25},
    {"UNUSED3", MF_TRANSLUC25},
    {"TRANSLUC50", MF_TRANSLUC50},
    {"TRANSLUC75", MF_TRANSLUC25 | MF_TRANSLUC50},
    {"UNUSED4", MF_TRANSLUC50},
    {"TRANSLUCENT", MF_TRANSLUC50},
    {"RESERVED", MF_RESERVED},
};

// Drops the top four bits of a flag value written as a number; values given by name are not
// masked.
constexpr uint32_t NUMERIC_FLAG_MASK = 0x0FFFFFFF;
// When a thing's new flags hold either of these, its translucency is derived from them.
constexpr uint32_t TRANSLUCENCY_FLAGS = MF_TRANSLUC25 | MF_TRANSLUC50;
// Moves the translucency flag bits down to where they form the fixed-point translucency value.
constexpr int TRANSLUCENCY_SHIFT = 15;

// One part of a "Bits" value; nothing when it is an unknown mnemonic.
std::optional<uint32_t> FlagPart(const std::string& part)
{
    // The number is narrowed to 32 bits and not clamped, so a value above the int32_t range keeps
    // its low bits: 4294967295 gives 0x0FFFFFFF after the mask.
    if (IsNumeric(part.c_str()))
        return static_cast<uint32_t>(ParseLeadingNumber(part)) & NUMERIC_FLAG_MASK;
    for (const FlagName& flag : FLAG_NAMES)
        if (strcasecmp(flag.name, part.c_str()) == 0) return flag.bits;
    C_DebugPrint("Unknown bit mnemonic %s\n", part.c_str());
    return std::nullopt;
}

// Splits the value at separators, ORs the parts together and replaces the old flags with the
// result; "SOLID+SHOOTABLE" leaves just those two set. Unknown names are passed over as long as at
// least one part is recognised.
void SetThingFlags(mobjinfo_t& info, std::string_view value)
{
    constexpr std::string_view SEPARATORS = ",+| \t\f\r";
    uint32_t flags = 0;
    // Tells a value that means no flags from one that could not be read; flags is 0 in both cases.
    bool recognised = false;
    while (!value.empty())
    {
        const size_t end = std::min(value.find_first_of(SEPARATORS), value.size());
        // Separators in a row, as in "SOLID | FLOAT", give empty parts, which are skipped.
        if (end > 0)
        {
            if (const std::optional<uint32_t> bits = FlagPart(std::string(value.substr(0, end))))
            {
                flags |= *bits;
                recognised = true;
            }
        }
        // The last part has no separator after it, so the step is cut to what is left.
        value.remove_prefix(std::min(end + 1, value.size()));
    }
    // With no usable part the thing keeps the flags it had.
    if (!recognised) return;
    info.flags = flags;
    // Overwrites a translucency set earlier in the section, while a "Translucency" key further
    // down overrides this one. Without these flags the field is left as it is.
    if (flags & TRANSLUCENCY_FLAGS)
        info.translucency = fixed_t((flags & TRANSLUCENCY_FLAGS) >> TRANSLUCENCY_SHIFT);
}

bool SetThingSound(mobjinfo_t& info, std::string_view key, std::string_view value)
{
    for (const SoundField& field : SOUND_FIELDS)
    {
        if (!EqualNoCase(key, field.key)) continue;
        const int32_t number = ParseValue(value);
        // A negative number leaves the sound unchanged with a message, while one past the end of
        // the table takes entry 0 without a message.
        if (number < 0)
            C_Print(PRINT_NORMAL, "%s %d out of range.\n", field.key, number);
        else
            info.*field.member = soundnames[number < NUMSOUNDNAMES ? number : 0];
        return true;
    }
    return false;
}

// Things that hang from the ceiling keep their built-in height unless the patch gives one.
void RestoreCeilingHeight(int type, bool heightGiven)
{
    mobjinfo_t& info = mobjinfo[type];
    // The type is checked against the height table's own length, which may differ from the number
    // of things. The table holds whole units, hence the shift to fixed point.
    if ((info.flags & MF_SPAWNCEILING) && !heightGiven && type < NUMBUILTINHEIGHTS)
        info.height = fixed_t(builtinheights[type]) << FRACBITS;
}

// Patches count things from 1 and the table from 0, so "Thing 1" changes row 0. Each key is tried
// as flags, then as a number, then as a sound, and is reported when none of them knows it.
PatchLine RunThing(SectionCall& call)
{
    if (!InSection(call, 1, NUMMOBJTYPES)) return SkipKeys(call.reader);
    const int type = call.number - 1;
    C_DebugPrint("Thing %d\n", type);
    mobjinfo_t& info = mobjinfo[type];
    bool heightGiven = false;
    const PatchLine end = ForEachKey(call.reader,
                                     [&](std::string_view key, std::string_view value)
                                     {
                                         // Just notes that the key was present; the value is
                                         // stored by SetField below, as for other numbers.
                                         if (EqualNoCase(key, "Height")) heightGiven = true;
                                         if (EqualNoCase(key, "Bits"))
                                             SetThingFlags(info, value);
                                         else if (!SetField(info, THING_FIELDS, key, value) &&
                                                  !SetThingSound(info, key, value))
                                             PrintUnknownKey(key, call);
                                     });
    // Has to wait for the end of the section, because a "Bits" key anywhere in it can set or clear
    // the ceiling flag.
    RestoreCeilingHeight(type, heightGiven);
    return end;
}

// -- Sound, Frame, Sprite, Ammo, Weapon, Pointer

PatchLine RunSound(SectionCall& call)
{
    // Nothing is stored, but the section's keys still have to be consumed.
    C_Print(PRINT_NORMAL, "Sound %d (no longer supported)\n", call.number);
    return SkipKeys(call.reader);
}

constexpr Field<state_t> FRAME_FIELDS[] = {
    {"Sprite number", &state_t::sprite, Range::Sprite},
    {"Sprite subnumber", &state_t::frame, Range::Frame},
    {"Duration", &state_t::tics, Range::Any},
    {"Next frame", &state_t::nextstate, Range::State},
    {"Unknown 1", &state_t::misc1, Range::Any},
    {"Unknown 2", &state_t::misc2, Range::Any},
};

// Unlike things, frames are numbered from 0, so the number is the index into states.
PatchLine RunFrame(SectionCall& call)
{
    if (!InSection(call, 0, NUMSTATES - 1, "")) return SkipKeys(call.reader);
    C_DebugPrint("Frame %d\n", call.number);
    return SetFields(call, states[call.number], FRAME_FIELDS);
}

// Where the sprite-name table lay in the memory of each game version.
int64_t SpriteOffsetBase(int versionIndex)
{
    // Indexed in the order of VERSIONS in VersionIndex, so the two arrays must be changed
    // together: index 3, version 19, has 129284.
    constexpr int64_t BASES[] = {129044, 129044, 129044, 129284, 129380};
    return BASES[versionIndex];
}

// Turns an address from the game's memory into a sprite number by dividing its distance from the
// table's start by the 8 bytes each name took. With version 19, 151336 - 129284 - 22044 is 8,
// which is name 1.
void SetSpriteFromOffset(int sprite, int versionIndex, int32_t value)
{
    constexpr int64_t NAME_BYTES = 8;
    const int64_t base = SpriteOffsetBase(versionIndex);
    // Worked in 64 bits, so an extreme value from the patch cannot overflow.
    int64_t offset = value - base - 22044;
    // A second start 7 bytes lower is tried when the first gives a negative offset; values up to 7
    // below the first start therefore still give name 0.
    if (offset < 0) offset = value - base - 22037;
    // Checked in bytes before the division, because -1 / 8 is 0 and would pass as the first name.
    if (offset < 0 || offset >= NUMSPRITES * NAME_BYTES)
    {
        C_Print(PRINT_NORMAL, "Sprite name %d out of range.\n", ClampToInt32(offset / NAME_BYTES));
        return;
    }
    sprnames[sprite] = BuiltinSprites[offset / NAME_BYTES];
}

PatchLine RunSprite(SectionCall& call)
{
    if (!InSection(call, 0, NUMSPRITES - 1)) return SkipKeys(call.reader);
    C_DebugPrint("Sprite %d\n", call.number);
    return ForEachKey(call.reader,
                      [&](std::string_view key, std::string_view value)
                      {
                          if (EqualNoCase(key, "Offset"))
                              SetSpriteFromOffset(call.number, call.context.versionIndex,
                                                  ParseValue(value));
                          else
                              PrintUnknownKey(key, call);
                      });
}

// Both amounts are stored as read, without a range check.
PatchLine RunAmmo(SectionCall& call)
{
    if (!InSection(call, 0, NUMAMMO - 1)) return SkipKeys(call.reader);
    C_DebugPrint("Ammo %d.\n", call.number);
    return ForEachKey(call.reader,
                      [&](std::string_view key, std::string_view value)
                      {
                          if (EqualNoCase(key, "Max ammo"))
                              maxammo[call.number] = ParseValue(value);
                          else if (EqualNoCase(key, "Per ammo"))
                              clipammo[call.number] = ParseValue(value);
                          else
                              PrintUnknownKey(key, call);
                      });
}

constexpr Field<weaponinfo_t> WEAPON_FIELDS[] = {
    {"Ammo type", &weaponinfo_t::ammo, Range::AmmoType},
    {"Deselect frame", &weaponinfo_t::upstate, Range::State},
    {"Select frame", &weaponinfo_t::downstate, Range::State},
    {"Bobbing frame", &weaponinfo_t::readystate, Range::State},
    {"Shooting frame", &weaponinfo_t::atkstate, Range::State},
    {"Firing frame", &weaponinfo_t::flashstate, Range::State},
};

PatchLine RunWeapon(SectionCall& call)
{
    if (!InSection(call, 0, NUMWEAPONS - 1)) return SkipKeys(call.reader);
    C_DebugPrint("Weapon %d\n", call.number);
    return SetFields(call, weaponinfo[call.number], WEAPON_FIELDS);
}

// The section number picks a row of codepointers, which holds the state to change; the key gives
// the state whose action is copied.
PatchLine RunPointer(SectionCall& call)
{
    if (!InSection(call, 0, NUMCODEPOINTERS - 1)) return SkipKeys(call.reader);
    C_DebugPrint("Pointer %d\n", call.number);
    return ForEachKey(call.reader,
                      [&](std::string_view key, std::string_view value)
                      {
                          if (!EqualNoCase(key, "Codep Frame")) return PrintUnknownKey(key, call);
                          const int32_t frame = ParseValue(value);
                          if (!InRange(Range::State, frame))
                              return C_Print(PRINT_NORMAL, "Codep Frame %d out of range.\n", frame);
                          // Reading from the built-in copy makes the order of sections irrelevant:
                          // two pointers can exchange actions, though the first has been
                          // overwritten by the time the second is set.
                          states[codepointers[call.number]].action = BuiltinActions[frame];
                      });
}

// -- Cheat, Misc

constexpr const char* CHEAT_NAMES[] = {
    "Change music",    "Chainsaw",      "God mode",         "Ammo & Keys", "Ammo",
    "No Clipping 1",   "No Clipping 2", "Invincibility",    "Berserk",     "Invisibility",
    "Radiation Suit",  "Auto-map",      "Lite-Amp Goggles", "BEHOLD menu", "Level Warp",
    "Player Position", "Map cheat",
};

// Cheats are the clients' business; the server only tells the patch's author about names it
// does not know.
PatchLine RunCheat(SectionCall& call)
{
    C_DebugPrint("Cheats\n");
    return ForEachKey(
        call.reader,
        [](std::string_view key, std::string_view)
        {
            const auto known = [key](const char* name) { return EqualNoCase(key, name); };
            if (std::none_of(std::begin(CHEAT_NAMES), std::end(CHEAT_NAMES), known))
                C_Print(PRINT_NORMAL, "Unknown cheat %s.\n", std::string(key).c_str());
        });
}

// Has no range, unlike Field: these values are stored as read, and just the armour classes are
// checked later, when SetArmorClass copies them.
struct MiscField
{
    const char* key;
    int32_t miscinfo_t::*member;
};

constexpr MiscField MISC_FIELDS[] = {
    {"Initial Health", &miscinfo_t::initialhealth},
    {"Initial Bullets", &miscinfo_t::initialbullets},
    {"Max Health", &miscinfo_t::maxhealth},
    {"Max Armor", &miscinfo_t::maxarmor},
    {"Green Armor Class", &miscinfo_t::greenac},
    {"Blue Armor Class", &miscinfo_t::blueac},
    {"Max Soulsphere", &miscinfo_t::maxsoulsphere},
    {"Soulsphere Health", &miscinfo_t::soulspherehealth},
    {"Megasphere Health", &miscinfo_t::megaspherehealth},
    {"God Mode Health", &miscinfo_t::godmodehealth},
    {"KXFA Armor", &miscinfo_t::kfaarmor},
    {"KXFA Armor Class", &miscinfo_t::kfaac},
    {"KXKFA Armor", &miscinfo_t::kkfaarmor},
    {"KXKFA Armor Class", &miscinfo_t::kkfaac},
    {"BFG Cells/Shot", &miscinfo_t::bfgcells},
    {"Monsters Infight", &miscinfo_t::infight},
};

// The item table's armour rows carry the class they give.
void SetArmorClass(const char* pickupName, int32_t armorClass)
{
    // Finds nothing while the item table is not yet set up by D_InitItems, and the armour class is
    // then not applied.
    gitem_t* item = FindItem(pickupName);
    if (item == nullptr) return;
    // The item's field is a uint8_t, so 256 would be stored as 0; such a class is reported and the
    // old one kept.
    if (armorClass < 0 || armorClass > std::numeric_limits<uint8_t>::max())
        return C_Print(PRINT_NORMAL, "Armor class %d out of range.\n", armorClass);
    item->offset = static_cast<uint8_t>(armorClass);
}

PatchLine RunMisc(SectionCall& call)
{
    // The one value that turns infighting on; any other number given for the key turns it off.
    constexpr int32_t INFIGHT_ON = 221;
    C_DebugPrint("Misc\n");
    // Needed because the setting is translated in place: a second Misc section without this key
    // would find the stored 1, compare it with 221 and turn it into 0.
    bool infightGiven = false;
    const PatchLine end =
        ForEachKey(call.reader,
                   [&](std::string_view key, std::string_view value)
                   {
                       const auto named = [key](const MiscField& field)
                       { return EqualNoCase(key, field.key); };
                       const auto field =
                           std::find_if(std::begin(MISC_FIELDS), std::end(MISC_FIELDS), named);
                       if (field == std::end(MISC_FIELDS))
                           return C_Print(PRINT_NORMAL, "Unknown miscellaneous info %s.\n",
                                          std::string(key).c_str());
                       miscinfo.*field->member = ParseValue(value);
                       if (field->member == &miscinfo_t::infight) infightGiven = true;
                   });
    // Runs after each Misc section, even one without armour keys; miscinfo keeps its values, so
    // that merely writes the same classes again.
    SetArmorClass("Basic Armor", miscinfo.greenac);
    SetArmorClass("Mega Armor", miscinfo.blueac);
    // Only a value given here is translated; an earlier patch's result stands otherwise.
    if (infightGiven) miscinfo.infight = miscinfo.infight == INFIGHT_ON ? 1 : 0;
    return end;
}

// -- Text

// Every sprite named old gets the name new; false when no sprite is named old.
bool ReplaceSpriteNames(const std::string& oldText, const std::string& newText)
{
    constexpr size_t SPRITE_NAME_LENGTH = 4;
    bool matched = false;
    for (int i = 0; i < NUMSPRITES; ++i)
    {
        // Compares with the names as they are now, so a chunk can rename a sprite that an earlier
        // chunk has renamed. Letter case counts here.
        if (oldText != sprnames[i]) continue;
        matched = true;
        // A new name of the wrong length changes nothing but still counts as a match, so
        // ReplaceText does not go on to try it as music or as a string.
        if (newText.size() != SPRITE_NAME_LENGTH) continue;
        // The fifth byte is the NUL. Each sprite has its own buffer, so renaming one does not
        // touch another that had the same name.
        memcpy(PatchedSpriteNames[i], newText.c_str(), SPRITE_NAME_LENGTH + 1);
        sprnames[i] = PatchedSpriteNames[i];
    }
    if (matched && newText.size() != SPRITE_NAME_LENGTH)
        C_Print(PRINT_NORMAL, "Sprite name length %d out of range.\n", int(newText.size()));
    return matched;
}

// Every level whose music is "d_" + old gets "d_" + new; false when none has that music.
bool ReplaceMusic(const std::string& oldText, const std::string& newText)
{
    if (LevelRows == nullptr) return false;
    const std::string oldMusic = "d_" + oldText;
    const std::string newMusic = "d_" + newText;
    bool matched = false;
    for (const PatchLevelRow& row : LevelRows())
    {
        // Compares at most 8 characters, ignoring letter case, as the names are no longer than
        // that.
        if (strncasecmp(row.music, oldMusic.c_str(), MUSIC_NAME_LENGTH) != 0) continue;
        matched = true;
        // Leaves six characters for the new name after "d_"; the copy includes the NUL, so the
        // row's music buffer must hold 9 bytes.
        if (newMusic.size() <= MUSIC_NAME_LENGTH)
            memcpy(row.music, newMusic.c_str(), newMusic.size() + 1);
    }
    if (matched && newMusic.size() > MUSIC_NAME_LENGTH)
        C_Print(PRINT_NORMAL, "Music name length %d out of range.\n", int(newMusic.size()));
    return matched;
}

// Tries sprite names, then music, then the game's strings, and stops at the first kind that
// matches. A short text that is both a sprite name and a string therefore changes the sprite.
void ReplaceText(const std::string& oldText, const std::string& newText)
{
    constexpr size_t MUSIC_TEXT_LIMIT = 7;
    if (ReplaceSpriteNames(oldText, newText)) return;
    // Old texts of 7 or more characters are kept out: with "d_" they exceed the 8 characters
    // compared and would match a level by their beginning alone.
    if (oldText.size() < MUSIC_TEXT_LIMIT && ReplaceMusic(oldText, newText)) return;
    const int index = D_FindStringByBuiltinText(oldText.c_str());
    if (index >= 0)
        D_ReplaceString(index, newText.c_str());
    else
        C_DebugPrint("   (Unmatched)\n");
}

// Handles "Text 4 4", where the numbers are the lengths of the old and new text. Both follow the
// header line directly with nothing between them, so "AAAABBBB" replaces AAAA by BBBB. They are
// taken by count, so they may contain line breaks, '=' or '#'.
PatchLine RunText(SectionCall& call)
{
    size_t used = 0;
    const int64_t oldLength = ParseLeadingNumber(call.argument, &used);
    size_t usedNew = 0;
    // Reads on from where the first number stopped; the blank between the two is skipped by the
    // parser.
    const int64_t newLength = ParseLeadingNumber(call.argument.substr(used), &usedNew);
    if (used == 0 || usedNew == 0)
    {
        C_Print(PRINT_NORMAL, "Text chunk is missing size of new string.\n");
        return SkipKeys(call.reader);
    }
    if (oldLength < 0 || newLength < 0)
    {
        C_Print(PRINT_NORMAL, "Text length %d out of range.\n",
                ClampToInt32(std::min(oldLength, newLength)));
        return SkipKeys(call.reader);
    }
    // The new text starts where the old one ends, so the old one has to be read first.
    const std::optional<std::string> oldText = call.reader.Characters(oldLength);
    const std::optional<std::string> newText =
        oldText ? call.reader.Characters(newLength) : std::nullopt;
    if (!newText)
    {
        C_Print(PRINT_NORMAL, "Unexpected end-of-file.\n");
        // The End line stops the patch, as the text ran out inside the chunk.
        return {};
    }
    // Tested after both texts were read: left in the reader, they would be taken for keys and
    // headers.
    if (call.context.noText)
        C_Print(PRINT_NORMAL, "Skipping text chunk in included patch.\n");
    else
    {
        C_DebugPrint("Searching for text:\n%s\n", oldText->c_str());
        ReplaceText(*oldText, *newText);
    }
    // Also passes over what is left of the line on which the new text ended.
    return SkipKeys(call.reader);
}

// -- include

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    // The reason for a failure is not passed on; callers just try the next place.
    FileProblem problem;
    return M_ReadRegularFile(path, NO_SIZE_LIMIT, problem);
}

std::string LumpText(int lump)
{
    // A negative length is raised to 0, since as a size_t it would be huge.
    std::string text(size_t(std::max(0, W_LumpLength(lump))), '\0');
    if (!text.empty()) W_ReadLump(lump, text.data());
    return text;
}

// Owns the characters that the reader's views point into, so it has to stay alive until ApplyText
// returns.
struct PatchSource
{
    std::string text;
    std::string name;
    bool fromDataFile;
};

// The lump named after the file's base name (its first 8 characters).
std::optional<PatchSource> LumpForFile(const std::string& path)
{
    const std::string name = FileBaseName(path).substr(0, 8);
    const int lump = name.empty() ? -1 : W_CheckNumForName(name.c_str());
    if (lump < 0) return std::nullopt;
    return PatchSource{LumpText(lump), name, true};
}

// The path is where the file was found, empty if it was not; the name serves messages and the lump
// lookup. A file that exists but cannot be read also falls through to the lump.
std::optional<PatchSource> FileOrLump(const std::string& path, const std::string& name)
{
    if (!path.empty())
        if (std::optional<std::string> text = ReadWholeFile(path))
            return PatchSource{std::move(*text), name, false};
    return LumpForFile(name);
}

std::optional<PatchSource> OpenPatch(const std::string& name)
{
    const std::string path = ToForwardSlashes(name);
    // The order decides when both files exist: ".mwk" wins over ".mwx", and a lump is the last
    // resort.
    for (const char* extension : {".mwk", ".mwx"})
        if (std::optional<std::string> text = ReadWholeFile(AddDefaultExtension(path, extension)))
            return PatchSource{std::move(*text), name, false};
    return LumpForFile(path);
}

// A data file's patch may include only what a data file may name: another data file.
bool IsBareName(std::string_view name)
{
    // "extra.mwk" passes; "maps/extra.mwk" and any name with ".." in it are refused.
    return name.find_first_of("/\\") == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// An empty result means that neither extension was found; FileOrLump then goes straight to the
// lump.
std::string FindIncludeFile(const std::string& name)
{
    std::string path = D_FindDataFile(name, ".MWK");
    return path.empty() ? D_FindDataFile(name, ".MWX") : path;
}

// Applies the whole included text before returning, so the sections after the include directive
// work on its results.
void ApplyInclude(const std::string& file, bool noText)
{
    C_DebugPrint("Including %s\n", file.c_str());
    if (std::optional<PatchSource> source = FileOrLump(FindIncludeFile(file), file))
        ApplyText(source->text, source->name.c_str(),
                  {.fromDataFile = source->fromDataFile, .inInclude = true, .noText = noText});
    else
        C_Print(PRINT_NORMAL, "Could not open Modwerks patch \"%s\"\n", file.c_str());
    C_DebugPrint("Done with include\n");
}

PatchLine RunInclude(SectionCall& call)
{
    if (call.context.inInclude)
    {
        C_Print(PRINT_NORMAL, "Sorry, can't nest includes\n");
        return SkipKeys(call.reader);
    }
    std::string_view file = call.argument;
    // "notext extra.mwk" applies extra.mwk without its text chunks. The keyword comes off the
    // front and the rest of the line, blanks included, is the file name.
    const bool noText = EqualNoCase(FirstWord(file), "notext");
    if (noText) file = TrimLeft(file.substr(FirstWord(file).size()));
    if (file.empty())
        C_Print(PRINT_NORMAL, "Include directive is missing filename\n");
    else if (call.context.fromDataFile && !IsBareName(file))
        C_Print(PRINT_NORMAL, "Include %s refused: a data file's patch names data files only\n",
                std::string(file).c_str());
    else
        ApplyInclude(std::string(file), noText);
    return SkipKeys(call.reader);
}

// -- [STRINGS]

// The key line's value and the lines it continues on, each ending in '\'.
std::string ContinuedValue(PatchReader& reader, std::string_view piece)
{
    std::string value;
    for (;;)
    {
        // Blanks and '\r' after the backslash are dropped first, so they do not hide the
        // continuation.
        piece = TrimRight(piece);
        const bool continues = !piece.empty() && piece.back() == '\\';
        if (continues) piece.remove_suffix(1);
        value += piece;
        if (!continues) return value;
        // Takes the raw line and not the next classified one, so a continuation may start with '#'
        // or contain '='.
        const std::optional<std::string_view> next = reader.RawLine();
        if (!next) return value;
        // Indentation is dropped, while a blank before the backslash is kept: "one \" followed by
        // "   two" gives "one two".
        piece = TrimLeft(*next);
    }
}

// Reads up to maxDigits digits of the given base from text at pos; nothing when there is none.
std::optional<int> EscapedNumber(const std::string& text, size_t& pos, int base, int maxDigits)
{
    // Leaves pos at the first character it did not use, so text after the number is kept.
    int value = 0;
    int digits = 0;
    for (; digits < maxDigits && pos < text.size(); ++digits, ++pos)
    {
        const char c = text[pos];
        // Starts at a value that is not a digit in this base, so other characters end the number;
        // '8' ends an octal one in the same way.
        int digit = base;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit >= base) break;
        value = value * base + digit;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

// The character an escape stands for; pos is just after the backslash and moves past it.
char Unescape(const std::string& text, size_t& pos)
{
    constexpr int OCTAL_DIGITS = 3;
    constexpr int HEX_DIGITS = 2;
    // Tried first because an octal escape has no letter in front: "\101" is 65, 'A'. When no octal
    // digit follows, pos has not moved and the character is read as a letter escape.
    if (const std::optional<int> octal = EscapedNumber(text, pos, 8, OCTAL_DIGITS))
        return static_cast<char>(*octal);
    const char c = text[pos++];
    switch (c)
    {
    case 'n':
    case 'N':
        return '\n';
    case 'r':
    case 'R':
        return '\r';
    case 't':
    case 'T':
        return '\t';
    case 'x':
    case 'X':
        // "\x41" gives 'A'. With no hex digit after it, the 'x' stands for itself.
        if (const std::optional<int> hex = EscapedNumber(text, pos, 16, HEX_DIGITS))
            return static_cast<char>(*hex);
        return c;
    default:
        // Covers the backslash and the quote, which are written with a backslash before them and
        // stand for themselves.
        return c;
    }
}

std::string UnescapeAll(const std::string& text)
{
    std::string out;
    for (size_t pos = 0; pos < text.size();)
    {
        const char c = text[pos++];
        // A backslash that ends the text has nothing to escape and is kept; Unescape relies on at
        // least one character being left.
        out += c == '\\' && pos < text.size() ? Unescape(text, pos) : c;
    }
    return out;
}

PatchLine RunStrings(SectionCall& call)
{
    PatchLine line = call.reader.Next();
    for (; line.kind == LineKind::Key; line = call.reader.Next())
    {
        const std::string name(line.first);
        // The continuation lines are read before the name is looked up, because those of an
        // unknown string would otherwise be taken for keys or headers.
        const std::string text = UnescapeAll(ContinuedValue(call.reader, line.second));
        const int index = D_FindStringByName(name.c_str());
        if (index < 0)
        {
            C_Print(PRINT_NORMAL, "Unknown string: %s\n", name.c_str());
            continue;
        }
        D_ReplaceString(index, text.c_str());
        C_Print(PRINT_NORMAL, "%s set to:\n%s\n", name.c_str(), text.c_str());
    }
    return line;
}

// -- [PARS]

std::optional<PatchLevelRow> FindLevelRow(const std::string& mapname)
{
    if (LevelRows == nullptr) return std::nullopt;
    // Returns a copy of the row; its pointers still lead to the level's own data, which is how
    // SetParTime changes the par time.
    for (const PatchLevelRow& row : LevelRows())
        if (strncasecmp(row.mapname, mapname.c_str(), MUSIC_NAME_LENGTH) == 0) return row;
    return std::nullopt;
}

// The leading words of text that start with a decimal number, at most three.
std::vector<std::string_view> NumberWords(std::string_view text)
{
    // The most a par line can use: episode, map and seconds.
    constexpr size_t MOST = 3;
    std::vector<std::string_view> words;
    for (std::string_view word = FirstWord(text); !word.empty() && words.size() < MOST;
         word = FirstWord(text))
    {
        size_t used = 0;
        ParseLeadingNumber(word, &used);
        // The first word that is not a number ends the list, so a remark after the numbers is
        // ignored.
        if (used == 0) break;
        words.push_back(word);
        text = TrimLeft(text).substr(word.size());
    }
    return words;
}

// The number of words chooses the form: "1 3 120" sets E1M3 to 120 seconds, "7 90" sets MAP07 to
// 90.
void SetParTime(std::string_view argument)
{
    const std::vector<std::string_view> words = NumberWords(argument);
    if (words.size() < 2) return C_Print(PRINT_NORMAL, "Need data after par.\n");
    char mapname[16];
    if (words.size() == 3)
        snprintf(mapname, sizeof mapname, "E%cM%c", words[0][0], words[1][0]);
    else
        snprintf(mapname, sizeof mapname, "MAP%02d", int(ParseLeadingNumber(words[0]) % 100));
    // The time is the last word in both forms.
    const int32_t seconds = ParseValue(words.back());
    const std::optional<PatchLevelRow> row = FindLevelRow(mapname);
    if (!row) return C_Print(PRINT_NORMAL, "No map %s\n", mapname);
    *row->partime = seconds;
    C_DebugPrint("Par for %s changed to %d\n", mapname, seconds);
}

// Cannot use ForEachKey: a "par" line has no '=' and so arrives as a header. Headers with that
// name are handled here, and another header or the end closes the section.
PatchLine RunPars(SectionCall& call)
{
    for (;;)
    {
        const PatchLine line = call.reader.Next();
        if (line.kind == LineKind::Key)
            C_Print(PRINT_NORMAL, "Unknown key in [PARS] section: %s\n",
                    std::string(line.first).c_str());
        else if (line.kind == LineKind::Header && EqualNoCase(line.first, "par"))
            SetParTime(line.second);
        else
            return line;
    }
}

// -- [CODEPTR]

int FindAction(std::string_view name)
{
    // The position in the table is used as the action's number, so the names must stay in the
    // order of actionnum_t.
    for (int i = 0; i < NUMPATCHACTIONS; ++i)
        if (EqualNoCase(name, actionnames[i])) return i;
    return -1;
}

// Names may carry the "A_" prefix, which the table's names lack, except one that has it.
int FindPatchAction(std::string_view token)
{
    // "A_Look" is looked up as "Look" first; the second lookup, with the whole token, finds the
    // entry that has the prefix in its own name.
    if (StartsWithNoCase(token, "A_"))
        if (const int action = FindAction(token.substr(2)); action >= 0) return action;
    return FindAction(token);
}

void SetCodePointer(int frame, std::string_view value)
{
    const std::string token(FirstWord(value));
    const int action = FindPatchAction(token);
    if (action < 0)
    {
        // An unknown name clears the frame's action; it does not leave the old one in place.
        states[frame].action = ACT_NULL;
        return C_DebugPrint("Unknown code pointer: %s\n", token.c_str());
    }
    states[frame].action = static_cast<actionnum_t>(action);
    C_DebugPrint("Frame %d set to %s\n", frame, actionnames[action]);
}

PatchLine RunCodePointers(SectionCall& call)
{
    constexpr std::string_view FRAME = "Frame";
    return ForEachKey(call.reader,
                      [&](std::string_view key, std::string_view value)
                      {
                          // The key must be "Frame", a blank and a number, as in "Frame 12". Keys
                          // such as "Frame12" are passed over without a message.
                          if (!StartsWithNoCase(key, FRAME) || key.size() <= FRAME.size() ||
                              !IsBlank(key[FRAME.size()]))
                              return;
                          const int32_t frame = ParseValue(key.substr(FRAME.size()));
                          if (!InRange(Range::State, frame))
                              return C_Print(PRINT_NORMAL, "Frame %d out of range\n", frame);
                          SetCodePointer(frame, value);
                      });
}

// ---- The patch

struct Section
{
    // Matched with the whole first word of a header, brackets included, ignoring letter case; also
    // the name shown in messages.
    const char* name;
    // Must return the line that ended the section, since ApplyText has no other way to reach it.
    PatchLine (*run)(SectionCall& call);
};

constexpr Section SECTIONS[] = {
    {"Thing", RunThing},     {"Sound", RunSound},
    {"Frame", RunFrame},     {"Sprite", RunSprite},
    {"Ammo", RunAmmo},       {"Weapon", RunWeapon},
    {"Pointer", RunPointer}, {"Cheat", RunCheat},
    {"Misc", RunMisc},       {"Text", RunText},
    {"include", RunInclude}, {"[STRINGS]", RunStrings},
    {"[PARS]", RunPars},     {"[CODEPTR]", RunCodePointers},
};

const Section* FindSection(std::string_view name)
{
    for (const Section& section : SECTIONS)
        if (EqualNoCase(name, section.name)) return &section;
    return nullptr;
}

int VersionIndex(int version)
{
    // The position is what gets returned, so this order must match the bases in SpriteOffsetBase:
    // 19 gives 3 and 21 gives 4.
    constexpr int VERSIONS[] = {16, 20, 17, 19, 21};
    for (int i = 0; i < int(std::size(VERSIONS)); ++i)
        if (VERSIONS[i] == version) return i;
    C_Print(PRINT_NORMAL, "Patch created with unknown VARK version.\nAssuming version 1.9.\n");
    return 3;
}

// Reads the header and sets the version; returns the first section's line, or nothing when
// the text is not a patch.
std::optional<PatchLine> ReadHeader(std::string_view text, PatchReader& reader, const char* name,
                                    PatchContext& context)
{
    constexpr int ASSUMED_VERSION = 19;
    std::optional<int32_t> version;
    std::optional<int32_t> format;
    PatchLine line;
    if (text.starts_with(SIGNATURE))
    {
        // The signature has no '=' and would be read as a header, ending the loop below before it
        // reached the version.
        reader.RawLine();
        line = ForEachKey(reader,
                          [&](std::string_view key, std::string_view value)
                          {
                              if (EqualNoCase(key, "Vark version")) version = ParseValue(value);
                              if (EqualNoCase(key, "Patch format")) format = ParseValue(value);
                          });
        // Both keys and at least one section are required once the signature is present.
        if (line.kind == LineKind::End || !version || !format)
        {
            C_Print(PRINT_NORMAL, "\"%s\" is not a Modwerks patch file\n", name);
            return std::nullopt;
        }
    }
    else
    {
        C_DebugPrint("Patch does not have Modwerks signature. Assuming .mwx\n");
        version = ASSUMED_VERSION;
        format = SUPPORTED_FORMAT;
        // Without a signature, key lines before the first header belong to no section and are
        // dropped.
        line = SkipKeys(reader);
    }
    // Another format is reported but the patch is still applied.
    if (*format != SUPPORTED_FORMAT)
        C_Print(PRINT_NORMAL, "Modwerks patch version is %d.\nUnexpected results may occur.\n",
                *format);
    context.versionIndex = VersionIndex(*version);
    return line;
}

void ApplyText(std::string_view text, const char* name, PatchContext context)
{
    // The text ends at its first NUL, as a file read into a C string would.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    PatchReader reader(text);
    std::optional<PatchLine> line = ReadHeader(text, reader, name, context);
    if (!line) return;
    while (line->kind == LineKind::Header)
    {
        const Section* section = FindSection(line->first);
        if (section == nullptr)
        {
            C_Print(PRINT_NORMAL, "Unknown chunk %s encountered. Skipping.\n",
                    std::string(line->first).c_str());
            line = SkipKeys(reader);
            continue;
        }
        // Built anew for each header; the reader and the context are shared by reference, so all
        // handlers advance the same position.
        SectionCall call{reader, context, section->name, ParseValue(line->second), line->second};
        line = section->run(call);
    }
    C_Print(PRINT_NORMAL, "Patch installed\n");
}

std::optional<PatchSource> ModwerksLump()
{
    const int lump = W_CheckNumForName("MODWERKS");
    if (lump < 0) return std::nullopt;
    return PatchSource{LumpText(lump), "MODWERKS", true};
}

void WriteLine(const std::string& text)
{
    fwrite(text.data(), 1, text.size(), stdout);
    fputc('\n', stdout);
}
} // namespace

// Stores the function and not its result; each lookup calls it again. It has to be set before
// patches that change music or par times.
void D_SetPatchLevelRows(PatchLevelRows rows)
{
    LevelRows = rows;
}

void D_ApplyPatch(const char* name, bool useLump)
{
    StoreBuiltinCopies();
    // When a lump is asked for and exists, it wins and the name is not looked at.
    std::optional<PatchSource> source = useLump ? ModwerksLump() : std::nullopt;
    if (!source)
    {
        // An empty name means there is nothing to apply, so it passes without a message.
        if (name == nullptr || name[0] == '\0') return;
        source = OpenPatch(name);
    }
    if (!source) return C_Print(PRINT_NORMAL, "Could not open Modwerks patch \"%s\"\n", name);
    ApplyText(source->text, source->name.c_str(), {.fromDataFile = source->fromDataFile});
}

// For text the caller already holds, which must stay valid during the call. The flag decides
// whether its includes are limited to bare names.
void D_ApplyPatchText(std::string_view text, const char* name, bool fromDataFile)
{
    StoreBuiltinCopies();
    ApplyText(text, name, {.fromDataFile = fromDataFile});
}

void D_LoadTextPatches()
{
    const DArgs mwk = Args.GatherFiles("-mwk", ".mwk", false);
    // Files named by "-mwk" are applied in order before those of "-mwx", so where two set the same
    // value the later one stands. A name that is not found is skipped.
    for (const std::string& name : mwk.All())
    {
        const std::string path = D_FindDataFile(name, ".MWK");
        if (!path.empty()) D_ApplyPatch(path.c_str(), false);
    }
    // These names go to standard output unstamped, for the tools that wrap the server.
    const DArgs mwx = Args.GatherFiles("-mwx", ".mwx", false);
    for (const std::string& name : mwx.All())
    {
        // Written before the search, so a name that is not found still appears, without a path
        // line after it.
        WriteLine(":" + name);
        const std::string path = D_FindDataFile(name, ".MWX");
        if (path.empty()) continue;
        WriteLine(path);
        D_ApplyPatch(path.c_str(), false);
    }
    // Any file named on the command line, found or not, turns this off. Otherwise the "MODWERKS"
    // lump is applied, or the def_patch file if there is no such lump.
    if (mwk.NumArgs() == 0 && mwx.NumArgs() == 0)
        D_ApplyPatch(FileExists(def_patch.cstring()) ? def_patch.cstring() : "", true);
}
