// The zone: one large region with its own allocator for memory whose lifetime follows the
// game (run, level, purgeable cache) rather than the call structure.
#pragma once

#include <cstddef>

// Purge tags: how long a block lives.
constexpr int PU_STATIC = 1;       // until freed explicitly
constexpr int PU_LEVEL = 50;       // until the level ends
constexpr int PU_LEVSPEC = 51;     // thinkers, freed with the level
constexpr int PU_PURGELEVEL = 100; // every tag at or above this is purgeable
constexpr int PU_CACHE = 101;      // cached lumps, purged when space is needed

// A free remainder larger than this is split off as a block of its own.
constexpr int MINFRAGMENT = 64;
// The mark of a block in use.
constexpr int ZONEID = 1919505;

// Every block starts with this header; the caller's memory follows it. Its alignment keeps
// the caller's memory aligned for any type.
struct alignas(alignof(std::max_align_t)) memblock_t
{
    int size; // bytes of the block, this header included
    int tag;
    int id;      // ZONEID in use, 0 when free
    void** user; // 0 free, 2 in use without owner, above 256 the owner's pointer
    memblock_t* next;
    memblock_t* prev;
};

constexpr int ZONE_ALIGNMENT = alignof(std::max_align_t);
constexpr int ZONE_BLOCK_HEADER = sizeof(memblock_t);

// Obtains the region on the first call; every call resets the zone to one free block.
void Z_InitZone();
// user, when given, is the address of a pointer that receives the memory and is cleared when
// the block is freed or purged.
void* Z_Malloc(size_t size, int tag, void* user);
void Z_Free(void* address);
void Z_FreeTags(int lowTag, int highTag);
void Z_ChangeTag(void* address, int tag);
void Z_CheckHeap();
void Z_DumpHeap(int lowTag, int highTag);

// Block sizes include their headers; the purgeable run is the mem command's figure.
struct ZoneStats
{
    unsigned blocks;
    unsigned purgeableCount, purgeableBytes, purgeableRun;
    unsigned lockedCount, lockedBytes, largestLocked;
    unsigned freeCount, freeBytes, largestFree;
};
ZoneStats Z_ZoneStats();

// Region acquisition, separate so its fallback can be driven with a failing allocator.
using ZoneRegionAllocator = void* (*)(size_t bytes);
struct ZoneRegion
{
    void* memory;
    size_t size;
};
// The "-heapsize" value in megabytes; the default when absent or unusable.
double Z_HeapSizeMegabytes(const char* value);
// Tries megabytes (1 to 2047, as Z_HeapSizeMegabytes gives), then 1 MiB less each time while
// the size that failed exceeded 2 MiB - 1.
ZoneRegion Z_ObtainRegion(double megabytes, ZoneRegionAllocator allocate);
