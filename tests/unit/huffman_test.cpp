// Unit tests of the adaptive Huffman coder: reference vectors, the peer's tree and decoder,
// hostile input, in-place and message-buffer compression, and table switching between two ends.
#include "huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Takes two digits at a time, so an odd digit at the end is dropped and an empty string gives no
// bytes.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes)
    {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

struct CountStep
{
    const char* patternHex;
    int repeats;
};

// Each step reaches the codec in a single call. That matters once the total passes the limit: the
// halving follows the whole block, so the same bytes counted in smaller pieces can leave other
// frequencies.
void ApplyCounts(HuffmanCodec& codec, const std::vector<CountStep>& counts)
{
    for (const CountStep& step : counts)
    {
        const Bytes pattern = FromHex(step.patternHex);
        Bytes data;
        for (int i = 0; i < step.repeats; ++i)
            data.insert(data.end(), pattern.begin(), pattern.end());
        HuffmanCodec_Count(codec, data.data(), data.size());
    }
}

// An empty list gives the fresh table, in which each of the 256 byte values has a count of 1 and
// so an eight-bit code.
HuffmanCodec MakeCodec(const std::vector<CountStep>& counts)
{
    HuffmanCodec codec;
    HuffmanCodec_Init(codec);
    ApplyCounts(codec, counts);
    return codec;
}

// Encodes into a buffer of exactly the given room, so a write past it is caught.
bool Encode(HuffmanCodec& codec, const Bytes& input, size_t room, Bytes& coded)
{
    coded.assign(room, 0);
    // Carries the room in and the number of bytes written out. After a refusal coded keeps its
    // full room, so callers must look at the result before they use it.
    size_t size = room;
    if (!HuffmanCodec_Encode(codec, input.data(), input.size(), coded.data(), size)) return false;
    coded.resize(size);
    return true;
}

// Same contract as Encode. Decoding has no stored output length to go by, so room is what bounds
// it, and running out of room is a failure, not a shortened result.
bool Decode(HuffmanCodec& codec, const Bytes& input, size_t room, Bytes& decoded)
{
    decoded.assign(room, 0);
    size_t size = room;
    if (!HuffmanCodec_Decode(codec, input.data(), input.size(), decoded.data(), size)) return false;
    decoded.resize(size);
    return true;
}

// Room for coded data somewhat larger than its input plus the free space the coder insists on:
// 1400 bytes get 1400 + 87 + 67 = 1554. A refusal for lack of room looks just like one for an
// input the table cannot code, so tests that expect success need this slack.
size_t EncodeRoom(size_t n)
{
    return n + n / 16 + 67;
}

// Builds first, because new counts change the code lengths only when the tree is built again. A
// length of 0 marks a byte value without a leaf.
std::vector<uint32_t> Lengths(HuffmanCodec& codec)
{
    HuffmanCodec_Build(codec);
    std::vector<uint32_t> lengths;
    for (const HuffmanEntry& entry : codec.entries)
        lengths.push_back(entry.length);
    return lengths;
}

struct LengthRun
{
    uint32_t length;
    int count;
};

// Turns runs into one length per byte value, in symbol order. The counts of a list must add up to
// 256 to match Lengths: 1 + 1 + 2 + 252 for the lopsided table.
std::vector<uint32_t> Expand(const std::vector<LengthRun>& runs)
{
    std::vector<uint32_t> lengths;
    for (const LengthRun& run : runs)
        lengths.insert(lengths.end(), size_t(run.count), run.length);
    return lengths;
}

// 0..7 counted 8200 times each: the total passes 65000, one halving leaves only these eight.
const std::vector<CountStep> HalvedEight = {{"0001020304050607", 8200}};
// 65000 zeros halve every other byte value away; then 1 twice, 2 and 3 once. The tree ties
// twice (2 with 3, leaf 1 with the inner node above them), and the later node is the smaller:
// 0 = 1, 1 = 01, 2 = 001, 3 = 000.
const std::vector<CountStep> Lopsided = {{"00", 65000}, {"01010203", 1}};
// As above, then 1 once, 2 and 3 twice: 3 displaces 2 as the second smallest of the first
// join, so 0 = 1, 1 = 010, 2 = 00, 3 = 011.
const std::vector<CountStep> SecondTie = {{"00", 65000}, {"0102020303", 1}};
const std::vector<LengthRun> FreshLengths = {{8, 256}};
// Each of the eight values is counted 8200 + 1 times and halved to 4100, while the single counts
// of the others drop to 0. Eight equal weights make a balanced tree with three-bit codes.
const std::vector<LengthRun> HalvedEightLengths = {{3, 8}, {0, 248}};
const std::vector<LengthRun> LopsidedLengths = {{1, 1}, {2, 1}, {3, 2}, {0, 252}};

// With eight-bit codes for all values, this is the code of each byte value in turn, and no padding
// is involved.
const char* const AllBytesCoded =
    "55545756515053525d5c5f5e59585b5a45444746414043424d4c4f4e49484b4a75747776717073727d7c7f7e"
    "79787b7a65646766616063626d6c6f6e69686b6a15141716111013121d1c1f1e19181b1a0504070601000302"
    "0d0c0f0e09080b0a35343736313033323d3c3f3e39383b3a25242726212023222d2c2f2e29282b2ad5d4d7d6"
    "d1d0d3d2dddcdfded9d8dbdac5c4c7c6c1c0c3c2cdcccfcec9c8cbcaf5f4f7f6f1f0f3f2fdfcfffef9f8fbfa"
    "e5e4e7e6e1e0e3e2edecefeee9e8ebea95949796919093929d9c9f9e99989b9a85848786818083828d8c8f8e"
    "89888b8ab5b4b7b6b1b0b3b2bdbcbfbeb9b8bbbaa5a4a7a6a1a0a3a2adacafaea9a8abaa";

std::string AllBytesHex()
{
    Bytes all(256);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    return ToHex(all);
}

struct VectorCase
{
    const char* name;
    std::vector<CountStep> counts;
    std::string inputHex;
    const char* codedHex; // nullptr: the coder must refuse the input
    std::vector<LengthRun> lengths;
};

// The first cases come from an independent implementation of the peer's coder. The shared
// set's two skewed cases are left out: their lengths cannot follow from the counts they list
// (bytes never counted get 4-bit codes while counted ones get 5).
const VectorCase Vectors[] = {
    {"fresh-hello", {}, "68656c6c6f2c20776f726c64", "3d3039393a7975223a273931", FreshLengths},
    {"fresh-all-bytes", {}, AllBytesHex(), AllBytesCoded, FreshLengths},
    {"halved-refused-padding", HalvedEight, "0001020307060504000001", nullptr, HalvedEightLengths},
    {"halved-exact-bytes", HalvedEight, "0001020307060504", "b3e4c1", HalvedEightLengths},
    {"halved-refused-noleaf", HalvedEight, "000102c8", nullptr, HalvedEightLengths},
    {"padded-two-free-bits", Lopsided, "000000000000", "fc", LopsidedLengths},
    {"padded-one-free-bit", Lopsided, "00000000000000", "fe", LopsidedLengths},
    {"padded-after-ties", Lopsided, "030100", "0c", LopsidedLengths},
    {"refused-seven-free-bits", Lopsided, "00", nullptr, LopsidedLengths},
    {"refused-after-ties", Lopsided, "00010203", nullptr, LopsidedLengths},
    {"second-smallest-tie", SecondTie, "020301", "1a", {{1, 1}, {3, 1}, {2, 1}, {3, 1}, {0, 252}}},
};

// Free bits in the last byte must be filled with the start of a longer code, or the peer would
// decode an extra symbol. Under the lopsided table six zeros give 111111 with two bits free; the
// first code longer than two bits is 001, so 00 is added and the byte is fc. A single zero leaves
// seven bits free and no code is that long, so it is refused. So are eleven three-bit codes, 33
// bits, under the halved table.
TEST(HuffmanVectors, TablesCodesAndRefusals)
{
    for (const VectorCase& c : Vectors)
    {
        SCOPED_TRACE(c.name);
        HuffmanCodec codec = MakeCodec(c.counts);
        EXPECT_EQ(Lengths(codec), Expand(c.lengths));
        const Bytes input = FromHex(c.inputHex);
        Bytes coded;
        const bool encoded = Encode(codec, input, EncodeRoom(input.size()), coded);
        if (c.codedHex == nullptr)
        {
            EXPECT_FALSE(encoded);
            continue;
        }
        ASSERT_TRUE(encoded);
        EXPECT_EQ(ToHex(coded), c.codedHex);
        Bytes decoded;
        // The eight spare bytes give a symbol decoded from the padding somewhere to go, so that it
        // shows up as a difference from the input.
        ASSERT_TRUE(Decode(codec, coded, input.size() + 8, decoded));
        EXPECT_EQ(decoded, input);
    }
}

TEST(HuffmanVectors, EmptyInputCodesToNothing)
{
    HuffmanCodec codec = MakeCodec({});
    // Starts at a value other than 0 to prove that the coder sets it. Null pointers are allowed
    // here because both the input length and the room needed are zero.
    size_t size = 5;
    EXPECT_TRUE(HuffmanCodec_Encode(codec, nullptr, 0, nullptr, size));
    EXPECT_EQ(size, 0u);
    size = 5;
    EXPECT_TRUE(HuffmanCodec_Decode(codec, nullptr, 0, nullptr, size));
    EXPECT_EQ(size, 0u);
}

TEST(HuffmanCount, HalvesWhileTheTotalExceedsTheLimit)
{
    struct Case
    {
        int zeros;
        uint32_t total;
        uint32_t zeroFrequency;
        uint32_t otherFrequency;
    };
    // A fresh table has a total of 256, so 64744 zeros reach 65000 exactly. One more gives zero a
    // count of 64746, halved to 32373. The total is the sum of the halved counts, not half of
    // 65001, as the 255 single counts round down to nothing. With 200000 zeros the first halving
    // leaves 100000, still over the limit, and the second 50000.
    const Case cases[] = {
        {64744, 65000, 64745, 1}, // exactly at the limit: no halving
        {64745, 32373, 32373, 0}, // one past: halved once, the single counts drop to 0
        {65000, 32500, 32500, 0},
        {200000, 50000, 50000, 0}, // halved twice
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.zeros);
        HuffmanCodec codec = MakeCodec({{"00", c.zeros}});
        EXPECT_EQ(codec.total, c.total);
        EXPECT_EQ(codec.entries[0].frequency, c.zeroFrequency);
        for (int i = 1; i < HUFFMAN_SYMBOLS; ++i)
            ASSERT_EQ(codec.entries[i].frequency, c.otherFrequency) << i;
        // Codes and lengths are out of date after counting; the flag makes the next use build them
        // again.
        EXPECT_TRUE(codec.dirty);
    }
}

