// The texture, flat and colour-map registries over data files built in the test: numbering
// and name lookup, masks and column lookup, flats, sprite lumps, colour maps, and every kind
// of broken graphics data ending start-up with its fatal error.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics_writer.h"
#include "i_error.h"
#include "r_data.h"
#include "registry_fixtures.h"
#include "tables.h"
#include "test_support.h"
#include "w_wad.h"
#include "z_zone.h"

namespace
{
// The pixels come from the default fill and both picture offsets are zero, so tests choose only
// the size.
WadBytes Patch(int width, int height)
{
    return GW_Picture(GW_Fill(width, height, GwFill{}), 0, 0);
}

// A full-length colour map with the same byte everywhere, so that BlockHolds can tell from the
// contents which lump ended up in which block.
WadBytes MapOf(uint8_t value)
{
    return WadBytes(COLORMAP_SIZE, value);
}

// WALL1 is 64 × 128, WALL2 32 × 64; PNAMES lists them as patches 0 and 1.
struct GraphicsData
{
    // A texture refers to its patches by their position in this list, so replacing the list with a
    // single name gives patch 0 a new meaning and leaves no patch 1.
    WadBytes pnames = GW_PatchNames({"WALL1", "WALL2"});
    // Each placement is x, y and patch number: {0, 0, 0} puts WALL1 at the top left corner, where
    // its 64 columns cover the whole texture.
    WadBytes texture1 = GW_TextureLump({{"PLAIN", 64, 128, {{0, 0, 0}}}});
    // Left empty, no TEXTURE2 lump is written at all, which is how most of the tests run.
    std::optional<WadBytes> texture2;
    WadBytes wall1 = Patch(64, 128);
    WadBytes wall2 = Patch(32, 64);
    WadBytes colormap = GW_Colormap();
    std::vector<std::string> flats = {"FLOOR1", "FLOOR2"};
    std::vector<std::string> spriteLumps = {"TROOA0"};
    std::vector<WadLump> extra; // global lumps after the rest
};

// The loader tells flats, sprites and global lumps apart by such marker pairs. With an empty list
// the two markers still go in, which gives a group that exists but holds nothing.
void AddGroup(WadImage& image, const char* start, const std::vector<WadLump>& lumps,
              const char* end)
{
    WW_AddMarker(image, start);
    for (const WadLump& lump : lumps)
        WW_AddLump(image, lump.name, lump.data);
    WW_AddMarker(image, end);
}

// Builds the file from the fields as they are now, so damage must be done to the data before this
// runs. The bytes are handed over from a const record, which stays available to the test for
// comparing results with what was written.
WadImage Image(const GraphicsData& data)
{
    WadImage image;
    WW_AddLump(image, "COLORMAP", data.colormap);
    WW_AddLump(image, "PNAMES", data.pnames);
    WW_AddLump(image, "TEXTURE1", data.texture1);
    if (data.texture2) WW_AddLump(image, "TEXTURE2", *data.texture2);
    WW_AddLump(image, "WALL1", data.wall1);
    WW_AddLump(image, "WALL2", data.wall2);
    // Flats and sprite lumps are given by name only; their contents are made here, the sprites as
    // 8 × 8 patches so that a texture can use them too.
    std::vector<WadLump> flats, sprites;
    for (const std::string& name : data.flats)
        flats.push_back({name, GW_Flat(GwFill{})});
    for (const std::string& name : data.spriteLumps)
        sprites.push_back({name, Patch(8, 8)});
    AddGroup(image, "F_START", flats, "F_END");
    AddGroup(image, "S_START", sprites, "S_END");
    // These follow S_END and so belong to no group, unless the test brings its own markers along,
    // as WithColormapGroup does.
    for (const WadLump& lump : data.extra)
        WW_AddLump(image, lump.name, lump.data);
    return image;
}

// The byte where texture i's definition starts.
size_t DefinitionAt(const WadBytes& lump, size_t i)
{
    // The lump opens with a 32-bit count followed by one 32-bit offset per texture, so the offset
    // of texture 0 is at byte 4 and that of texture 1 at byte 8. From the returned position the
    // tests reach the name at byte 0, the width at 12, the height at 14, the number of patches at
    // 20 and the patch number of the first placement at 26.
    return size_t(Peek32(lump, 4 + 4 * i));
}

// Each test gets a fresh zone before it and has its data files closed after it. A test that loads
// several images in a row does the same between them, closing the files first and then starting
// the zone again, so that nothing cached from one image is met by the next.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { Z_InitZone(); }
    void TearDown() override { W_CloseFiles(); }

