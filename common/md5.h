// MD5 message digests (RFC 1321): the digests of data files announced to clients and the
// hashes of connection digests and remote-console logins.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using MD5Digest = std::array<uint8_t, 16>;

// An incremental digest; a new context is ready for MD5_Update.
struct MD5Context
{
    std::array<uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint64_t length = 0;                  // bytes taken in so far
    std::array<uint8_t, 64> pending = {}; // the first length % 64 bytes form an unfinished block
};

void MD5_Update(MD5Context& context, std::span<const uint8_t> data);
// Pads and completes the digest; the context must not be updated afterwards.
MD5Digest MD5_Final(MD5Context& context);

MD5Digest MD5_Sum(std::span<const uint8_t> data);

// 32 upper-case hexadecimal digits, the form every user of a digest exchanges.
std::string MD5_Hex(const MD5Digest& digest);
std::string MD5_HexOfText(std::string_view text);

// Streams the file in 8192-byte blocks; empty when it cannot be opened or read to its end.
std::optional<MD5Digest> MD5_File(const std::string& path);
