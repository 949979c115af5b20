// The texture, flat and colour-map registries: names from the data files turned into the
// numbers the map structures and the clients use.
#include "r_data.h"

#include "tables.h"
#include "version.h"

REGISTER_VERSION(r_data_cpp);

// Placeholder until the registries exist: only the angle tables are built.
void R_Init()
{
    R_InitTables();
}
