// The sample data set and the resource file as the data builder makes them from their sources:
// graphics that pass the registries' checks, a frame for every state, and the maps' contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "data_directory.h"
#include "info.h"
#include "lump_bytes.h"
#include "wad_test_reader.h"

namespace
{
// Reads the two data directories into images once and checks them against what the engine's tables
// and the maps refer to. The helpers turn raw lumps into things that can be compared: a lump by
// name, the names of a section, a decoded map, and the columns that patches cover in each texture.
// The tests then look up in those results the names that textures, switches, states and maps use.
// Both images are shared by the whole suite and only read, so the tests can run in any order.
class SampleDataTest : public ::testing::Test
{
protected:
    // GoogleTest runs this once before the suite's first test, not before each test, so the
    // directories are built into images a single time.
    static void SetUpTestSuite()
    {
        Sample = new WadImage(DD_ReadDirectory(TOVRIK_DATA_DIR "/sample", WadKind::Iwad));
        Resource = new WadImage(DD_ReadDirectory(TOVRIK_DATA_DIR "/resource", WadKind::Pwad));
    }
    static void TearDownTestSuite()
    {
        delete Sample;
        delete Resource;
    }

    // Returns a pointer into the image's own lump list, good until the suite is torn down. The
    // first lump wins when a name occurs twice, and null means there is none.
    static const WadLump* Find(const WadImage& image, const std::string& name)
    {
        for (const WadLump& lump : image.lumps)
            if (lump.name == name) return &lump;
        return nullptr;
    }

    // The names between the section's markers.
    static std::set<std::string> Section(const WadImage& image, const std::string& section)
    {
        std::set<std::string> names;
        bool inside = false;
        for (const WadLump& lump : image.lumps)
        {
            // The order of the three checks keeps both markers out of the result: the end marker
            // clears the flag before the insert, and the start marker sets it after the insert.
            if (lump.name == section + "_END") inside = false;
            if (inside) names.insert(lump.name);
            if (lump.name == section + "_START") inside = true;
        }
        return names;
    }

    static TrMap Map(const std::string& name)
    {
        const auto marker = std::find_if(Sample->lumps.begin(), Sample->lumps.end(),
                                         [&](const WadLump& lump) { return lump.name == name; });
        // A map is its marker lump and the ten lumps after it. An unknown name leaves the marker
        // at the end, a distance of 0, so this one check catches both a missing map and one cut
        // short at the end of the list.
        if (std::distance(marker, Sample->lumps.end()) < 11)
        {
            ADD_FAILURE() << "no map " << name;
            return {};
        }
        return TR_DecodeMap(std::vector<WadLump>(marker, marker + 11));
    }

    // Texture name → per column whether a patch covers it.
    static std::map<std::string, std::vector<bool>> TextureCoverage()
    {
        const WadLump* namesLump = Find(*Sample, "PNAMES");
        const WadLump* texturesLump = Find(*Sample, "TEXTURE1");
        if (!namesLump || !texturesLump)
        {
            ADD_FAILURE() << "no PNAMES or TEXTURE1";
            return {};
        }
        const WadBytes& names = namesLump->data;
        const WadBytes& textures = texturesLump->data;
        std::map<std::string, std::vector<bool>> coverage;
        for (int t = 0; t < LB_Int32(textures, 0); ++t)
        {
            // The lump starts with a 32-bit count, then one 32-bit offset per texture, measured
            // from the start of the lump. The offset of texture 2 is therefore read at byte 12.
            const auto at = size_t(LB_Int32(textures, 4 + 4 * size_t(t)));
            const int width = LB_Int16(textures, at + 12);
            std::vector<bool> covered(size_t(width), false);
            // In a texture record the name is at byte 0, the width at 12 and the patch count at
            // 20. Placements of 10 bytes follow from 22, each with its x origin first and its
            // patch number at byte 4.
            for (int p = 0; p < LB_Int16(textures, at + 20); ++p)
            {
                const size_t placement = at + 22 + 10 * size_t(p);
                const int origin = LB_Int16(textures, placement);
                // PNAMES has a 4-byte count before its 8-byte names, so patch number 3 is read at
                // byte 28.
                const std::string patch =
                    LB_Name(names, 4 + 8 * size_t(LB_Int16(textures, placement + 4)));
                const WadLump* lump = Find(*Sample, patch);
                EXPECT_NE(lump, nullptr) << "patch " << patch;
                // The expectation above records the failure without stopping, so the null lump
                // must be skipped before its width is read.
                if (!lump) continue;
                // A patch begins with its 16-bit width. The range is clipped to the texture
                // because a patch may hang over either edge: origin -8 and width 64 on a 64-wide
                // texture cover columns 0 to 55.
                for (int x = std::max(0, origin);
                     x < std::min(width, origin + LB_Int16(lump->data, 0)); ++x)
                    covered[size_t(x)] = true;
            }
            coverage[LB_Name(textures, at)] = covered;
        }
        return coverage;
    }

