// Axis-aligned bounding boxes of fixed-point coordinates: four values that grow to take in
// the points added to them, as a plain array or wrapped as an object.
#include "m_bbox.h"

#include <limits>

#include "version.h"

REGISTER_VERSION(m_bbox_cpp);

IMPLEMENT_CLASS(DBoundingBox, DObject)

void M_ClearBox(fixed_t (&box)[BOXCOUNT])
{
    box[BOXTOP] = box[BOXRIGHT] = std::numeric_limits<fixed_t>::min();
    box[BOXBOTTOM] = box[BOXLEFT] = std::numeric_limits<fixed_t>::max();
}

void M_AddToBox(fixed_t (&box)[BOXCOUNT], fixed_t x, fixed_t y)
{
    if (x < box[BOXLEFT]) box[BOXLEFT] = x;
    if (x > box[BOXRIGHT]) box[BOXRIGHT] = x;
    if (y < box[BOXBOTTOM]) box[BOXBOTTOM] = y;
    if (y > box[BOXTOP]) box[BOXTOP] = y;
}
