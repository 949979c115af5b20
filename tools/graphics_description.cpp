// Compiles a graphics description into its lumps: statements collected first, then written in
// the order the registries look for them.
#include "graphics_description.h"

#include <cctype>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "graphics_writer.h"
#include "i_error.h"
#include "info.h"
#include "version.h"

// Turns description text into lumps in two passes. GD_AddGraphics splits each line into words and
// ParseStatement sends them to a parser, which consumes them through Statement and appends the
// result to a shared Graphics. After the last line AddLumps writes that collection in a fixed
// order, whatever order the statements came in. Textures refer to patches by position in
// Graphics::patches, so a patch must be described before a texture uses it, and that list must
// keep its order until PNAMES is written.
REGISTER_VERSION(graphics_description_cpp);

namespace
{
[[noreturn]] void Fail(int line, const std::string& message)
{
    throw CRecoverableError("graphics description line " + std::to_string(line) + ": " + message);
}

// Converts a whole word to a number within low to high, both inclusive, or fails with the line
// number.
int NumberIn(int line, const std::string& text, const char* what, int low, int high)
{
    size_t used = 0;
    int value = 0;
    try
    {
        value = std::stoi(text, &used);
    }
    catch (const std::exception&)
    {
        // std::stoi throws both for text without a number and for one too large for int; zero
        // sends both to the range message below.
        used = 0;
    }
    // std::stoi stops at the first character it can't use: for "12x" used is 2 but the size is 3,
    // so trailing text is refused.
    if (used == 0 || used != text.size() || value < low || value > high)
        Fail(line, std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

// checker:C1,C2,CELL or stripes:C1,C2,BAND.
GwFill PatternFill(int line, const std::string& kind, const std::string& values)
{
    if (kind != "checker" && kind != "stripes")
        Fail(line, "a fill is C, checker:C1,C2,CELL or stripes:C1,C2,BAND");
    std::vector<int> numbers;
    std::istringstream list(values);
    for (std::string item; std::getline(list, item, ',');)
        numbers.push_back(NumberIn(line, item, "fill value", 0, 255));
    // The shared range check lets 0 through because it is a valid colour; as a cell or band size
    // it is refused here.
    if (numbers.size() != 3 || numbers[2] == 0)
        Fail(line, kind + ": takes two colours and a size from 1 to 255");
    return {kind == "checker" ? GwPattern::Checker : GwPattern::Stripes, uint8_t(numbers[0]),
            uint8_t(numbers[1]), numbers[2]};
}

// Without a colon the text is one palette index, and the second colour and size are placeholders
// that a solid fill does not use. "checker:4,5,8" splits at the colon into the pattern name and
// its values.
GwFill ParseFill(int line, const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return {GwPattern::Solid, uint8_t(NumberIn(line, text, "colour", 0, 255)), 0, 8};
    return PatternFill(line, text.substr(0, colon), text.substr(colon + 1));
}

struct NamedPicture
{
    std::string name;
    WadBytes data;
};

// Everything collected from the description, each list in statement order. The position of a patch
// is the number texture placements store.
struct Graphics
{
    std::vector<NamedPicture> patches;
    std::vector<GwTexture> textures;
    std::vector<NamedPicture> flats;
    std::vector<std::string> colormaps;
    std::vector<GwSwitch> switches;
    std::vector<GwAnimation> animations;
    std::vector<NamedPicture> sprites;
};

// The words of one statement, consumed from the front with the line number for errors.
class Statement
{
public:
    Statement(int line, std::vector<std::string> words) : m_Line(line), m_Words(std::move(words)) {}

    int Line() const { return m_Line; }
    bool Done() const { return m_Next == m_Words.size(); }

    // Takes the next word and moves past it, so parsers must ask for words in the order they are
    // written. The text in what names the missing item in the error.
    std::string Word(const char* what)
    {
        if (Done()) Fail(m_Line, std::string("missing ") + what);
        return m_Words[m_Next++];
    }

    int Number(const char* what, int low, int high)
    {
        return NumberIn(m_Line, Word(what), what, low, high);
    }

    GwFill Fill() { return ParseFill(m_Line, Word("fill")); }

    // Catches surplus words; ParseStatement calls it after a parser has taken what it needs.
    void Finish() const
    {
        if (!Done()) Fail(m_Line, "unexpected \"" + m_Words[m_Next] + "\"");
    }

private:
    int m_Line;
    std::vector<std::string> m_Words;
    size_t m_Next = 0;
};

// Names become lump names, so the WAD writer's rule applies to them now, with a line number;
// upper-cased here so references match their definitions in any letter case.
std::string LumpName(Statement& statement, const char* what)
{
    std::string name = statement.Word(what);
    if (name.size() > 8) Fail(statement.Line(), std::string(what) + " " + name + " is too long");
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (char& c : name)
        c = char(toupper(static_cast<unsigned char>(c)));
    return name;
}

// Finds the first patch with this name, so a later duplicate is not reached by name. Fail does not
// return, which is why no value follows it.
int PatchIndex(const Graphics& graphics, int line, const std::string& name)
{
    for (size_t i = 0; i < graphics.patches.size(); ++i)
        if (graphics.patches[i].name == name) return int(i);
    Fail(line, "patch " + name + " is not described above");
}

// The first field of the picture header.
int PatchWidth(const NamedPicture& patch)
{
    // Low byte first: a width of 320 is stored as 64, 1 and comes back as 64 + 256.
    return patch.data[0] | patch.data[1] << 8;
}

void ParsePatch(Graphics& graphics, Statement& statement)
{
    // Each read consumes a word, so the values go into locals one statement at a time; as
    // arguments of one call their order of evaluation would be unspecified.
    const std::string name = LumpName(statement, "patch name");
    const int width = statement.Number("width", 1, 4096);
    const int height = statement.Number("height", 1, 255);
    const GwFill fill = statement.Fill();
    graphics.patches.push_back({name, GW_Picture(GW_Fill(width, height, fill), 0, 0)});
}

void ParseTexture(Graphics& graphics, Statement& statement)
{
    GwTexture texture;
    texture.name = LumpName(statement, "texture name");
    texture.width = statement.Number("width", 1, 4096);
    texture.height = statement.Number("height", 1, 4096);
    std::vector<int> patches;
    while (!statement.Done())
        patches.push_back(PatchIndex(graphics, statement.Line(), LumpName(statement, "patch")));
    if (patches.empty()) Fail(statement.Line(), "a texture needs at least one patch");
    // Places patches from left to right until the columns are covered. For a width of 100 and
    // patches 64 and 32 wide, the origins are 0, 64 and 96, and the last patch runs past the right
    // edge. The loop ends because ParsePatch refuses widths below 1.
    for (int x = 0, i = 0; x < texture.width; ++i)
    {
        const int patch = patches[size_t(i) % patches.size()];
        texture.placements.push_back({x, 0, patch});
        x += PatchWidth(graphics.patches[size_t(patch)]);
    }
    graphics.textures.push_back(std::move(texture));
}

void ParseFlat(Graphics& graphics, Statement& statement)
{
    const std::string name = LumpName(statement, "flat name");
    graphics.flats.push_back({name, GW_Flat(statement.Fill())});
}

void ParseSwitch(Graphics& graphics, Statement& statement)
{
    const std::string off = LumpName(statement, "off texture");
    // The statement has no word for the episode, so each pair gets 1.
    graphics.switches.push_back({off, LumpName(statement, "on texture"), 1});
}

void ParseAnimation(Graphics& graphics, Statement& statement)
{
    const std::string kind = statement.Word("flat or texture");
    if (kind != "flat" && kind != "texture") Fail(statement.Line(), "animation flat|texture");
    GwAnimation animation;
    animation.texture = kind == "texture";
    animation.first = LumpName(statement, "first frame");
    animation.last = LumpName(statement, "last frame");
    animation.tics = statement.Number("tics", 1, 255);
    graphics.animations.push_back(std::move(animation));
}

// Every (sprite, frame) the built-in states first .. last show, in name order.
std::set<std::pair<std::string, int>> FramesOfStates(int first, int last)
{
    // Several states can show the same sprite and frame; the set keeps one of each, so no frame
    // lump is produced twice by one statement.
    std::set<std::pair<std::string, int>> frames;
    for (int i = first; i <= last; ++i)
        frames.emplace(sprnames[states[i].sprite], states[i].frame & FF_FRAMEMASK);
    return frames;
}

void ParseSprites(Graphics& graphics, Statement& statement)
{
    const int first = statement.Number("first state", 0, NUMSTATES - 1);
    // Using first as the lower limit refuses a reversed range.
    const int last = statement.Number("last state", first, NUMSTATES - 1);
    const int width = statement.Number("width", 1, 4096);
    const int height = statement.Number("height", 1, 255);
    const GwFill fill = statement.Fill();
    // One picture serves all the frames. The offsets put its origin at the bottom centre: a 40 by
    // 56 figure gets 20 and 56.
    const WadBytes picture = GW_Picture(GW_Figure(width, height, fill), width / 2, height);
    for (const auto& [sprite, frame] : FramesOfStates(first, last))
    {
        try
        {
            graphics.sprites.push_back({GW_SpriteFrameName(sprite, frame), picture});
        }
        catch (const CRecoverableError& error)
        {
            // The name check knows nothing of the description, so its error is raised again with
            // the line number.
            Fail(statement.Line(), error.GetMessage());
        }
    }
}

void ParseStatement(Graphics& graphics, Statement& statement)
{
    const std::string keyword = statement.Word("statement");
    if (keyword == "patch")
        ParsePatch(graphics, statement);
    else if (keyword == "texture")
        ParseTexture(graphics, statement);
    else if (keyword == "flat")
        ParseFlat(graphics, statement);
    else if (keyword == "colormap")
        graphics.colormaps.push_back(LumpName(statement, "colour map name"));
    else if (keyword == "switch")
        ParseSwitch(graphics, statement);
    else if (keyword == "animation")
        ParseAnimation(graphics, statement);
    else if (keyword == "sprites")
        ParseSprites(graphics, statement);
    else
        Fail(statement.Line(), "unknown statement " + keyword);
    // Reached after every recognised keyword, so no parser has to check for leftover words itself.
    statement.Finish();
}

std::vector<std::string> Words(const std::string& text)
{
    // Without a '#', find returns npos and substr keeps the whole line. A '#' inside a word also
    // cuts it there. Extraction splits at any whitespace, so a carriage return at the end of a
    // line is dropped.
    std::istringstream in(text.substr(0, text.find('#')));
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

void AddSection(WadImage& image, const std::string& section, const std::vector<NamedPicture>& lumps)
{
    // An empty list leaves out the markers too.
    if (lumps.empty()) return;
    WW_AddMarker(image, section + "_START");
    for (const NamedPicture& lump : lumps)
        WW_AddLump(image, lump.name, lump.data);
    WW_AddMarker(image, section + "_END");
}

void AddTextures(WadImage& image, const Graphics& graphics)
{
    for (const NamedPicture& patch : graphics.patches)
        WW_AddLump(image, patch.name, patch.data);
    if (graphics.textures.empty()) return;
    std::vector<std::string> names;
    // PNAMES lists all the patches in the order PatchIndex searched, used or not, so the indices
    // in the placements match its entries.
    for (const NamedPicture& patch : graphics.patches)
        names.push_back(patch.name);
    WW_AddLump(image, "PNAMES", GW_PatchNames(names));
    WW_AddLump(image, "TEXTURE1", GW_TextureLump(graphics.textures));
}

void AddLumps(WadImage& image, const Graphics& graphics)
{
    AddTextures(image, graphics);
    for (const std::string& name : graphics.colormaps)
        WW_AddLump(image, name, GW_Colormap());
    if (!graphics.switches.empty()) WW_AddLump(image, "SWITCHES", GW_Switches(graphics.switches));
    if (!graphics.animations.empty())
        WW_AddLump(image, "ANIMATED", GW_Animations(graphics.animations));
    AddSection(image, "F", graphics.flats);
    AddSection(image, "S", graphics.sprites);
}
} // namespace

void GD_AddGraphics(WadImage& image, std::string_view text)
{
    Graphics graphics;
    std::istringstream in{std::string(text)};
    int line = 0;
    for (std::string row; std::getline(in, row);)
    {
        std::vector<std::string> words = Words(row);
        // Counted before blank lines are skipped, so reported numbers match the text.
        ++line;
        if (words.empty()) continue;
        Statement statement(line, std::move(words));
        ParseStatement(graphics, statement);
    }
    // Runs after all statements have parsed, so a faulty statement leaves the image as it was.
    AddLumps(image, graphics);
}
