// The zone allocator: first-fit search from a rover, immediate merging of free neighbours,
// purging of cache blocks on demand, and the heap check, dump and statistics.
#include "z_zone.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "c_dispatch.h"
#include "c_output.h"
#include "i_error.h"
#include "i_exit.h"
#include "m_argv.h"
#include "version.h"

// Carves one region of system memory into a gapless chain of blocks, each a header followed by the
// caller's memory. Z_InitZone has to run before the first Z_Malloc, because a request without a
// zone is fatal. Z_Malloc rounds the size, has FindSpace find or make a large enough free block,
// splits off the excess and stores the memory's address through the owner pointer. Z_Free nulls
// that pointer and merges the block with free neighbours, so two free blocks never touch, a rule
// the search and Z_FreeTags rely on. The check, dump and statistics walk the same chain without
// changing it.
REGISTER_VERSION(z_zone_cpp);

namespace
{
constexpr double DEFAULT_HEAP_MEGABYTES = 32;
constexpr double MIN_HEAP_MEGABYTES = 1;
constexpr double MAX_HEAP_MEGABYTES = 2047;
constexpr size_t MEBIBYTE = 1048576;
// A failed attempt at or below this size is the last one.
constexpr size_t LAST_ATTEMPT_LIMIT = 2097151;

// User values up to this are markers, not owners.
constexpr uintptr_t LAST_USER_MARKER = 256;
// Not null, so the block doesn't count as free, and not above LAST_USER_MARKER, so Z_Free never
// writes through it.
constexpr uintptr_t IN_USE_WITHOUT_OWNER = 2;

// Lies at the very start of the region; the first block follows ZONE_HEADER bytes later.
struct memzone_t
{
    int size;
    // Never describes memory of its own; it closes the circular list.
    memblock_t blocklist;
    // Where the next search starts: the block after the last one handed out, which may be the list
    // head. It must always point at a live header, so Absorb moves it when its block disappears.
    memblock_t* rover;
};

constexpr size_t ZONE_HEADER = sizeof(memzone_t);
static_assert(ZONE_HEADER % ZONE_ALIGNMENT == 0, "blocks after the zone header stay aligned");
static_assert(ZONE_BLOCK_HEADER % ZONE_ALIGNMENT == 0, "caller memory stays aligned");
static_assert(MINFRAGMENT >= ZONE_BLOCK_HEADER, "a split-off remainder holds its header");

// Null until a region is obtained and again after FreeZoneRegion; Z_InitZone uses this to choose
// between obtaining memory and reusing it.
unsigned char* Region = nullptr;
int RegionSize = 0;
memzone_t* Zone = nullptr;

// Single bits, so one block can report several faults: a bad back link together with two free
// blocks gives 2 | 4 = 6.
enum HeapFault : unsigned
{
    FAULT_NOT_TOUCHING = 1,
    FAULT_BACK_LINK = 2,
    FAULT_TWO_FREE = 4,
};

struct HeapFaultText
{
    HeapFault fault;
    const char* text;
};

constexpr HeapFaultText HEAP_FAULT_TEXTS[] = {
    {FAULT_NOT_TOUCHING, "block size does not touch the next block"},
    {FAULT_BACK_LINK, "next block doesn't have proper back link"},
    {FAULT_TWO_FREE, "two consecutive free blocks"},
};

// A null user is the only mark of a free block; tag and id play no part in it.
bool IsFree(const memblock_t* block)
{
    return block->user == nullptr;
}

bool HasOwner(const memblock_t* block)
{
    return reinterpret_cast<uintptr_t>(block->user) > LAST_USER_MARKER;
}

bool IsPurgeable(const memblock_t* block)
{
    return !IsFree(block) && block->tag >= PU_PURGELEVEL;
}

memblock_t* Head()
{
    return &Zone->blocklist;
}

void* MemoryOf(memblock_t* block)
{
    return reinterpret_cast<unsigned char*>(block) + ZONE_BLOCK_HEADER;
}

uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// The block whose memory starts at address, when address could be one at all: its header
// must lie aligned and wholly inside the block area, so nothing outside the zone is read.
memblock_t* HeaderInsideZone(const void* address)
{
    if (Zone == nullptr) return nullptr;
    const uintptr_t memory = Address(address);
    const uintptr_t first = Address(Region) + ZONE_HEADER + ZONE_BLOCK_HEADER;
    const uintptr_t end = Address(Region) + RegionSize;
    // Memory equal to end is accepted because the header in front of it still lies wholly inside
    // the region.
    if (memory < first || memory > end || memory % ZONE_ALIGNMENT != 0) return nullptr;
    return reinterpret_cast<memblock_t*>(memory - ZONE_BLOCK_HEADER);
}

// Z_Free zeroes the id, so freeing the same pointer again right away finds no block here and ends
// in the fatal error.
memblock_t* BlockInUse(const void* address)
{
    memblock_t* block = HeaderInsideZone(address);
    return block != nullptr && block->id == ZONEID ? block : nullptr;
}

// Whether the block ends where its next block starts (the region's end for the last one)
// and that next block lies inside the region, so its link may be followed.
bool TouchesNext(const memblock_t* block)
{
    const uintptr_t regionEnd = Address(Region) + RegionSize;
    // A walk must move forward, or it could run in circles.
    if (block->size <= 0) return false;
    const uintptr_t end = Address(block) + block->size;
    if (block->next == Head()) return end == regionEnd;
    // The next header has to fit before the region's end as well, since callers go on to read its
    // fields.
    return end == Address(block->next) && end + ZONE_BLOCK_HEADER <= regionEnd;
}

unsigned BlockFaults(const memblock_t* block)
{
    // Returned alone: with a wrong size or link, next may not point at a header, so the other two
    // tests must not read it.
    if (!TouchesNext(block)) return FAULT_NOT_TOUCHING;
    unsigned faults = 0;
    if (block->next->prev != block) faults |= FAULT_BACK_LINK;
    // The list head has a non-null user, so a free last block is not reported as a pair with it.
    if (IsFree(block) && IsFree(block->next)) faults |= FAULT_TWO_FREE;
    return faults;
}

// Visits the blocks in address order; stops after a block whose next link is broken.
template <typename Visit> void WalkBlocks(Visit&& visit)
{
    if (Zone == nullptr) return;
    for (memblock_t* block = Head()->next; block != Head(); block = block->next)
    {
        visit(block);
        if (!TouchesNext(block)) return;
    }
}

[[noreturn]] void AllocationFailed(long long bytes)
{
    I_RaiseFatal("Z_Malloc: failed on allocation of %lld bytes", bytes);
}

// The block size for a request, header included; a request larger than the zone is refused
// before rounding, so the size can never wrap around.
int RoundedBlockSize(size_t size)
{
    if (Zone == nullptr || size > static_cast<size_t>(RegionSize))
        AllocationFailed(static_cast<long long>(size));
    const size_t rounded = (size + ZONE_ALIGNMENT - 1) / ZONE_ALIGNMENT * ZONE_ALIGNMENT;
    // Fits an int: the largest region is 2047 * 1048576 = 2146435072 bytes, which leaves 1048575
    // below INT_MAX for rounding and header.
    return static_cast<int>(rounded + ZONE_BLOCK_HEADER);
}

// Appends other (the next block of into) to into.
void Absorb(memblock_t* into, memblock_t* other)
{
    into->size += other->size;
    into->next = other->next;
    into->next->prev = into;
    // Otherwise the rover would point at a stale header in the middle of the merged block.
    if (Zone->rover == other) Zone->rover = into;
}

// First fit from the rover, purging the purgeable blocks the search passes.
memblock_t* FindSpace(int rounded)
{
    memblock_t* base = Zone->rover;
    // Starting one block earlier includes free space just before the rover. The block before that
    // cannot be free too, so start is a block in use or the head and no merge during the search
    // can swallow it.
    if (IsFree(base->prev)) base = base->prev;
    memblock_t* const start = base->prev;
    memblock_t* candidate = base;
    do
    {
        if (candidate == start) AllocationFailed(rounded);
        if (IsFree(candidate))
            candidate = candidate->next;
        else if (candidate->tag < PU_PURGELEVEL)
            base = candidate = candidate->next;
        else
        {
            // Freeing may merge the candidate into base; re-find base from its neighbour.
            memblock_t* const before = base->prev;
            Z_Free(MemoryOf(candidate));
            base = before->next;
            candidate = base->next;
        }
    } while (!IsFree(base) || base->size < rounded);
    return base;
}

void SplitRemainder(memblock_t* base, int rounded)
{
    const int remainder = base->size - rounded;
    // A remainder this small stays with the block as slack, so a block can be larger than the
    // rounded request.
    if (remainder <= MINFRAGMENT) return;
    auto* rest = new (reinterpret_cast<unsigned char*>(base) + rounded)
        memblock_t{remainder, 0, 0, nullptr, base->next, base};
    rest->next->prev = rest;
    base->next = rest;
    base->size = rounded;
}

// The owner slot must stay valid as long as the block lives, because Z_Free and a zone reset write
// null to it.
void ClaimBlock(memblock_t* block, int tag, void* user)
{
    if (user != nullptr)
    {
        block->user = static_cast<void**>(user);
        *block->user = MemoryOf(block);
    }
    else
        block->user = reinterpret_cast<void**>(IN_USE_WITHOUT_OWNER);
    block->tag = tag;
    block->id = ZONEID;
}

// Drops every block without telling owners, which is why Z_InitZone calls ClearOwners first. The
// head gets the zone's own address as its user, so it never looks free and Z_Free cannot merge
// across it.
void ResetZone()
{
    Zone = new (Region) memzone_t{};
    Zone->size = RegionSize;
    memblock_t* head = Head();
    auto* all = new (Region + ZONE_HEADER)
        memblock_t{RegionSize - static_cast<int>(ZONE_HEADER), 0, 0, nullptr, head, head};
    *head = memblock_t{0, PU_STATIC, 0, reinterpret_cast<void**>(Zone), all, all};
    Zone->rover = all;
}

void FreeZoneRegion()
{
    std::free(Region);
    Region = nullptr;
    RegionSize = 0;
    Zone = nullptr;
}

// Must stay paired with the std::free in FreeZoneRegion.
void* SystemAllocate(size_t bytes)
{
    return std::malloc(bytes);
}

void ObtainZoneRegion()
{
    const double megabytes = Z_HeapSizeMegabytes(Args.CheckValue("-heapsize"));
    const ZoneRegion region = Z_ObtainRegion(megabytes, SystemAllocate);
    Region = static_cast<unsigned char*>(region.memory);
    RegionSize = static_cast<int>(region.size);
    I_AddExitHandler(FreeZoneRegion);
}

void AddPurgeable(ZoneStats& stats, unsigned size, bool& adding)
{
    ++stats.purgeableCount;
    stats.purgeableBytes += size;
    if (adding)
        stats.purgeableRun += size;
    else if (size > stats.purgeableRun)
    {
        stats.purgeableRun = size;
        adding = true;
    }
}

void AddLocked(ZoneStats& stats, unsigned size)
{
    ++stats.lockedCount;
    stats.lockedBytes += size;
    stats.largestLocked = std::max(stats.largestLocked, size);
}

void AddFree(ZoneStats& stats, unsigned size)
{
    ++stats.freeCount;
    stats.freeBytes += size;
    stats.largestFree = std::max(stats.largestFree, size);
}

void PrintBlockFaults(unsigned faults)
{
    for (const HeapFaultText& entry : HEAP_FAULT_TEXTS)
        if (faults & entry.fault) C_Print(PRINT_NORMAL, "ERROR: %s\n", entry.text);
}

// Text without leading digits gives 0; values beyond the int range are clamped rather than cut
// off.
int ParseTagArgument(const char* text)
{
    return static_cast<int>(std::clamp<long>(strtol(text, nullptr, 10), INT_MIN, INT_MAX));
}
// A reset frees every block, so every owner must read null afterwards, as Z_Free would leave
// it; otherwise caches and level arrays would keep pointers into the new zone.
void ClearOwners()
{
    WalkBlocks(
        [](memblock_t* block)
        {
            if (block->id == ZONEID && HasOwner(block)) *block->user = nullptr;
        });
}
} // namespace

