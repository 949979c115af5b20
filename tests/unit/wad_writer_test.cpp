// Unit tests of the WAD writer: the layout read back through an independent reader, lump name
// rules, each kind of deliberate damage, and the file written into place.
#include "wad_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "i_error.h"
#include "test_support.h"
#include "wad_test_reader.h"

namespace
{
WadImage SampleImage(WadKind kind)
{
    WadImage image;
    image.kind = kind;
    WW_AddTextLump(image, "mapinfo", "map MAP01\n");
    WW_AddMarker(image, "S_START");
    WW_AddLump(image, "TROOA1", {1, 2, 3, 4, 5});
    WW_AddMarker(image, "S_END");
    WW_AddLump(image, "EMPTYISH", {0});
    return image;
}

// One kind of damage at a time.
template <typename Field, typename Value> WadDamage Damage(Field WadDamage::*field, Value value)
{
    WadDamage damage;
    damage.*field = value;
    return damage;
}

int32_t HeaderField(const WadBytes& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                   uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
}

TEST(WadWriterTest, ReadsBackEveryLumpInOrderWithItsData)
{
    for (const WadKind kind : {WadKind::Iwad, WadKind::Pwad})
    {
        const WadImage image = SampleImage(kind);
        const std::optional<ReadWad> wad = TR_ReadWad(WW_Bytes(image));
        ASSERT_TRUE(wad.has_value());
        EXPECT_EQ(wad->identification, kind == WadKind::Iwad ? "IWAD" : "PWAD");
        ASSERT_EQ(wad->lumps.size(), image.lumps.size());
        for (size_t i = 0; i < image.lumps.size(); ++i)
        {
            SCOPED_TRACE(image.lumps[i].name);
            EXPECT_EQ(wad->lumps[i].name, image.lumps[i].name);
            EXPECT_EQ(wad->lumps[i].data, image.lumps[i].data);
        }
        // Text lumps keep their bytes exactly; names are stored upper case.
        EXPECT_EQ(wad->lumps[0].name, "MAPINFO");
        EXPECT_EQ(std::string(wad->lumps[0].data.begin(), wad->lumps[0].data.end()), "map MAP01\n");
        EXPECT_EQ(wad->lumps[1].size, 0);
        // The data follows the header back to back and the directory follows the data.
        EXPECT_EQ(wad->lumps[0].position, 12);
        EXPECT_EQ(wad->lumps[2].position, 12 + 10);
        EXPECT_EQ(wad->directoryOffset, 12 + 10 + 5 + 1);
    }
}

TEST(WadWriterTest, EmptyImageIsAHeaderOnly)
{
    const WadBytes bytes = WW_Bytes(WadImage{});
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(HeaderField(bytes, 4), 0);
    EXPECT_EQ(HeaderField(bytes, 8), 12);
}

TEST(WadWriterTest, NamesOfOneToEightCharactersOnly)
{
    WadImage image;
    EXPECT_THROW(WW_AddMarker(image, ""), CRecoverableError);
    EXPECT_THROW(WW_AddMarker(image, "NINECHARS"), CRecoverableError);
    WW_AddMarker(image, "EIGHTCHR");
    ASSERT_EQ(image.lumps.size(), 1u);
    // An eight-character name fills its field with no terminator.
    const WadBytes bytes = WW_Bytes(image);
    EXPECT_EQ(std::string(bytes.end() - 8, bytes.end()), "EIGHTCHR");
}

TEST(WadWriterTest, DamageChangesOnlyWhatItNames)
{
    const WadImage image = SampleImage(WadKind::Pwad);
    const WadBytes intact = WW_Bytes(image);
    const size_t directory = size_t(HeaderField(intact, 8));
    struct Case
    {
        const char* what;
        WadDamage damage;
        std::vector<std::pair<size_t, int32_t>> changedFields; // offset, value
        size_t length;
    };
    const Case cases[] = {
        {"count too large", Damage(&WadDamage::lumpCount, 1000), {{4, 1000}}, intact.size()},
        {"negative count", Damage(&WadDamage::lumpCount, -1), {{4, -1}}, intact.size()},
        {"directory beyond the end",
         Damage(&WadDamage::directoryOffset, 1 << 20),
         {{8, 1 << 20}},
         intact.size()},
        {"lump beyond the end",
         Damage(&WadDamage::falseEntries, std::vector<WadFalseEntry>{{2, 1 << 20, 5}}),
         {{directory + 32, 1 << 20}, {directory + 36, 5}},
         intact.size()},
        {"lump longer than the file",
         Damage(&WadDamage::falseEntries, std::vector<WadFalseEntry>{{4, 12, 1 << 20}}),
         {{directory + 64, 12}, {directory + 68, 1 << 20}},
         intact.size()},
        {"truncated directory", Damage(&WadDamage::length, directory + 20), {}, directory + 20},
        {"truncated header", Damage(&WadDamage::length, size_t(7)), {}, 7},
        {"padded", Damage(&WadDamage::length, intact.size() + 3), {}, intact.size() + 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const WadBytes damaged = WW_DamagedBytes(image, c.damage);
        ASSERT_EQ(damaged.size(), c.length);
        WadBytes expected = intact;
        expected.resize(c.length);
        for (const auto& [at, value] : c.changedFields)
            for (int i = 0; i < 4; ++i)
                expected[at + i] = uint8_t(uint32_t(value) >> (8 * i));
        EXPECT_EQ(damaged, expected);
    }
}

TEST(WadWriterTest, DamagedFilesAreRefusedByAReader)
{
    const WadImage image = SampleImage(WadKind::Pwad);
    const size_t directory = size_t(HeaderField(WW_Bytes(image), 8));
    const WadDamage broken[] = {
        Damage(&WadDamage::lumpCount, 1000),
        Damage(&WadDamage::directoryOffset, 1 << 20),
        Damage(&WadDamage::falseEntries, std::vector<WadFalseEntry>{{2, 1 << 20, 5}}),
        Damage(&WadDamage::length, directory + 20),
    };
    for (const WadDamage& damage : broken)
        EXPECT_FALSE(TR_ReadWad(WW_DamagedBytes(image, damage)).has_value());
    const std::optional<ReadWad> renamed =
        TR_ReadWad(WW_DamagedBytes(image, Damage(&WadDamage::identification, std::string("JUNK"))));
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->identification, "JUNK");
}

TEST(WadWriterTest, WritesTheFileIntoPlace)
{
    const TempDir dir;
    const WadImage image = SampleImage(WadKind::Iwad);
    const std::string path = dir.File("out.wad");
    dir.Write("out.wad", "old contents");
    WW_WriteFile(image, path);
    const std::string written = ReadFile(path);
    const WadBytes expected = WW_Bytes(image);
    EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(WadWriterTest, UnwritablePathIsAnErrorAndLeavesNothing)
{
    const TempDir dir;
    const std::string path = dir.File("missing/out.wad");
    try
    {
        WW_WriteFile(SampleImage(WadKind::Pwad), path);
        FAIL() << "no error";
    }
    catch (const CRecoverableError& error)
    {
        EXPECT_NE(error.GetMessage().find("missing/out.wad"), std::string::npos)
            << error.GetMessage();
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
}
} // namespace
