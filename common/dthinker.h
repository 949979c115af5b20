// Thinkers: the objects given one call per game tic, in a fixed order.
#pragma once

#include "dobject.h"

class DThinker : public DObject
{
public:
    // The exit handler that destroys every thinker.
    static void ShutdownAll();
};
