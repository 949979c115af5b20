// The journal's file format: fields read back as written, frames found whole or reported cut
// short or damaged at their offset, at every byte; the header round trip; newer formats refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sv_jformat.h"
#include "sv_jheader.h"

namespace
{
// A preamble and three frames of different sizes.
std::vector<uint8_t> SmallJournal(std::vector<size_t>& frameStarts)
{
    std::vector<uint8_t> file;
    JF_AppendPreamble(file);
    // Includes an empty payload and one whose length, 300, does not fit in a single byte.
    const std::vector<std::vector<uint8_t>> payloads = {
        {1, 2, 3}, {}, std::vector<uint8_t>(300, 7)};
    const uint8_t kinds[] = {JF_HEADER, JF_EVENTS, JF_END};
    for (size_t i = 0; i < payloads.size(); ++i)
    {
        frameStarts.push_back(file.size());
        JF_AppendFrame(file, kinds[i], payloads[i]);
    }
    // The end of the file is added as a fourth entry, so frameStarts[i + 1] is where frame i ends,
    // also for the last one. The cut and damage tests index the list that way.
    frameStarts.push_back(file.size());
    return file;
}

// Reads frames to the first that is not whole; the count of whole frames and that read.
std::pair<size_t, FrameRead> ReadAll(std::span<const uint8_t> file)
{
    JournalFrames frames(file);
    // An empty text means that nothing is wrong. Callers must pass at least the whole preamble,
    // which is why the cuts and changes below start after it.
    EXPECT_EQ(frames.CheckPreamble(), "");
    size_t whole = 0;
    for (;;)
    {
        const FrameRead read = frames.Next();
        // End, Truncated and Corrupt all leave the loop here, and the read handed back carries the
        // status and the offset of the frame that stopped it.
        if (read.status != FrameStatus::Frame) return {whole, read};
        ++whole;
    }
}
} // namespace

TEST(JournalFormatTest, FieldsReadBackAsWritten)
{
    // A varint holds seven bits a byte, so these stand on both sides of a length step: 127 takes
    // one byte and 128 two, 16383 two and 16384 three. The maximum takes ten.
    const uint64_t unsignedCases[] = {
        0, 1, 127, 128, 16383, 16384, 1ull << 35, std::numeric_limits<uint64_t>::max()};
    // 63 and -64 are the outermost values that fit in seven bits with their sign; 64 and -65 are
    // the first that do not.
    const int64_t signedCases[] = {0,
                                   1,
                                   -1,
                                   63,
                                   -64,
                                   64,
                                   -65,
                                   std::numeric_limits<int64_t>::max(),
                                   std::numeric_limits<int64_t>::min()};
    JournalWriter out;
    for (const uint64_t value : unsignedCases)
        out.Varint(value);
    for (const int64_t value : signedCases)
        out.Signed(value);
    // Its eight bytes all differ, so a change of order between writer and reader would show.
    out.Fixed64(0x0123456789ABCDEFull);
    out.Text("line\0with zero"); // the literal's first part only
    // With its length given, the string keeps the zero inside it, and the text must come back with
    // all three bytes.
    out.Text(std::string("a\0b", 3));
    out.Byte(0xFE);

    // The 100 is the offset given to the first byte, so Offset() ends at 100 plus the bytes read.
    JournalCursor in(out.Bytes(), 100);
    for (const uint64_t value : unsignedCases)
        EXPECT_EQ(in.Varint(), value);
    for (const int64_t value : signedCases)
        EXPECT_EQ(in.Signed(), value);
    EXPECT_EQ(in.Fixed64(), 0x0123456789ABCDEFull);
    EXPECT_EQ(in.Text(), "line");
    EXPECT_EQ(in.Text(), std::string("a\0b", 3));
    EXPECT_EQ(in.Byte(), 0xFE);
    EXPECT_FALSE(in.Bad());
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(in.Offset(), 100 + out.Size());
}