TEST(HuffmanCount, NewCountsChangeTheCodesOfTheNextEncode)
{
    HuffmanCodec codec = MakeCodec({});
    const Bytes input(64, 'a');
    Bytes coded;
    ASSERT_TRUE(Encode(codec, input, EncodeRoom(input.size()), coded));
    EXPECT_EQ(coded.size(), input.size());
    // Raises 'a' to 1001 of 1256 counts, which gives it a one-bit code. The 64 letters then take 8
    // bytes instead of 64, and the encoder has to notice the new counts by itself, as nothing here
    // calls for a build.
    ApplyCounts(codec, {{"61", 1000}});
    ASSERT_TRUE(Encode(codec, input, EncodeRoom(input.size()), coded));
    EXPECT_LT(coded.size(), input.size() / 4);
}

// Mostly small values, now and then any byte: the shape of game messages.
Bytes SkewedBytes(std::mt19937& rng, size_t n)
{
    std::geometric_distribution<int> small(0.3);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> pick(0, 15);
    Bytes bytes(n);
    // One byte in sixteen comes from the whole range. The geometric distribution has no upper end,
    // so it is capped before the cast, which would otherwise wrap a large value into a small one.
    for (uint8_t& b : bytes)
        b = uint8_t(pick(rng) == 0 ? any(rng) : std::min(small(rng), 255));
    return bytes;
}

Bytes UniformBytes(std::mt19937& rng, size_t n)
{
    std::uniform_int_distribution<int> any(0, 255);
    Bytes bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(any(rng));
    return bytes;
}

// Counts on top of a fresh table. With 5000 bytes the total is 5256 and unseen values keep their
// count of 1; with 200000 it is 200256 and is halved twice. The training also advances the
// generator, so data drawn afterwards are not the bytes the table was trained on.
HuffmanCodec TrainedCodec(std::mt19937& rng, size_t bytes)
{
    HuffmanCodec codec = MakeCodec({});
    const Bytes training = SkewedBytes(rng, bytes);
    HuffmanCodec_Count(codec, training.data(), training.size());
    return codec;
}

