// Game information: the properties of the identified game data set.
#pragma once

#include <cstdint>

enum : uint32_t
{
    GI_MAPxx = 1, // maps are named MAPnn rather than ExMy
};

struct gameinfo_t
{
    uint32_t flags;
};

extern gameinfo_t gameinfo;
