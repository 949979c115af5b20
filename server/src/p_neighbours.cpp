// The sector queries movers and light effects take their targets from: heights, textures,
// lights and specials of the sectors across a sector's two-sided lines.
#include "p_neighbours.h"

#include <algorithm>

#include "p_setup.h"
#include "r_data.h"
#include "version.h"

// Answers questions about the sectors bordering a given sector by walking its line list and
// looking across each two-sided line. One early-stopping search, FindNeighbour, underlies the
// height, light and special queries: some run it to the end to fold values into a minimum or
// maximum, others stop at the first match. The texture queries instead read the sides of the lines
// themselves. Nothing here changes the map, so a result holds only until the map does.
REGISTER_VERSION(p_neighbours_cpp);

namespace
{
// Calls visit(neighbour) in line order; stops at the first neighbour for which it returns true
// and gives that neighbour, else null.
template <class Visit> sector_t* FindNeighbour(const sector_t* sector, Visit visit)
{
    // A sector that shares several lines with this one is visited once per shared line. That does
    // not affect a minimum, a maximum or a first match, but a visitor that counted or summed would
    // count it repeatedly.
    for (int32_t i = 0; i < sector->linecount; ++i)
    {
        sector_t* other = P_NeighbourSector(sector->lines[i], sector);
        if (other != nullptr && visit(other)) return other;
    }
    return nullptr;
}

template <class Visit> void ForEachNeighbour(const sector_t* sector, Visit visit)
{
    FindNeighbour(sector,
                  [&](const sector_t* other)
                  {
                      visit(other);
                      return false;
                  });
}

using Plane = fixed_t sector_t::*;

// start is both the answer without neighbours and a ceiling on it: with start 0 and neighbours at
// 16 and 8 the result stays 0.
fixed_t Lowest(const sector_t* sector, Plane plane, fixed_t start)
{
    fixed_t lowest = start;
    ForEachNeighbour(sector,
                     [&](const sector_t* other) { lowest = std::min(lowest, other->*plane); });
    return lowest;
}

fixed_t Highest(const sector_t* sector, Plane plane)
{
    fixed_t highest = NO_HIGHEST;
    ForEachNeighbour(sector,
                     [&](const sector_t* other) { highest = std::max(highest, other->*plane); });
    return highest;
}

// The nearest neighbouring height beyond height in the direction (1 above, -1 below).
fixed_t Next(const sector_t* sector, Plane plane, fixed_t height, int direction)
{
    bool found = false;
    fixed_t nearest = height;
    ForEachNeighbour(sector,
                     [&](const sector_t* other)
                     {
                         const fixed_t h = other->*plane;
                         // Equal heights are rejected too, so getting height back can only mean
                         // that nothing was found. Going up from 64 with neighbours at 64, 128 and
                         // 96, the 64 is skipped, 128 is taken first and 96 then replaces it.
                         if (direction > 0 ? h <= height : h >= height) return;
                         // Without found the first candidate would lose to the starting value, as
                         // each h that gets here lies beyond height.
                         if (!found || (direction > 0 ? h < nearest : h > nearest)) nearest = h;
                         found = true;
                     });
    return nearest;
}

fixed_t ShortestTexture(int secnum, int16_t side_t::*texture)
{
    fixed_t shortest = NO_LOWEST;
    if (secnum < 0 || secnum >= numsectors) return shortest;
    const sector_t& sector = sectors[secnum];
    for (int32_t i = 0; i < sector.linecount; ++i)
    {
        const line_t* line = sector.lines[i];
        if (!P_IsTwoSided(line)) continue;
        // Both sides count, even on a line with this sector on each side, which P_NeighbourSector
        // passes over.
        for (const int16_t sidenum : line->sidenum)
        {
            if (sidenum < 0 || sidenum >= numsides) continue;
            const int16_t number = sides[sidenum].*texture;
            if (number <= 0 || size_t(number) >= textureheight.size()) continue;
            shortest = std::min(shortest, textureheight[size_t(number)]);
        }
    }
    return shortest;
}

sector_t* ModelSector(fixed_t height, int secnum, Plane plane)
{
    if (secnum < 0 || secnum >= numsectors) return nullptr;
    return FindNeighbour(&sectors[secnum],
                         [&](const sector_t* other) { return other->*plane == height; });
}
} // namespace

bool P_IsTwoSided(const line_t* line)
{
    // The flag alone is not enough, because callers go on to use the back sector.
    return (line->flags & ML_TWOSIDED) != 0 && line->backsector != nullptr;
}

fixed_t P_FoundOr(fixed_t found, fixed_t fallback)
{
    return found == NO_HIGHEST || found == NO_LOWEST ? fallback : found;
}

sector_t* P_NeighbourSector(const line_t* line, const sector_t* sector)
{
    if (!P_IsTwoSided(line)) return nullptr;
    // The sector must be on one side of the line; for a stranger to the line this would give the
    // front sector.
    sector_t* other = line->frontsector == sector ? line->backsector : line->frontsector;
    return other == sector ? nullptr : other;
}

fixed_t P_FindLowestFloorSurrounding(const sector_t* sector)
{
    return Lowest(sector, &sector_t::floorheight, sector->floorheight);
}

fixed_t P_FindHighestFloorSurrounding(const sector_t* sector)
{
    return Highest(sector, &sector_t::floorheight);
}

fixed_t P_FindNextHighestFloor(const sector_t* sector, fixed_t height)
{
    return Next(sector, &sector_t::floorheight, height, 1);
}

fixed_t P_FindNextLowestFloor(const sector_t* sector, fixed_t height)
{
    return Next(sector, &sector_t::floorheight, height, -1);
}

fixed_t P_FindLowestCeilingSurrounding(const sector_t* sector)
{
    // Unlike the lowest floor, this does not start from the sector's own height, so the result can
    // lie above its ceiling.
    return Lowest(sector, &sector_t::ceilingheight, NO_LOWEST);
}

fixed_t P_FindHighestCeilingSurrounding(const sector_t* sector)
{
    return Highest(sector, &sector_t::ceilingheight);
}

fixed_t P_FindNextHighestCeiling(const sector_t* sector, fixed_t height)
{
    return Next(sector, &sector_t::ceilingheight, height, 1);
}

fixed_t P_FindNextLowestCeiling(const sector_t* sector, fixed_t height)
{
    return Next(sector, &sector_t::ceilingheight, height, -1);
}

fixed_t P_FindShortestTextureAround(int secnum)
{
    return ShortestTexture(secnum, &side_t::bottomtexture);
}

fixed_t P_FindShortestUpperAround(int secnum)
{
    return ShortestTexture(secnum, &side_t::toptexture);
}

sector_t* P_FindModelFloorSector(fixed_t height, int secnum)
{
    return ModelSector(height, secnum, &sector_t::floorheight);
}

sector_t* P_FindModelCeilingSector(fixed_t height, int secnum)
{
    return ModelSector(height, secnum, &sector_t::ceilingheight);
}

int P_FindMinSurroundingLight(const sector_t* sector, int max)
{
    int lowest = max;
    ForEachNeighbour(sector, [&](const sector_t* other)
                     { lowest = std::min<int>(lowest, other->lightlevel); });
    return lowest;
}

sector_t* P_NextSpecialSector(const sector_t* sector, int special, const sector_t* previous)
{
    // The mask ignores the higher bits, so 0x0109 matches special 9. Only one sector is excluded,
    // so a caller walking from sector to sector can still come round to an earlier one.
    return FindNeighbour(sector, [&](const sector_t* other)
                         { return other != previous && (other->special & 0xFF) == special; });
}
