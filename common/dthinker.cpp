// Thinkers: the objects given one call per game tic, in a fixed order.
#include "dthinker.h"

#include "version.h"

REGISTER_VERSION(dthinker_cpp);

// Placeholder until the thinker list exists: there are no thinkers to destroy yet.
void DThinker::ShutdownAll() {}
