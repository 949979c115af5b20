// Map loading: the map lumps of the data files turned into the in-memory map, checked on the
// way in so that nothing later indexes outside it.
#include "p_setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c_output.h"
#include "i_error.h"
#include "m_argv.h"
#include "p_blockmap.h"
#include "p_xlat.h"
#include "r_data.h"
#include "tables.h"
#include "version.h"
#include "w_wad.h"
#include "z_zone.h"

// Fills the global map arrays from the lumps that follow a map's marker. P_LoadLevelData first
// frees the previous map, then runs one loader per lump in a fixed order, because each loader
// checks its indices against counts, or follows pointers, that earlier loaders have set. A record
// that fails a check ends in MapError, and the partly built map is freed again before the error
// travels on. P_GroupLines finally derives the subsector sectors, the sector line lists and the
// sound origins. P_LoadThings stands apart: it returns its records and leaves the map arrays
// alone.
REGISTER_VERSION(p_setup_cpp);

// Each count belongs to the array declared after it. The records point into one another's arrays
// (lines to vertexes, sides to sectors, segs to lines), so no array may be moved or freed alone
// while a map is loaded.
int32_t numvertexes;
vertex_t* vertexes;
int32_t numsectors;
sector_t* sectors;
int32_t numsides;
side_t* sides;
int32_t numlines;
line_t* lines;
int32_t numsegs;
seg_t* segs;
int32_t numsubsectors;
subsector_t* subsectors;
int32_t numnodes;
node_t* nodes;

// The origin is held in fixed point, while the table's first two words are whole map units;
// LoadBlockmap shifts them.
fixed_t bmaporgx, bmaporgy;
int32_t bmapwidth, bmapheight;
int32_t* blockmaplump;
int32_t* blockmap;
AActor** blocklinks;

// Null with a length of 0 when the lump is empty, so a reader must compare with the length before
// it indexes.
const uint8_t* rejectmatrix;
int32_t rejectlength;

int32_t validcount = 1;
// A successful load raises this twice, once in P_FreeLevelData and once when the new data is
// complete, so a copy taken in between is stale too.
uint32_t levelgeneration = 0;

namespace
{
// Entry i names the lump at marker + 1 + i, so the order has to match the ML_ constants that the
// loaders add to the marker.
constexpr const char* MAP_LUMP_NAMES[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES",
                                          "SEGS",   "SSECTORS", "NODES",    "SECTORS",
                                          "REJECT", "BLOCKMAP"};

// Line specials whose first argument is the line's identifier, and those steering the load.
constexpr uint8_t LS_TRANSLUCENT = 208;
// Lets the side's upper and lower names be something other than textures, but only when the line's
// args[1] is 1; see RecordSideSpecial.
constexpr uint8_t LS_COLORS = 190;
constexpr uint8_t LS_HEIGHTS = 209;
// LS_TRANSLUCENT is among these, so a line that sets translucency for an identifier also carries
// that identifier itself.
constexpr std::array<uint8_t, 4> IDENTIFIER_SPECIALS = {121, 215, 208, 222};

// The pointer array behind every sector's line list.
line_t** SectorLines;
// The map being loaded, for the error messages.
char LoadingMap[9];

// Does not return, so callers use the checked value straight after the test. Messages are cut at
// 255 characters, and the map name comes from LoadingMap, which MapLumpNumber must have set
// before.
[[noreturn]] __attribute__((format(printf, 1, 2))) void MapError(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    I_RaiseRecoverable("%s in map %s", text, LoadingMap);
}

// One map lump read whole; fields beyond its end are never asked for, as records are counted
// from its length.
class MapLump
{
public:
    explicit MapLump(int lump) : m_Bytes(size_t(W_LumpLength(lump)))
    {
        if (!m_Bytes.empty()) W_ReadLump(lump, m_Bytes.data());
    }