TEST(HuffmanRoundTrip, EveryCodedInputComesBackExactly)
{
    std::mt19937 rng(1234);
    struct Case
    {
        const char* name;
        HuffmanCodec codec;
        // Chooses between the two generators, which share this signature for that reason.
        Bytes (*source)(std::mt19937&, size_t);
    };
    Case cases[] = {
        {"fresh table, uniform data", MakeCodec({}), UniformBytes},
        {"trained table, skewed data", TrainedCodec(rng, 5000), SkewedBytes},
        {"trained table, uniform data", TrainedCodec(rng, 5000), UniformBytes},
        {"halved table, skewed data", TrainedCodec(rng, 200000), SkewedBytes},
    };
    std::uniform_int_distribution<size_t> size(1, 1400);
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int coded = 0;
        for (int round = 0; round < 200; ++round)
        {
            const Bytes input = c.source(rng, size(rng));
            Bytes encoded;
            // Room for the growth of data the table does not expect.
            if (!Encode(c.codec, input, 2 * input.size() + 17, encoded)) continue;
            // A refusal is legitimate when no code is long enough to fill the last byte, so those
            // rounds are skipped. The count keeps the test from passing with hardly anything
            // coded.
            ++coded;
            Bytes decoded;
            // The room is the exact input size, so one symbol too many would make the decoder
            // fail.
            ASSERT_TRUE(Decode(c.codec, encoded, input.size(), decoded));
            ASSERT_EQ(decoded, input);
        }
        EXPECT_GT(coded, 100);
    }
}

TEST(HuffmanRoundTrip, TrainedTableShrinksSkewedData)
{
    std::mt19937 rng(99);
    HuffmanCodec codec = TrainedCodec(rng, 20000);
    const Bytes input = SkewedBytes(rng, 1400);
    Bytes coded;
    ASSERT_TRUE(Encode(codec, input, EncodeRoom(input.size()), coded));
    EXPECT_LT(coded.size(), input.size() * 6 / 10);
}

// Under a fresh table 100 bytes code to 100 bytes, yet the coder asks for more room than that: 117
// bytes are enough and 116 are refused. A buffer cut to the expected output size will therefore
// not do.
TEST(HuffmanEncode, KeepsSeventeenBytesFreeBeforeEachCode)
{
    HuffmanCodec codec = MakeCodec({});
    const Bytes input(100, 7);
    Bytes coded;
    EXPECT_TRUE(Encode(codec, input, input.size() + 17, coded));
    EXPECT_FALSE(Encode(codec, input, input.size() + 16, coded));
    EXPECT_FALSE(Encode(codec, input, 0, coded));
}

// The 65000 zeros bring the total over the limit, and halving leaves zero as the one value with a
// count. Its length is reported as 1, but there is no inner node to walk from. Sixteen one-bit
// codes would fill two bytes exactly and 64 bytes would hold eight symbols, so neither padding nor
// room explains the refusals.
TEST(HuffmanEncode, OneLeafTableRefusesEverything)
{
    HuffmanCodec codec = MakeCodec({{"00", 65000}});
    EXPECT_EQ(Lengths(codec), Expand({{1, 1}, {0, 255}}));
    Bytes coded;
    EXPECT_FALSE(Encode(codec, Bytes(16, 0), 100, coded));
    Bytes decoded;
    EXPECT_FALSE(Decode(codec, Bytes{0x00}, 64, decoded));
}

// The bits before the cut are unchanged, so they decode to the same symbols, and a code cut in two
// at the end is dropped without an error. The decoder cannot tell a shortened packet from a whole
// one.
TEST(HuffmanDecode, TruncatedStreamGivesAPrefix)
{
    std::mt19937 rng(7);
    HuffmanCodec codec = TrainedCodec(rng, 5000);
    const Bytes input = SkewedBytes(rng, 600);
    Bytes coded;
    ASSERT_TRUE(Encode(codec, input, EncodeRoom(input.size()), coded));
    for (size_t cut = 1; cut < coded.size(); cut += 37)
    {
        const Bytes truncated(coded.begin(), coded.begin() + long(cut));
        Bytes decoded;
        ASSERT_TRUE(Decode(codec, truncated, input.size(), decoded)) << cut;
        // Must come before the comparison, which runs over the decoded length and would read past
        // the end of a shorter input.
        ASSERT_LE(decoded.size(), input.size());
        ASSERT_TRUE(std::equal(decoded.begin(), decoded.end(), input.begin())) << cut;
    }
}

// Every bit string walks a full tree to leaves, so garbage always decodes; only the room can
// make it fail. The buffers are exactly the room, so an overrun would be caught.
TEST(HuffmanDecode, GarbageFailsOnlyForWantOfRoom)
{
    std::mt19937 rng(31337);
    HuffmanCodec codecs[] = {MakeCodec({}), TrainedCodec(rng, 5000), MakeCodec(HalvedEight),
                             MakeCodec(Lopsided)};
    std::uniform_int_distribution<size_t> size(1, 300);
    for (HuffmanCodec& codec : codecs)
    {
        for (int round = 0; round < 50; ++round)
        {
            const Bytes garbage = UniformBytes(rng, size(rng));
            Bytes full;
            // The shortest code has one bit, so a byte can yield at most eight symbols and this
            // room is enough for any input.
            ASSERT_TRUE(Decode(codec, garbage, garbage.size() * 8, full));
            Bytes exact;
            ASSERT_TRUE(Decode(codec, garbage, full.size(), exact));
            EXPECT_EQ(exact, full);
            // A short input may hold no complete code and decode to nothing. The size minus one
            // would then wrap to a huge room.
            if (!full.empty())
            {
                EXPECT_FALSE(Decode(codec, garbage, full.size() - 1, exact));
            }
        }
    }
}

// The byte fc is six codes of 1 followed by 00, which reaches no leaf. Leftover bits alone must
// not count as wanting room for a seventh symbol, while room for five fails on the sixth.
TEST(HuffmanDecode, OutputThatFitsExactlyDespitePaddingSucceeds)
{
    HuffmanCodec codec = MakeCodec(Lopsided);
    Bytes decoded;
    ASSERT_TRUE(Decode(codec, FromHex("fc"), 6, decoded));
    EXPECT_EQ(decoded, Bytes(6, 0));
    EXPECT_FALSE(Decode(codec, FromHex("fc"), 5, decoded));
}

