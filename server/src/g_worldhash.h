// A hash of the simulated world's state, to show that runs from the same start stay alike tic
// by tic: the tests' determinism checks and the journal's replay compare it.
#pragma once

#include <cstdint>
#include <span>

// FNV-1a over the values in the order they are added.
class WorldHash
{
public:
    void Add(int64_t value)
    {
        for (int i = 0; i < 8; ++i)
        {
            m_Hash ^= uint8_t(value >> (8 * i));
            m_Hash *= 0x100000001B3ull;
        }
    }
    void AddBytes(std::span<const uint8_t> bytes)
    {
        for (const uint8_t byte : bytes)
        {
            m_Hash ^= byte;
            m_Hash *= 0x100000001B3ull;
        }
    }
    uint64_t Value() const { return m_Hash; }

private:
    uint64_t m_Hash = 0xCBF29CE484222325ull;
};

// Every actor in thinker order (without network identifiers) with a monster's walk and
// countdowns, the random indices, the players' views, weapons, health, armour, scores and what
// they carry, the sectors' heights and light, the team scores and the level time.
uint64_t WH_HashWorld();
