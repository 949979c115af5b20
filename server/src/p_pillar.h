// Pillars: floor and ceiling moving toward each other until they meet, or apart from a closed
// sector, both arriving together.
#pragma once

#include "dsectoreffect.h"

class DPillar : public DMover
{
    DECLARE_CLASS(DPillar, DMover)
public:
    enum EPillar : int32_t
    {
        pillarBuild,
        pillarOpen,
    };

    // Becomes the sector's floor and ceiling mover.
    explicit DPillar(sector_t* sector);
    void RunThink() override;

    EPillar m_Type = pillarBuild;
    fixed_t m_FloorSpeed = 0;
    fixed_t m_CeilingSpeed = 0;
    fixed_t m_FloorTarget = 0;
    fixed_t m_CeilingTarget = 0;
    bool m_Crush = false;
};

// Building closes a sector to floor + height (the middle for 0); opening a closed one moves the
// floor down by height and the ceiling up by height2 (0: to the lowest floor and the highest
// ceiling around). True when a pillar was created.
bool EV_DoPillar(DPillar::EPillar type, int tag, fixed_t speed, fixed_t height, fixed_t height2,
                 bool crush);