// The peer's tree building as written: m - 1 scans over every node created so far.
struct ReferenceTree
{
    // Leaves come first, in symbol order, then the joined nodes in the order they are made.
    // Children are indexes into this list, so nodes are never removed, and a joined node has
    // symbol -1.
    std::vector<HuffmanNode> nodes;
    int32_t root = 0;
    uint32_t code[HUFFMAN_SYMBOLS] = {};
    uint32_t length[HUFFMAN_SYMBOLS] = {}; // 0: no leaf
};

// Finds the smallest weight s and the next smallest t and joins them with s on the left. At least
// two nodes must still have a weight, or an index stays -1. The >= comparisons let the later node
// win a tie: with weights 1 and 1 for symbols 2 and 3, s is 3 and t is 2, which gives 3 the code
// 000 and 2 the code 001.
void JoinSmallestTwo(std::vector<HuffmanNode>& nodes)
{
    int32_t s = -1;
    int32_t t = -1;
    for (int32_t x = 0; x < int32_t(nodes.size()); ++x)
    {
        const int32_t w = nodes[size_t(x)].weight;
        if (w <= 0) continue;
        if (s < 0 || nodes[size_t(s)].weight >= w)
        {
            // The former smallest becomes the second smallest, so the order of these two
            // assignments matters.
            t = s;
            s = x;
        }
        else if (t < 0 || nodes[size_t(t)].weight >= w)
            t = x;
    }
    const int32_t weight = nodes[size_t(s)].weight + nodes[size_t(t)].weight;
    // A weight of 0 takes both nodes out of later scans while their indexes stay valid. The sum is
    // read before this, as it would otherwise be 0.
    nodes[size_t(s)].weight = 0;
    nodes[size_t(t)].weight = 0;
    nodes.push_back({s, t, weight, -1});
}

// Goes down to the leaves, adding a 0 bit for left and a 1 bit for right. The first bit from the
// root ends up as the highest bit of the code.
void WalkCodes(ReferenceTree& tree, int32_t node, uint32_t code, uint32_t length)
{
    const HuffmanNode& n = tree.nodes[size_t(node)];
    if (n.symbol >= 0)
    {
        tree.code[n.symbol] = code;
        tree.length[n.symbol] = length;
        return;
    }
    WalkCodes(tree, n.left, code << 1, length + 1);
    WalkCodes(tree, n.right, code << 1 | 1, length + 1);
}

// Makes a leaf for each counted symbol, then joins one time fewer than there are leaves; the last
// node made is the root. The table must have at least one count.
ReferenceTree LiteralTree(const HuffmanCodec& codec)
{
    ReferenceTree tree;
    for (const HuffmanEntry& entry : codec.entries)
    {
        if (entry.frequency > 0)
            tree.nodes.push_back({-1, -1, int32_t(entry.frequency), entry.symbol});
    }
    const size_t leaves = tree.nodes.size();
    // A lone leaf is also the root, and walking from it would give it length 0, which stands for
    // no leaf. Its length is set to 1 here and its code stays 0.
    if (leaves == 1)
    {
        tree.length[tree.nodes[0].symbol] = 1;
        return tree;
    }
    for (size_t join = 1; join < leaves; ++join)
        JoinSmallestTwo(tree.nodes);
    tree.root = int32_t(tree.nodes.size()) - 1;
    WalkCodes(tree, tree.root, 0, 0);
    return tree;
}

// The peer's decoder as written, with room for any output the input can give.
Bytes LiteralDecode(const ReferenceTree& tree, const Bytes& input)
{
    Bytes output;
    size_t bit = 0;
    // Needs a tree with an inner root. With a single leaf the inner loop would take no bits and
    // the output would grow without end; the encoder refuses such tables, so the tests do not get
    // here with one.
    for (;;)
    {
        int32_t node = tree.root;
        while (tree.nodes[size_t(node)].symbol < 0)
        {
            // The input may end in the middle of a walk. The unfinished code is dropped, which is
            // what makes padding with the start of a longer code work.
            if (bit == input.size() * 8) return output;
            const bool one = input[bit >> 3] >> (7 - (bit & 7)) & 1;
            ++bit;
            node = one ? tree.nodes[size_t(node)].right : tree.nodes[size_t(node)].left;
        }
        output.push_back(uint8_t(tree.nodes[size_t(node)].symbol));
    }
}

// Frequency tables rich in ties and zeros, from a few value ranges and symbol counts.
HuffmanCodec RandomTable(std::mt19937& rng)
{
    // The low maxima give many equal weights and many zeros, where the order of joining decides
    // the codes. The high ones give deep, uneven trees.
    const uint32_t maxima[] = {1, 3, 8, 1000, 65000};
    std::uniform_int_distribution<size_t> pickMaximum(0, 4);
    std::uniform_int_distribution<int> pickUsed(0, 3);
    const uint32_t maximum = maxima[pickMaximum(rng)];
    // Only a few symbols counted in half the tables, all of them in the rest.
    const int used = pickUsed(rng) < 2 ? 1 + pickUsed(rng) * 3 : HUFFMAN_SYMBOLS;
    std::uniform_int_distribution<uint32_t> weight(0, maximum);
    std::uniform_int_distribution<int> symbol(0, HUFFMAN_SYMBOLS - 1);
    HuffmanCodec codec = MakeCodec({});
    for (HuffmanEntry& entry : codec.entries)
        entry.frequency = used == HUFFMAN_SYMBOLS ? weight(rng) : 0;
    // Draws 1, 4, 7 or 10 symbols. The same one may come up twice, and the increment below may hit
    // one of them too, so tables with a single leaf also occur.
    for (int i = 0; i < used && used < HUFFMAN_SYMBOLS; ++i)
        codec.entries[symbol(rng)].frequency = 1 + weight(rng);
    codec.entries[symbol(rng)].frequency += 1; // never an empty table
    // The counts were written directly and not through HuffmanCodec_Count, so the table has to be
    // marked as changed by hand.
    codec.dirty = true;
    return codec;
}

// Code and length are compared for all symbols, also those without a leaf, where both must be 0.
// Equal lengths are not enough: a different choice in a tie can keep the lengths and still swap
// codes, and the peer would then decode other bytes.
TEST(HuffmanTree, EqualsTheLiteralNodeScan)
{
    std::mt19937 rng(4242);
    for (int table = 0; table < 400; ++table)
    {
        SCOPED_TRACE(table);
        HuffmanCodec codec = RandomTable(rng);
        const ReferenceTree reference = LiteralTree(codec);
        HuffmanCodec_Build(codec);
        for (int i = 0; i < HUFFMAN_SYMBOLS; ++i)
        {
            ASSERT_EQ(codec.entries[i].length, reference.length[i]) << "symbol " << i;
            ASSERT_EQ(codec.entries[i].code, reference.code[i]) << "symbol " << i;
        }
    }
}

