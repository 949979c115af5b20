// A reader of WAD files and map lumps written for the tests of the data builder, kept apart
// from the builder's code so the tests check the bytes, not the builder's own structures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wad_writer.h"

struct ReadLump
{
    std::string name;
    int32_t position;
    int32_t size;
    WadBytes data;
};

struct ReadWad
{
    std::string identification;
    int32_t directoryOffset;
    std::vector<ReadLump> lumps;
};

// Empty when the header or directory does not fit in the bytes or a lump lies outside them.
std::optional<ReadWad> TR_ReadWad(const WadBytes& bytes);

struct TrThing
{
    int x, y, angle, type, flags;
};

struct TrLine
{
    int v1, v2, flags, special, tag, front, back;
};

struct TrSide
{
    int xOffset, yOffset;
    std::string upper, lower, middle;
    int sector;
};

struct TrVertex
{
    int x, y;
};

struct TrSeg
{
    int v1, v2, angle, line, side, offset;
};

struct TrSubsector
{
    int numSegs, firstSeg;
};

struct TrNode
{
    int x, y, dx, dy;
    int bbox[2][4]; // top, bottom, left, right
    int children[2];
};

struct TrSector
{
    int floor, ceiling;
    std::string floorFlat, ceilingFlat;
    int light, special, tag;
};

struct TrMap
{
    std::vector<TrThing> things;
    std::vector<TrLine> lines;
    std::vector<TrSide> sides;
    std::vector<TrVertex> vertices;
    std::vector<TrSeg> segs;
    std::vector<TrSubsector> subsectors;
    std::vector<TrNode> nodes;
    std::vector<TrSector> sectors;
    WadBytes reject;
    std::vector<uint16_t> blockmap;
};

// The ten lumps after the marker, by position; records decoded with signed 16-bit fields
// (seg counts, seg numbers, node children and blockmap words unsigned).
TrMap TR_DecodeMap(const std::vector<WadLump>& lumps);

// The line between the two points, in either direction; -1 if there is none.
int TR_FindLine(const TrMap& map, TrVertex a, TrVertex b);

// The record size of each map lump, by its position after the marker (REJECT and BLOCKMAP 1
// and 2: a byte table and a word table).
extern const size_t TR_RecordSizes[10];
