// Sector effects: the movers that drive a sector's floor or ceiling, as the world tic and the
// clients' updates see them.
#include "dsectoreffect.h"

#include "version.h"

REGISTER_VERSION(dsectoreffect_cpp);

// Placeholders until sector movers are built: no sector has one yet.
bool P_IsSectorMover(const DSectorEffect* /*effect*/)
{
    return false;
}

bool P_FloorMoverState(const sector_t& /*sector*/, int& /*status*/, int32_t& /*count*/)
{
    return false;
}