TEST(JournalFormatTest, ReadsPastTheEndOrOfMalformedFieldsStickAsAnError)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Text() first reads a length as a varint. The first two cases fail in that length. The third
    // asks for 5 bytes where 2 are left, and the fourth asks for 2^64 - 1, which would wrap round
    // if it were added to a position.
    const Case cases[] = {
        {"a varint without its last byte", {0x80, 0x80}},
        {"a varint of eleven bytes", std::vector<uint8_t>(11, 0x80)},
        {"a text longer than what is left", {5, 'a', 'b'}},
        {"a text whose length does not fit in memory",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases)
    {
        JournalCursor in(c.bytes, 0);
        in.Text();
        EXPECT_TRUE(in.Bad()) << c.what;
        // After an error a read gives 0 and Bad() stays set, so a decoder can read several fields
        // and ask once at the end.
        EXPECT_EQ(in.Varint(), 0u) << c.what;
        EXPECT_TRUE(in.Bad()) << c.what;
    }
}

TEST(JournalFormatTest, AJournalCutAtAnyByteYieldsItsWholeFramesThenSaysWhereItEnds)
{
    std::vector<size_t> starts;
    const std::vector<uint8_t> file = SmallJournal(starts);
    // Runs up to and including the full size, so the uncut journal is tested too.
    for (size_t cut = JOURNAL_PREAMBLE_SIZE; cut <= file.size(); ++cut)
    {
        const auto [whole, end] = ReadAll({file.data(), cut});
        size_t expectedWhole = 0;
        // Frame n is whole once its end, starts[n + 1], is within the cut. A cut at starts[1]
        // yields one frame; one byte less yields none.
        while (expectedWhole + 1 < starts.size() && starts[expectedWhole + 1] <= cut)
            ++expectedWhole;
        EXPECT_EQ(whole, expectedWhole) << "cut at " << cut;
        EXPECT_EQ(end.offset, starts[whole]) << "cut at " << cut;
        // A cut exactly between two frames reads as End, even though no JF_END frame was seen. One
        // byte further it is Truncated, with the offset of the frame that was begun.
        EXPECT_EQ(end.status, cut == starts[whole] ? FrameStatus::End : FrameStatus::Truncated)
            << "cut at " << cut;
    }
}

TEST(JournalFormatTest, AChangedByteIsReportedAtTheOffsetOfItsFrame)
{
    std::vector<size_t> starts;
    const std::vector<uint8_t> file = SmallJournal(starts);
    for (size_t at = JOURNAL_PREAMBLE_SIZE; at < file.size(); ++at)
    {
        std::vector<uint8_t> damaged = file;
        // Flipping one bit guarantees that the byte really changes, whatever it held.
        damaged[at] ^= 0x10;
        const auto [whole, end] = ReadAll(damaged);
        size_t frame = 0;
        // Finds the frame that holds the byte. It cannot run off the list, since at stays below
        // the last entry, the file size.
        while (starts[frame + 1] <= at)
            ++frame;
        // The frames before the damaged one must still be read.
        EXPECT_EQ(whole, frame) << "byte " << at;
        EXPECT_EQ(end.offset, starts[frame]) << "byte " << at;
        // A length made larger can only look like a journal cut short.
        EXPECT_NE(end.status, FrameStatus::Frame) << "byte " << at;
        EXPECT_NE(end.status, FrameStatus::End) << "byte " << at;
    }
    EXPECT_EQ(JF_Describe({FrameStatus::Corrupt, {}, 42}), "the record at offset 42 is corrupt");
    EXPECT_EQ(JF_Describe({FrameStatus::Truncated, {}, 7}),
              "the file ends inside the record at offset 7");
}

