// Unit tests of the graphics description: the lumps in the order the registries find them,
// textures covered column by column, sprite frames of the built-in states, and errors.
#include "graphics_description.h"

#include <gtest/gtest.h>

#include "i_error.h"
#include "lump_bytes.h"

namespace
{
// Feeds description text to GD_AddGraphics and checks the lumps it appends to an image: their
// names and order, the bytes of a few headers, and the message raised for a faulty statement. The
// two helpers look lumps up by name, so the tests need not depend on positions where order is not
// the point.
std::vector<std::string> Names(const WadImage& image)
{
    std::vector<std::string> names;
    for (const WadLump& lump : image.lumps)
        names.push_back(lump.name);
    return names;
}

// Returns the first lump of that name. A missing one fails the test without stopping it, and the
// static empty lump keeps the returned reference valid.
const WadLump& Lump(const WadImage& image, const std::string& name)
{
    for (const WadLump& lump : image.lumps)
        if (lump.name == name) return lump;
    ADD_FAILURE() << "no lump " << name;
    static const WadLump none;
    return none;
}

TEST(GraphicsDescriptionTest, LumpsComeInTheOrderTheRegistriesFindThem)
{
    const char* const text = "# generated graphics\n"
                             "patch wide 64 16 checker:1,2,4\n"
                             "patch NARROW 32 16 3\n"
                             "texture WALL 100 16 wide narrow  # three placements\n"
                             "flat SKY 4\n"
                             "flat FLOOR stripes:5,6,8\n"
                             "colormap COLORMAP\n"
                             "switch WALL WALL\n"
                             "animation flat SKY FLOOR 8\n"
                             "sprites 149 151 8 8 7  # the player standing and running\n";
    WadImage image;
    GD_AddGraphics(image, text);
    // The order is not that of the text: SKY is described before COLORMAP but comes after it,
    // between the flat markers. Lower-case names come out in upper case, and states 149 to 151
    // yield just two frames, A and B.
    const std::vector<std::string> expected{
        "WIDE", "NARROW", "PNAMES", "TEXTURE1", "COLORMAP", "SWITCHES", "ANIMATED", "F_START",
        "SKY",  "FLOOR",  "F_END",  "S_START",  "PLAYA0",   "PLAYB0",   "S_END"};
    EXPECT_EQ(Names(image), expected);
    EXPECT_EQ(LB_Int16(image.lumps[0].data, 0), 64);
    // A flat is 64 by 64 bytes, which makes 4096, and the colormap holds 34 tables of 256 bytes.
    EXPECT_EQ(Lump(image, "FLOOR").data.size(), 4096u);
    EXPECT_EQ(Lump(image, "COLORMAP").data.size(), 34u * 256u);
    EXPECT_EQ(LB_Int16(Lump(image, "PLAYA0").data, 2), 8);
}

TEST(GraphicsDescriptionTest, TexturePatchesRepeatUntilEveryColumnIsCovered)
{
    struct Case
    {
        const char* texture;
        std::vector<int> origins;
        std::vector<int> patches;
    };
    // A is 64 wide and B 32. For a width of 100, A covers 0 to 63, B 64 to 95, and A comes round
    // again at 96, running past the right edge. A width of 65 needs a second A for its one last
    // column.
    const Case cases[] = {
        {"texture T 64 16 A", {0}, {0}},
        {"texture T 65 16 A", {0, 64}, {0, 0}},
        {"texture T 100 16 A B", {0, 64, 96}, {0, 1, 0}},
        {"texture T 20 16 B A", {0}, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.texture);
        WadImage image;
        GD_AddGraphics(image, std::string("patch A 64 8 1\npatch B 32 8 2\n") + c.texture);
        const WadBytes& lump = Lump(image, "TEXTURE1").data;
        // Stops the case before the header and the definition's fixed part are read from a lump
        // too short to hold them.
        ASSERT_GE(lump.size(), 8u + 22u);
        // The definition follows a 4-byte texture count and one 4-byte offset. Its fixed part is
        // 22 bytes with the patch count at byte 20; then come 10 bytes per placement, with the x
        // origin first and the patch number at byte 4.
        const size_t definition = 8;
        ASSERT_EQ(LB_Int16(lump, definition + 20), int(c.origins.size()));
        ASSERT_EQ(lump.size(), definition + 22 + 10 * c.origins.size());
        for (size_t i = 0; i < c.origins.size(); ++i)
        {
            EXPECT_EQ(LB_Int16(lump, definition + 22 + 10 * i), c.origins[i]);
            EXPECT_EQ(LB_Int16(lump, definition + 22 + 10 * i + 4), c.patches[i]);
        }
    }
}

TEST(GraphicsDescriptionTest, ErrorsNameTheLineAtFault)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"\nbrush A 1", "line 2: unknown statement brush"},
        {"texture T 64 16 MISSING", "line 1: patch MISSING is not described above"},
        {"texture T 64 16", "line 1: a texture needs at least one patch"},
        {"flat TOOLONGNAME 1", "line 1: flat name TOOLONGNAME is too long"},
        {"flat F 256", "line 1: colour must be a number from 0 to 255"},
        {"flat F dots:1,2,3", "line 1: a fill is C"},
        {"flat F checker:1,2", "line 1: checker: takes two colours"},
        {"patch P 0 8 1", "line 1: width must be a number from 1 to 4096"},
        {"patch P 8 8x 1", "line 1: height must be a number"},
        {"patch P 8 8 1 extra", "line 1: unexpected \"extra\""},
        {"patch P 8", "line 1: missing height"},
        {"animation wall A B 8", "line 1: animation flat|texture"},
        {"sprites 5 4 8 8 1", "line 1: last state must be a number from 5 to"},
        {"sprites 0 1011 8 8 1", "line 1: last state must be a number from 0 to 1010"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        WadImage image;
        try
        {
            GD_AddGraphics(image, c.text);
            // Reached only if the faulty text raised no error.
            ADD_FAILURE() << "accepted";
        }
        catch (const CRecoverableError& error)
        {
            EXPECT_NE(error.GetMessage().find(c.message), std::string::npos) << error.GetMessage();
        }
    }
}
} // namespace
