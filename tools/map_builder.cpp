// The map builder: parse, lay out the walls, build the BSP, blockmap and reject table, and
// write every structure as its little-endian lump records.
#include "map_builder.h"

#include <initializer_list>

#include "blockmap_builder.h"
#include "bsp_builder.h"
#include "i_error.h"
#include "map_description.h"
#include "map_geometry.h"
#include "reject_builder.h"
#include "version.h"

// Compiles one map description into named lumps held in memory. The text is parsed and turned into
// lines, sides and sectors, the counts are checked, and the BSP is built before a byte is written.
// Each Put function writes one record, and Lump runs it over a whole array. The same level feeds
// the BSP, reject and blockmap builders, so their line and sector numbers agree.
REGISTER_VERSION(map_builder_cpp);

namespace
{
// Line, side and sector numbers are signed 16-bit fields of the records that refer to them.
void CheckLimits(const BuiltMap& level)
{
    // A count of 32767 makes the last index 32766, which still fits in a signed field, and leaves
    // -1 free for a missing second side.
    if (level.lines.size() > 32767) throw CRecoverableError("too many lines for the map format");
    if (level.sides.size() > 32767) throw CRecoverableError("too many sides for the map format");
    if (level.sectors.size() > 32767)
        throw CRecoverableError("too many sectors for the map format");
}

// The order inside the braces is the layout of the record on disk, two bytes per field.
void PutFields(WadBytes& out, std::initializer_list<int> fields)
{
    for (int field : fields)
        WW_PutInt16(out, field);
}

// One record per element, written by write(out, element).
template <typename Element, typename Write>
WadBytes Lump(const std::vector<Element>& elements, Write write)
{
    WadBytes out;
    for (const Element& element : elements)
        write(out, element);
    return out;
}

void PutThing(WadBytes& out, const BuiltThing& t)
{
    PutFields(out, {t.at.x, t.at.y, t.angle, t.type, t.flags});
}

void PutLinedef(WadBytes& out, const BuiltLine& l)
{
    PutFields(out, {l.v1, l.v2, l.flags, l.special, l.tag, l.sides[0], l.sides[1]});
}

void PutSidedef(WadBytes& out, const BuiltSide& s)
{
    PutFields(out, {s.xOffset, s.yOffset});
    WW_PutName(out, s.upper);
    WW_PutName(out, s.lower);
    WW_PutName(out, s.middle);
    PutFields(out, {s.sector});
}

void PutVertex(WadBytes& out, const MapPoint& v)
{
    PutFields(out, {v.x, v.y});
}

void PutSeg(WadBytes& out, const BspSeg& s)
{
    PutFields(out, {s.v1, s.v2, s.angle, s.line, s.side, s.offset});
}

void PutSubsector(WadBytes& out, const BspSubsector& s)
{
    PutFields(out, {s.numSegs, s.firstSeg});
}

void PutNode(WadBytes& out, const BspNode& n)
{
    PutFields(out, {n.x, n.y, n.dx, n.dy});
    for (const int* box : n.bbox)
        PutFields(out, {box[0], box[1], box[2], box[3]});
    PutFields(out, {n.children[0], n.children[1]});
}

void PutSector(WadBytes& out, const BuiltSector& s)
{
    PutFields(out, {s.floor, s.ceiling});
    WW_PutName(out, s.floorFlat);
    WW_PutName(out, s.ceilingFlat);
    PutFields(out, {s.light, s.special, s.tag});
}

WadBytes BlockmapLump(const BuiltMap& level)
{
    // The words are unsigned, so each widens to an int of 0 to 65535 before it is written.
    return Lump(BM_Build(level), [](WadBytes& out, uint16_t word) { WW_PutInt16(out, word); });
}
} // namespace

std::vector<WadLump> MB_BuildMap(std::string_view description)
{
    const BuiltMap level = MG_Build(MD_Parse(description));
    CheckLimits(level);
    const BspTree tree = BSP_Build(level);
    // Linedefs come from the level but vertices from the tree, so the tree's list must keep the
    // level's vertices at their old indices.
    return {
        {level.name, {}},
        {"THINGS", Lump(level.things, PutThing)},
        {"LINEDEFS", Lump(level.lines, PutLinedef)},
        {"SIDEDEFS", Lump(level.sides, PutSidedef)},
        {"VERTEXES", Lump(tree.vertices, PutVertex)},
        {"SEGS", Lump(tree.segs, PutSeg)},
        {"SSECTORS", Lump(tree.subsectors, PutSubsector)},
        {"NODES", Lump(tree.nodes, PutNode)},
        {"SECTORS", Lump(level.sectors, PutSector)},
        {"REJECT", RJ_Build(level)},
        {"BLOCKMAP", BlockmapLump(level)},
    };
}

void MB_AddMap(WadImage& image, std::string_view description)
{
    // The loop keeps the returned vector alive until it ends, so the bytes can be moved out of
    // each lump.
    for (WadLump& lump : MB_BuildMap(description))
        WW_AddLump(image, lump.name, std::move(lump.data));
}
