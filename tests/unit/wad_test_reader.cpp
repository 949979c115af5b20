// A reader of WAD files and map lumps for the tests of the data builder: little-endian fields
// read straight from the bytes.
#include "wad_test_reader.h"

namespace
{
int Signed16(const WadBytes& b, size_t at)
{
    return int16_t(uint16_t(b[at] | (b[at + 1] << 8)));
}

int Unsigned16(const WadBytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

int32_t Signed32(const WadBytes& b, size_t at)
{
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}

std::string Name(const WadBytes& b, size_t at)
{
    std::string name;
    for (size_t i = at; i < at + 8 && b[i] != 0; ++i)
        name += char(b[i]);
    return name;
}

// Calls decode(record bytes, offset) for each whole record of the lump.
template <typename Record, typename Decode>
std::vector<Record> Records(const WadLump& lump, size_t size, Decode decode)
{
    std::vector<Record> records;
    for (size_t at = 0; at + size <= lump.data.size(); at += size)
        records.push_back(decode(lump.data, at));
    return records;
}
} // namespace

const size_t TR_RecordSizes[10] = {10, 14, 30, 4, 12, 4, 28, 26, 1, 2};

std::optional<ReadWad> TR_ReadWad(const WadBytes& bytes)
{
    if (bytes.size() < 12) return std::nullopt;
    ReadWad wad;
    wad.identification.assign(bytes.begin(), bytes.begin() + 4);
    const int32_t count = Signed32(bytes, 4);
    wad.directoryOffset = Signed32(bytes, 8);
    if (count < 0 || wad.directoryOffset < 0 ||
        uint64_t(wad.directoryOffset) + uint64_t(count) * 16 > bytes.size())
        return std::nullopt;
    for (int32_t i = 0; i < count; ++i)
    {
        const size_t entry = size_t(wad.directoryOffset) + size_t(i) * 16;
        ReadLump lump{
            Name(bytes, entry + 8), Signed32(bytes, entry), Signed32(bytes, entry + 4), {}};
        if (lump.position < 0 || lump.size < 0 ||
            uint64_t(lump.position) + uint64_t(lump.size) > bytes.size())
            return std::nullopt;
        lump.data.assign(bytes.begin() + lump.position, bytes.begin() + lump.position + lump.size);
        wad.lumps.push_back(std::move(lump));
    }
    return wad;
}

TrMap TR_DecodeMap(const std::vector<WadLump>& lumps)
{
    TrMap map;
    map.things = Records<TrThing>(lumps.at(1), 10,
                                  [](const WadBytes& b, size_t at)
                                  {
                                      return TrThing{Signed16(b, at), Signed16(b, at + 2),
                                                     Signed16(b, at + 4), Signed16(b, at + 6),
                                                     Signed16(b, at + 8)};
                                  });
    map.lines = Records<TrLine>(lumps.at(2), 14,
                                [](const WadBytes& b, size_t at)
                                {
                                    return TrLine{Signed16(b, at),       Signed16(b, at + 2),
                                                  Unsigned16(b, at + 4), Signed16(b, at + 6),
                                                  Signed16(b, at + 8),   Signed16(b, at + 10),
                                                  Signed16(b, at + 12)};
                                });
    map.sides = Records<TrSide>(lumps.at(3), 30,
                                [](const WadBytes& b, size_t at)
                                {
                                    return TrSide{Signed16(b, at),  Signed16(b, at + 2),
                                                  Name(b, at + 4),  Name(b, at + 12),
                                                  Name(b, at + 20), Signed16(b, at + 28)};
                                });
    map.vertices = Records<TrVertex>(lumps.at(4), 4,
                                     [](const WadBytes& b, size_t at) {
                                         return TrVertex{Signed16(b, at), Signed16(b, at + 2)};
                                     });
    map.segs = Records<TrSeg>(lumps.at(5), 12,
                              [](const WadBytes& b, size_t at)
                              {
                                  return TrSeg{Signed16(b, at),       Signed16(b, at + 2),
                                               Unsigned16(b, at + 4), Signed16(b, at + 6),
                                               Signed16(b, at + 8),   Signed16(b, at + 10)};
                              });
    map.subsectors =
        Records<TrSubsector>(lumps.at(6), 4,
                             [](const WadBytes& b, size_t at) {
                                 return TrSubsector{Unsigned16(b, at), Unsigned16(b, at + 2)};
                             });
    map.nodes = Records<TrNode>(lumps.at(7), 28,
                                [](const WadBytes& b, size_t at)
                                {
                                    TrNode node{Signed16(b, at),
                                                Signed16(b, at + 2),
                                                Signed16(b, at + 4),
                                                Signed16(b, at + 6),
                                                {},
                                                {}};
                                    for (int child = 0; child < 2; ++child)
                                        for (int k = 0; k < 4; ++k)
                                            node.bbox[child][k] = Signed16(
                                                b, at + 8 + size_t(child) * 8 + size_t(k) * 2);
                                    node.children[0] = Unsigned16(b, at + 24);
                                    node.children[1] = Unsigned16(b, at + 26);
                                    return node;
                                });
    map.sectors = Records<TrSector>(lumps.at(8), 26,
                                    [](const WadBytes& b, size_t at)
                                    {
                                        return TrSector{Signed16(b, at),      Signed16(b, at + 2),
                                                        Name(b, at + 4),      Name(b, at + 12),
                                                        Signed16(b, at + 20), Signed16(b, at + 22),
                                                        Signed16(b, at + 24)};
                                    });
    map.reject = lumps.at(9).data;
    map.blockmap = Records<uint16_t>(
        lumps.at(10), 2, [](const WadBytes& b, size_t at) { return uint16_t(Unsigned16(b, at)); });
    return map;
}

int TR_FindLine(const TrMap& map, TrVertex a, TrVertex b)
{
    const auto same = [](TrVertex p, TrVertex q) { return p.x == q.x && p.y == q.y; };
    for (size_t l = 0; l < map.lines.size(); ++l)
    {
        const TrVertex v1 = map.vertices[map.lines[l].v1], v2 = map.vertices[map.lines[l].v2];
        if ((same(v1, a) && same(v2, b)) || (same(v1, b) && same(v2, a))) return int(l);
    }
    return -1;
}