// A null value means the option is absent and gives the default. The whole text must be a number:
// "1.5" is accepted, while "64MB" is ignored with a message.
double Z_HeapSizeMegabytes(const char* value)
{
    if (value == nullptr) return DEFAULT_HEAP_MEGABYTES;
    char* end = nullptr;
    const double megabytes = strtod(value, &end);
    // The finite test is needed for "nan", which strtod accepts and which would pass both range
    // comparisons.
    if (end == value || *end != '\0' || !std::isfinite(megabytes) ||
        megabytes < MIN_HEAP_MEGABYTES || megabytes > MAX_HEAP_MEGABYTES)
    {
        C_Print(PRINT_NORMAL, "Ignoring -heapsize %s: expected megabytes from 1 to 2047\n", value);
        return DEFAULT_HEAP_MEGABYTES;
    }
    return megabytes;
}

// Each refusal lowers the request by one mebibyte. From 32 megabytes the attempts run down to
// 2097152 bytes, still above the limit, and then 1048576, where a failure is fatal. Stopping there
// also keeps the unsigned subtraction from passing zero.
ZoneRegion Z_ObtainRegion(double megabytes, ZoneRegionAllocator allocate)
{
    size_t bytes = static_cast<size_t>(megabytes * MEBIBYTE);
    for (;;)
    {
        if (void* memory = allocate(bytes)) return {memory, bytes};
        if (bytes <= LAST_ATTEMPT_LIMIT)
            I_RaiseFatal("Could not malloc %ld bytes", static_cast<long>(bytes));
        bytes -= MEBIBYTE;
    }
}