// What the encoder must send: the codes, then as padding the start of the first leaf's code, in
// symbol order, that is longer than the free bits. None when the peer could not decode it.
std::optional<Bytes> ExpectedCoding(const ReferenceTree& tree, const Bytes& input)
{
    if (tree.nodes.size() == 1) return std::nullopt;
    std::vector<bool> bits;
    const auto append = [&bits](uint32_t code, uint32_t length)
    {
        // Sends the highest bit first. The index is unsigned, so it is tested before it is
        // decremented.
        for (uint32_t b = length; b-- > 0;)
            bits.push_back(code >> b & 1);
    };
    for (uint8_t b : input)
    {
        if (tree.length[b] == 0) return std::nullopt;
        append(tree.code[b], tree.length[b]);
    }
    // The outer remainder turns 8 into 0: 6 bits leave 2 free, while 8 bits or an empty input
    // leave none.
    const uint32_t freeBits = uint32_t(8 - bits.size() % 8) % 8;
    if (freeBits > 0)
    {
        // The code must be strictly longer than the gap. One of the same length would be complete
        // and decode as an extra symbol.
        const uint32_t* pad =
            std::find_if(std::begin(tree.length), std::end(tree.length),
                         [freeBits](uint32_t length) { return length > freeBits; });
        if (pad == std::end(tree.length)) return std::nullopt;
        // Keeps the top bits of the chosen code: for two free bits 001 is shifted right by one and
        // gives 00.
        append(tree.code[pad - tree.length] >> (*pad - freeBits), freeBits);
    }
    Bytes bytes(bits.size() / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        bytes[i / 8] |= uint8_t(bits[i] << (7 - i % 8));
    return bytes;
}

// Inputs mostly of byte values that have codes, so that padding decides; now and then any byte.
Bytes RandomInput(std::mt19937& rng, const ReferenceTree& tree)
{
    Bytes coded;
    for (int i = 0; i < HUFFMAN_SYMBOLS; ++i)
    {
        if (tree.length[i] > 0) coded.push_back(uint8_t(i));
    }
    std::uniform_int_distribution<size_t> size(0, 24);
    // Relies on the table having at least one code, which RandomTable ensures; with none, the
    // upper bound would wrap.
    std::uniform_int_distribution<size_t> pickCoded(0, coded.size() - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> anyNow(0, 19);
    Bytes input(size(rng));
    for (uint8_t& b : input)
        b = anyNow(rng) == 0 ? uint8_t(any(rng)) : coded[pickCoded(rng)];
    return input;
}

// Meaningful only for an input the coder accepted, as a byte without a leaf adds 0 here instead of
// being an error.
uint32_t CodeBits(const ReferenceTree& tree, const Bytes& input)
{
    uint32_t bits = 0;
    for (uint8_t b : input)
        bits += tree.length[b];
    return bits;
}

// Compares coder and model on 2400 small inputs. They must agree on whether an input can be coded
// at all and then on each byte, padding included, and the peer's decoder must turn those bytes
// back into the input.
TEST(HuffmanEncode, CodesExactlyWhatThePeerDecodesBackElseRefuses)
{
    std::mt19937 rng(777);
    int padded = 0;
    int refused = 0;
    for (int table = 0; table < 300; ++table)
    {
        HuffmanCodec codec = RandomTable(rng);
        const ReferenceTree reference = LiteralTree(codec);
        for (int round = 0; round < 8; ++round)
        {
            const Bytes input = RandomInput(rng, reference);
            SCOPED_TRACE(testing::Message() << "table " << table << " input " << ToHex(input));
            const std::optional<Bytes> expected = ExpectedCoding(reference, input);
            Bytes coded;
            const bool encoded = Encode(codec, input, EncodeRoom(input.size()), coded);
            ASSERT_EQ(encoded, expected.has_value());
            if (!encoded)
            {
                ++refused;
                continue;
            }
            ASSERT_EQ(ToHex(coded), ToHex(*expected));
            ASSERT_EQ(LiteralDecode(reference, coded), input);
            padded += CodeBits(reference, input) % 8 != 0;
        }
    }
    // Both outcomes, and padding, must actually occur for the comparison to mean anything.
    EXPECT_GT(padded, 200);
    // Random tables could drift towards easy cases if the generators were changed; these two
    // limits would then fail rather than let the test lose its point.
    EXPECT_GT(refused, 100);
}

struct InPlaceResult
{
    bool compressed;
    Bytes data;
};

// Capacity must be at least the packet size, since the packet is copied in first. The filler
// behind it shows up in the returned data if the reported length covers bytes that were not
// written.
InPlaceResult CompressInPlace(HuffmanCodec& codec, const Bytes& packet, size_t capacity,
                              size_t header, size_t reserve)
{
    Bytes data(capacity, 0xee);
    std::copy(packet.begin(), packet.end(), data.begin());
    size_t length = packet.size();
    const bool compressed =
        Huffman_CompressInPlace(codec, data.data(), length, capacity, header, reserve);
    data.resize(length);
    return {compressed, data};
}

TEST(HuffmanCompressInPlace, CodesThePayloadBehindHeaderAndReserve)
{
    std::mt19937 rng(5);
    HuffmanCodec codec = TrainedCodec(rng, 20000);
    const Bytes header = {1, 2, 3, 4};
    Bytes packet = header;
    const Bytes payload = SkewedBytes(rng, 1000);
    packet.insert(packet.end(), payload.begin(), payload.end());

    // The payload starts right behind the four header bytes. The two reserved bytes are not taken
    // from it but inserted, as zeros, between header and coded data, which is why decoding starts
    // at 6.
    const InPlaceResult result = CompressInPlace(codec, packet, 8192, 4, 2);
    ASSERT_TRUE(result.compressed);
    ASSERT_LT(result.data.size(), packet.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), result.data.begin()));
    EXPECT_EQ(result.data[4], 0);
    EXPECT_EQ(result.data[5], 0);
    Bytes decoded;
    ASSERT_TRUE(Decode(codec, Bytes(result.data.begin() + 6, result.data.end()), 8192, decoded));
    EXPECT_EQ(decoded, payload);
}

