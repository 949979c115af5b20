// The blockmap of a map: the check that a loaded table addresses only itself and real lines,
// and the table built from the lines when the map's own cannot be used.
#include "p_blockmap.h"

#include <algorithm>

#include "version.h"

REGISTER_VERSION(p_blockmap_cpp);

namespace
{
constexpr int64_t BLOCK_UNITS = MAPBLOCKUNITS;

// For each word, whether the words from it on are line numbers ending in -1; one backward
// pass, so lists that share tails or start inside each other cost nothing extra.
std::vector<bool> TerminatedFrom(std::span<const int32_t> table, int32_t numlines)
{
    std::vector<bool> terminated(table.size() + 1, false);
    for (size_t i = table.size(); i-- > 0;)
    {
        const int32_t word = table[i];
        terminated[i] = word == -1 || (word >= 0 && word < numlines && terminated[i + 1]);
    }
    return terminated;
}

int64_t FloorDiv(int64_t numerator, int64_t denominator)
{
    const int64_t quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1
                                                                                  : quotient;
}

int64_t CeilDiv(int64_t numerator, int64_t denominator)
{
    return -FloorDiv(-numerator, denominator);
}

struct MapUnitsLine
{
    int64_t x1, y1, x2, y2; // relative to the origin
};

struct BlockGrid
{
    int64_t originx, originy;
    int64_t columns, rows;
    std::vector<std::vector<int32_t>> entries; // per block, in order of entry
};

BlockGrid EmptyGrid(std::span<const vertex_t> vertices)
{
    int64_t minx = INT32_MAX, miny = INT32_MAX, maxx = INT32_MIN, maxy = INT32_MIN;
    for (const vertex_t& v : vertices)
    {
        minx = std::min<int64_t>(minx, v.x >> FRACBITS);
        maxx = std::max<int64_t>(maxx, v.x >> FRACBITS);
        miny = std::min<int64_t>(miny, v.y >> FRACBITS);
        maxy = std::max<int64_t>(maxy, v.y >> FRACBITS);
    }
    if (vertices.empty()) minx = miny = maxx = maxy = 0;
    BlockGrid grid{
        minx, miny, (maxx - minx + BLOCK_UNITS) >> 7, (maxy - miny + BLOCK_UNITS) >> 7, {}};
    grid.entries.resize(size_t(grid.columns * grid.rows));
    return grid;
}

// Each block is entered at most once per line: columns differ, and one column's rows do.
void Enter(BlockGrid& grid, int64_t column, int64_t row, int32_t linenum)
{
    grid.entries[size_t(row * grid.columns + column)].push_back(linenum);
}

// Rows whose closed span meets the line where it crosses the closed column [left, right]:
// the line's y at both ends of that stretch, as fractions over dx, bound the rows.
void EnterColumn(BlockGrid& grid, const MapUnitsLine& line, int64_t column, int32_t linenum)
{
    const int64_t left = std::max(std::min(line.x1, line.x2), column * BLOCK_UNITS);
    const int64_t right = std::min(std::max(line.x1, line.x2), (column + 1) * BLOCK_UNITS);
    const int64_t dx = line.x2 - line.x1;
    const int64_t dy = line.y2 - line.y1;
    int64_t low = 0, high = 0, scale = 1;
    if (dx == 0)
    {
        low = std::min(line.y1, line.y2);
        high = std::max(line.y1, line.y2);
    }
    else
    {
        scale = dx < 0 ? -dx : dx;
        const int64_t sign = dx < 0 ? -1 : 1;
        const int64_t atLeft = line.y1 * scale + (left - line.x1) * dy * sign;
        const int64_t atRight = line.y1 * scale + (right - line.x1) * dy * sign;
        low = std::min(atLeft, atRight);
        high = std::max(atLeft, atRight);
    }
    const int64_t first = std::max<int64_t>(0, CeilDiv(low, scale * BLOCK_UNITS) - 1);
    const int64_t last = std::min(grid.rows - 1, FloorDiv(high, scale * BLOCK_UNITS));
    for (int64_t row = first; row <= last; ++row)
        Enter(grid, column, row, linenum);
}

void EnterLine(BlockGrid& grid, const line_t& line, int32_t linenum)
{
    const MapUnitsLine units{
        (line.v1->x >> FRACBITS) - grid.originx, (line.v1->y >> FRACBITS) - grid.originy,
        (line.v2->x >> FRACBITS) - grid.originx, (line.v2->y >> FRACBITS) - grid.originy};
    const int64_t first =
        std::max<int64_t>(0, CeilDiv(std::min(units.x1, units.x2), BLOCK_UNITS) - 1);
    const int64_t last =
        std::min(grid.columns - 1, FloorDiv(std::max(units.x1, units.x2), BLOCK_UNITS));
    for (int64_t column = first; column <= last; ++column)
        EnterColumn(grid, units, column, linenum);
}

std::vector<int32_t> Serialise(const BlockGrid& grid)
{
    const size_t blocks = grid.entries.size();
    std::vector<int32_t> table(BLOCKMAP_HEADER + blocks);
    table[0] = int32_t(grid.originx);
    table[1] = int32_t(grid.originy);
    table[2] = int32_t(grid.columns);
    table[3] = int32_t(grid.rows);
    for (size_t block = 0; block < blocks; ++block)
    {
        table[BLOCKMAP_HEADER + block] = int32_t(table.size());
        table.push_back(0);
        const std::vector<int32_t>& list = grid.entries[block];
        table.insert(table.end(), list.rbegin(), list.rend());
        table.push_back(-1);
    }
    return table;
}
} // namespace

bool P_IsValidBlockmap(std::span<const int32_t> table, int32_t numlines)
{
    if (table.size() < BLOCKMAP_HEADER) return false;
    const int64_t columns = table[2];
    const int64_t rows = table[3];
    if (columns <= 0 || rows <= 0) return false;
    const int64_t blocks = columns * rows;
    if (BLOCKMAP_HEADER + blocks > int64_t(table.size())) return false;
    const std::vector<bool> terminated = TerminatedFrom(table, numlines);
    for (int64_t block = 0; block < blocks; ++block)
    {
        const int64_t offset = table[size_t(BLOCKMAP_HEADER + block)];
        if (offset < BLOCKMAP_HEADER + blocks || offset + 1 >= int64_t(table.size())) return false;
        if (table[size_t(offset)] != 0 || !terminated[size_t(offset + 1)]) return false;
    }
    return true;
}

std::vector<int32_t> P_BuildBlockmap(std::span<const vertex_t> vertices,
                                     std::span<const line_t> lines)
{
    BlockGrid grid = EmptyGrid(vertices);
    for (size_t i = 0; i < lines.size(); ++i)
        EnterLine(grid, lines[i], int32_t(i));
    return Serialise(grid);
}