void Z_InitZone()
{
    if (Region == nullptr)
        ObtainZoneRegion();
    else
        ClearOwners();
    ResetZone();
}

// Any call may purge cache blocks, so pointers to purgeable memory have to be read again from
// their owners afterwards. The memory is not cleared.
void* Z_Malloc(size_t size, int tag, void* user)
{
    const int rounded = RoundedBlockSize(size);
    // A later search may free a purgeable block at any time, and the nulled owner pointer is the
    // only sign of it.
    if (user == nullptr && tag >= PU_PURGELEVEL)
        I_RaiseFatal("Z_Malloc: an owner is required for purgable blocks");
    memblock_t* base = FindSpace(rounded);
    SplitRemainder(base, rounded);
    ClaimBlock(base, tag, user);
    Zone->rover = base->next;
    return MemoryOf(base);
}

// Null is not accepted: it fails the header check and is fatal like any other foreign pointer.
void Z_Free(void* address)
{
    memblock_t* block = BlockInUse(address);
    if (block == nullptr) I_RaiseFatal("Z_Free: freed a pointer without ZONEID");
    if (HasOwner(block)) *block->user = nullptr;
    block->user = nullptr;
    block->tag = 0;
    block->id = 0;
    // Merging backwards first moves block to the surviving header, so the forward merge below
    // joins all three pieces into one.
    if (IsFree(block->prev))
    {
        memblock_t* const previous = block->prev;
        Absorb(previous, block);
        block = previous;
    }
    if (IsFree(block->next)) Absorb(block, block->next);
}

