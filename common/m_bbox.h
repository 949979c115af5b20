// Axis-aligned bounding boxes of fixed-point coordinates: four values that grow to take in
// the points added to them, as a plain array or wrapped as an object.
#pragma once

#include "dobject.h"
#include "m_fixed.h"

enum
{
    BOXTOP,
    BOXBOTTOM,
    BOXLEFT,
    BOXRIGHT,
    BOXCOUNT
};

// An empty box: top and right at the lowest value, bottom and left at the highest, so the
// first point added sets all four.
void M_ClearBox(fixed_t (&box)[BOXCOUNT]);
void M_AddToBox(fixed_t (&box)[BOXCOUNT], fixed_t x, fixed_t y);

class DBoundingBox : public DObject
{
    DECLARE_CLASS(DBoundingBox, DObject)
public:
    DBoundingBox() { ClearBox(); }

    void ClearBox() { M_ClearBox(m_Box); }
    void AddToBox(fixed_t x, fixed_t y) { M_AddToBox(m_Box, x, y); }

    fixed_t m_Box[BOXCOUNT];
};
