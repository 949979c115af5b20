// MD5 message digests (RFC 1321): the digests of data files announced to clients and the
// hashes of connection digests and remote-console logins.
#include "md5.h"

#include "version.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>

REGISTER_VERSION(md5_cpp);

namespace
{
// T[i] = floor(2^32 * |sin(i + 1)|).
constexpr uint32_t T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts of the four steps of each round, per round.
constexpr int Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr size_t BLOCK_SIZE = 64;
constexpr size_t FILE_CHUNK = 8192;

uint32_t LoadLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLittle32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Round r mixes with its auxiliary function and takes message words in its own order.
template <int R> uint32_t Mix(uint32_t b, uint32_t c, uint32_t d)
{
    if constexpr (R == 0)
        return (b & c) | (~b & d);
    else if constexpr (R == 1)
        return (b & d) | (c & ~d);
    else if constexpr (R == 2)
        return b ^ c ^ d;
    else
        return c ^ (b | ~d);
}

template <int R> constexpr int WordIndex(int i)
{
    if constexpr (R == 0)
        return i;
    else if constexpr (R == 1)
        return (5 * i + 1) % 16;
    else if constexpr (R == 2)
        return (3 * i + 5) % 16;
    else
        return (7 * i) % 16;
}

// The 16 operations of one round; after each, the four registers turn one place. Unrolled so
// word indices and rotations become constants (about 1.5 times faster).
template <int R> void Round(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x)
{
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
    {
        const uint32_t sum = a + Mix<R>(b, c, d) + x[WordIndex<R>(i)] + T[16 * R + i];
        const uint32_t next = b + std::rotl(sum, Shift[R][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
}

void ProcessBlock(std::array<uint32_t, 4>& state, const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLittle32(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    Round<0>(a, b, c, d, x);
    Round<1>(a, b, c, d, x);
    Round<2>(a, b, c, d, x);
    Round<3>(a, b, c, d, x);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
} // namespace

void MD5_Update(MD5Context& context, std::span<const uint8_t> data)
{
    const size_t used = context.length % BLOCK_SIZE;
    context.length += data.size();

    if (used > 0)
    {
        const size_t take = std::min(BLOCK_SIZE - used, data.size());
        std::copy_n(data.begin(), take, context.pending.begin() + used);
        data = data.subspan(take);
        if (used + take < BLOCK_SIZE) return;
        ProcessBlock(context.state, context.pending.data());
    }
    // Whole blocks straight from the caller's buffer: no copy for large inputs.
    for (; data.size() >= BLOCK_SIZE; data = data.subspan(BLOCK_SIZE))
        ProcessBlock(context.state, data.data());
    std::copy(data.begin(), data.end(), context.pending.begin());
}

MD5Digest MD5_Final(MD5Context& context)
{
    // A 1 bit, zeros up to 56 bytes into a block, then the message length in bits.
    const uint64_t bits = context.length * 8;
    const size_t used = context.length % BLOCK_SIZE;
    const size_t padding = (used < 56 ? 56 : 120) - used;

    uint8_t tail[BLOCK_SIZE + 8] = {0x80};
    for (int i = 0; i < 8; ++i)
        tail[padding + i] = uint8_t(bits >> (8 * i));
    MD5_Update(context, std::span(tail, padding + 8));

    MD5Digest digest;
    for (int i = 0; i < 4; ++i)
        StoreLittle32(digest.data() + 4 * i, context.state[i]);
    return digest;
}

MD5Digest MD5_Sum(std::span<const uint8_t> data)
{
    MD5Context context;
    MD5_Update(context, data);
    return MD5_Final(context);
}

std::string MD5_Hex(const MD5Digest& digest)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * digest.size());
    for (uint8_t byte : digest)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string MD5_HexOfText(std::string_view text)
{
    return MD5_Hex(MD5_Sum(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

std::optional<MD5Digest> MD5_File(const std::string& path)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;

    MD5Context context;
    uint8_t chunk[FILE_CHUNK];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        MD5_Update(context, std::span(chunk, got));
    if (std::ferror(file.get())) return std::nullopt;
    return MD5_Final(context);
}
