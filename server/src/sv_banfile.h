// The ban file and the texts of bans: one ban a line (address[/bits], when it ends, the reason),
// read with malformed lines reported and skipped, and written atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int ADDRESS_BITS = 32;
constexpr size_t MAX_BAN_REASON = 200;

// The addresses whose first bits equal network's.
struct BanRange
{
    uint32_t network; // in host order, the bits past the mask cleared
    int bits;
};

struct BanEntry
{
    BanRange range;
    int64_t ends; // seconds since the epoch; 0 for never
    std::string reason;
};

// The range of the address (in host order) that shares its first bits (clamped to 0..32).
BanRange SV_RangeOf(uint32_t ip, int bits);
bool SV_RangeCovers(const BanRange& range, uint32_t ip);
bool SV_SameRange(const BanRange& a, const BanRange& b);
// A dotted IPv4 address, optionally followed by '/' and 0 to 32 bits.
std::optional<BanRange> SV_ParseBanRange(const std::string& text);
// "a.b.c.d" for one address, "a.b.c.d/bits" for a wider range.
std::string SV_BanRangeText(const BanRange& range);
// One line of plain text, trimmed and cut to MAX_BAN_REASON: control characters would break
// the file's lines or forge a client's.
std::string SV_CleanBanReason(std::string text);

struct BanFile
{
    bool exists;
    bool unreadable;            // it exists but could not be read, and must not be overwritten
    std::vector<BanEntry> bans; // in file order, expired ones too
};
// Reads the file at the path, printing every malformed line and why a file could not be read.
BanFile SV_ReadBanFile(const std::string& path);
// 0, or the system error that left the old file in place.
int SV_WriteBanFile(const std::string& path, const std::vector<BanEntry>& bans);
