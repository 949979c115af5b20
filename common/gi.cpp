// Game information: the properties of the identified game data set.
#include "gi.h"

#include "version.h"

REGISTER_VERSION(gi_cpp);

gameinfo_t gameinfo = {0};