TEST(HuffmanCompressInPlace, LeavesPacketsAloneThatDoNotShrink)
{
    HuffmanCodec fresh = MakeCodec({});
    HuffmanCodec lopsided = MakeCodec(Lopsided);
    // Eight zeros code to one byte under the lopsided table.
    const Bytes eightZeros = {9, 9, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case
    {
        const char* name;
        HuffmanCodec& codec;
        Bytes packet;
        size_t header;
        size_t reserve;
        bool compressed;
    };
    // The new size is header plus reserve plus coded bytes, and it must be smaller than the
    // packet. Eight zeros code to one byte, so in the ten-byte packet 2 + 6 + 1 = 9 is accepted
    // and 2 + 7 + 1 = 10 is not. In the fifth case header and reserve exceed the packet, where an
    // unsigned subtraction would wrap. In the last one the value 8 has no code.
    const Case cases[] = {
        {"one byte under the limit", lopsided, eightZeros, 2, 6, true},
        {"coded size equals the limit", lopsided, eightZeros, 2, 7, false},
        {"fresh table gains nothing", fresh, Bytes(300, 'x'), 4, 0, false},
        {"nothing after header and reserve", lopsided, Bytes(6, 0), 4, 2, false},
        {"header and reserve longer than the packet", lopsided, Bytes(3, 0), 4, 2, false},
        {"payload the table cannot code", lopsided, Bytes{9, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 1, 0,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const InPlaceResult result = CompressInPlace(c.codec, c.packet, 8192, c.header, c.reserve);
        EXPECT_EQ(result.compressed, c.compressed);
        if (!c.compressed)
            EXPECT_EQ(result.data, c.packet);
        else
            EXPECT_EQ(result.data.size(), c.header + c.reserve + 1);
    }
}

Bytes Contents(const MessageBuffer& buffer)
{
    return Bytes(buffer.data, buffer.data + buffer.length);
}

// The flag is set last, so that it holds the wanted value whatever clearing and writing did to it.
void Fill(MessageBuffer& buffer, const Bytes& bytes, bool overflowed)
{
    SZ_Clear(buffer);
    MSG_WriteChunk(buffer, bytes.data(), uint32_t(bytes.size()));
    buffer.overflowed = overflowed;
}

Bytes Join(const Bytes& a, const Bytes& b)
{
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

TEST(HuffmanMessageBuffer, CompressesInPlaceAndClearsTheOverflowOnlyOnSuccess)
{
    std::mt19937 rng(11);
    HuffmanCodec trained = TrainedCodec(rng, 20000);
    HuffmanCodec fresh = MakeCodec({});
    const Bytes header = {7, 0, 0, 0};
    const Bytes skewed = SkewedBytes(rng, 900);
    struct Case
    {
        const char* name;
        HuffmanCodec& codec;
        Bytes payload;
        uint32_t capacity;
        bool overflowed;
        bool compressed;
    };
    // The packet is 4 + 900 = 904 bytes, so a capacity of 905 leaves a single spare byte: the
    // coder's need for free space must not fall on the message buffer itself. The case without
    // gain starts with the overflow flag set to show that a failed attempt leaves it alone.
    const Case cases[] = {
        {"coded", trained, skewed, MAX_DATAGRAM, false, true},
        {"coded after an overflow", trained, skewed, MAX_DATAGRAM, true, true},
        {"coded in a buffer just large enough", trained, skewed, 905, false, true},
        {"no gain", fresh, Bytes(300, 'x'), MAX_DATAGRAM, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes packet = Join(header, c.payload);
        MessageBuffer buffer(c.capacity);
        Fill(buffer, packet, c.overflowed);
        ASSERT_EQ(MSG_CompressHuffman(c.codec, buffer, 4, 2), c.compressed);
        if (!c.compressed)
        {
            EXPECT_EQ(Contents(buffer), packet);
            EXPECT_EQ(buffer.overflowed, c.overflowed);
            continue;
        }
        EXPECT_FALSE(buffer.overflowed);
        const Bytes result = Contents(buffer);
        ASSERT_LT(result.size(), packet.size());
        EXPECT_TRUE(std::equal(header.begin(), header.end(), result.begin()));
        Bytes decoded;
        ASSERT_TRUE(Decode(c.codec, Bytes(result.begin() + 6, result.end()), 8192, decoded));
        EXPECT_EQ(decoded, c.payload);
    }
}

// Sets the global message and read state that the decompressor works on. The cursor marks where
// the coded data begin, and the bad-read flag starts out true so that a success has to clear it.
void LoadNetMessage(const Bytes& bytes, uint32_t cursor)
{
    Fill(NetMessage, bytes, false);
    MsgReadCount = cursor;
    MsgBadRead = true;
}

TEST(HuffmanMessageBuffer, DecompressedMessageIsReadFromItsStart)
{
    std::mt19937 rng(12);
    HuffmanCodec codec = TrainedCodec(rng, 20000);
    const Bytes payload = SkewedBytes(rng, 1200);
    MessageBuffer buffer(MAX_DATAGRAM);
    Fill(buffer, Join({1, 2, 3, 4, 5, 6}, payload), false);
    ASSERT_TRUE(MSG_CompressHuffman(codec, buffer, 6, 0));

    LoadNetMessage(Contents(buffer), 6);
    ASSERT_TRUE(MSG_DecompressHuffman(codec));
    // The payload replaces the whole message, including the six bytes in front of the coded data,
    // so anything needed from them must be read before decompressing.
    EXPECT_EQ(Contents(NetMessage), payload);
    EXPECT_EQ(MsgReadCount, 0u);
    EXPECT_FALSE(MsgBadRead);
}

// Under the lopsided table each 0xff codes eight zeros and 0xfe seven, its last bit padding.
TEST(HuffmanMessageBuffer, DecompressionMustFitTheMessageBuffer)
{
    struct Case
    {
        size_t fullBytes;
        Bytes tail;
        bool fits;
    };
    // 1023 full bytes and the seven zeros of the tail make 1023 * 8 + 7 = 8191 bytes. 1024 full
    // bytes make 8192, one too many.
    const Case cases[] = {
        {1023, {0xfe}, true}, // 8191 bytes: the most a buffer holds
        {1024, {}, false},
        {2000, {}, false},
    };
    HuffmanCodec codec = MakeCodec(Lopsided);
    const Bytes header = {9, 9, 9};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fullBytes);
        const Bytes coded = Join(Bytes(c.fullBytes, 0xff), c.tail);
        LoadNetMessage(Join(header, coded), uint32_t(header.size()));
        const Bytes before = Contents(NetMessage);
        ASSERT_EQ(MSG_DecompressHuffman(codec), c.fits);
        if (c.fits)
        {
            EXPECT_EQ(Contents(NetMessage), Bytes(MAX_DATAGRAM - 1, 0));
            continue;
        }
        EXPECT_EQ(Contents(NetMessage), before);
        // On failure the bytes stay as they were, but the cursor moves to the end, so the coded
        // data are not read as a plain message.
        EXPECT_EQ(MsgReadCount, NetMessage.length);
    }
}

// A sample is the table in use plus the counts of one sent payload. When that packet is
// acknowledged, the sample goes into the idle slot and the switch bit flips; bit 0 selects
// codec[1] and bit 1 codec[0].
TEST(HuffmanTables, AcknowledgedSampleBecomesTheTableInUse)
{
    HuffmanCompressor compressor;
    Huffman_Init(compressor);
    EXPECT_EQ(&Huffman_InUse(compressor), &compressor.codec[1]);
    const Bytes payload(500, 'q');

    EXPECT_TRUE(Huffman_PacketSent(compressor, 10, payload.data(), payload.size()));
    // One sample at a time: a second packet is not taken while the first still waits for its
    // acknowledgement.
    EXPECT_FALSE(Huffman_PacketSent(compressor, 11, payload.data(), payload.size()));
    EXPECT_EQ(compressor.sample_sequence, 10);
    EXPECT_EQ(compressor.sample.entries['q'].frequency, 501u);
    Huffman_Ack(compressor, 11);
    // An acknowledgement of another packet only makes the waiting sample older.
    EXPECT_EQ(compressor.acks_since_sample, 1);
    EXPECT_EQ(compressor.switch_bit, 0);

    Huffman_Ack(compressor, 10);
    EXPECT_EQ(compressor.switch_bit, 1);
    EXPECT_EQ(&Huffman_InUse(compressor), &compressor.codec[0]);
    EXPECT_EQ(Huffman_InUse(compressor).entries['q'].frequency, 501u);
    // The former table stays untouched in the other slot, so packets coded before the switch can
    // still be decoded.
    EXPECT_EQ(compressor.codec[1].entries['q'].frequency, 1u);
    EXPECT_EQ(compressor.last_switch_sequence, 10);
    EXPECT_FALSE(compressor.sample_pending);
    EXPECT_EQ(compressor.acks_since_sample, 0);

    // The next sample starts from the new table.
    EXPECT_TRUE(Huffman_PacketSent(compressor, 12, payload.data(), payload.size()));
    // 501 from the table now in use plus 500 new ones. A sample started from the older table would
    // have 501.
    EXPECT_EQ(compressor.sample.entries['q'].frequency, 1001u);
    Huffman_Ack(compressor, 12);
    EXPECT_EQ(&Huffman_InUse(compressor), &compressor.codec[1]);
}

// The client may hold a sample whose acknowledgement was lost and installs it at the next
// switch, so once a sample expires the server neither samples again nor switches.
TEST(HuffmanTables, ExpiredSampleEndsAdaptation)
{
    struct Case
    {
        int32_t otherAcks; // acknowledgements of other packets before the sample's own
        bool switched;
    };
    // 255 other acknowledgements still leave the sample valid and the 256th ends it. With 400 the
    // counter has stopped at 256.
    const Case cases[] = {{0, true}, {255, true}, {256, false}, {400, false}};
    const Bytes payload(10, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.otherAcks);
        HuffmanCompressor compressor;
        Huffman_Init(compressor);
        ASSERT_TRUE(Huffman_PacketSent(compressor, 0, payload.data(), payload.size()));
        for (int32_t ack = 1; ack <= c.otherAcks; ++ack)
            Huffman_Ack(compressor, ack);
        EXPECT_EQ(compressor.acks_since_sample, std::min(c.otherAcks, 256));
        EXPECT_FALSE(Huffman_PacketSent(compressor, 1000, payload.data(), payload.size()));
        EXPECT_EQ(compressor.sample_sequence, 0);
        Huffman_Ack(compressor, 0);
        EXPECT_EQ(compressor.switch_bit, c.switched ? 1 : 0);
        // After a switch the next packet may be a sample again. After an expiry none is taken any
        // more, even though the late acknowledgement of the old one has come in.
        EXPECT_EQ(Huffman_PacketSent(compressor, 1001, payload.data(), payload.size()), c.switched);
    }
}

TEST(HuffmanTables, AckWithoutSampleChangesNothing)
{
    HuffmanCompressor compressor;
    Huffman_Init(compressor);
    // Sequence 0 is a real packet number and -1 is not. With no sample waiting, neither may match,
    // whatever the sequence field holds.
    Huffman_Ack(compressor, -1);
    Huffman_Ack(compressor, 0);
    EXPECT_EQ(compressor.switch_bit, 0);
    EXPECT_EQ(compressor.acks_since_sample, 0);
}

// A server's compressor and a client's mirror joined by a lossy, in-order link; the client
// acknowledges each packet it gets before the next one is sent.
class HuffmanLink
{
public:
    struct Packet
    {
        int32_t sequence;
        bool coded;
        bool sample;
        uint8_t tableBit;
        Bytes bytes;
        // Does not travel in the model's sense; it is kept so that Receive can compare the result
        // with what was sent.
        Bytes payload;
    };

    HuffmanLink()
    {
        Huffman_Init(m_Server);
        Huffman_Init(m_Client);
    }

    Packet Send(const Bytes& payload)
    {
        // Starts out as an uncoded packet that carries the payload itself, which is what is sent
        // when the coder refuses. The table bit belongs to the table used for encoding, and only
        // Ack can change it.
        Packet packet{m_NextSequence++, false, false, m_Server.switch_bit, payload, payload};
        Bytes coded;
        packet.coded = Encode(Huffman_InUse(m_Server), payload, EncodeRoom(payload.size()), coded);
        if (packet.coded)
        {
            packet.bytes = coded;
            // Only coded packets are offered as samples, because the client takes samples only
            // from packets it has decoded.
            packet.sample =
                Huffman_PacketSent(m_Server, packet.sequence, payload.data(), payload.size());
        }
        return packet;
    }

    // True when the client got exactly the payload.
    bool Receive(const Packet& packet)
    {
        if (!packet.coded) return packet.bytes == packet.payload;
        // The table has to be fetched before the packet's own sample is stored, because the packet
        // was coded with the table from before that sample. A null result means that the client
        // has no table for this bit.
        HuffmanCodec* table = Huffman_PeerTable(m_Client, packet.sequence, packet.tableBit);
        Bytes decoded;
        if (table == nullptr || !Decode(*table, packet.bytes, 8192, decoded)) return false;
        // Counts the decoded bytes, not the payload kept for the test, so a decoding error would
        // also make the tables drift apart.
        if (packet.sample)
            Huffman_PeerSample(m_Client, packet.sequence, decoded.data(), decoded.size());
        return decoded == packet.payload;
    }

    void Ack(int32_t sequence)
    {
        const uint8_t before = m_Server.switch_bit;
        Huffman_Ack(m_Server, sequence);
        // Adds one when the bit has flipped; an acknowledgement can cause one switch at most.
        m_Switches += m_Server.switch_bit != before;
    }

    int Switches() const { return m_Switches; }

private:
    HuffmanCompressor m_Server;
    HuffmanCompressor m_Client;
    int32_t m_NextSequence = 0;
    int m_Switches = 0;
};

struct LinkEvent
{
    int32_t sequence;
    bool sample;
    int samplesBefore; // samples sent before this packet
};

TEST(HuffmanLinkTest, BothEndsStayInStepOverALossyLink)
{
    // The link acknowledges every packet before the next is sent, so every coded packet is a
    // sample until one or its acknowledgement is lost; the tables then stay as they are.
    struct Case
    {
        const char* name;
        bool (*losePacket)(const LinkEvent&);
        bool (*loseAck)(const LinkEvent&);
        int minimumSwitches;
        int maximumSwitches;
    };
    const auto never = [](const LinkEvent&) { return false; };
    // Each acknowledged sample is one switch. If the first sample or its acknowledgement is lost,
    // none follows; if the fifth one's is lost, four have happened. When every third packet is
    // lost, packets 0 and 1 switch and 2 does not arrive. When every other acknowledgement is
    // lost, only packet 0 switches.
    const Case cases[] = {
        {"nothing lost", never, never, 20, 600},
        {"first sample lost", [](const LinkEvent& e) { return e.sample && e.samplesBefore == 0; },
         never, 0, 0},
        {"acknowledgement of the first sample lost", never,
         [](const LinkEvent& e) { return e.sample && e.samplesBefore == 0; }, 0, 0},
        {"acknowledgement of the fifth sample lost", never,
         [](const LinkEvent& e) { return e.sample && e.samplesBefore == 4; }, 4, 4},
        {"every third packet lost", [](const LinkEvent& e) { return e.sequence % 3 == 2; }, never,
         2, 2},
        {"every other acknowledgement lost", never,
         [](const LinkEvent& e) { return e.sequence % 2 == 1; }, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Seeded again for each case, so the cases see the same payloads and differ only in what
        // is lost.
        std::mt19937 rng(2024);
        std::uniform_int_distribution<size_t> size(200, 1400);
        HuffmanLink link;
        int samples = 0;
        for (int i = 0; i < 600; ++i)
        {
            const HuffmanLink::Packet packet = link.Send(SkewedBytes(rng, size(rng)));
            // Built before the counter is raised, so the first sample has samplesBefore 0 and the
            // fifth has 4.
            const LinkEvent event = {packet.sequence, packet.sample, samples};
            samples += packet.sample;
            if (c.losePacket(event)) continue;
            ASSERT_TRUE(link.Receive(packet)) << "packet " << packet.sequence;
            if (!c.loseAck(event)) link.Ack(packet.sequence);
        }
        EXPECT_GE(link.Switches(), c.minimumSwitches);
        EXPECT_LE(link.Switches(), c.maximumSwitches);
    }
}

// The held-back packet carries the old table bit and arrives after the client has switched. Its
// bit differs from the current one, as it would for a new switch, but its sequence is older, so it
// must be decoded with the table kept in the other slot and must not install anything. The last
// packet shows that the client is still in step.
TEST(HuffmanLinkTest, LatePacketDecodesWithTheTableItNames)
{
    std::mt19937 rng(8);
    HuffmanLink link;
    const HuffmanLink::Packet sample = link.Send(SkewedBytes(rng, 800));
    // Without a coded sample there would be no switch, and the rest of the test would prove
    // nothing.
    ASSERT_TRUE(sample.coded && sample.sample);
    ASSERT_TRUE(link.Receive(sample));
    const HuffmanLink::Packet beforeSwitch = link.Send(SkewedBytes(rng, 800));
    link.Ack(sample.sequence);
    ASSERT_EQ(link.Switches(), 1);
    const HuffmanLink::Packet afterSwitch = link.Send(SkewedBytes(rng, 800));
    ASSERT_NE(afterSwitch.tableBit, beforeSwitch.tableBit);

    EXPECT_TRUE(link.Receive(afterSwitch));
    EXPECT_TRUE(link.Receive(beforeSwitch));
    EXPECT_TRUE(link.Receive(link.Send(SkewedBytes(rng, 800))));
}

TEST(HuffmanLinkTest, TableChangeWithoutSampleIsReported)
{
    HuffmanCompressor client;
    Huffman_Init(client);
    EXPECT_EQ(Huffman_PeerTable(client, 0, 0), &client.codec[1]);
    // Bit 1 announces a table the client has no sample for. The null result lets the caller drop
    // the packet instead of decoding it with the wrong table, and the later lines show that the
    // request left the client able to switch.
    EXPECT_EQ(Huffman_PeerTable(client, 1, 1), nullptr);
    const Bytes payload(20, 3);
    Huffman_PeerSample(client, 2, payload.data(), payload.size());
    // Asking for the new bit is what installs the stored sample: it goes into the idle slot with 1
    // + 20 = 21 counts for the value 3.
    EXPECT_EQ(Huffman_PeerTable(client, 3, 1), &client.codec[0]);
    EXPECT_EQ(client.codec[0].entries[3].frequency, 21u);
}

// The second sample is ignored while the first waits, so value 4 keeps its count of 1. This
// mirrors the server, which takes no new sample before the pending one is acknowledged; replacing
// the first would leave the two ends with different tables.
TEST(HuffmanLinkTest, PendingSampleIsKeptUntilInstalled)
{
    HuffmanCompressor client;
    Huffman_Init(client);
    const Bytes first(20, 3);
    const Bytes second(20, 4);
    Huffman_PeerSample(client, 2, first.data(), first.size());
    Huffman_PeerSample(client, 5, second.data(), second.size());
    ASSERT_EQ(Huffman_PeerTable(client, 6, 1), &client.codec[0]);
    EXPECT_EQ(client.codec[0].entries[3].frequency, 21u);
    EXPECT_EQ(client.codec[0].entries[4].frequency, 1u);
}
} // namespace