TEST(JournalFormatTest, OnlyAJournalOfAKnownVersionIsRead)
{
    std::vector<uint8_t> file;
    JF_AppendPreamble(file);
    struct Case
    {
        const char* what;
        size_t at;
        uint8_t value;
        std::string problem;
    };
    // The first case writes the byte that is already there and so leaves the preamble intact. Byte
    // 4 carries the version, and byte 1 lies in the magic.
    const Case cases[] = {
        {"this version", 0, 'T', ""},
        {"a newer version", 4, 2, "its format version is 2; this server reads version 1 and older"},
        {"version 0", 4, 0, "its format version is 0; this server reads version 1 and older"},
        {"another magic", 1, 'X', "it is not a journal"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> changed = file;
        changed[c.at] = c.value;
        EXPECT_EQ(JournalFrames(changed).CheckPreamble(), c.problem) << c.what;
    }
    // Five bytes reach as far as the version byte changed above, but a preamble cut short is still
    // refused.
    EXPECT_EQ(JournalFrames(std::span<const uint8_t>(file.data(), 5)).CheckPreamble(),
              "it is not a journal");
}

TEST(JournalHeaderTest, AHeaderReadsBackAsWrittenAndACutOneIsRefused)
{
    JournalHeader header;
    header.serverVersion = "Tovrik 0.2 r9";
    header.args = {"tovsrv", "-journal", "x.jnl", "+map", "MAP02"};
    header.config = "set fraglimit \"10\"\n";
    header.bans = "10.0.0.0/8 0 spam\n";
    header.dataFiles = {{"/data/tovrik.wad", std::string(32, 'A')},
                        {"/data/freevark.wad", std::string(32, 'B')}};
    header.settings = {{"fraglimit", "10"}, {"hostname", "a \"quoted\" name"}};
    header.playRandomIndex = 17;
    // 200 is above 127, so it would come back negative from a signed byte.
    header.miscRandomIndex = 200;
    header.tokenSecret = {1, 2, 3, 4};
    header.gameTic = 12345;
    header.hashInterval = 35;
    const std::vector<uint8_t> bytes = JH_Encode(header);

    std::string problem;
    const std::optional<JournalHeader> back = JH_Decode(bytes, 11, problem);
    // Ends the test with the decoder's own message before the empty optional is dereferenced.
    ASSERT_TRUE(back.has_value()) << problem;
    EXPECT_EQ(back->serverVersion, header.serverVersion);
    EXPECT_EQ(back->args, header.args);
    EXPECT_EQ(back->config, header.config);
    EXPECT_EQ(back->bans, header.bans);
    ASSERT_EQ(back->dataFiles.size(), 2u);
    EXPECT_EQ(back->dataFiles[1].path, "/data/freevark.wad");
    EXPECT_EQ(back->dataFiles[1].digest, header.dataFiles[1].digest);
    EXPECT_EQ(back->settings, header.settings);
    EXPECT_EQ(back->playRandomIndex, 17);
    EXPECT_EQ(back->miscRandomIndex, 200);
    EXPECT_EQ(back->tokenSecret, header.tokenSecret);
    EXPECT_EQ(back->gameTic, 12345);
    EXPECT_EQ(back->hashInterval, 35u);

    // A missing config must come back as missing and not as an empty text, and the field after it
    // must still be read correctly.
    header.config.reset();
    const std::optional<JournalHeader> withoutConfig = JH_Decode(JH_Encode(header), 0, problem);
    EXPECT_FALSE(withoutConfig->config.has_value());
    EXPECT_EQ(withoutConfig->bans, header.bans);

    // No shorter prefix may pass as a complete header, wherever the cut falls.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(JH_Decode({bytes.data(), cut}, 0, problem).has_value()) << "cut at " << cut;
    // problem still holds the text from the last cut. Searching from position 0 checks just its
    // beginning, because the offset that follows depends on the header.
    EXPECT_EQ(problem.rfind("the header is malformed at offset ", 0), 0u) << problem;
    std::vector<uint8_t> longer = bytes;
    // One byte too many is refused as well: the header has to use up its input exactly.
    longer.push_back(0);
    EXPECT_FALSE(JH_Decode(longer, 0, problem).has_value());
}
