// Unit tests of the MD5 digests: the RFC 1321 test suite, block and padding edges, incremental
// input and streamed files.
#include "md5.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct KnownDigest
{
    size_t size;
    const char* hex;
};

// Bytes i % 251: the period is prime, so no two 64-byte blocks are alike.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i % 251);
    return bytes;
}

std::span<const uint8_t> BytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const char* const RfcSuite[][2] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"1234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

// Pattern(size) as md5sum digests it: lengths either side of the 56-byte padding limit and
// of a whole block.
const KnownDigest PaddingEdges[] = {
    {55, "6912EE65FFF2D9F9CE2508CDDF8BCDA0"}, {56, "51FDD1ACDA72405DFDFA03FCB85896D7"},
    {63, "48A6295221902E8E0938F773A7185E72"}, {64, "B2D3F56BC197FD985D5965079B5E7148"},
    {65, "8BD7053801C768420FAF816FADBA971C"},
};

// Files one byte either side of the 8192-byte read chunk.
const KnownDigest FileSizes[] = {
    {8191, "7F2EC389F48EDF255A5841B7AA2506C4"},
    {8192, "5756928D3FEB9C830C61F92B56416D95"},
    {8193, "D70940B0F2D0A8AC92655D222CE0ECD5"},
};

MD5Digest SumInTwoPieces(std::span<const uint8_t> data, size_t split)
{
    MD5Context context;
    MD5_Update(context, data.first(split));
    MD5_Update(context, data.subspan(split));
    return MD5_Final(context);
}

MD5Digest SumByteByByte(std::span<const uint8_t> data)
{
    MD5Context context;
    for (size_t i = 0; i < data.size(); ++i)
        MD5_Update(context, data.subspan(i, 1));
    return MD5_Final(context);
}

void ExpectIncrementalMatchesOneShot(std::span<const uint8_t> data)
{
    const MD5Digest whole = MD5_Sum(data);
    for (size_t split = 0; split <= data.size(); ++split)
        ASSERT_EQ(SumInTwoPieces(data, split), whole)
            << "size " << data.size() << " split " << split;
    EXPECT_EQ(SumByteByByte(data), whole) << "size " << data.size();
}
} // namespace

TEST(MD5, RfcTestSuite)
{
    for (const auto& [text, hex] : RfcSuite)
        EXPECT_EQ(MD5_HexOfText(text), hex) << '"' << text << '"';
}

TEST(MD5, PaddingEdges)
{
    for (const auto& [size, hex] : PaddingEdges)
        EXPECT_EQ(MD5_Hex(MD5_Sum(Pattern(size))), hex) << "size " << size;
}

TEST(MD5, IncrementalInputMatchesOneShot)
{
    for (const auto& [text, hex] : RfcSuite)
        ExpectIncrementalMatchesOneShot(BytesOf(text));
    for (const auto& edge : PaddingEdges)
        ExpectIncrementalMatchesOneShot(Pattern(edge.size));
    // Long enough that whole blocks pass straight through between partial ones.
    ExpectIncrementalMatchesOneShot(Pattern(200));
}

TEST(MD5File, StreamedFileMatchesBytesInMemory)
{
    const TempDir dir;
    for (const auto& [size, hex] : FileSizes)
    {
        const std::vector<uint8_t> bytes = Pattern(size);
        dir.Write("data.wad", std::string(bytes.begin(), bytes.end()));
        const std::optional<MD5Digest> digest = MD5_File(dir.File("data.wad"));
        ASSERT_TRUE(digest.has_value()) << "size " << size;
        EXPECT_EQ(*digest, MD5_Sum(bytes)) << "size " << size;
        EXPECT_EQ(MD5_Hex(*digest), hex) << "size " << size;
    }
}

TEST(MD5File, UnopenableOrUnreadableFileFails)
{
    const TempDir dir;
    EXPECT_FALSE(MD5_File(dir.File("missing.wad")).has_value());
    // A directory opens for reading but every read fails.
    EXPECT_FALSE(MD5_File(dir.Path()).has_value());
}
