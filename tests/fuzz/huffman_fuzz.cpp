// Fuzz target of the Huffman decoder: arbitrary bytes decoded with a table counted from the
// input itself; whatever decodes must code again and decode to the same bytes.
#include "huffman.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
// Input layout: room / 8, length of the counted bytes, times they are counted, counted bytes,
// then the bytes to decode. Enough counting halves the table, leaving byte values without codes.
struct FuzzCase
{
    size_t room;
    const uint8_t* counted;
    size_t countedLength;
    int repeats;
    const uint8_t* input;
    size_t inputLength;
};

bool Split(const uint8_t* data, size_t size, FuzzCase& fuzz)
{
    if (size < 3) return false;
    fuzz.room = size_t(data[0]) * 8;
    fuzz.countedLength = std::min<size_t>(data[1], size - 3);
    fuzz.repeats = data[2];
    fuzz.counted = data + 3;
    fuzz.input = fuzz.counted + fuzz.countedLength;
    fuzz.inputLength = size - 3 - fuzz.countedLength;
    return true;
}

void CheckRecoding(HuffmanCodec& codec, const std::vector<uint8_t>& decoded)
{
    std::vector<uint8_t> coded(decoded.size() * 4 + 32);
    size_t codedSize = coded.size();
    if (!HuffmanCodec_Encode(codec, decoded.data(), decoded.size(), coded.data(), codedSize))
        return;
    std::vector<uint8_t> again(decoded.size());
    size_t againSize = again.size();
    if (!HuffmanCodec_Decode(codec, coded.data(), codedSize, again.data(), againSize) ||
        againSize != decoded.size() || !std::equal(again.begin(), again.end(), decoded.begin()))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCase fuzz;
    if (!Split(data, size, fuzz)) return 0;
    static HuffmanCodec codec;
    HuffmanCodec_Init(codec);
    for (int i = 0; i < fuzz.repeats; ++i)
        HuffmanCodec_Count(codec, fuzz.counted, fuzz.countedLength);

    std::vector<uint8_t> decoded(fuzz.room);
    size_t decodedSize = decoded.size();
    if (!HuffmanCodec_Decode(codec, fuzz.input, fuzz.inputLength, decoded.data(), decodedSize))
        return 0;
    if (decodedSize > fuzz.room) std::abort();
    decoded.resize(decodedSize);
    CheckRecoding(codec, decoded);
    return 0;
}