    // Only opens the data; the registries are not built until the test calls the R_Init function
    // it is about.
    void Load(const GraphicsData& data) { LoadImages(m_Dir, {Image(data)}); }

    TempDir m_Dir;
};

// ---- Texture numbering and lookup ----

GraphicsData TwoTextureLumps()
{
    GraphicsData data;
    // The two DUP textures differ in height, 64 here and 128 in the second lump, so the tests can
    // see which of them a number stands for.
    data.texture1 = GW_TextureLump({{"FIRST", 64, 128, {{0, 0, 0}}},
                                    {"STARTAN3", 64, 128, {{0, 0, 0}}},
                                    {"DUP", 32, 64, {{0, 0, 1}}}});
    data.texture2 = GW_TextureLump({{"DUP", 64, 128, {{0, 0, 0}}}, {"LAST", 64, 128, {{0, 0, 0}}}});
    return data;
}

TEST_F(RegistryTest, TexturesAreNumberedFirstLumpThenSecondLump)
{
    Load(TwoTextureLumps());
    R_InitTextures();
    // Three textures of TEXTURE1 and two of TEXTURE2; a name that occurs twice keeps both entries.
    ASSERT_EQ(numtextures, 5);
    const char* names[] = {"FIRST", "STARTAN3", "DUP", "DUP", "LAST"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(textures[size_t(i)].name, names[i]) << i;
    EXPECT_EQ(textures[2].height, 64);
    // Heights in this table are fixed point with 16 fraction bits, while the texture record holds
    // whole units.
    EXPECT_EQ(textureheight[2], 64 << 16);
    EXPECT_EQ(textureheight[3], 128 << 16);
    // Each texture starts out translated to itself, and the table has one entry more than there
    // are textures, a 0 at the end.
    EXPECT_EQ(texturetranslation, (std::vector<int32_t>{0, 1, 2, 3, 4, 0}));
}

TEST_F(RegistryTest, TextureNamesResolveInTheirFirstEightCharactersIgnoringCase)
{
    Load(TwoTextureLumps());
    R_InitTextures();
    struct Case
    {
        const char* name;
        int32_t number;
        const char* message; // nullptr: nothing printed
    };
    // Any name beginning with a dash means no texture and gives 0 silently. An unknown name gives
    // 0 as well, so only the message sets it apart from FIRST, which really is number 0. Names are
    // cut to eight characters before the search: StartAn3PlusMore becomes StartAn3 and matches,
    // and the message for UNKNOWNTEXTURE shows UNKNOWNT.
    const Case cases[] = {
        {"-", 0, nullptr},
        {"-ANYTHING", 0, nullptr},
        {"FIRST", 0, nullptr},
        {"startan3", 1, nullptr},
        {"StartAn3PlusMore", 1, nullptr},
        {"DUP", 2, nullptr}, // the first lump's texture, not the second's
        {"last", 4, nullptr},
        {"NOPE", 0, "Texture NOPE not found\n"},
        {"UNKNOWNTEXTURE", 0, "Texture UNKNOWNT not found\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that the text compared below is from this lookup alone.
        const ConsoleCapture console;
        EXPECT_EQ(R_TextureNumForName(c.name), c.number);
        EXPECT_EQ(console.Text(), c.message ? c.message : "");
    }
    // The checking variant reports an unknown name as -1 and does not fall back to texture 0.
    EXPECT_EQ(R_CheckTextureNumForName("NOPE"), -1);
}

TEST_F(RegistryTest, ATextureNameIsUpperCasedWhenRead)
{
    GraphicsData data;
    // The name is the first field of the definition, so the lump now says pLAIN.
    data.texture1[DefinitionAt(data.texture1, 0)] = 'p';
    Load(data);
    R_InitTextures();
    EXPECT_STREQ(textures[0].name, "PLAIN");
    EXPECT_EQ(R_CheckTextureNumForName("plain"), 0);
}

TEST_F(RegistryTest, MasksFollowTheTextureSize)
{
    struct Case
    {
        int width, height;
        int32_t widthmask, heightmask;
    };
    // The width mask comes from the largest power of two that fits into the width, the height mask
    // from the smallest one that holds the height. So 100 × 100 gives 64 - 1 = 63 across but 128 -
    // 1 = 127 down, and 65 × 3 gives 63 and 4 - 1 = 3.
    const Case cases[] = {
        {1, 1, 0, 0}, {64, 128, 63, 127}, {100, 100, 63, 127}, {2, 129, 1, 255}, {65, 3, 63, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        GraphicsData data;
        // Two placements of WALL1 side by side cover textures up to 128 wide.
        data.texture1 = GW_TextureLump({{"SIZED", c.width, c.height, {{0, 0, 0}, {64, 0, 0}}}});
        Load(data);
        R_InitTextures();
        EXPECT_EQ(texturecolumns[0].widthmask, c.widthmask);
        EXPECT_EQ(texturecolumns[0].heightmask, c.heightmask);
        // The next pass loads another image, so this one has to be closed and the zone restarted
        // first.
        W_CloseFiles();
        Z_InitZone();
    }
}

TEST_F(RegistryTest, ColumnsOverlappedByTwoPatchesGoToTheComposite)
{
    GraphicsData data;
    // WALL1 covers columns 0..63, WALL2 columns 48..79.
    data.texture1 = GW_TextureLump({{"LAYERED", 96, 100, {{0, 0, 0}, {48, 0, 1}}}});
    // Writing one byte is enough: the width is stored low byte first, and 96 already has a high
    // byte of 0.
    data.texture1[DefinitionAt(data.texture1, 0) + 12] = 80; // the width: no column beyond 79
    Load(data);
    R_InitTextures();
    const texturecolumns_t& columns = texturecolumns[0];
    const int wall1 = W_CheckNumForName("WALL1"), wall2 = W_CheckNumForName("WALL2");
    // A patch has an 8-byte header and then one 32-bit offset for each of its columns.
    const int32_t* wall1Offsets = reinterpret_cast<const int32_t*>(data.wall1.data() + 8);
    const int32_t* wall2Offsets = reinterpret_cast<const int32_t*>(data.wall2.data() + 8);
    for (int x = 0; x < 80; ++x)
    {
        SCOPED_TRACE(x);
        if (x < 48)
        {
            EXPECT_EQ(columns.collump[size_t(x)], wall1);
            // A column covered by a single patch is read straight from that patch's lump. The 3
            // skips the bytes in front of the first post's pixels: its top, its length and one
            // byte of padding.
            EXPECT_EQ(columns.colofs[size_t(x)], wall1Offsets[x] + 3);
        }
        else if (x < 64)
        {
            // No single lump holds this column, which -1 marks; the offset then counts into the
            // composite, where overlapped columns lie one after another, each as tall as the
            // texture. Column 50 is the third of them and starts at 2 * 100 = 200.
            EXPECT_EQ(columns.collump[size_t(x)], -1);
            EXPECT_EQ(columns.colofs[size_t(x)], (x - 48) * 100);
        }
        else
        {
            EXPECT_EQ(columns.collump[size_t(x)], wall2);
            // The patch's own column is counted from where it was placed: texture column 64 is
            // column 16 of WALL2.
            EXPECT_EQ(columns.colofs[size_t(x)], wall2Offsets[x - 48] + 3);
        }
    }
    // Only columns 48 to 63 take up room in the composite, 16 of them at 100 bytes each.
    EXPECT_EQ(columns.compositesize, 16 * 100);
}

TEST_F(RegistryTest, APatchMayLiveAmongTheSprites)
{
    GraphicsData data;
    // The lump stands only between S_START and S_END, so a search among the global lumps alone
    // would not find it.
    data.pnames = GW_PatchNames({"TROOA0"});
    data.texture1 = GW_TextureLump({{"SPRITELY", 8, 8, {{0, 0, 0}}}});
    Load(data);
    R_InitTextures();
    EXPECT_EQ(textures[0].patches[0].patch, W_CheckNumForName("TROOA0", NS_SPRITES));
}

TEST_F(RegistryTest, ReloadingReplacesTheTextureRegistry)
{
    Load(TwoTextureLumps());
    R_InitTextures();
    W_CloseFiles();
    Z_InitZone();
    Load(GraphicsData{});
    R_InitTextures();
    EXPECT_EQ(numtextures, 1);
    EXPECT_EQ(textures.size(), 1u);
    // LAST was in the first image only; finding it would mean that names from the old registry had
    // survived.
    EXPECT_EQ(R_CheckTextureNumForName("LAST"), -1);
    // One texture and the extra entry at the end.
    EXPECT_EQ(texturetranslation.size(), 2u);
}

// ---- Broken texture data ----

struct BrokenCase
{
    const char* what;
    // A plain function pointer, so the lambdas in the table capture nothing and work only on the
    // record they are given.
    void (*damage)(GraphicsData&);
    std::string fatal;
    // Console lines expected before the fatal error. They need not account for the whole error
    // count, since a case may name only the telling ones.
    std::vector<std::string> printed = {};
};

// A texture 4 columns wide over WALL1, for damage to the patch itself.
void NarrowTexture(GraphicsData& data)
{
    // With only four columns, a rejected WALL1 makes exactly five errors: one for the bad patch
    // and one for each column then left without a patch.
    data.texture1 = GW_TextureLump({{"NARROW", 4, 8, {{0, 0, 0}}}});
}

// The cases fall into three kinds by the stage that notices the damage. A bad PNAMES list or
// texture directory ends in a message without a count. Missing patches and impossible sizes are
// printed and counted while the textures are read. Bad patch contents and uncovered columns are
// counted later, when the column lookup is generated, and end in the other counting message.
const BrokenCase BROKEN_TEXTURE_CASES[] = {
    {"PNAMES count negative", [](GraphicsData& d) { Poke32(d.pnames, 0, -1); },
     "R_InitTextures: bad patch name list in PNAMES"},
    {"PNAMES count beyond its names", [](GraphicsData& d) { Poke32(d.pnames, 0, 3); },
     "R_InitTextures: bad patch name list in PNAMES"},
    {"PNAMES without a count", [](GraphicsData& d) { d.pnames.resize(3); },
     "R_InitTextures: bad patch name list in PNAMES"},
    {"texture count beyond the offsets", [](GraphicsData& d) { Poke32(d.texture1, 0, 1000); },
     "R_InitTextures: bad texture directory"},
    {"texture count negative", [](GraphicsData& d) { Poke32(d.texture1, 0, -2); },
     "R_InitTextures: bad texture directory"},
    {"offset beyond the lump",
     [](GraphicsData& d) { Poke32(d.texture1, 4, int32_t(d.texture1.size()) + 1); },
     "R_InitTextures: bad texture directory"},
    {"offset at the end of the lump",
     [](GraphicsData& d) { Poke32(d.texture1, 4, int32_t(d.texture1.size())); },
     "R_InitTextures: bad texture directory"},
    {"offset negative", [](GraphicsData& d) { Poke32(d.texture1, 4, -8); },
     "R_InitTextures: bad texture directory"},
    {"record cut short", [](GraphicsData& d) { d.texture1.resize(d.texture1.size() - 1); },
     "R_InitTextures: bad texture directory"},
    {"patch count beyond the record",
     [](GraphicsData& d) { Poke16(d.texture1, DefinitionAt(d.texture1, 0) + 20, 2); },
     "R_InitTextures: bad texture directory"},
    {"patch count negative",
     [](GraphicsData& d) { Poke16(d.texture1, DefinitionAt(d.texture1, 0) + 20, -1); },
     "R_InitTextures: bad texture directory"},
    {"patch index beyond PNAMES",
     [](GraphicsData& d) { Poke16(d.texture1, DefinitionAt(d.texture1, 0) + 26, 2); },
     "1 errors in R_InitTextures.",
     {"R_InitTextures: Missing patch in texture PLAIN\n"}},
    {"patch index negative",
     [](GraphicsData& d) { Poke16(d.texture1, DefinitionAt(d.texture1, 0) + 26, -1); },
     "1 errors in R_InitTextures.",
     {"R_InitTextures: Missing patch in texture PLAIN\n"}},
    {"patch named but absent",
     [](GraphicsData& d) { d.pnames = GW_PatchNames({"NOWHERE"}); },
     "1 errors in R_InitTextures.",
     {"R_InitTextures: Missing patch in texture PLAIN\n"}},
    {"width zero",
     [](GraphicsData& d) { Poke16(d.texture1, DefinitionAt(d.texture1, 0) + 12, 0); },
     "1 errors in R_InitTextures.",
     {"R_InitTextures: Texture PLAIN has the size 0x128\n"}},
    {"height negative",
     [](GraphicsData& d) { Poke16(d.texture1, DefinitionAt(d.texture1, 0) + 14, -5); },
     "1 errors in R_InitTextures.",
     {"R_InitTextures: Texture PLAIN has the size 64x-5\n"}},
    {"errors of both lumps are counted together",
     [](GraphicsData& d)
     {
         // ONE places patch 0 twice and TWO places it once, so the one absent patch makes 2 + 1 =
         // 3 errors, two of them with the same text.
         d.texture1 = GW_TextureLump({{"ONE", 64, 128, {{0, 0, 0}, {0, 0, 0}}}});
         d.texture2 = GW_TextureLump({{"TWO", 64, 128, {{0, 0, 0}}}});
         d.pnames = GW_PatchNames({"NOWHERE"});
     },
     "3 errors in R_InitTextures.",
     {"R_InitTextures: Missing patch in texture ONE\n",
      "R_InitTextures: Missing patch in texture TWO\n"}},
    {"columns no patch covers",
     [](GraphicsData& d)
     {
         // WALL2 is 32 wide, so its placements cover columns 0 to 1, 3 to 34 and 36 to the edge,
         // which leaves 2 and 35 bare. In WIDE, WALL1 ends at column 63 and leaves 64 bare.
         d.texture1 = GW_TextureLump({{"GAPPED", 64, 64, {{-30, 0, 1}, {3, 0, 1}, {36, 0, 1}}},
                                      {"WIDE", 65, 8, {{0, 0, 0}}}});
     },
     "3 errors encountered during texture generation.",
     {"R_GenerateLookup: Column 2 is without a patch in texture GAPPED\n",
      "R_GenerateLookup: Column 35 is without a patch in texture GAPPED\n",
      "R_GenerateLookup: Column 64 is without a patch in texture WIDE\n"}},
    {"patch header cut short",
     [](GraphicsData& d)
     {
         NarrowTexture(d);
         // One byte less than the 8-byte header.
         d.wall1.resize(7);
     },
     "5 errors encountered during texture generation.",
     {"R_GenerateLookup: Bad patch WALL1 in texture NARROW\n",
      "R_GenerateLookup: Column 3 is without a patch in texture NARROW\n"}},
    {"patch width zero",
     [](GraphicsData& d)
     {
         NarrowTexture(d);
         // The width is the first field of the patch, in bytes 0 and 1.
         Poke16(d.wall1, 0, 0);
     },
     "5 errors encountered during texture generation.",
     {"R_GenerateLookup: Bad patch WALL1 in texture NARROW\n"}},
    {"column offsets beyond the patch",
     [](GraphicsData& d)
     {
         NarrowTexture(d);
         // So many columns would need 120,000 bytes of offsets, far more than the lump has.
         Poke16(d.wall1, 0, 30000);
     },
     "5 errors encountered during texture generation.",
     {"R_GenerateLookup: Bad patch WALL1 in texture NARROW\n"}},
    {"column offset beyond the patch",
     [](GraphicsData& d)
     {
         NarrowTexture(d);
         // The offset of the last column, number 63, now points one past the final byte. The
         // texture shows only columns 0 to 3, yet the patch is rejected: all its columns are
         // checked, not just those in use.
         Poke32(d.wall1, 8 + 4 * 63, int32_t(d.wall1.size()));
     },
     "5 errors encountered during texture generation.",
     {"R_GenerateLookup: Bad patch WALL1 in texture NARROW\n"}},
    {"column offset negative",
     [](GraphicsData& d)
     {
         NarrowTexture(d);
         Poke32(d.wall1, 8, -4);
     },
     "5 errors encountered during texture generation.",
     {"R_GenerateLookup: Bad patch WALL1 in texture NARROW\n"}},
    {"post longer than the patch",
     [](GraphicsData& d)
     {
         NarrowTexture(d);
         // The second byte of a post is its length. Column 63 is 128 pixels tall, and a claim of
         // 255 runs over the end of the lump.
         d.wall1[size_t(Peek32(d.wall1, 8 + 4 * 63)) + 1] = 255;
     },
     "5 errors encountered during texture generation.",
     {"R_GenerateLookup: Bad patch WALL1 in texture NARROW\n"}},
    {"column without its end",
     [](GraphicsData& d)
     {
         NarrowTexture(d);
         // Takes away the byte that ends the last column, so reading its posts would run off the
         // lump.
         d.wall1.pop_back();
     },
     "5 errors encountered during texture generation.",
     {"R_GenerateLookup: Bad patch WALL1 in texture NARROW\n"}},
};

TEST_F(RegistryTest, BrokenTextureDataEndsStartUp)
{
    for (const BrokenCase& c : BROKEN_TEXTURE_CASES)
    {
        SCOPED_TRACE(c.what);
        GraphicsData data;
        // Must come before Load, which packs the data as it finds it.
        c.damage(data);
        Load(data);
        ExpectFatal([] { R_InitTextures(); }, c.fatal, c.printed);
        W_CloseFiles();
        Z_InitZone();
    }
}

TEST_F(RegistryTest, MissingTextureListsAreLumpErrors)
{
    for (const char* name : {"PNAMES", "TEXTURE1"})
    {
        SCOPED_TRACE(name);
        GraphicsData data;
        WadImage image = Image(data);
        // The record always yields both lumps, so the one under test is taken out of the finished
        // image.
        std::erase_if(image.lumps, [name](const WadLump& lump) { return lump.name == name; });
        LoadImages(m_Dir, {image});
        try
        {
            R_InitTextures();
            // Reached only when nothing was thrown; without it a missing lump that goes unnoticed
            // would pass the test.
            ADD_FAILURE() << "no error";
        }
        catch (const CRecoverableError& error)
        {
            // A missing lump is reported as a recoverable error by the lump lookup itself, unlike
            // damaged contents, which end in the fatal error.
            EXPECT_EQ(error.GetMessage(), std::string("W_GetNumForName: ") + name + " not found!");
        }
        W_CloseFiles();
        Z_InitZone();
    }
}

// ---- Flats and sprite lumps ----

TEST_F(RegistryTest, FlatsAreNumberedFromTheFirstFlat)
{
    GraphicsData data;
    // -NOFLAT- sits at number 2, and that is the number unknown names get below. WALL1 gets it
    // too, because it is a lump of the file but not one of the flats.
    data.flats = {"FLOOR1", "FLOOR2", "-NOFLAT-", "NUKAGE1"};
    Load(data);
    R_InitFlats();
    EXPECT_EQ(numflats, 4);
    EXPECT_EQ(firstflat, W_CheckNumForName("FLOOR1", NS_FLATS));
    EXPECT_EQ(lastflat, W_CheckNumForName("NUKAGE1", NS_FLATS));
    // As with textures, each flat is translated to itself and a 0 follows the last.
    EXPECT_EQ(flattranslation, (std::vector<int32_t>{0, 1, 2, 3, 0}));
    const std::pair<const char*, int32_t> cases[] = {
        {"FLOOR1", 0}, {"floor2", 1}, {"NUKAGE1", 3}, {"UNKNOWN", 2}, {"WALL1", 2},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(R_FlatNumForName(name), number) << name;
}

TEST_F(RegistryTest, AnUnknownFlatWithoutNoFlatIsAnError)
{
    Load(GraphicsData{});
    R_InitFlats();
    // Without a -NOFLAT- lump there is nothing to fall back to. The message shows the name cut to
    // eight characters.
    EXPECT_EQ(RecoverableMessage([] { R_FlatNumForName("UNKNOWNFLAT"); }),
              "R_FlatNumForName: UNKNOWNF not found");
}

TEST_F(RegistryTest, FlatAndSpriteGroupsMustHoldEnoughLumps)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> flats, spriteLumps;
        void (*run)();
        const char* message;
    };
    // The two limits differ: a single flat is still too few, while a single sprite lump is enough.
    // The text (no error) stands for a run that threw nothing.
    const Case cases[] = {
        {"one flat", {"FLOOR1"}, {"TROOA0"}, R_InitFlats, "no flats"},
        {"two flats", {"FLOOR1", "FLOOR2"}, {"TROOA0"}, R_InitFlats, "(no error)"},
        {"no sprite lumps", {"FLOOR1", "FLOOR2"}, {}, R_InitSpriteLumps, "no sprite lumps"},
        {"one sprite lump", {"FLOOR1", "FLOOR2"}, {"TROOA0"}, R_InitSpriteLumps, "(no error)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GraphicsData data;
        data.flats = c.flats;
        data.spriteLumps = c.spriteLumps;
        Load(data);
        EXPECT_EQ(RecoverableMessage(c.run), c.message);
        W_CloseFiles();
        Z_InitZone();
    }
}

TEST_F(RegistryTest, SpriteLumpsRunBetweenTheMarkers)
{
    GraphicsData data;
    data.spriteLumps = {"TROOA0", "TROOB0", "POSSA0"};
    Load(data);
    R_InitSpriteLumps();
    EXPECT_EQ(firstspritelump, W_CheckNumForName("TROOA0", NS_SPRITES));
    EXPECT_EQ(lastspritelump, W_CheckNumForName("POSSA0", NS_SPRITES));
    // Both ends count: last minus first plus one.
    EXPECT_EQ(numspritelumps, 3);
}

TEST_F(RegistryTest, MissingMarkersAreLumpErrors)
{
    WadImage image;
    // An image with neither flat nor sprite markers, so each function fails on the first marker it
    // looks up.
    WW_AddLump(image, "COLORMAP", GW_Colormap());
    LoadImages(m_Dir, {image});
    EXPECT_EQ(RecoverableMessage(R_InitFlats), "W_GetNumForName: F_START not found!");
    EXPECT_EQ(RecoverableMessage(R_InitSpriteLumps), "W_GetNumForName: S_START not found!");
}

// ---- Colour maps ----

GraphicsData WithColormapGroup()
{
    GraphicsData data;
    data.colormap = MapOf(7);
    // Inside the group, SHORTMAP is too small to be a map. After C_END come OTHERMAP, a full map
    // outside the group, and TINYMAP, just one byte short. Each lump has its own fill value, so a
    // block filled from the wrong one shows.
    data.extra = {{"C_START", {}},
                  {"FOGMAP", MapOf(1)},
                  {"SHORTMAP", WadBytes(100, 2)},
                  {"REDMAP", MapOf(3)},
                  {"C_END", {}},
                  {"OTHERMAP", MapOf(9)},
                  {"TINYMAP", WadBytes(COLORMAP_SIZE - 1, 4)}};
    return data;
}

bool BlockHolds(int block, uint8_t value)
{
    const colormapblock_t& maps = realcolormaps[size_t(block)];
    for (uint8_t entry : maps.maps)
        if (entry != value) return false;
    return true;
}

TEST_F(RegistryTest, TheColormapGroupFillsTheBlocksAfterTheDefault)
{
    Load(WithColormapGroup());
    R_InitColormaps();
    // The default in block 0 and the three lumps of the group. SHORTMAP counts although it is not
    // copied: its block stays zero and REDMAP keeps number 3.
    ASSERT_EQ(numfakecmaps, 4);
    EXPECT_EQ(firstfakecmap, W_CheckNumForName("FOGMAP", NS_COLORMAPS));
    EXPECT_TRUE(BlockHolds(0, 7));
    EXPECT_TRUE(BlockHolds(1, 1));
    EXPECT_TRUE(BlockHolds(2, 0)); // too short to copy
    EXPECT_TRUE(BlockHolds(3, 3));
    // Each block has to start at an address that is a multiple of 256.
    for (const colormapblock_t& block : realcolormaps)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&block) % 256, 0u);
}

TEST_F(RegistryTest, WithoutAColormapGroupOnlyTheDefaultExists)
{
    Load(GraphicsData{});
    R_InitColormaps();
    EXPECT_EQ(numfakecmaps, 1);
    EXPECT_EQ(memcmp(realcolormaps[0].maps, GW_Colormap().data(), COLORMAP_SIZE), 0);
    // The name has a value even though no such lump is loaded.
    EXPECT_EQ(R_ColormapNumForName("WATERMAP"), WATERMAP_VALUE);
}

TEST_F(RegistryTest, ColormapNamesGiveTheirValues)
{
    GraphicsData data = WithColormapGroup();
    // Position 3 is behind C_START, FOGMAP and SHORTMAP, so WATERMAP becomes block 3 and pushes
    // REDMAP from 3 to 4.
    data.extra.insert(data.extra.begin() + 3, {"WATERMAP", MapOf(5)});
    Load(data);
    R_InitColormaps();
    // COLORMAPX is cut to eight characters and so means the default. A map outside the group and
    // an unknown name both give 0, the default's value.
    const std::pair<const char*, uint32_t> cases[] = {
        {"COLORMAP", 0}, {"colormap", 0}, {"COLORMAPX", 0}, {"FOGMAP", 1},
        {"redmap", 4},   {"WATERMAP", 3}, {"OTHERMAP", 0},  {"NOSUCH", 0},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(R_ColormapNumForName(name), value) << name;
}

TEST_F(RegistryTest, WatermapOutsideTheGroupKeepsItsFixedValue)
{
    GraphicsData data;
    // As a global lump it gets no block, so its name keeps the same value as when the lump is
    // absent.
    data.extra = {{"WATERMAP", MapOf(5)}};
    Load(data);
    R_InitColormaps();
    EXPECT_EQ(R_ColormapNumForName("watermap"), WATERMAP_VALUE);
}

TEST_F(RegistryTest, SettingTheDefaultColormapCopiesItOnlyWhenItChanges)
{
    Load(WithColormapGroup());
    R_InitColormaps();
    // A mark in the loaded copy: the lump has 7 here, so a fresh copy would wipe out the 99.
    realcolormaps[0].maps[0] = 99;
    R_SetDefaultColormap("colormap");
    EXPECT_EQ(realcolormaps[0].maps[0], 99);
    R_SetDefaultColormap("OTHERMAP");
    EXPECT_TRUE(BlockHolds(0, 9));
    R_SetDefaultColormap("COLORMAP");
    EXPECT_TRUE(BlockHolds(0, 7));
    // TINYMAP has 8447 bytes. The length is checked before anything is copied, so block 0 still
    // holds the previous default afterwards.
    EXPECT_EQ(RecoverableMessage([] { R_SetDefaultColormap("TINYMAP"); }),
              "R_SetDefaultColormap: TINYMAP is shorter than 8448 bytes");
    EXPECT_TRUE(BlockHolds(0, 7));
}

TEST_F(RegistryTest, AShortDefaultColormapEndsStartUp)
{
    GraphicsData data;
    // The same shortage is only a recoverable error when a map is set later, but at start-up there
    // is no earlier default to keep.
    data.colormap.resize(COLORMAP_SIZE - 1);
    Load(data);
    ExpectFatal([] { R_InitColormaps(); }, "R_InitColormaps: COLORMAP is shorter than 8448 bytes");
}

// ---- The whole rebuild ----

TEST_F(RegistryTest, InitBuildsEveryRegistryAndTheTables)
{
    // The table may already be filled from an earlier test. Clearing it first proves that R_Init
    // computed the value checked below, the sine of a quarter turn, which is its peak and cannot
    // be 0.
    memset(finesine, 0, sizeof finesine);
    Load(TwoTextureLumps());
    R_Init();
    EXPECT_EQ(numtextures, 5);
    EXPECT_EQ(numflats, 2);
    EXPECT_EQ(numspritelumps, 1);
    EXPECT_EQ(numfakecmaps, 1);
    EXPECT_NE(finesine[FINEANGLES / 4], 0);
}
} // namespace
