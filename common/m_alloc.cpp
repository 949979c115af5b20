// System heap wrappers that turn an exhausted heap into the fatal error of the request.
#include "m_alloc.h"

#include <cstdint>
#include <cstdlib>

#include "i_error.h"
#include "version.h"

REGISTER_VERSION(m_alloc_cpp);

namespace
{
// Empty requests still get a block, so a null result always means the heap is exhausted.
size_t AtLeastOne(size_t size)
{
    return size == 0 ? 1 : size;
}

// The byte count shown for a calloc request whose product does not fit.
size_t SaturatedProduct(size_t count, size_t size)
{
    size_t product = 0;
    return __builtin_mul_overflow(count, size, &product) ? SIZE_MAX : product;
}
} // namespace

void* M_Malloc(size_t size)
{
    void* memory = std::malloc(AtLeastOne(size));
    if (memory == nullptr) I_RaiseFatal("Could not malloc %zu bytes", size);
    return memory;
}

void* M_Calloc(size_t count, size_t size)
{
    void* memory = std::calloc(AtLeastOne(count), AtLeastOne(size));
    if (memory == nullptr)
        I_RaiseFatal("Could not calloc %zu bytes", SaturatedProduct(count, size));
    return memory;
}

void* M_Realloc(void* address, size_t size)
{
    void* memory = std::realloc(address, AtLeastOne(size));
    if (memory == nullptr) I_RaiseFatal("Could not realloc %zu bytes", size);
    return memory;
}