    static WadImage* Sample;
    static WadImage* Resource;
};

WadImage* SampleDataTest::Sample = nullptr;
WadImage* SampleDataTest::Resource = nullptr;

TEST_F(SampleDataTest, EveryTextureColumnHasAPatch)
{
    const auto coverage = TextureCoverage();
    EXPECT_TRUE(coverage.count("SKY1")) << "the numbered maps' sky";
    for (const auto& [name, texture] : coverage)
    {
        // Needed beside the next check, since all_of is true for an empty range and a texture of
        // width 0 would pass it.
        EXPECT_FALSE(texture.empty()) << name;
        EXPECT_TRUE(std::all_of(texture.begin(), texture.end(), [](bool c) { return c; })) << name;
    }
}

TEST_F(SampleDataTest, FlatsColourMapAndSwitchesAreThere)
{
    const std::set<std::string> flats = Section(*Sample, "F");
    EXPECT_GE(flats.size(), 2u);
    // A flat is 64 by 64 pixels of one byte each, hence 4096. The names come from this same image,
    // so the lookup cannot return null.
    for (const std::string& flat : flats)
        EXPECT_EQ(Find(*Sample, flat)->data.size(), 4096u) << flat;
    const WadLump* colormap = Find(*Sample, "COLORMAP");
    ASSERT_NE(colormap, nullptr);
    EXPECT_GE(colormap->data.size(), 8448u);
    const WadLump* switchesLump = Find(*Sample, "SWITCHES");
    ASSERT_NE(switchesLump, nullptr);
    const auto textures = TextureCoverage();
    const WadBytes& switches = switchesLump->data;
    // Entries are 20 bytes, with names at 0 and 9 and a 16-bit number at 18 that ends the list
    // when it is 0. The size is tested first so that this number is never read past the end of the
    // lump.
    for (size_t at = 0; at + 20 <= switches.size() && LB_Int16(switches, at + 18) != 0; at += 20)
        for (const size_t name : {at, at + 9})
            EXPECT_TRUE(textures.count(LB_Name(switches, name))) << LB_Name(switches, name);
}

TEST_F(SampleDataTest, EveryFrameTheStatesShowHasALump)
{
    // A state may show a frame from either source, so the names of both sections are merged before
    // the states are checked.
    std::set<std::string> frames = Section(*Sample, "S");
    const std::set<std::string> added = Section(*Resource, "S");
    frames.insert(added.begin(), added.end());
    for (const state_t& state : states)
    {
        // The mask drops the top bit, which is a flag and not part of the frame number: 0x8002
        // gives 2, so the name ends in C0. The final 0 asks for the single picture used from every
        // angle, so a frame with only numbered rotations would not match.
        const std::string name =
            std::string(sprnames[state.sprite]) + char('A' + (state.frame & 0x7FFF)) + '0';
        EXPECT_TRUE(frames.count(name)) << name;
    }
    // The resource file holds the frames of the appended actor types.
    EXPECT_TRUE(added.count("BSOKA0"));
    EXPECT_TRUE(added.count("RFLGA0"));
}

TEST_F(SampleDataTest, MapsNameOnlyTexturesAndFlatsOfTheDataSet)
{
    const auto textures = TextureCoverage();
    const std::set<std::string> flats = Section(*Sample, "F");
    for (const char* name : {"MAP01", "MAP02", "MAP03", "MAP04"})
    {
        SCOPED_TRACE(name);
        const TrMap map = Map(name);
        // A map that could not be read comes back empty, and the loops below would then pass
        // without checking a single name.
        ASSERT_FALSE(map.sectors.empty());
        // A side uses "-" for a part that has no texture. Sectors get no such exception below, so
        // both of their flats must exist.
        for (const TrSide& side : map.sides)
            for (const std::string& texture : {side.upper, side.lower, side.middle})
                EXPECT_TRUE(texture == "-" || textures.count(texture)) << texture;
        for (const TrSector& sector : map.sectors)
            for (const std::string& flat : {sector.floorFlat, sector.ceilingFlat})
                EXPECT_TRUE(flats.count(flat)) << flat;
    }
}

TEST_F(SampleDataTest, EachMapHasWhatItsGameNeeds)
{
    struct Case
    {
        const char* map;
        std::vector<std::pair<int, int>> things; // editor number, at least this many
        size_t lines;
    };
    // The numbers are minimums, so a map may hold more. A line count of 0 makes no demand, and
    // only MAP04 has to be large.
    const Case cases[] = {
        // Team play needs starts of every team on every map.
        {"MAP01",
         {{11, 4}, {1, 1}, {2001, 1}, {2002, 1}, {2003, 1}, {5080, 2}, {5081, 2}, {5082, 2}},
         0},
        {"MAP02",
         {{1, 1},
          {2, 1},
          {3, 1},
          {4, 1},
          {14, 1},
          {3004, 1},
          {3001, 1},
          {2012, 1},
          {5080, 2},
          {5081, 2},
          {5082, 2}},
         0},
        {"MAP03", {{5130, 1}, {5131, 1}, {5080, 2}, {5081, 2}, {5082, 2}}, 0},
        {"MAP04", {{1, 1}, {11, 4}, {5080, 2}, {5081, 2}, {5082, 2}}, 2000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.map);
        const TrMap map = Map(c.map);
        for (const std::pair<int, int>& wanted : c.things)
        {
            const int type = wanted.first;
            EXPECT_GE(std::count_if(map.things.begin(), map.things.end(),
                                    [type](const TrThing& t) { return t.type == type; }),
                      wanted.second)
                << "thing " << type;
        }
        EXPECT_GE(map.lines.size(), c.lines);
    }
}

TEST_F(SampleDataTest, CooperativeMapHasItsMechanisms)
{
    const TrMap map = Map("MAP02");
    std::set<int> specials;
    for (const TrLine& line : map.lines)
        specials.insert(line.special);
    // Door, switched lift, teleporter, switched door and exit switch.
    for (const int special : {1, 62, 97, 63, 11})
        EXPECT_TRUE(specials.count(special)) << special;
    // The window: a sector whose floor and ceiling leave an opening too low to walk through.
    EXPECT_TRUE(std::any_of(map.sectors.begin(), map.sectors.end(),
                            [](const TrSector& s) {
                                // A floor above 24 is too high to step onto, and an opening under
                                // 56 is too low for a player's body. Floor 32 with ceiling 72
                                // qualifies with an opening of 40, while the last comparison rules
                                // out a closed sector.
                                return s.floor > 24 && s.ceiling - s.floor < 56 &&
                                       s.ceiling > s.floor;
                            }));
}
} // namespace