// Both bounds are inclusive, and owned blocks have their pointers nulled by Z_Free.
void Z_FreeTags(int lowTag, int highTag)
{
    if (Zone == nullptr) return;
    memblock_t* next = nullptr;
    for (memblock_t* block = Head()->next; block != Head(); block = next)
    {
        // A free next block would be merged away by the free below; step over it now.
        next = block->next;
        // One step is enough, as the block after a free one is in use or is the head.
        if (IsFree(next)) next = next->next;
        if (!IsFree(block) && block->tag >= lowTag && block->tag <= highTag)
            Z_Free(MemoryOf(block));
    }
}

// Applies the owner rule of Z_Malloc, so a block allocated without an owner cannot become
// purgeable later.
void Z_ChangeTag(void* address, int tag)
{
    memblock_t* block = BlockInUse(address);
    if (block == nullptr) I_RaiseRecoverable("Z_ChangeTag: freed a pointer without ZONEID");
    if (tag >= PU_PURGELEVEL && !HasOwner(block))
        I_RaiseRecoverable("Z_ChangeTag: an owner is required for purgable blocks");
    block->tag = tag;
}

void Z_CheckHeap()
{
    WalkBlocks(
        [](const memblock_t* block)
        {
            const unsigned faults = BlockFaults(block);
            for (const HeapFaultText& entry : HEAP_FAULT_TEXTS)
                if (faults & entry.fault) I_RaiseRecoverable("Z_CheckHeap: %s\n", entry.text);
        });
}