    // Rounds down, so a trailing partial record is ignored: 10 bytes of 4-byte records give 2.
    size_t Records(size_t size) const { return m_Bytes.size() / size; }
    // Reinterprets the 16-bit word as signed: 0xFFFF becomes -1, the stored form of "no side".
    int Signed(size_t at) const { return int16_t(Unsigned(at)); }
    // Words are little-endian: the bytes 0x34 0x12 give 0x1234. The at() calls throw instead of
    // reading past the end.
    int Unsigned(size_t at) const { return m_Bytes.at(at) | m_Bytes.at(at + 1) << 8; }
    // Up to 8 characters, zero-padded, not always terminated in the lump.
    void Name(size_t at, char (&name)[9]) const
    {
        for (size_t i = 0; i < 8; ++i)
            name[i] = char(m_Bytes.at(at + i));
        // The ninth character guarantees a terminator even when all 8 stored characters are in
        // use.
        name[8] = '\0';
    }

private:
    std::vector<uint8_t> m_Bytes;
};

// Zeroed level memory whose owner pointer the zone clears when the level's tags are released.
template <typename T> void LevelArray(T*& owner, size_t count)
{
    // Cleared first, so an empty array ends as a null pointer. The zone keeps the address of
    // owner, not just its value, so owner must be a variable that outlives the block, such as the
    // globals here, never a local.
    owner = nullptr;
    if (count == 0) return;
    Z_Malloc(count * sizeof(T), PU_LEVEL, &owner);
    // The loaders do not set every field and rely on zero for the rest; a side that is no line's
    // front keeps special 0 this way.
    memset(static_cast<void*>(owner), 0, count * sizeof(T));
}

template <typename T> void FreeLevelArray(T*& owner)
{
    // The pointer may already be null, either because the array was empty or because the zone
    // released it by tag.
    if (owner != nullptr) Z_Free(owner);
    owner = nullptr;
}

const uint8_t* DefaultColormap()
{
    return realcolormaps.empty() ? nullptr : realcolormaps[0].maps;
}

void LoadVertexes(int lump)
{
    const MapLump data(lump);
    const size_t count = data.Records(4);
    // An empty lump is refused here, whereas nodes may be absent.
    if (count == 0) MapError("P_LoadVertexes: no vertexes");
    LevelArray(vertexes, count);
    numvertexes = int32_t(count);
    for (size_t i = 0; i < count; ++i)
        vertexes[i] = {data.Signed(i * 4) << FRACBITS, data.Signed(i * 4 + 2) << FRACBITS};
}

// Decodes one 26-byte record: two heights, two 8-character flat names, then light level, special
// and tag. Heights are whole units in the lump and become fixed point.
void InitSector(sector_t& sector, const MapLump& data, size_t at)
{
    char name[9];
    sector.floorheight = data.Signed(at) << FRACBITS;
    sector.ceilingheight = data.Signed(at + 2) << FRACBITS;
    data.Name(at + 4, name);
    sector.floorpic = int16_t(R_FlatNumForName(name));
    data.Name(at + 12, name);
    sector.ceilingpic = int16_t(R_FlatNumForName(name));
    sector.lightlevel = int16_t(data.Signed(at + 20));
    sector.special = P_TranslateSectorSpecial(int16_t(data.Signed(at + 22)));
    sector.tag = int16_t(data.Signed(at + 24));
    // An index of -1 means none; the tag chains stay empty until P_BuildTagChains fills them.
    sector.nexttag = sector.firsttag = -1;
    sector.friction = ORIG_FRICTION;
    sector.movefactor = ORIG_FRICTION_FACTOR;
    sector.prevsec = sector.nextsec = -1;
    sector.floor_xscale = sector.floor_yscale = FRACUNIT;
    sector.ceiling_xscale = sector.ceiling_yscale = FRACUNIT;
    sector.floorcolormap = sector.ceilingcolormap = DefaultColormap();
    sector.gravity = 1.0f;
}

void LoadSectors(int lump)
{
    const MapLump data(lump);
    const size_t count = data.Records(26);
    if (count == 0) MapError("P_LoadSectors: no sectors");
    // Allocated with new[], unlike the other arrays, so it must be released with delete[] and
    // never through FreeLevelArray. The braces value-initialise the fields that InitSector leaves
    // out, among them linecount, which CountSectorLines increments.
    sectors = new sector_t[count]{};
    numsectors = int32_t(count);
    for (size_t i = 0; i < count; ++i)
        InitSector(sectors[i], data, i * 26);
}

// Only allocates and counts the sides. The lines need numsides to check their side numbers and
// write their special into the front side, and LoadSideDefs needs that special to read the names,
// so the sides are loaded in two steps around the lines.
void LoadSideCount(int lump)
{
    const size_t count = size_t(W_LumpLength(lump)) / 30;
    if (count == 0) MapError("P_LoadSideDefs: no sidedefs");
    LevelArray(sides, count);
    numsides = int32_t(count);
}

int16_t SideNumber(int stored)
{
    // Any number outside the array becomes -1, "no side". InitLine accepts that for the back side
    // only.
    return int16_t(stored < 0 || stored >= numsides ? -1 : stored);
}

vertex_t* LineVertex(int number)
{
    if (number < 0 || number >= numvertexes) MapError("P_LoadLineDefs: invalid vertex %d", number);
    return &vertexes[number];
}

slopetype_t SlopeType(fixed_t dx, fixed_t dy)
{
    // Tested before the division, which needs a nonzero dx; a line of zero length therefore counts
    // as vertical. Otherwise the sign of dy/dx decides: dx 64 with dy -32 is ST_NEGATIVE.
    if (dx == 0) return ST_VERTICAL;
    if (dy == 0) return ST_HORIZONTAL;
    return FixedDiv(dy, dx) > 0 ? ST_POSITIVE : ST_NEGATIVE;
}

void SetBoundingBox(line_t& line)
{
    line.bbox[BOXLEFT] = std::min(line.v1->x, line.v2->x);
    line.bbox[BOXRIGHT] = std::max(line.v1->x, line.v2->x);
    line.bbox[BOXBOTTOM] = std::min(line.v1->y, line.v2->y);
    line.bbox[BOXTOP] = std::max(line.v1->y, line.v2->y);
}

// The front side remembers the special that decides how its texture names are read.
void RecordSideSpecial(const line_t& line)
{
    // Needs a valid front side, which InitLine has checked. An LS_COLORS line whose args[1] is not
    // 1 leaves 0 here, so its names are read as ordinary textures. When lines share a front side,
    // the last one decides.
    side_t& front = sides[line.sidenum[0]];
    front.special = (line.special == LS_COLORS && line.args[1] != 1) ? 0 : line.special;
    front.tag = line.args[0];
}

// Computes the fields derived from the end points, special and arguments, so InitLine calls it
// after all of those are set.
void AdjustLine(line_t& line)
{
    line.lucency = 255;
    line.dx = line.v2->x - line.v1->x;
    line.dy = line.v2->y - line.v1->y;
    line.slopetype = SlopeType(line.dx, line.dy);
    SetBoundingBox(line);
    // Replaces the identifier that the translation gave, as for these specials the first argument
    // holds it.
    for (uint8_t special : IDENTIFIER_SPECIALS)
        if (line.special == special) line.lineid = line.args[0];
    RecordSideSpecial(line);
}

// Decodes one 14-byte record: two vertex numbers, flags, two words for the translation, and two
// side numbers. Flags, special, arguments and identifier are taken from the translated form, not
// from the stored words.
void InitLine(line_t& line, const MapLump& data, size_t at)
{
    const xlat_linedef_t record{uint16_t(data.Unsigned(at + 4)), int16_t(data.Signed(at + 6)),
                                int16_t(data.Signed(at + 8))};
    xlat_line_t translated{};
    P_TranslateLineDef(translated, record);
    line.flags = translated.flags;
    line.special = translated.special;
    memcpy(line.args, translated.args, sizeof(line.args));
    line.lineid = translated.lineid;
    line.v1 = LineVertex(data.Signed(at));
    line.v2 = LineVertex(data.Signed(at + 2));
    line.sidenum[0] = SideNumber(data.Signed(at + 10));
    line.sidenum[1] = SideNumber(data.Signed(at + 12));
    // The front side is mandatory because RecordSideSpecial and LinkLinesToSides index sides with
    // it unconditionally.
    if (line.sidenum[0] == -1)
        MapError("P_LoadLineDefs: invalid front side %d", data.Signed(at + 10));
    line.firstid = line.nextid = -1;
    AdjustLine(line);
}

void LoadLineDefs(int lump)
{
    const MapLump data(lump);
    const size_t count = data.Records(14);
    if (count == 0) MapError("P_LoadLineDefs: no linedefs");
    LevelArray(lines, count);
    numlines = int32_t(count);
    for (size_t i = 0; i < count; ++i)
        InitLine(lines[i], data, i * 14);
}

// A name that is no texture read as up to 8 hexadecimal digits.
uint32_t HexValue(const char* name)
{
    // Conversion stops at the first character that is no hexadecimal digit: "FF8000" gives
    // 0xFF8000, and a name that starts with no digit gives 0.
    return uint32_t(strtoul(name, nullptr, 16));
}

// Colours in place of textures: the lower name may be the fade colour, the upper the light
// colour. The server keeps only the default colour map, which every sector already has, so
// the colours themselves are not kept.
void ReadColorNames(side_t& side, const char (&upper)[9], const char (&lower)[9],
                    const char (&middle)[9])
{
    // A lookup that reports a missing name as -1 is needed here, since a colour is no texture; -1
    // is stored as texture 0. The middle name is always looked up as a texture.
    const int32_t lowerTexture = R_CheckTextureNumForName(lower);
    const int32_t upperTexture = R_CheckTextureNumForName(upper);
    side.bottomtexture = int16_t(lowerTexture == -1 ? 0 : lowerTexture);
    side.toptexture = int16_t(upperTexture == -1 ? 0 : upperTexture);
    side.midtexture = int16_t(R_TextureNumForName(middle));
}

// A colour-map name, a texture name, or a colour-map value in hexadecimal digits.
int16_t ReadHeightsName(const char (&name)[9], uint32_t& colormap)
{
    // The order decides what an ambiguous name means: a colour map wins over a texture, and a
    // texture over digits. The colormap argument is written in every case, with 0 when a texture
    // was found.
    colormap = R_ColormapNumForName(name);
    if (colormap != 0) return 0;
    const int32_t texture = R_CheckTextureNumForName(name);
    if (texture != -1) return int16_t(texture);
    colormap = HexValue(name);
    return 0;
}

void ReadTextureNames(side_t& side, const MapLump& data, size_t at)
{
    char upper[9], lower[9], middle[9];
    data.Name(at + 4, upper);
    data.Name(at + 12, lower);
    data.Name(at + 20, middle);
    // The special was left by RecordSideSpecial while the lines were loaded.
    if (side.special == LS_COLORS)
    {
        ReadColorNames(side, upper, lower, middle);
    }
    else if (side.special == LS_HEIGHTS)
    {
        // The maps go to the sector, not the side, so side.sector must be set already. Where
        // several such sides face one sector, the last side read decides.
        side.bottomtexture = ReadHeightsName(lower, side.sector->bottommap);
        side.midtexture = ReadHeightsName(middle, side.sector->midmap);
        side.toptexture = ReadHeightsName(upper, side.sector->topmap);
    }
    else
    {
        side.toptexture = int16_t(R_TextureNumForName(upper));
        side.bottomtexture = int16_t(R_TextureNumForName(lower));
        side.midtexture = int16_t(R_TextureNumForName(middle));
    }
}

void LoadSideDefs(int lump)
{
    const MapLump data(lump);
    // numsides was counted from this same lump, so each record lies within the data.
    for (int32_t i = 0; i < numsides; ++i)
    {
        const size_t at = size_t(i) * 30;
        side_t& side = sides[i];
        side.textureoffset = data.Signed(at) << FRACBITS;
        side.rowoffset = data.Signed(at + 2) << FRACBITS;
        // Stays -1 for a side that no line uses; LinkLinesToSides sets the others.
        side.linenum = -1;
        const int sector = data.Signed(at + 28);
        if (sector < 0 || sector >= numsectors)
            MapError("P_LoadSideDefs: invalid sector %d", sector);
        side.sector = &sectors[sector];
        ReadTextureNames(side, data, at);
    }
}

// The last translucency setter for each identifier, so the lines are walked once.
void ApplyTranslucency()
{
    std::vector<int32_t> setterById(65536, -1);
    for (int32_t i = 0; i < numlines; ++i)
        if (lines[i].special == LS_TRANSLUCENT && lines[i].args[0] != 0)
            setterById[uint16_t(lines[i].args[0])] = i;
    for (int32_t i = 0; i < numlines; ++i)
    {
        line_t& line = lines[i];
        const bool own = line.special == LS_TRANSLUCENT && line.args[0] == 0;
        const int32_t setter = setterById[uint16_t(line.lineid)];
        // Gives the result of applying the setters in line order, where the latest wins: a line's
        // own setting holds unless a setter for its identifier has a higher index.
        if (setter > i || (setter != -1 && !own))
            line.lucency = uint8_t(lines[setter].args[1]);
        else if (own)
            line.lucency = uint8_t(line.args[1]);
    }
}

// Runs after LoadSideDefs, which sets the sectors copied here. A side shared by several lines
// keeps the number of the last one.
void LinkLinesToSides()
{
    for (int32_t i = 0; i < numlines; ++i)
    {
        line_t& line = lines[i];
        line.frontsector = sides[line.sidenum[0]].sector;
        sides[line.sidenum[0]].linenum = i;
        line.backsector = nullptr;
        if (line.sidenum[1] != -1)
        {
            line.backsector = sides[line.sidenum[1]].sector;
            sides[line.sidenum[1]].linenum = i;
        }
    }
    ApplyTranslucency();
}

std::vector<int32_t> ExpandBlockmap(const MapLump& data)
{
    std::vector<int32_t> table(data.Records(2));
    for (size_t i = 0; i < table.size(); ++i)
    {
        const int word = data.Unsigned(i * 2);
        // The two origin words are signed and the rest unsigned, so offsets above 32767 survive:
        // 0xFFC0 is -64 as an origin but 65472 as an offset. 0xFFFF becomes the -1 that ends a
        // list.
        table[i] = i < 2 ? int16_t(word) : (word == 0xFFFF ? -1 : word);
    }
    return table;
}

// Falls back to building the table when asked to by -blockmap, when the lump is too large, or when
// it fails validation. Both the check and the build use the lines, so these must be loaded first.
std::vector<int32_t> ChooseBlockmap(int lump)
{
    const auto build = [] {
        return P_BuildBlockmap({vertexes, size_t(numvertexes)}, {lines, size_t(numlines)});
    };
    if (Args.CheckParm("-blockmap") != 0) return build();
    const MapLump data(lump);
    // Stored offsets are 16-bit words and cannot reach the end of a larger table. A built table
    // has 32-bit entries and no such limit.
    if (data.Records(2) > 0xFFFF)
    {
        C_DebugPrint("The blockmap of %s is too large; building it\n", LoadingMap);
        return build();
    }
    std::vector<int32_t> table = ExpandBlockmap(data);
    if (P_IsValidBlockmap(table, numlines)) return table;
    C_DebugPrint("The blockmap of %s is faulty; building it\n", LoadingMap);
    return build();
}

void LoadBlockmap(int lump)
{
    const std::vector<int32_t> table = ChooseBlockmap(lump);
    LevelArray(blockmaplump, table.size());
    memcpy(blockmaplump, table.data(), table.size() * sizeof(int32_t));
    // Only the index skips the header; the offsets themselves count from blockmaplump. With 10
    // columns, the block at column 3, row 2 has its offset in blockmap[23], and its list starts at
    // blockmaplump[blockmap[23]].
    blockmap = blockmaplump + BLOCKMAP_HEADER;
    bmaporgx = blockmaplump[0] << FRACBITS;
    bmaporgy = blockmaplump[1] << FRACBITS;
    bmapwidth = blockmaplump[2];
    bmapheight = blockmaplump[3];
    // One zeroed list head per block, so each block starts with no actors.
    LevelArray(blocklinks, size_t(bmapwidth) * size_t(bmapheight));
}

void LoadSubsectors(int lump, int segsLump)
{
    const MapLump data(lump);
    const size_t count = data.Records(4);
    if (count == 0) MapError("P_LoadSubsectors: no subsectors");
    // The segs are loaded later, so their number is taken from the lump's length, at 12 bytes a
    // record.
    const int64_t segCount = W_LumpLength(segsLump) / 12;
    LevelArray(subsectors, count);
    numsubsectors = int32_t(count);
    for (size_t i = 0; i < count; ++i)
    {
        const int numlines = data.Unsigned(i * 4);
        const int firstline = data.Unsigned(i * 4 + 2);
        // An empty subsector is refused because P_GroupLines reads the sector from its first seg.
        // With 13 segs, 10+3 passes and 11+3 fails. The local numlines hides the global count of
        // lines here.
        if (numlines == 0 || firstline + numlines > segCount)
            MapError("P_LoadSubsectors: invalid seg range %d+%d", firstline, numlines);
        subsectors[i].numlines = uint16_t(numlines);
        subsectors[i].firstline = uint16_t(firstline);
    }
}

// Children lead to subsectors or to earlier nodes, so every walk from the root ends.
uint16_t NodeChild(int child, size_t node)
{
    // Needs numsubsectors, so the subsectors load before the nodes. For node 5, child 4 passes and
    // child 5 fails; NF_SUBSECTOR | 3 needs at least 4 subsectors.
    const bool valid = (child & NF_SUBSECTOR) != 0 ? (child & ~NF_SUBSECTOR) < numsubsectors
                                                   : size_t(child) < node;
    if (!valid) MapError("P_LoadNodes: invalid child %d of node %zu", child, node);
    return uint16_t(child);
}

// Decodes 28-byte records: the partition line in 4 words, one box of 4 words for each child, then
// the two child numbers at bytes 24 and 26. An empty lump is accepted and leaves nodes null.
void LoadNodes(int lump)
{
    const MapLump data(lump);
    const size_t count = data.Records(28);
    // The root is the last node, and a node number with the subsector bit names no node.
    if (count > NF_SUBSECTOR) MapError("P_LoadNodes: too many nodes (%zu)", count);
    LevelArray(nodes, count);
    numnodes = int32_t(count);
    for (size_t i = 0; i < count; ++i)
    {
        const size_t at = i * 28;
        node_t& node = nodes[i];
        node.x = data.Signed(at) << FRACBITS;
        node.y = data.Signed(at + 2) << FRACBITS;
        node.dx = data.Signed(at + 4) << FRACBITS;
        node.dy = data.Signed(at + 6) << FRACBITS;
        for (size_t child = 0; child < 2; ++child)
        {
            for (size_t k = 0; k < BOXCOUNT; ++k)
                node.bbox[child][k] = data.Signed(at + 8 + child * 8 + k * 2) << FRACBITS;
            node.children[child] = NodeChild(data.Unsigned(at + 24 + child * 2), i);
        }
    }
}

vertex_t* SegVertex(int number)
{
    if (number < 0 || number >= numvertexes) MapError("P_LoadSegs: invalid vertex %d", number);
    return &vertexes[number];
}

// Moves a split vertex onto the seg's stored direction, once; line end points never move.
// The vector is taken in 64 bits: long segs overflow FixedMul's 16.16 length.
void RepairSeg(const seg_t& seg, int first, int second, std::vector<uint8_t>& marks)
{
    // The stored angle is trusted over the vertices, whose coordinates were whole units in the
    // lump.
    const angle_t actual = R_PointToAngle(seg.v1->x, seg.v1->y, seg.v2->x, seg.v2->y);
    // Takes the top 13 bits of the difference and scales them to whole degrees from 0 to 359. The
    // difference is unsigned, so a direction half a degree ahead of the stored one gives 0 and is
    // left alone, while half a degree behind wraps to 359 and is repaired.
    if (((uint64_t(angle_t(actual - seg.angle)) >> 19) * 360 >> 13) == 0) return;
    const int64_t dx = (seg.v1->x - int64_t(seg.v2->x)) >> FRACBITS;
    const int64_t dy = (seg.v1->y - int64_t(seg.v2->y)) >> FRACBITS;
    // The length is in whole units and the sine tables are 16.16, so the products below are
    // fixed-point offsets without a further shift.
    const auto length = int64_t(std::sqrt(double(dx * dx + dy * dy)));
    const int64_t vx = length * finecosine[seg.angle >> ANGLETOFINESHIFT];
    const int64_t vy = length * finesine[seg.angle >> ANGLETOFINESHIFT];
    const auto fits = [](int64_t x, int64_t y)
    { return x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX; };
    // The second vertex is moved when it has the higher number and is not marked; otherwise the
    // first is tried. Segs share vertices, so a move shifts the neighbours too, and the mark keeps
    // a later seg from moving the vertex again.
    if (second > first && marks[size_t(second)] == 0)
    {
        // A target outside the fixed-point range leaves the vertex where it is and unmarked.
        if (!fits(seg.v1->x + vx, seg.v1->y + vy)) return;
        *seg.v2 = {fixed_t(seg.v1->x + vx), fixed_t(seg.v1->y + vy)};
        marks[size_t(second)] = 1;
    }
    else if (marks[size_t(first)] == 0)
    {
        if (!fits(seg.v2->x - vx, seg.v2->y - vy)) return;
        *seg.v1 = {fixed_t(seg.v2->x - vx), fixed_t(seg.v2->y - vy)};
        marks[size_t(first)] = 1;
    }
}

void LinkSeg(seg_t& seg, int linenum, int side)
{
    // All three checks come before the indexing they protect: the line number, the side as 0 or 1,
    // and that the line really has that side.
    if (linenum < 0 || linenum >= numlines) MapError("P_LoadSegs: invalid linedef %d", linenum);
    if (side != 0 && side != 1) MapError("P_LoadSegs: invalid side %d", side);
    line_t& line = lines[linenum];
    if (line.sidenum[side] == -1) MapError("P_LoadSegs: linedef %d has no side %d", linenum, side);
    seg.linedef = &line;
    seg.sidedef = &sides[line.sidenum[side]];
    seg.frontsector = seg.sidedef->sector;
    // XOR with 1 selects the opposite side: 0 gives 1 and 1 gives 0.
    const int16_t other = line.sidenum[side ^ 1];
    if ((line.flags & ML_TWOSIDED) != 0 && other != -1)
    {
        seg.backsector = sides[other].sector;
    }
    else
    {
        seg.backsector = nullptr;
        // Clears the flag on the line itself, so a line marked two-sided without a second side is
        // one-sided for all later code.
        line.flags &= uint16_t(~ML_TWOSIDED);
    }
}

// Marks the vertices RepairSeg must not move, since the lines' deltas, slopes and boxes were
// already computed from them. Subtracting the array start turns a vertex pointer back into its
// number.
std::vector<uint8_t> LineEndPoints()
{
    std::vector<uint8_t> marks(size_t(numvertexes), 0);
    for (int32_t i = 0; i < numlines; ++i)
    {
        marks[size_t(lines[i].v1 - vertexes)] = 1;
        marks[size_t(lines[i].v2 - vertexes)] = 1;
    }
    return marks;
}

void LoadSegs(int lump)
{
    const MapLump data(lump);
    const size_t count = data.Records(12);
    LevelArray(segs, count);
    numsegs = int32_t(count);
    std::vector<uint8_t> marks = LineEndPoints();
    for (size_t i = 0; i < count; ++i)
    {
        const size_t at = i * 12;
        seg_t& seg = segs[i];
        const int first = data.Signed(at);
        const int second = data.Signed(at + 2);
        seg.v1 = SegVertex(first);
        seg.v2 = SegVertex(second);
        // The lump holds the upper 16 bits of the angle: 0x4000 becomes 0x40000000, which is 90
        // degrees.
        seg.angle = angle_t(data.Unsigned(at + 4)) << 16;
        // Must follow the vertices and the angle, both of which it compares.
        RepairSeg(seg, first, second, marks);
        seg.offset = data.Signed(at + 10) << FRACBITS;
        LinkSeg(seg, data.Signed(at + 6), data.Signed(at + 8));
    }
}

// Decides only whether the debug message appears. It tests whole groups of 4 bytes and treats
// fewer than 7 bytes as empty.
bool RejectIsEmpty()
{
    if (rejectlength < 7) return true;
    const size_t words = size_t(rejectlength - 3) / 4;
    for (size_t i = 0; i < words * 4; ++i)
        if (rejectmatrix[i] != 0) return false;
    return true;
}

void LoadReject(int lump)
{
    const int32_t length = W_LumpLength(lump);
    // An empty lump allocates nothing, and the pointer stays null from P_FreeLevelData.
    if (length > 0) W_ReadLump(lump, Z_Malloc(size_t(length), PU_LEVEL, &rejectmatrix));
    rejectlength = length;
    if (RejectIsEmpty()) C_DebugPrint("Reject matrix is empty\n");
}

void CountSectorLines()
{
    for (int32_t i = 0; i < numlines; ++i)
    {
        const line_t& line = lines[i];
        ++line.frontsector->linecount;
        // A line with the same sector on both sides counts once. P_GroupLines appends under the
        // same condition, and the two must stay alike or a list would run into the next sector's
        // slice.
        if (line.backsector != nullptr && line.backsector != line.frontsector)
            ++line.backsector->linecount;
    }
}

// Cuts one shared array into consecutive slices: counts of 3, 0 and 2 start at entry 0, at null
// and at entry 3.
void GiveSectorsSlices()
{
    size_t total = 0;
    for (int32_t i = 0; i < numsectors; ++i)
        total += size_t(sectors[i].linecount);
    LevelArray(SectorLines, total);
    line_t** next = SectorLines;
    for (int32_t i = 0; i < numsectors; ++i)
    {
        sectors[i].lines = sectors[i].linecount == 0 ? nullptr : next;
        next += sectors[i].linecount;
        // Reset to serve as the fill position in AppendLine, which brings it back to the counted
        // value.
        sectors[i].linecount = 0;
    }
}

void AppendLine(sector_t& sector, line_t& line)
{
    sector.lines[sector.linecount++] = &line;
}

// The centre of the box of the sector's line end points, where its sounds start.
void SetSoundOrigin(sector_t& sector)
{
    fixed_t box[BOXCOUNT];
    M_ClearBox(box);
    for (int32_t i = 0; i < sector.linecount; ++i)
    {
        M_AddToBox(box, sector.lines[i]->v1->x, sector.lines[i]->v1->y);
        M_AddToBox(box, sector.lines[i]->v2->x, sector.lines[i]->v2->y);
    }
    // Summed in 64 bits: edges at 30000 and 20000 units add up to 50000, beyond 16.16 range,
    // though their centre at 25000 fits.
    sector.soundorg[0] = fixed_t((int64_t(box[BOXLEFT]) + box[BOXRIGHT]) / 2);
    sector.soundorg[1] = fixed_t((int64_t(box[BOXTOP]) + box[BOXBOTTOM]) / 2);
}

// Lists each sector's lines in index order: counted first, then appended in one pass.
void P_GroupLines()
{
    // A subsector belongs to the sector its first seg faces, so the segs must be linked by now.
    for (int32_t i = 0; i < numsubsectors; ++i)
        subsectors[i].sector = segs[subsectors[i].firstline].sidedef->sector;
    CountSectorLines();
    GiveSectorsSlices();
    for (int32_t i = 0; i < numlines; ++i)
    {
        line_t& line = lines[i];
        AppendLine(*line.frontsector, line);
        if (line.backsector != nullptr && line.backsector != line.frontsector)
            AppendLine(*line.backsector, line);
    }
    for (int32_t i = 0; i < numsectors; ++i)
        SetSoundOrigin(sectors[i]);
}

int MapLumpNumber(const char* name)
{
    if (!P_IsMapName(name)) I_RaiseRecoverable("P_SetupLevel: %s is not a map", name);
    const int lump = W_CheckNumForName(name);
    // Recorded before any lump is read, so that later errors can name the map.
    W_GetLumpName(LoadingMap, lump);
    return lump;
}

// The order is a dependency chain: vertexes and the side count before the lines, lines before the
// side records, subsectors before nodes, and segs after both lines and sides. Grouping comes last
// because it follows the pointers all of them set.
void LoadLevelLumps(int lump)
{
    LoadVertexes(lump + ML_VERTEXES);
    LoadSectors(lump + ML_SECTORS);
    LoadSideCount(lump + ML_SIDEDEFS);
    LoadLineDefs(lump + ML_LINEDEFS);
    LoadSideDefs(lump + ML_SIDEDEFS);
    LinkLinesToSides();
    LoadBlockmap(lump + ML_BLOCKMAP);
    LoadSubsectors(lump + ML_SSECTORS, lump + ML_SEGS);
    LoadNodes(lump + ML_NODES);
    LoadSegs(lump + ML_SEGS);
    LoadReject(lump + ML_REJECT);
    P_GroupLines();
}

mapthing2_t ThingRecord(const MapLump& data, size_t at)
{
    mapthing2_t thing{};
    thing.x = int16_t(data.Signed(at));
    thing.y = int16_t(data.Signed(at + 2));
    thing.angle = int16_t(data.Signed(at + 4));
    thing.type = int16_t(data.Signed(at + 6));
    const int stored = data.Unsigned(at + 8);
    // Keeps the low four flags and sets the bits 0x07E0, from which the stored "not in this mode"
    // bits then remove game modes. For example, 0x0013 gives 0x07E3 without MTF_SINGLE.
    int flags = (stored & 0x000F) | 0x07E0;
    if ((stored & 0x0010) != 0) flags &= ~MTF_SINGLE;
    if ((stored & 0x0020) != 0) flags &= ~MTF_DEATHMATCH;
    if ((stored & 0x0040) != 0) flags &= ~MTF_COOPERATIVE;
    thing.flags = int16_t(flags);
    return thing;
}
} // namespace

