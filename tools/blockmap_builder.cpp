// The blockmap builder: each line is entered in every block its closed segment meets, found
// column by column with exact integer bounds, then the lists are laid out and shared.
#include "blockmap_builder.h"

#include <algorithm>
#include <map>

#include "i_error.h"
#include "version.h"

REGISTER_VERSION(blockmap_builder_cpp);

namespace
{
struct Grid
{
    int originX;
    int originY;
    int columns;
    int rows;
    std::vector<std::vector<int>> blocks;
};

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// The extent of the blocks goes one block past the highest coordinate, as the loader's own
// builder does.
Grid EmptyGrid(const BuiltMap& level)
{
    MapPoint low = level.vertices[0], high = level.vertices[0];
    for (const MapPoint& v : level.vertices)
    {
        low = {std::min(low.x, v.x), std::min(low.y, v.y)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y)};
    }
    Grid grid{low.x,
              low.y,
              (high.x - low.x + BM_BLOCK_SIZE) >> 7,
              (high.y - low.y + BM_BLOCK_SIZE) >> 7,
              {}};
    grid.blocks.resize(size_t(grid.columns) * grid.rows);
    return grid;
}

// Rows whose closed span [128 r, 128 r + 128] meets [low / den, high / den].
void AddRows(Grid& grid, int line, int column, int64_t low, int64_t high, int64_t den)
{
    const int64_t first = std::max<int64_t>(0, CeilDiv(low, BM_BLOCK_SIZE * den) - 1);
    const int64_t last = std::min<int64_t>(grid.rows - 1, FloorDiv(high, BM_BLOCK_SIZE * den));
    for (int64_t row = first; row <= last; ++row)
        grid.blocks[size_t(row) * grid.columns + column].push_back(line);
}

// Coordinates relative to the origin, with the first point the one further left.
void EnterLine(Grid& grid, int line, MapPoint a, MapPoint b)
{
    int64_t x1 = a.x - grid.originX, y1 = a.y - grid.originY;
    int64_t x2 = b.x - grid.originX, y2 = b.y - grid.originY;
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const int64_t firstColumn = std::max<int64_t>(0, CeilDiv(x1, BM_BLOCK_SIZE) - 1);
    const int64_t lastColumn = std::min<int64_t>(grid.columns - 1, FloorDiv(x2, BM_BLOCK_SIZE));
    for (int64_t column = firstColumn; column <= lastColumn; ++column)
    {
        if (dx == 0)
        {
            AddRows(grid, line, int(column), std::min(y1, y2), std::max(y1, y2), 1);
            continue;
        }
        // The line's heights at both ends of its part in this column, as fractions over dx.
        const int64_t xa = std::max(x1, column * BM_BLOCK_SIZE);
        const int64_t xb = std::min(x2, column * BM_BLOCK_SIZE + BM_BLOCK_SIZE);
        const int64_t ya = y1 * dx + (xa - x1) * dy, yb = y1 * dx + (xb - x1) * dy;
        AddRows(grid, line, int(column), std::min(ya, yb), std::max(ya, yb), dx);
    }
}

std::vector<uint16_t> Layout(const Grid& grid)
{
    std::vector<uint16_t> words(4 + grid.blocks.size());
    words[0] = uint16_t(grid.originX);
    words[1] = uint16_t(grid.originY);
    words[2] = uint16_t(grid.columns);
    words[3] = uint16_t(grid.rows);
    std::map<std::vector<int>, size_t> placed;
    for (size_t i = 0; i < grid.blocks.size(); ++i)
    {
        const auto [found, added] = placed.emplace(grid.blocks[i], words.size());
        if (added)
        {
            words.push_back(0);
            for (int line : grid.blocks[i])
                words.push_back(uint16_t(line));
            words.push_back(0xFFFF);
        }
        words[4 + i] = uint16_t(found->second);
    }
    // Offsets are 16-bit word numbers, so every list must start below 65536.
    if (words.size() > 0xFFFF) throw CRecoverableError("the blockmap is too large for its format");
    return words;
}
} // namespace

std::vector<uint16_t> BM_Build(const BuiltMap& level)
{
    Grid grid = EmptyGrid(level);
    for (size_t i = 0; i < level.lines.size(); ++i)
        EnterLine(grid, int(i), level.vertices[level.lines[i].v1],
                  level.vertices[level.lines[i].v2]);
    return Layout(grid);
}
