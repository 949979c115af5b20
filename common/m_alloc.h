// Wrappers of the system heap for memory outside the zone: they never return an empty
// result, running out of memory is a fatal error instead.
#pragma once

#include <cstddef>

void* M_Malloc(size_t size);
void* M_Calloc(size_t count, size_t size);
// A size of 0 keeps a block of its own rather than freeing the old one.
void* M_Realloc(void* address, size_t size);