bool P_IsMapName(const char* name)
{
    const int lump = W_CheckNumForName(name);
    // All ten lumps must exist after the marker: with 100 lumps, a marker at 89 passes and one at
    // 90 does not.
    if (lump == -1 || lump + 10 >= W_NumLumps()) return false;
    for (int i = 0; i < 10; ++i)
    {
        char found[9];
        W_GetLumpName(found, lump + 1 + i);
        if (strcmp(found, MAP_LUMP_NAMES[i]) != 0) return false;
    }
    return true;
}

// May be called with no map loaded or a partly loaded one, as null pointers are skipped. The zone
// arrays, the new[] sectors and the reject data each need their own way of release.
void P_FreeLevelData()
{
    ++levelgeneration;
    FreeLevelArray(vertexes);
    delete[] sectors;
    sectors = nullptr;
    FreeLevelArray(sides);
    FreeLevelArray(lines);
    FreeLevelArray(segs);
    FreeLevelArray(subsectors);
    FreeLevelArray(nodes);
    FreeLevelArray(blockmaplump);
    FreeLevelArray(blocklinks);
    FreeLevelArray(SectorLines);
    if (rejectmatrix != nullptr) Z_Free(const_cast<uint8_t*>(rejectmatrix));
    rejectmatrix = nullptr;
    numvertexes = numsectors = numsides = numlines = numsegs = numsubsectors = numnodes = 0;
    // Points into blockmaplump, which was freed above, so it is cleared and not freed.
    blockmap = nullptr;
    bmaporgx = bmaporgy = bmapwidth = bmapheight = 0;
    rejectlength = 0;
}

void P_LoadLevelData(const char* mapname)
{
    // The old map is gone from here on, even if the name turns out to be no map.
    P_FreeLevelData();
    try
    {
        LoadLevelLumps(MapLumpNumber(mapname));
        ++levelgeneration;
    }
    catch (...)
    {
        // Drops whatever was loaded before the fault, then passes the same error on to the caller.
        P_FreeLevelData();
        throw;
    }
}

// Reads only its own lump and needs no loaded level, but it does set LoadingMap. An empty lump
// gives an empty vector.
std::vector<mapthing2_t> P_LoadThings(const char* mapname)
{
    const MapLump data(MapLumpNumber(mapname) + ML_THINGS);
    std::vector<mapthing2_t> things(data.Records(10));
    for (size_t i = 0; i < things.size(); ++i)
        things[i] = ThingRecord(data, i * 10);
    return things;
}

sector_t* P_SideSector(const line_t& line, int side)
{
    // Side numbers other than 0 and 1 also give null, so callers may pass an unchecked one.
    if (side < 0 || side > 1 || line.sidenum[side] == -1) return nullptr;
    return sides[line.sidenum[side]].sector;
}
