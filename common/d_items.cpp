// The item table: the pickups of the game and their properties.
#include "d_items.h"

#include "version.h"

REGISTER_VERSION(d_items_cpp);

// Placeholder until the item table is built.
void D_InitItems() {}
