// The version registry: the text recorded per source file, its key by file name, and the
// highest revision.
#include <gtest/gtest.h>

#include <string>

#include "version.h"

namespace
{
TEST(VersionRegistryTest, TextIsIdentificationLineTimeAndDate)
{
    struct Case
    {
        const char* path;
        const char* file;
    };
    // The rows cover both kinds of separator, a path mixing them, where the last one of either
    // kind counts, and a path with no directory at all.
    const Case cases[] = {
        {"/src/tree/common/reg_probe_a.cpp", "reg_probe_a.cpp"},
        {"C:\\src\\server\\reg_probe_b.cpp", "reg_probe_b.cpp"},
        {"mixed/dirs\\reg_probe_c.h", "reg_probe_c.h"},
        {"reg_probe_d.cpp", "reg_probe_d.cpp"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::string id = std::string("$Id: ") + c.file + " 3 2024-05-01 10:00:00 Dev $";
        RegisterVersion("key", id.c_str(), c.path, 42, "10:11:12", "May  1 2024");
        const std::string* text = VersionText(c.file);
        ASSERT_NE(text, nullptr);
        // The fields are joined by single blanks and a blank also ends the text, so the first row
        // yields "$Id: reg_probe_a.cpp 3 2024-05-01 10:00:00 Dev $ 42 10:11:12 May  1 2024 ".
        EXPECT_EQ(*text, id + " 42 10:11:12 May  1 2024 ");
    }
}

TEST(VersionRegistryTest, LaterRegistrationReplacesTheEntry)
{
    RegisterVersion("key", "$Id: reg_probe_e.cpp 1 x y z $", "a/reg_probe_e.cpp", 1, "t", "d");
    RegisterVersion("key", "$Id: reg_probe_e.cpp 2 x y z $", "b/reg_probe_e.cpp", 9, "t", "d");
    ASSERT_NE(VersionText("reg_probe_e.cpp"), nullptr);
    EXPECT_EQ(*VersionText("reg_probe_e.cpp"), "$Id: reg_probe_e.cpp 2 x y z $ 9 t d ");
}

TEST(VersionRegistryTest, UnknownFileHasNoText)
{
    EXPECT_EQ(VersionText("no_such_file.cpp"), nullptr);
    EXPECT_EQ(VersionText(""), nullptr);
    // Keys are bare file names, compared exactly.
    EXPECT_EQ(VersionText("common/version.cpp"), nullptr);
    EXPECT_EQ(VersionText("VERSION.CPP"), nullptr);
}

TEST(VersionRegistryTest, EveryBuiltFileRegisteredItself)
{
    for (const char* file : {"version.cpp", "dobject.cpp", "m_argv.cpp", "stats.cpp", "c_cmds.cpp"})
    {
        SCOPED_TRACE(file);
        const std::string* text = VersionText(file);
        ASSERT_NE(text, nullptr);
        // rfind with position 0 can match only at the start, which makes this a prefix test; line,
        // time and date change with each build and are left open.
        EXPECT_EQ(text->rfind(VersionIdentification(file) + " ", 0), 0u);
        EXPECT_EQ(text->back(), ' ');
    }
}

TEST(VersionRegistryTest, HighestRevisionIsTheLargestRegistered)
{
    // The registry is shared by the whole process, so the test works relative to the highest
    // revision already there and not with a fixed number.
    const uint32_t before = HighestRevision();
    const std::string larger = "$Id: reg_probe_f.cpp " + std::to_string(before + 7) + " d t c $";
    RegisterVersion("key", larger.c_str(), "reg_probe_f.cpp", 1, "t", "d");
    EXPECT_EQ(HighestRevision(), before + 7);

    // Smaller revisions and lines without a number leave it alone.
    RegisterVersion("key", "$Id: reg_probe_g.cpp 1 d t c $", "reg_probe_g.cpp", 1, "t", "d");
    RegisterVersion("key", "$Id: reg_probe_h.cpp uncommitted $", "reg_probe_h.cpp", 1, "t", "d");
    EXPECT_EQ(HighestRevision(), before + 7);
}

TEST(VersionRegistryTest, UncommittedFileGetsARevisionZeroLine)
{
    // The directory is dropped here too, and 0 stands in the place of the revision.
    const std::string id = VersionIdentification("some/dir/never_committed.cpp");
    EXPECT_EQ(id, "$Id: never_committed.cpp 0 uncommitted $");
}
} // namespace
