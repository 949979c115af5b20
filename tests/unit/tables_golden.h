// The golden checksums of the angle tables: the same on every compiler the project builds
// with, because the simulation depends on every entry.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t SLOPETOANGLE_CHECKSUM = 0x56213612f87a0f4aull;
constexpr uint64_t FINETANGENT_CHECKSUM = 0xaa8a99214737dcb3ull;
constexpr uint64_t FINESINE_CHECKSUM = 0x28b9606a7af601b0ull;

// FNV-1a over the values' bytes, low byte first.
template <typename T, size_t N> uint64_t TableChecksum(const T (&table)[N])
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const T value : table)
        for (int shift = 0; shift < 32; shift += 8)
            hash = (hash ^ ((static_cast<uint32_t>(value) >> shift) & 0xFF)) * 0x100000001b3ull;
    return hash;
}
