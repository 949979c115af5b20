// Collision: whether an actor fits at a position, and moves that obey the map.
#include "p_map.h"

#include "p_maputl.h"
#include "p_mobj.h"
#include "version.h"

REGISTER_VERSION(p_map_cpp);

fixed_t tmfloorz, tmceilingz, tmdropoffz;

// Placeholders until the collision issue: nothing blocks, and an actor's bounds are those of
// the sector its centre lies in.
bool P_CheckPosition(AActor* /*thing*/, fixed_t x, fixed_t y)
{
    const sector_t* sector = R_PointInSubsector(x, y)->sector;
    tmfloorz = tmdropoffz = sector->floorheight;
    tmceilingz = sector->ceilingheight;
    return true;
}

bool P_TeleportMove(AActor* thing, fixed_t x, fixed_t y, fixed_t z, bool /*telefrag*/)
{
    P_MoveThing(thing, x, y, z);
    const sector_t* sector = R_PointInSubsector(x, y)->sector;
    thing->floorz = sector->floorheight;
    thing->ceilingz = sector->ceilingheight;
    return true;
}
