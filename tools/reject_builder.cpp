// The reject builder: sectors joined by two-sided lines form groups; sectors of different
// groups are rejected. This is conservative: it never hides a sector that could be seen.
#include "reject_builder.h"

#include <numeric>

#include "version.h"

REGISTER_VERSION(reject_builder_cpp);

namespace
{
int Root(std::vector<int>& parent, int s)
{
    while (parent[s] != s)
        s = parent[s] = parent[parent[s]];
    return s;
}

std::vector<int> Groups(const BuiltMap& level)
{
    std::vector<int> parent(level.sectors.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (const BuiltLine& line : level.lines)
    {
        if (line.sides[1] < 0) continue;
        const int a = Root(parent, level.sides[line.sides[0]].sector);
        const int b = Root(parent, level.sides[line.sides[1]].sector);
        parent[a] = b;
    }
    std::vector<int> group(parent.size());
    for (size_t s = 0; s < parent.size(); ++s)
        group[s] = Root(parent, int(s));
    return group;
}
} // namespace

std::vector<uint8_t> RJ_Build(const BuiltMap& level)
{
    const size_t count = level.sectors.size();
    const std::vector<int> group = Groups(level);
    std::vector<uint8_t> table((count * count + 7) / 8);
    for (size_t viewer = 0; viewer < count; ++viewer)
        for (size_t target = 0; target < count; ++target)
            if (group[viewer] != group[target])
            {
                const size_t bit = viewer * count + target;
                table[bit / 8] |= uint8_t(1 << (bit % 8));
            }
    return table;
}