// Faults are printed for blocks outside the tag range too, and the walk ends after a block whose
// next link is broken.
void Z_DumpHeap(int lowTag, int highTag)
{
    C_Print(PRINT_NORMAL, "zone size: %i  location: %p\n", RegionSize, static_cast<void*>(Region));
    C_Print(PRINT_NORMAL, "tag range: %i to %i\n", lowTag, highTag);
    WalkBlocks(
        [lowTag, highTag](const memblock_t* block)
        {
            if (block->tag >= lowTag && block->tag <= highTag)
                C_Print(PRINT_NORMAL, "block:%p    size:%7i    user:%p    tag:%3i\n",
                        static_cast<const void*>(block), block->size,
                        static_cast<void*>(block->user), block->tag);
            PrintBlockFaults(BlockFaults(block));
        });
}

// Sizes include the block headers, and each visited block counts as exactly one of purgeable,
// locked or free.
ZoneStats Z_ZoneStats()
{
    ZoneStats stats{};
    bool adding = false;
    WalkBlocks(
        [&stats, &adding](const memblock_t* block)
        {
            ++stats.blocks;
            const unsigned size = static_cast<unsigned>(block->size);
            if (IsPurgeable(block))
                AddPurgeable(stats, size, adding);
            else
            {
                // A free or locked block ends the current purgeable run.
                adding = false;
                if (IsFree(block))
                    AddFree(stats, size);
                else
                    AddLocked(stats, size);
            }
        });
    return stats;
}

BEGIN_COMMAND(mem)
{
    const ZoneStats s = Z_ZoneStats();
    const unsigned largestUsed = std::max(s.largestLocked, s.purgeableRun);
    // Free and purgeable space are compared separately; a free block beside a purgeable run is not
    // added to it.
    const unsigned largestReclaimable = std::max(s.largestFree, s.purgeableRun);
    C_Print(PRINT_NORMAL, "%u blocks:\n", s.blocks);
    C_Print(PRINT_NORMAL, "%5u used      (%u, %u)\n", s.purgeableCount + s.lockedCount,
            s.purgeableBytes + s.lockedBytes, largestUsed);
    C_Print(PRINT_NORMAL, " %5u purgable (%u, %u)\n", s.purgeableCount, s.purgeableBytes,
            s.purgeableRun);
    C_Print(PRINT_NORMAL, " %5u locked   (%u, %u)\n", s.lockedCount, s.lockedBytes,
            s.largestLocked);
    C_Print(PRINT_NORMAL, "%5u unused    (%u, %u)\n", s.freeCount, s.freeBytes, s.largestFree);
    C_Print(PRINT_NORMAL, "%5u p-free    (%u, %u)\n", s.freeCount + s.purgeableCount,
            s.freeBytes + s.purgeableBytes, largestReclaimable);
}

// With one argument only the lower bound changes; the upper one stays PU_CACHE.
BEGIN_COMMAND(dumpheap)
{
    const int lowTag = argc >= 2 ? ParseTagArgument(argv[1]) : PU_STATIC;
    const int highTag = argc >= 3 ? ParseTagArgument(argv[2]) : PU_CACHE;
    Z_DumpHeap(lowTag, highTag);
}
